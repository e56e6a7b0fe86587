// The JSON form of kernels and traits, and the factory that builds objects from it.
#include "core/kernel.h"
#include "core/lua/host.h"
#include "core/lua/lua_api.h"
#include "core/lua_json.h"
#include "core/trait.h"
#include "engine/log.h"

#include <cmath>
#include <stdexcept>
#include <unordered_map>

namespace moxa {

namespace {

constexpr const char* kType = "Type";
constexpr const char* kIdentifier = "Identifier";
constexpr const char* kParent = "Parent";
constexpr const char* kProperties = "Properties";

// Together with std::equal_to<>, this lets find take a string_view without building a std::string.
// Stored keys convert to the same view, so both sides hash alike.
struct TagHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

std::unordered_map<std::string, Kernel::Factory, TagHash, std::equal_to<>>& Factories() {
  // Built on first use, so other files' static initialisers can register types in whatever order
  // they run. It is deliberately not deleted and stays usable while statics are destroyed at exit.
  static auto* map = new std::unordered_map<std::string, Kernel::Factory, TagHash, std::equal_to<>>{
      {Kernel::kTag, [] { return std::make_shared<Kernel>(); }},
      {Trait::kTag, [] { return std::make_shared<Trait>(); }},
      {Carta::kTag, [] { return std::make_shared<Carta>(); }},
      {Item::kTag, [] { return std::make_shared<Item>(); }},
      {Unit::kTag, [] { return std::make_shared<Unit>(); }},
      {Laurel::kTag, [] { return std::make_shared<Laurel>(); }},
      {Relic::kTag, [] { return std::make_shared<Relic>(); }},
      {Gear::kTag, [] { return std::make_shared<Gear>(); }},
  };
  return *map;
}

JSONNode Text(const std::string& s, const char* where) {
  // The JSON library's dump throws on invalid UTF-8 by default, so text that fails the check goes
  // through luajson::ValidUtf8 first.
  if (luajson::IsValidUtf8(s)) return s;
  return luajson::ValidUtf8(s, where);
}

}  // namespace

void Kernel::RegisterType(std::string tag, Factory factory) { Factories()[std::move(tag)] = std::move(factory); }

bool Kernel::HasType(std::string_view tag) {
  const auto& map = Factories();
  return map.find(tag) != map.end();
}

std::shared_ptr<Kernel> Kernel::Create(const JSONNode& node) {
  if (!node.is_object()) return nullptr;
  auto type = node.find(kType);
  if (type == node.end() || !type->is_string()) return nullptr;
  const auto& map = Factories();
  auto it = map.find(type->get_ref<const std::string&>());
  if (it == map.end()) return nullptr;
  // The factory must not return null, since the result is used at once. Deserialize is virtual and
  // fills the class the tag chose; its result is ignored, so the object is returned either way.
  std::shared_ptr<Kernel> k = it->second();
  k->Deserialize(node);
  return k;
}

JSONNode Kernel::Serialize(JSONNode node) const {
  if (!node.is_object()) node = JSONNode::object();
  node[kType] = TypeTag();
  node[kIdentifier] = identifier_ ? Text(*identifier_, "<MOXA.Kernel.Serialize>") : JSONNode(nullptr);
  return node;
}

bool Kernel::Deserialize(const JSONNode& node) {
  auto it = node.find(kIdentifier);
  // Sets the field directly, so no holder is asked or told; use it on objects not yet held. A
  // missing or null identifier becomes an empty string, so an object saved without one does not
  // come back without one.
  identifier_ = it != node.end() && it->is_string() ? it->get<std::string>() : std::string();
  return true;
}

JSONNode Trait::Serialize(JSONNode node) const {
  // Object properties call Serialize in turn, so a trait reachable from its own properties would
  // recurse without end. The guard therefore comes before any other work.
  luajson::CycleGuard guard(this, "<MOXA.Trait.Serialize>");
  node = Kernel::Serialize(std::move(node));
  // The parent is written as its identifier only, not as a nested form. Without a parent the
  // member is left out.
  if (parent_) {
    const auto& pid = parent_->Identifier();
    node[kParent] = pid ? Text(*pid, "<MOXA.Trait.Serialize>") : JSONNode(nullptr);
  }
  JSONNode props = JSONNode::object();
  // The ordered map is a vector of pairs underneath, and its normal insertion compares the new key
  // with each earlier one. For 1000 properties that is about 500,000 comparisons, which the plain
  // vector avoids.
  auto& members = static_cast<JSONNode::object_t::Container&>(props.get_ref<JSONNode::object_t&>());
  members.reserve(properties_.size());
  for (const auto& [key, value] : properties_) {
    JSONNode v;
    switch (value.kind()) {
      case TraitValue::Kind::Boolean: v = value.AsBoolean(); break;
      case TraitValue::Kind::Integer: v = value.AsInteger(); break;
      case TraitValue::Kind::Number:
        if (!std::isfinite(value.AsNumber())) {
          engine::Log::Infof("<MOXA.Trait.Serialize> \"{}\": {} has no JSON form", key,
                             lua::FormatNumber(value.AsNumber()));
          // JSON has no infinity or NaN. This continue belongs to the for loop, so the property is
          // left out altogether, whereas a break would append it as null.
          continue;
        }
        v = luajson::Number(value.AsNumber());
        break;
      case TraitValue::Kind::String: v = Text(value.AsString(), "<MOXA.Trait.Serialize>"); break;
      case TraitValue::Kind::Table: v = Lua::Instance().ToJSON(value.AsTable()); break;
      // Written in full with its "Type", which is what lets Deserialize rebuild it as an object.
      case TraitValue::Kind::Object: v = value.AsObject()->Serialize(); break;
      case TraitValue::Kind::None:
      case TraitValue::Kind::Other: continue;
    }
    // Keys are unique and already sorted: append without the ordered map's lookup.
    members.emplace_back(Text(key, "<MOXA.Trait.Serialize>").get<std::string>(), std::move(v));
  }
  node[kProperties] = std::move(props);
  return node;
}

bool Trait::Deserialize(const JSONNode& node) {
  Kernel::Deserialize(node);
  auto parent = node.find(kParent);
  if (parent != node.end() && parent->is_string()) {
    const std::string& pid = parent->get_ref<const std::string&>();
    // The parent must be findable already, so load parents before their children. One that is
    // missing or not a Trait is only logged, and the properties are still read.
    auto found = std::dynamic_pointer_cast<Trait>(Kernel::LookUp(pid));
    if (found) {
      try {
        SetParent(std::move(found));
      } catch (const std::invalid_argument&) {
        // Logged by SetParent; the trait stays as it was.
      }
    } else {
      engine::Log::Info("Cannot find parent object with identifier " + pid);
    }
  }
  auto props = node.find(kProperties);
  if (props == node.end() || !props->is_object()) {
    engine::Log::Error("Could not deserialize properties.");
    // Still true: the result says that the class has a form, not that all of it was read, and the
    // identifier is already set by now.
    return true;
  }
  // Properties the form does not name, or names with null, are not touched here.
  for (const auto& [key, value] : props->items()) {
    switch (value.type()) {
      case JSONNode::value_t::boolean: SetProperty(key, value.get<bool>()); break;
      case JSONNode::value_t::number_integer:
      case JSONNode::value_t::number_unsigned:
      // Integers pass through double as well, so those beyond 2^53 can be rounded:
      // 9007199254740993 becomes 9007199254740992.
      case JSONNode::value_t::number_float: SetProperty(key, value.get<double>()); break;
      case JSONNode::value_t::string: SetProperty(key, value.get<std::string>()); break;
      case JSONNode::value_t::array: SetProperty(key, Lua::Instance().FromJSON(value)); break;
      case JSONNode::value_t::object:
        // The "Type" member decides: a known tag gives an object, anything else a Lua table. A
        // table saved with a text "Type" equal to a registered tag therefore comes back as an
        // object.
        if (auto k = Kernel::Create(value))
          SetProperty(key, std::move(k));
        else
          SetProperty(key, Lua::Instance().FromJSON(value));
        break;
      default: break;  // null (and binary, which the reader never makes)
    }
  }
  return true;
}

}  // namespace moxa
