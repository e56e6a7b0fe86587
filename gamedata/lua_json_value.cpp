/*
 * Converts single values between JSON nodes and script values. Both functions switch on the type:
 * scalars are converted in place, while objects, arrays and tables go to the script host's bridge.
 */
#include "gamedata/lua_json_value.h"

#include "core/lua/host.h"

#include <stdexcept>

namespace gamedata {

lua::Value ToScript(const moxa::JSONNode& node) {
  using T = moxa::JSONNode::value_t;
  switch (node.type()) {
    case T::object:
    case T::array: return moxa::Lua::Instance().FromJSON(node);
    case T::string: return node.get<std::string>();
    case T::boolean: return node.get<bool>();
    case T::number_integer: return node.get<std::int64_t>();
    // Lua integers are signed 64-bit, so an unsigned node travels as a double: 5 becomes 5.0, and
    // values above 2^53 may be rounded.
    case T::number_unsigned: return static_cast<double>(node.get<std::uint64_t>());
    case T::number_float: return node.get<double>();
    default: return nullptr;
  }
}

moxa::JSONNode FromScript(const lua::Value& value) {
  using Type = lua::Value::Type;
  switch (value.type()) {
    case Type::Nil: return nullptr;
    case Type::Boolean: return value.AsBoolean();
    case Type::Integer: return value.AsInteger();
    case Type::Number: return value.AsNumber();
    case Type::String: return value.AsString();
    case Type::Table: return moxa::Lua::Instance().ToJSON(value.AsTable());
    default: throw std::invalid_argument(std::string("a ") + lua::Value::TypeName(value.type()) + " has no JSON form");
  }
}

}  // namespace gamedata
