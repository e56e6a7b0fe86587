/*
 * Moves script values between the interpreter's stack and C++ objects that outlive a stack frame.
 * Value stores nil, booleans, numbers and strings itself, while tables, functions and everything
 * else become handles: references in the interpreter's registry, tied to the state that made them.
 * FromStack leaves the stack as it found it, and a Push that does not throw adds exactly one
 * value. Operations on handles push the referenced value under a StackGuard and work on it there.
 */
#include "core/lua/value.h"

#include "core/lua/env.h"

#include <fmt/format.h>

#include <cmath>

namespace lua {

// Whole numbers below 1e15 in magnitude print without fraction or exponent, so 3.0 gives "3"; the
// limit also keeps the cast within int64 range. Others get fmt's shortest text that reads back as
// the same value, so 2.5 gives "2.5".
std::string FormatNumber(double value) {
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
    return fmt::format("{}", static_cast<std::int64_t>(value));
  return fmt::format("{}", value);
}

// A separate overload, because widening to double first would print 0.1f as 0.10000000149011612
// instead of 0.1.
std::string FormatNumber(float value) {
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15f)
    return fmt::format("{}", static_cast<std::int64_t>(value));
  return fmt::format("{}", value);
}

// ---- Handles -------------------------------------------------------------------------------

bool Handle::IsValid() const { return box_ && box_->Alive(); }

void Handle::Push(lua_State* L) const {
  // Tested before the interpreter check, since an empty handle has no box to read; an empty or
  // dead handle therefore arrives in the script as nil.
  if (!IsValid()) {
    lua_pushnil(L);
    return;
  }
  if (box_->core.get() != detail::CoreOf(L).get()) throw Error("a handle of another interpreter cannot be pushed here");
  lua_rawgeti(L, LUA_REGISTRYINDEX, box_->ref);
}

Handle Handle::FromStack(lua_State* L, int idx) {
  auto core = detail::CoreOf(L);
  std::uint64_t generation = core->generation;
  // luaL_ref pops what it stores, so it is given a copy and the value at idx stays in place.
  lua_pushvalue(L, idx);
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  return Handle(std::make_shared<detail::RefBox>(std::move(core), generation, ref));
}

// Identity, not content: rawequal runs no __eq metamethod. Two invalid handles count as equal, and
// a valid one never equals an invalid one. That test must precede the core comparison, which reads
// both boxes.
bool Handle::SameAs(const Handle& other) const {
  if (box_ == other.box_) return true;
  if (!IsValid() || !other.IsValid()) return !IsValid() && !other.IsValid();
  if (box_->core != other.box_->core) return false;
  lua_State* L = box_->core->L;
  detail::StackGuard guard(L);
  Push(L);
  other.Push(L);
  return lua_rawequal(L, -1, -2) != 0;
}

Table Table::FromStack(lua_State* L, int idx) { return Table(Handle::FromStack(L, idx)); }
Function Function::FromStack(lua_State* L, int idx) { return Function(Handle::FromStack(L, idx)); }
Object Object::FromStack(lua_State* L, int idx) { return Object(Handle::FromStack(L, idx)); }

std::int64_t Table::Length() const {
  lua_State* L = detail::HandleState(*this, "Table.Length");
  detail::StackGuard guard(L);
  Push(L);
  // The raw length ignores __len; for a table with holes it may be any border, as with Lua's own #
  // operator.
  return static_cast<std::int64_t>(lua_rawlen(L, -1));
}

// Walks a snapshot taken by Pairs, so fn may add or remove entries, which would upset a running
// lua_next. Such changes do not show up in the walk.
void Table::ForEach(const std::function<void(const Value&, const Value&)>& fn) const {
  for (const auto& [k, v] : Pairs()) fn(k, v);
}

