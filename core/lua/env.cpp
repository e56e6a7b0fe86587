/*
 * Runs the script interpreter for the host: opens and closes it, calls into it and drops what has
 * died. A call builds a CallFrame, which pushes the message handler, then the function and its
 * arguments; Run executes them protected, TakeResults copies the results out, and the frame's
 * destructor restores the stack. Handles share an EnvCore with the Env, whose generation tells
 * them when their interpreter has been replaced. Tick has to run regularly, since it frees dropped
 * references and forgets destroyed engine objects and their subscriptions.
 */
#include "core/lua/env.h"

#include "core/lua/env_state.h"
#include "engine/log.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace lua::detail {

// ---- Tick ----------------------------------------------------------------------------------

void EnvState::PruneEngine() {
  // A key packs the two 32-bit values Lookup takes, the first in the low half: 0x300000007 is
  // looked up as 7 and 3. Dead keys are gathered first because erasing from engineKeys inside the
  // range-for would invalidate its iterator.
  std::vector<lua_Integer> dead;
  for (lua_Integer key : engineKeys) {
    auto u = static_cast<std::uint64_t>(key);
    if (!engine::ObjectTable::Lookup(static_cast<std::uint32_t>(u & 0xffffffffu), static_cast<std::uint32_t>(u >> 32)))
      dead.push_back(key);
  }
  // The walk over all globals below is paid for only when some object has died.
  if (dead.empty()) return;
  int top = lua_gettop(L);
  PushRef(L, cacheRef);
  for (lua_Integer key : dead) {
    engineKeys.erase(key);
    lua_pushnil(L);
    lua_rawseti(L, -2, key);
  }
  // Globals that name destroyed objects (a scene's published controller) read as nil.
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  int g = lua_gettop(L);
  std::vector<std::string> names;
  lua_pushnil(L);
  while (lua_next(L, g)) {
    Box* b = ToBox(L, -1);
    if (b && b->kind == BoxKind::Engine && !b->Alive() && lua_type(L, -2) == LUA_TSTRING) names.push_back(Str(L, -2));
    lua_pop(L, 1);
  }
  for (const auto& n : names) {
    lua_pushlstring(L, n.data(), n.size());
    lua_pushnil(L);
    lua_rawset(L, g);
  }
  lua_settop(L, top);
}

// Entries are dropped without calling unsubscribe: the event is a member of its owner, so it went
// away with it.
void EnvState::PruneSubscriptions() {
  for (auto it = subs.begin(); it != subs.end();) {
    auto& list = it->second;
    list.erase(std::remove_if(list.begin(), list.end(), [](const Subscription& s) { return !s.OwnerAlive(); }),
               list.end());
    it = list.empty() ? subs.erase(it) : std::next(it);
  }
}

// ---- Handles and calls ---------------------------------------------------------------------

lua_State* HandleState(const Handle& h, const char* what) {
  if (!h.IsValid()) throw Error(std::string(what) + ": the handle is empty or its interpreter is gone");
  lua_State* L = BoxOf(h)->core->L;
  if (!lua_checkstack(L, 8)) throw Error(std::string(what) + ": script stack overflow");
  return L;
}

namespace {
Env* g_lastEnv = nullptr;
}

// Tables, functions and objects carry a handle to their own interpreter; other values do not, so
// the most recently constructed Env serves them.
lua_State* StateFor(const Value& v) {
  switch (v.type()) {
    case Value::Type::Table: return HandleState(v.AsTable(), "Value.As");
    case Value::Type::Function: return HandleState(v.AsFunction(), "Value.As");
    case Value::Type::Object: return HandleState(v.AsObject(), "Value.As");
    default: break;
  }
  if (!g_lastEnv) throw Error("Value.As: no interpreter");
  return g_lastEnv->state();
}

void LogMissingFunction(std::string_view path) {
  engine::Log::Errorf("<MOXA.Lua.Call> Script function not found: {}", path);
}

[[noreturn]] [[gnu::noinline, gnu::cold]] void RefuseHandle() {
  throw Error("Function.Call: the handle is empty or its interpreter is gone");
}

// The handle is checked before Enter, because a constructor that throws never gets its destructor
// run and the raised depth would stay. The extra slot is for the function itself.
CallFrame::CallFrame(const Handle& fn, int nargs) {
  const RefBox* box = BoxOf(fn);
  if (!box || !box->Alive()) RefuseHandle();
  Enter(*box->core->env, nargs + 1);
  lua_rawgeti(L, LUA_REGISTRYINDEX, box->ref);
}

CallFrame::CallFrame(Env& env, int nargs) { Enter(env, nargs + 1); }

