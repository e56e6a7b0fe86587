// The closures and metamethods through which scripts call into C++: members and their
// overloads, properties, indexers, operators, events and host functions, and the errors they
// raise.
#include "core/lua/env_state.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>
#include <new>
#include <string>
#include <utility>

namespace lua::detail {

// ---- Errors --------------------------------------------------------------------------------

void RaiseError(lua_State* L, const std::string& message) {
  // Level 1 is the function that called the running C closure, so a script caller gets its own
  // chunk name and line in front of the message. The prefix is empty when that caller has no line
  // information, and the concat then leaves the message as it was.
  luaL_where(L, 1);
  lua_pushlstring(L, message.data(), message.size());
  lua_concat(L, 2);
  lua_error(L);
  std::abort();  // lua_error does not return
}

// argNo is the number shown to the script and idx the stack slot that Describe reads. They differ
// when self or a key sits below the arguments: in obj:M(x), x is argument 1 but slot 2.
void RaiseArgError(lua_State* L, const Method* m, int argNo, const std::string& expected, int idx) {
  RaiseError(L, m->qualified + ": bad argument #" + std::to_string(argNo) + " (" + expected + " expected, got " +
                    Describe(L, idx) + ")");
}

void RaiseSelfError(lua_State* L, const Method* m, const ClassInfo* cls, int idx) {
  RaiseError(L, m->qualified + ": bad self (" + cls->Name() + " expected, got " + Describe(L, idx) +
                    "); call methods with ':'");
}

void RaiseTooMany(lua_State* L, const Method* m, int max, int got) {
  RaiseError(
      L, m->qualified + ": too many arguments (at most " + std::to_string(max) + ", got " + std::to_string(got) + ")");
}

// Leaves exactly one string on the stack and does not raise it; that is left to the caller. A null
// m is allowed and gives the "host function" prefix.
void PushExceptionMessage(lua_State* L, const Method* m, const std::exception& e) {
  if (auto* le = dynamic_cast<const Error*>(&e)) {
    // A script error from a nested call: its message already says where it happened.
    lua_pushlstring(L, le->message().data(), le->message().size());
    return;
  }
  luaL_where(L, 1);
  lua_pushfstring(L, "%s: %s", m ? m->qualified.c_str() : "host function", e.what());
  lua_concat(L, 2);
}

// ---- Calls ---------------------------------------------------------------------------------

namespace {

// A lone overload is invoked without scoring. Otherwise the highest score wins, and because the
// comparison is strict, the earliest overload wins a tie: scores 3, 5, 5 pick the second. Starting
// from -1 means a score of 0 is still callable and a negative one is not.
int Dispatch(lua_State* L, const Method& m, CallSite s) {
  const auto& ov = m.overloads;
  if (ov.size() == 1) return ov[0].invoke(L, ov[0], s);
  if (ov.empty()) RaiseError(L, m.qualified + " cannot be called");
  int best = -1, bestScore = -1;
  bool destroyed = false;
  for (std::size_t i = 0; i < ov.size(); ++i) {
    int sc = ov[i].score(L, s.first, s.nargs);
    if (sc == kDestroyed) destroyed = true;
    if (sc > bestScore) {
      best = static_cast<int>(i);
      bestScore = sc;
    }
  }
  if (best < 0) {
    std::string got = "(";
    for (int k = 0; k < s.nargs; ++k) got += (k ? ", " : "") + Describe(L, s.first + k);
    got += ")";
    std::string candidates;
    for (const auto& o : ov) candidates += (candidates.empty() ? "" : ", ") + m.name + o.signature();
    RaiseError(L, m.qualified + ": no overload takes " + got + (destroyed ? " (an argument was destroyed)" : "") +
                      "; candidates: " + candidates);
  }
  return ov[static_cast<std::size_t>(best)].invoke(L, ov[static_cast<std::size_t>(best)], s);
}

// Gives null when the upvalue is nil, which is how Materialize marks a class without an indexer.
const Property* UpProperty(lua_State* L, int up) {
  return static_cast<const Property*>(lua_touserdata(L, lua_upvalueindex(up)));
}

// The static property named by the key at 2, from the table at upvalue 1, or null.
const Property* StaticProperty(lua_State* L) {
  // Raw lookup on a copy of the key, since lua_rawget consumes it. The stack ends as it began, so
  // callers can still describe the key at 2 in their errors.
  if (lua_type(L, 2) != LUA_TSTRING) return nullptr;
  lua_pushvalue(L, 2);
  const Property* p = nullptr;
  if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) p = static_cast<const Property*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return p;
}

// Expects the handler function at stack index 3. Records are grouped by the event's address, and
// each keeps the token that unsubscribing needs.
void Subscribe(lua_State* L, const EventRecord& rec, void* self, const Box& b, bool add) {
  void* evt = rec.access(rec, self);
  // A later "-" arrives with only the function, so this identity is what ties it to the record
  // made by "+".
  const void* fnId = FunctionIdentity(L, 3);
  EnvState& st = StateOf(L);
  if (add) {
    Subscription sub;
    sub.fn = fnId;
    sub.rec = &rec;
    sub.kind = b.kind;
    if (b.kind == BoxKind::Shared) sub.weak = const_cast<Box&>(b).Holder();
    sub.index = b.index;
    sub.generation = b.generation;
    // Subscribing comes before the record is stored, so if it throws, no record without a token is
    // left behind.
    sub.token = rec.subscribe(evt, Function::FromStack(L, 3));
    st.subs[evt].push_back(std::move(sub));
    return;
  }
  auto it = st.subs.find(evt);
  // Removing a handler from an event with no records does nothing and raises no error.
  if (it == st.subs.end()) return;
  auto& list = it->second;
  // Walks from the newest record and removes one match: a function added twice needs two removals,
  // and the later subscription goes first. Records whose owner is gone are passed over, so their
  // tokens are not used on whatever now lives at this address.
  for (auto e = list.rbegin(); e != list.rend(); ++e) {
    if (e->fn == fnId && e->rec == &rec && e->OwnerAlive()) {
      rec.unsubscribe(evt, e->token);
      // A reverse iterator's base is one past its element, hence the extra step. With three
      // records and e on the last, e.base() is the end while std::next(e).base() is that last
      // record.
      list.erase(std::next(e).base());
      break;
    }
  }
  if (list.empty()) st.subs.erase(it);
}

// C++ callables handed to scripts as functions.
struct NativeBox {
  static constexpr std::uint32_t kMagic = 0x6e617476;  // "natv"
  std::uint32_t magic = kMagic;
  Overload overload;
};

const Method kNativeMethod{"function", "host function", true, {}};

// The upvalue keeps the NativeBox userdata alive for as long as the closure is reachable. There is
// no self, so arguments start at 1.
int CallNative(lua_State* L) {
  auto* nb = static_cast<NativeBox*>(lua_touserdata(L, lua_upvalueindex(1)));
  return nb->overload.invoke(L, nb->overload, CallSite{0, 1, lua_gettop(L)});
}

}  // namespace