std::vector<std::pair<Value, Value>> Table::Pairs() const {
  lua_State* L = detail::HandleState(*this, "Table.Pairs");
  detail::StackGuard guard(L);
  std::vector<std::pair<Value, Value>> out;
  Push(L);
  // An absolute index, because the key and value pushed during the loop shift relative ones.
  int t = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, t)) {
    // Reading the key must not change it: lua_tolstring would turn a number key into a string in
    // place and confuse lua_next. Value::FromStack calls it only on real strings.
    out.emplace_back(Value::FromStack(L, -2), Value::FromStack(L, -1));
    // Drops the value but keeps the key, from which lua_next continues.
    lua_pop(L, 1);
  }
  return out;
}

Results Function::CallWith(const std::vector<Value>& args) const {
  detail::CallFrame f(*this, static_cast<int>(args.size()));
  // Arguments go on after the frame is set up and before Run. If one throws, such as a handle of
  // another interpreter, the function is never called.
  for (const auto& a : args) a.Push(f.L);
  f.Run(static_cast<int>(args.size()), LUA_MULTRET);
  return f.TakeResults();
}

// ---- Value ---------------------------------------------------------------------------------

Value Value::FromStack(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    // An index past the top, such as an omitted argument, reads as nil.
    case LUA_TNONE:
    case LUA_TNIL: return Value();
    case LUA_TBOOLEAN: return Value(lua_toboolean(L, idx) != 0);
    case LUA_TNUMBER:
      // Lua's two number subtypes stay apart: 3 becomes an Integer and 3.0 a Number.
      if (lua_isinteger(L, idx)) return Value(static_cast<std::int64_t>(lua_tointeger(L, idx)));
      return Value(static_cast<double>(lua_tonumber(L, idx)));
    case LUA_TSTRING: {
      size_t len = 0;
      const char* s = lua_tolstring(L, idx, &len);
      // Copied with its length, so embedded zero bytes survive and the Value does not depend on
      // the stack slot.
      return Value(std::string(s, len));
    }
    case LUA_TTABLE: return Value(Table::FromStack(L, idx));
    case LUA_TFUNCTION: return Value(Function::FromStack(L, idx));
    // Userdata of both kinds and coroutines end up here as Object.
    default: return Value(Object::FromStack(L, idx));
  }
}