// Repeats Enter's tests in the same order, so reaching the last throw means lua_checkstack was
// what failed.
[[noreturn]] [[gnu::noinline, gnu::cold]] void RefuseCall(const EnvState& st) {
  if (!st.L) throw Error("the interpreter is closed");
  if (st.depth >= Env::kMaxCallDepth)
    throw Error("script call depth limit (" + std::to_string(Env::kMaxCallDepth) +
                ") exceeded: scripts and the host are calling each other without end");
  throw Error("script stack overflow");
}

// Nothing may throw once depth is raised. The handler's index is base_, and the function goes
// right above it: with 5 values already on the stack, the handler is at 6 and the function at 7.
void CallFrame::Enter(Env& env, int slots) {
  EnvState& st = env.internals();
  if (!st.L || st.depth >= Env::kMaxCallDepth || !lua_checkstack(st.L, slots + 4)) RefuseCall(st);
  L = st.L;
  st_ = &st;
  ++st.depth;
  top_ = lua_gettop(L);
  lua_pushcfunction(L, MessageHandler);
  base_ = top_ + 1;
}

CallFrame::~CallFrame() {
  lua_settop(L, top_);
  --st_->depth;
}

// The pcall consumes the function and arguments but leaves the handler in place. Lua does not run
// the handler for memory errors, so the stored traceback is used only for LUA_ERRRUN, and
// exchanging it keeps it from showing up in a later error.
void CallFrame::Run(int nargs, int nresults) {
  int status = lua_pcall(L, nargs, nresults, base_);
  if (status == LUA_OK) return;
  std::string message = lua_type(L, -1) == LUA_TSTRING ? Str(L, -1) : "(error object is not a string)";
  std::string traceback = status == LUA_ERRRUN ? std::exchange(st_->lastTraceback, {}) : std::string();
  throw Error(std::move(message), std::move(traceback));
}

// Results start where the function stood: with the handler at 6 and the top at 8, slots 7 and 8
// give two values.
Results CallFrame::TakeResults() {
  Results out;
  int top = lua_gettop(L);
  out.reserve(static_cast<std::size_t>(std::max(0, top - base_)));
  for (int i = base_ + 1; i <= top; ++i) out.push_back(Value::FromStack(L, i));
  return out;
}

// Returns false when there is nothing to call, else true followed by the method's results. A table
// with __call counts as no function. For (obj, "Hit", 3), n is 3 and the stack becomes true,
// function, obj, 3, so n - 1 = 2 arguments are passed. Errors in the method pass through to the
// caller.
int CallMethodByName(lua_State* L) {
  const int n = lua_gettop(L);  // self, name, args...
  const int t = lua_type(L, 1);
  if (t != LUA_TTABLE && t != LUA_TUSERDATA) {
    lua_pushboolean(L, 0);
    return 1;
  }
  lua_pushvalue(L, 2);
  lua_gettable(L, 1);
  if (!lua_isfunction(L, -1)) {
    lua_pushboolean(L, 0);
    return 1;
  }
  lua_replace(L, 2);  // self, function, args...
  lua_pushvalue(L, 1);
  lua_copy(L, 2, 1);
  lua_copy(L, -1, 2);
  lua_pop(L, 1);  // function, self, args...
  lua_pushboolean(L, 1);
  lua_insert(L, 1);
  lua_call(L, n - 1, LUA_MULTRET);
  return lua_gettop(L);
}

const std::shared_ptr<EnvCore>& CoreOf(lua_State* L) { return StateOf(L).core; }

// Descendants are rebuilt too. A closed interpreter is skipped, as Open materializes every class
// anyway.
void Registry::Changed(const std::vector<ClassInfo*>& changed) {
  for (Env* env : envs_) {
    EnvState& st = env->internals();
    if (!st.L) continue;
    for (auto& c : classes_) {
      bool affected = false;
      for (ClassInfo* k : changed) affected = affected || IsA(c.get(), k);
      if (affected) st.Materialize(c.get());
    }
  }
}

}  // namespace lua::detail

namespace lua {

using detail::EnvState;

// The Env joins the registry only after Open succeeds, so a throw there leaves no dangling pointer
// behind.
Env::Env() : core_(std::make_shared<detail::EnvCore>()), st_(std::make_unique<EnvState>()) {
  st_->env = this;
  st_->core = core_;
  core_->env = this;
  Open();
  detail::Registry::Get().AddEnv(this);
  detail::g_lastEnv = this;
}

Env::~Env() {
  detail::Registry::Get().RemoveEnv(this);
  if (detail::g_lastEnv == this) detail::g_lastEnv = nullptr;
  Close();
}

lua_State* Env::state() const { return st_->L; }

// Each Open and Close raises the generation: the first Open gives 1, a reset then gives 2 and 3,
// so handles made under 1 are no longer alive.
void Env::Open() {
  lua_State* L = luaL_newstate();
  if (!L) throw std::bad_alloc();
  *static_cast<EnvState**>(lua_getextraspace(L)) = st_.get();
  lua_atpanic(L, detail::Panic);
  st_->L = L;
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->L = L;
    ++core_->generation;
  }
  detail::OpenLibraries(L);