int CallMethod(lua_State* L) {
  auto* m = static_cast<const Method*>(lua_touserdata(L, lua_upvalueindex(1)));
  int top = lua_gettop(L);
  // The site holds the self index (0 for none), the first argument's index and the argument count.
  // obj:M(a, b) has three values and gives {1, 2, 2}; a static M(a, b) gives {0, 1, 2}. The max
  // keeps the count at 0 when an instance method is called with nothing at all, not even self.
  CallSite s = m->isStatic ? CallSite{0, 1, top} : CallSite{1, 2, std::max(0, top - 1)};
  if (m->overloads.size() == 1) return m->overloads[0].invoke(L, m->overloads[0], s);
  return Dispatch(L, *m, s);
}

int CallConstructor(lua_State* L) {
  auto* m = static_cast<const Method*>(lua_touserdata(L, lua_upvalueindex(1)));
  // Lua's __call passes the class table itself as the first value, so it is skipped: a call with
  // two arguments has a top of 3 and gives {0, 2, 2}.
  return Dispatch(L, *m, CallSite{0, 2, lua_gettop(L) - 1});
}

int NoConstructor(lua_State* L) {
  auto* c = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
  RaiseError(L, c->Name() + " has no constructor");
}

int CallOperator(lua_State* L) {
  auto* m = static_cast<const Method*>(lua_touserdata(L, lua_upvalueindex(1)));
  // Lua passes a second, dummy operand to unary metamethods, so the count comes from this flag and
  // not from the stack top. Neither operand is treated as self, because the object may be on
  // either side of a binary operator.
  bool unary = lua_toboolean(L, lua_upvalueindex(2));
  return Dispatch(L, *m, CallSite{0, 1, unary ? 1 : 2});
}