void Value::Push(lua_State* L) const {
  switch (type()) {
    case Type::Nil: lua_pushnil(L); break;
    case Type::Boolean: lua_pushboolean(L, std::get<bool>(v_)); break;
    case Type::Integer: lua_pushinteger(L, static_cast<lua_Integer>(std::get<std::int64_t>(v_))); break;
    case Type::Number: lua_pushnumber(L, std::get<double>(v_)); break;
    case Type::String: {
      const auto& s = std::get<std::string>(v_);
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case Type::Table: std::get<Table>(v_).Push(L); break;
    case Type::Function: std::get<Function>(v_).Push(L); break;
    case Type::Object: std::get<Object>(v_).Push(L); break;
  }
}

const char* Value::TypeName(Type t) {
  switch (t) {
    case Type::Nil: return "nil";
    case Type::Boolean: return "boolean";
    case Type::Integer: return "integer";
    case Type::Number: return "number";
    case Type::String: return "string";
    case Type::Table: return "table";
    case Type::Function: return "function";
    case Type::Object: return "object";
  }
  return "?";
}

namespace {
// Builds the message for the As accessors; AsTable on an integer gives "table expected, got
// integer".
[[noreturn]] void WrongType(Value::Type want, Value::Type got) {
  throw Error(std::string(Value::TypeName(want)) + " expected, got " + Value::TypeName(got));
}
}  // namespace

bool Value::AsBoolean() const {
  if (!IsBoolean()) WrongType(Type::Boolean, type());
  return std::get<bool>(v_);
}

// Strict: a float is refused even when it is whole, so 3.0 throws.
std::int64_t Value::AsInteger() const {
  if (!IsInteger()) WrongType(Type::Integer, type());
  return std::get<std::int64_t>(v_);
}

// Accepts both subtypes; integers beyond 2^53 may be rounded by the conversion.
double Value::AsNumber() const {
  if (IsInteger()) return static_cast<double>(std::get<std::int64_t>(v_));
  if (!IsFloat()) WrongType(Type::Number, type());
  return std::get<double>(v_);
}

// The reference points into this Value, so it must not outlive it; the same goes for AsTable,
// AsFunction and AsObject.
const std::string& Value::AsString() const {
  if (!IsString()) WrongType(Type::String, type());
  return std::get<std::string>(v_);
}

const Table& Value::AsTable() const {
  if (!IsTable()) WrongType(Type::Table, type());
  return std::get<Table>(v_);
}

const Function& Value::AsFunction() const {
  if (!IsFunction()) WrongType(Type::Function, type());
  return std::get<Function>(v_);
}

const Object& Value::AsObject() const {
  if (!IsObject()) WrongType(Type::Object, type());
  return std::get<Object>(v_);
}

std::string Value::ToString() const {
  switch (type()) {
    case Type::Nil: return "nil";
    case Type::Boolean: return std::get<bool>(v_) ? "true" : "false";
    case Type::Integer: return std::to_string(std::get<std::int64_t>(v_));
    case Type::Number: return FormatNumber(std::get<double>(v_));
    case Type::String: return std::get<std::string>(v_);
    default: break;
  }
  const Handle& h = type() == Type::Table      ? static_cast<const Handle&>(std::get<Table>(v_))
                    : type() == Type::Function ? static_cast<const Handle&>(std::get<Function>(v_))
                                               : static_cast<const Handle&>(std::get<Object>(v_));
  // A dead handle pushes nil, so it is reported here while its type is still known, for example
  // "table (gone)".
  if (!h.IsValid()) return std::string(TypeName(type())) + " (gone)";
  lua_State* L = detail::HandleState(h, "Value.ToString");
  detail::StackGuard guard(L);
  h.Push(L);
  if (detail::Box* b = detail::ToBox(L, -1)) {
    // Checked first so that no script-visible text method runs on a destroyed object.
    if (!b->Alive()) return b->cls->Name() + " (destroyed)";
    // An exported object: its class's own text form when it has one.
    lua_pushcfunction(L, [](lua_State* S) {
      luaL_tolstring(S, 1, nullptr);
      return 1;
    });
    // lua_pcall wants the function below its argument, so the stack goes from object, function to
    // function, object.
    lua_insert(L, -2);
    // luaL_tolstring may run a __tostring that raises an error; the protected call contains it and
    // the class name is used instead.
    if (lua_pcall(L, 1, 1, 0) == LUA_OK && lua_type(L, -1) == LUA_TSTRING) return lua_tostring(L, -1);
    return b->cls->Name();
  }
  return fmt::format("{}: {}", lua_typename(L, lua_type(L, -1)), lua_topointer(L, -1));
}

// Types must match first, so Integer 1 and Number 1.0 differ here although Lua calls them equal.
// NaN is unequal to itself, and tables, functions and objects compare by identity.
bool operator==(const Value& a, const Value& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Value::Type::Nil: return true;
    case Value::Type::Boolean: return std::get<bool>(a.v_) == std::get<bool>(b.v_);
    case Value::Type::Integer: return std::get<std::int64_t>(a.v_) == std::get<std::int64_t>(b.v_);
    case Value::Type::Number: return std::get<double>(a.v_) == std::get<double>(b.v_);
    case Value::Type::String: return std::get<std::string>(a.v_) == std::get<std::string>(b.v_);
    case Value::Type::Table: return std::get<Table>(a.v_).SameAs(std::get<Table>(b.v_));
    case Value::Type::Function: return std::get<Function>(a.v_).SameAs(std::get<Function>(b.v_));
    case Value::Type::Object: return std::get<Object>(a.v_).SameAs(std::get<Object>(b.v_));
  }
  return false;
}

}  // namespace lua