  st_->cacheRef = detail::NewWeakTable(L);
  st_->closuresRef = detail::NewRefTable(L);
  // __gc must be in the metatable before any userdata receives it, or Lua will not mark that
  // userdata for finalization. The __metatable field hides the table from scripts.
  lua_newtable(L);
  lua_pushcfunction(L, detail::NativeGc);
  lua_setfield(L, -2, "__gc");
  lua_pushstring(L, "host function");
  lua_setfield(L, -2, "__metatable");
  st_->nativeMtRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setglobal(L, "CS");
  st_->csRef = luaL_ref(L, LUA_REGISTRYINDEX);

  for (auto& c : detail::Registry::Get().classes()) st_->Materialize(c.get());
}

// The generation moves first, so existing handles are dead before anything is torn down. Handlers
// are unsubscribed before lua_close because they hold functions of this interpreter. A second call
// finds L null and does nothing.
void Env::Close() {
  lua_State* L = st_->L;
  if (!L) return;
  // Handlers that scripts added to objects that outlive this interpreter go with it.
  auto subs = std::move(st_->subs);
  st_->subs.clear();
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    ++core_->generation;
    core_->pendingRelease.clear();
  }
  for (auto& [evt, list] : subs)
    for (auto& s : list)
      if (s.OwnerAlive()) s.rec->unsubscribe(evt, s.token);
  subs.clear();
  lua_close(L);
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->L = nullptr;
  }
  EnvState fresh;
  fresh.env = this;
  fresh.core = core_;
  *st_ = std::move(fresh);
}

void Env::ResetForTests() {
  Close();
  Open();
}

// The "=" makes Lua show the chunk name as given in messages, and mode "t" refuses precompiled
// chunks.
Results Env::DoString(std::string_view source, std::string_view chunkName) {
  detail::CallFrame f(*this, 0);
  std::string name = "=" + std::string(chunkName);
  if (luaL_loadbufferx(f.L, source.data(), source.size(), name.c_str(), "t") != LUA_OK)
    throw Error(detail::Str(f.L, -1));
  f.Run(0, LUA_MULTRET);
  return f.TakeResults();
}

Value Env::GetGlobal(std::string_view name) const {
  lua_State* L = st_->L;
  detail::StackGuard guard(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_pushlstring(L, name.data(), name.size());
  lua_rawget(L, -2);
  return Value::FromStack(L, -1);
}

// Expects the value on top of the stack and leaves it there with the globals table above it, so
// the caller restores the stack.
void Env::SetGlobalFromTop(std::string_view name) {
  lua_State* L = st_->L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_pushlstring(L, name.data(), name.size());
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
}

// Each step replaces the parent table with its field, so "a.b" goes from globals to a to b. An
// empty part, as in "a..b", or a non-table on the way gives an empty Value. Raw reads ignore
// metatables.
Value Env::Lookup(std::string_view path) const {
  lua_State* L = st_->L;
  detail::StackGuard guard(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  std::size_t start = 0;
  while (true) {
    std::size_t dot = path.find('.', start);
    std::string_view part = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty() || !lua_istable(L, -1)) return Value();
    lua_pushlstring(L, part.data(), part.size());
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return Value::FromStack(L, -1);
}

Function Env::GetFunction(std::string_view path) const {
  Value v = Lookup(path);
  return v.IsFunction() ? v.AsFunction() : Function();
}

Table Env::NewTable() const {
  lua_State* L = st_->L;
  detail::StackGuard guard(L);
  lua_newtable(L);
  return Table::FromStack(L, -1);
}

// The queue is swapped out under the lock and released after it, so threads dropping handles never
// wait for the interpreter.
void Env::Tick() {
  lua_State* L = st_->L;
  if (!L) return;
  std::vector<int> refs;
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    refs.swap(core_->pendingRelease);
  }
  for (int ref : refs) luaL_unref(L, LUA_REGISTRYINDEX, ref);
  st_->PruneEngine();
  st_->PruneSubscriptions();
}

std::size_t Env::PendingReleases() const { return core_->Pending(); }

}  // namespace lua