// __index of objects. Upvalues: members table, class, indexer (or nil).
int InstanceIndex(lua_State* L) {
  // Tests the actual type, because lua_isstring would also accept numbers, and those belong to the
  // indexer.
  bool isString = lua_type(L, 2) == LUA_TSTRING;
  if (isString) {
    lua_pushvalue(L, 2);
    // The type of the entry tells what the member is: a function is a ready closure for a method
    // or event, a light userdata points to a Property. Named members are tried first and so win
    // over the indexer.
    int t = lua_rawget(L, lua_upvalueindex(1));
    if (t == LUA_TFUNCTION) return 1;
    if (t == LUA_TLIGHTUSERDATA) {
      auto* p = static_cast<const Property*>(lua_touserdata(L, -1));
      lua_pop(L, 1);
      if (p->get.overloads.empty()) RaiseError(L, p->qualified + " is write-only");
      // The stack is [object, key], so a getter's empty argument list starts at 3, past the key.
      return Dispatch(L, p->get, CallSite{1, 3, 0});
    }
    lua_pop(L, 1);
  }
  const Property* idx = UpProperty(L, 3);
  // A string key goes to the indexer only if its first overload accepts it; otherwise a misspelt
  // member name would be reported as a failed indexer call. Other keys go straight to Dispatch.
  if (idx && !idx->get.overloads.empty() && (!isString || idx->get.overloads[0].score(L, 2, 1) >= 0))
    return Dispatch(L, idx->get, CallSite{1, 2, 1});
  auto* c = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
  if (isString) RaiseError(L, c->Name() + " has no member '" + Str(L, 2) + "'");
  RaiseError(L, c->Name() + " cannot be indexed with " + Describe(L, 2));
}

int InstanceNewIndex(lua_State* L) {
  bool isString = lua_type(L, 2) == LUA_TSTRING;
  auto* c = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
  if (isString) {
    lua_pushvalue(L, 2);
    int t = lua_rawget(L, lua_upvalueindex(1));
    if (t == LUA_TLIGHTUSERDATA) {
      auto* p = static_cast<const Property*>(lua_touserdata(L, -1));
      lua_pop(L, 1);
      if (p->set.overloads.empty()) RaiseError(L, p->qualified + " is read-only");
      // The stack is [object, key, value], so the setter's only argument is the value at 3. The
      // indexer below takes both key and value, starting at 2.
      Dispatch(L, p->set, CallSite{1, 3, 1});
      return 0;
    }
    if (t == LUA_TFUNCTION) RaiseError(L, c->Name() + "." + Str(L, 2) + " is a method and cannot be assigned");
    lua_pop(L, 1);
  }
  const Property* idx = UpProperty(L, 3);
  // The score covers key and value together, so a string key with an unsuitable value also ends in
  // the "no member" error.
  if (idx && !idx->set.overloads.empty() && (!isString || idx->set.overloads[0].score(L, 2, 2) >= 0)) {
    Dispatch(L, idx->set, CallSite{1, 2, 2});
    return 0;
  }
  if (isString) RaiseError(L, c->Name() + " has no member '" + Str(L, 2) + "'");
  RaiseError(L, c->Name() + " cannot be indexed with " + Describe(L, 2));
}

// Lua calls this only for operands that are not already the same userdata. Values of a class
// without equalValue are therefore equal only to themselves. A class with an exported Eq operator
// does not use this, as Materialize overwrites the field.
int InstanceEq(lua_State* L) {
  Box* a = ToBox(L, 1);
  Box* b = ToBox(L, 2);
  bool eq = false;
  if (a && b) {
    if (a->kind == BoxKind::Value && b->kind == BoxKind::Value) {
      eq = a->cls == b->cls && a->cls->equalValue && a->cls->equalValue(a->ptr, b->ptr);
    } else if (a->kind == BoxKind::Engine && b->kind == BoxKind::Engine) {
      // The index alone is not enough: a differing generation means the slot has been reused for
      // another object.
      eq = a->index == b->index && a->generation == b->generation;
    } else {
      eq = a->kind == b->kind && a->ptr == b->ptr;
    }
  }
  lua_pushboolean(L, eq);
  return 1;
}

int InstanceToString(lua_State* L) {
  auto* m = static_cast<const Method*>(lua_touserdata(L, lua_upvalueindex(1)));
  Box* b = ToBox(L, 1);
  if (!b) return luaL_error(L, "bad self to __tostring");
  // Checked before the exported method is dispatched, so printing a destroyed object gives text
  // instead of running C++ on it.
  if (!b->Alive()) {
    lua_pushfstring(L, "%s (destroyed)", b->cls->Name().c_str());
    return 1;
  }
  if (m) {
    lua_settop(L, 1);
    Dispatch(L, *m, CallSite{1, 2, 0});
    return 1;
  }
  lua_pushfstring(L, "%s: %p", b->cls->Name().c_str(), b->ptr);
  return 1;
}

int BoxGc(lua_State* L) {
  Box* b = ToBox(L, 1);
  if (!b) return 0;
  // Only a Shared box's holder and a Value with destroyValue need destroying; an Engine box has
  // nothing to release here.
  if (b->kind == BoxKind::Shared) {
    b->Holder().~shared_ptr();
  } else if (b->kind == BoxKind::Value && b->cls->destroyValue) {
    b->cls->destroyValue(b->ptr);
  }
  // Lua can still hand a finalized userdata to other finalizers, so the changed mark tells it from
  // a live box.
  b->magic = Box::kFinalized;
  return 0;
}

// __index of class tables. Upvalues: statics table, class.
int StaticIndex(lua_State* L) {
  auto* c = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
  // Lua consults this only for keys absent from the class table itself, so static methods and
  // constants, stored there as fields, do not pass through here.
  if (const Property* p = StaticProperty(L)) {
    if (p->get.overloads.empty()) RaiseError(L, p->qualified + " is write-only");
    return Dispatch(L, p->get, CallSite{0, 3, 0});
  }
  if (lua_type(L, 2) == LUA_TSTRING) RaiseError(L, c->Name() + " has no static member '" + Str(L, 2) + "'");
  RaiseError(L, c->Name() + " cannot be indexed with " + Describe(L, 2));
}

int StaticNewIndex(lua_State* L) {
  auto* c = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
  if (const Property* p = StaticProperty(L)) {
    if (p->set.overloads.empty()) RaiseError(L, p->qualified + " is read-only");
    Dispatch(L, p->set, CallSite{0, 3, 1});
    return 0;
  }
  RaiseError(L, "cannot add members to " + c->Name());
}

int ClassToString(lua_State* L) {
  auto* c = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
  lua_pushfstring(L, "class %s", c->Name().c_str());
  return 1;
}

// obj:OnX("+", fn) and obj:OnX("-", fn). Upvalue: the event record.
int CallEvent(lua_State* L) {
  auto* rec = static_cast<const EventRecord*>(lua_touserdata(L, lua_upvalueindex(1)));
  Box* b = ToBox(L, 1);
  void* self = nullptr;
  if (b) {
    if (!b->Alive()) RaiseError(L, rec->qualified + ": the " + b->cls->Name() + " object was destroyed");
    // The event may be inherited, so the pointer is converted from the object's class to the class
    // that declares the event before the record uses it. A null result is reported below as a bad
    // self.
    self = CastTo(b->cls, b->ptr, rec->owner);
  }
  if (!self)
    RaiseError(L, rec->qualified + ": bad self (" + rec->owner->Name() + " expected, got " + Describe(L, 1) +
                      "); call events with ':'");
  const char* op = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
  bool add = op && std::strcmp(op, "+") == 0;
  bool remove = op && std::strcmp(op, "-") == 0;
  if (!add && !remove)
    RaiseError(L, rec->qualified + ": bad argument #1 ('+' or '-' expected, got " + Describe(L, 2) + ")");
  if (lua_type(L, 3) != LUA_TFUNCTION)
    RaiseError(L, rec->qualified + ": bad argument #2 (function expected, got " + Describe(L, 3) + ")");
  if (lua_gettop(L) > 3)
    RaiseError(L, rec->qualified + ": too many arguments (at most 2, got " + std::to_string(lua_gettop(L) - 1) + ")");
  // A C++ exception must not travel through the interpreter's frames. The message is copied to the
  // Lua stack inside the handler, and lua_error runs after it, once the exception object is gone.
  try {
    Subscribe(L, *rec, self, *b, add);
    return 0;
  } catch (const std::exception& e) {
    lua_pushfstring(L, "%s: %s", rec->qualified.c_str(), e.what());
  }
  return lua_error(L);
}

int NativeGc(lua_State* L) {
  auto* nb = static_cast<NativeBox*>(lua_touserdata(L, 1));
  // Clearing the mark after destruction makes a second call on the same userdata do nothing.
  if (nb && nb->magic == NativeBox::kMagic) {
    nb->~NativeBox();
    nb->magic = 0;
  }
  return 0;
}

void PushNative(lua_State* L, std::shared_ptr<void> fn, int (*invoke)(lua_State*, const Overload&, CallSite),
                int maxArgs, std::string (*signature)()) {
  void* mem = lua_newuserdatauv(L, sizeof(NativeBox), 0);
  auto* nb = new (mem) NativeBox();
  nb->overload.fn = std::move(fn);
  nb->overload.invoke = invoke;
  nb->overload.maxArgs = maxArgs;
  nb->overload.signature = signature;
  nb->overload.owner = &kNativeMethod;
  PushRef(L, StateOf(L).nativeMtRef);
  // The metatable goes on only after the box is constructed and filled, so no metamethod can meet
  // raw memory.
  lua_setmetatable(L, -2);
  // Takes the userdata off the stack as upvalue 1, where CallNative looks for it, leaving just the
  // function.
  lua_pushcclosure(L, CallNative, 1);
}

}  // namespace lua::detail
