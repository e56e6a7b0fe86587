/*
 * Binds the host object, the object model and the engine's math and colour types to the names
 * scripts use for them. Each Register function covers one group through the class builders, mostly
 * with small lambdas that adapt a C++ call to what a script can pass and receive.
 * RegisterCoreLuaExports runs the groups in a fixed order under a once flag, then continues with
 * the service, director and UI groups. The helpers ahead of the registrations hold rules that
 * several bindings share: resolving a class argument, turning a null form into nothing, refusing a
 * nil key and printing floats.
 */
#include "core/lua_exports.h"

#include "core/collection.h"
#include "core/kernel.h"
#include "core/lua_exports_director.h"
#include "core/lua_exports_services.h"
#include "core/lua/bind.h"
#include "core/lua/host.h"
#include "core/lua_trait_value.h"
#include "core/trait.h"
#include "core/trait_extension.h"
#include "core/lua_exports_ui.h"
#include "engine/log.h"
#include "engine/math.h"

#include <fmt/format.h>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace moxa {

namespace {

using engine::Color;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;
using lua::Meta;

// The float overload matters: 0.1f prints as "0.1", while the same value widened to double would
// show the digits of its rounding error. A vector of 1 and 2.5 therefore reads "(1, 2.5)".
std::string F(float v) { return lua::FormatNumber(v); }

// MOXA.Lua gets only Instance and env here; RegisterObjectModel opens the same class again under
// the same name to add the JSON methods, so the two names must stay equal.
void RegisterHost() {
  lua::SingletonClass<lua::Env>("MOXA.LuaEnv");
  lua::SingletonClass<Lua>("MOXA.Lua")
      .StaticReadOnly("Instance", []() -> Lua& { return Lua::Instance(); })
      // The field reads and writes from scripts, but nothing replaces the environment: the
      // only value it takes is the one it holds.
      .Property(
          "env", [](Lua& host) -> lua::Env& { return host.env; },
          [](Lua& host, lua::Env& env) {
            // Addresses are compared, not contents. Assigning env to itself passes and changes
            // nothing, since the setter never stores; a different environment raises an error.
            if (&env != &host.env) throw std::invalid_argument("the host's environment cannot be replaced");
          });
}

// ---- Object model -----------------------------------------------------------------------------

// The class a script names in Is: its class table (CS.MOXA.Item) or its full name.
std::string NamedClass(const lua::Value& cls) {
  // Empty when no class name can be drawn from the value. That case is reported with the value's
  // text form, and the name is dereferenced only after the check.
  std::optional<std::string> name = lua::ClassNameOf(cls);
  if (!name) throw std::invalid_argument("a class (CS.MOXA.Trait) or a class name expected, got " + cls.ToString());
  // A name can be well formed and still belong to no exported class. Asking the registry makes a
  // misspelled name an error in Is, where a plain comparison would quietly answer false.
  if (!lua::IsExportedClass(*name)) throw std::invalid_argument("no exported class " + *name);
  return *name;
}

// What Serialize gives a script: the form, or nothing for a class without one.
std::optional<JSONNode> Form(JSONNode form) {
  // Only a JSON null becomes nothing. An empty object or array is not null and still reaches the
  // script as a form. Both Serialize overloads of Kernel pass through here.
  if (form.is_null()) return std::nullopt;
  return form;
}

// Scripts may hand a nil key; it reads as the default and is never stored.
bool KeyOk(const std::optional<std::string>& key, const char* op) {
  // Presence is all that is tested, so an empty string counts as a key. Callers must test the
  // result before they dereference the key.
  if (key) return true;
  // A nil key is logged and not thrown, so the script keeps running. The op shown is the one the
  // caller passes: GetBoolean, GetValue and GetString all log as GetProperty, and their setters as
  // SetProperty.
  engine::Log::Infof("<MOXA.Trait.{}> the key is nil", op);
  return false;
}

// Base classes are registered before the classes that name them in Base: Kernel first, then Trait
// and Collection, then the classes derived from those. A new class belongs below its base.
void RegisterObjectModel() {
  lua::ValueClass<JSONNode>("MOXA.JSONNode").Constructor([] { return JSONNode(); }).ToString([](const JSONNode& n) {
    // An indent of -1 puts the whole text on one line. The replace handler substitutes bytes that
    // are not valid UTF-8; with the default strict handler, dump would throw on such a string and
    // so would a script that only prints the node.
    return n.dump(-1, ' ', false, JSONNode::error_handler_t::replace);
  });

  // Identifier is optional on the way in, so a script can assign nil to it. Is resolves its
  // argument on each call and throws for an unknown class, so false means only that the object is
  // of another class. The Serialize overloads differ by the node argument.
  lua::SharedClass<Kernel>("MOXA.Kernel")
      .Constructor<>()
      .Property(
          "Identifier", [](const Kernel& k) { return k.Identifier(); },
          [](Kernel& k, std::optional<std::string> id) { k.SetIdentifier(std::move(id)); })
      .Static("Create", [](const JSONNode& node) { return Kernel::Create(node); })
      .Method("Instantiate", [](Kernel& k) { return k.Instantiate(); })
      .Method("Is", [](const Kernel& k, const lua::Value& cls) { return lua::IsInstanceOf(k, NamedClass(cls)); })
      // nil for an object without a form.
      .Method("Serialize", [](const Kernel& k) { return Form(k.Serialize()); })
      .Method("Serialize", [](const Kernel& k, const JSONNode& node) { return Form(k.Serialize(node)); })
      .Method("Update", [](Kernel& k, float dt) { k.Update(dt); });

  // Assigning Parent and calling SetParent run the same C++ setter, so both have the same effects.
  // TriggerPropertyChanged takes a plain string and does not go through KeyOk, unlike
  // DeleteProperty.
  lua::SharedClass<Trait>("MOXA.Trait")
      .Base<Kernel>()
      .Constructor<>()
      .Property(
          "Parent", [](const Trait& t) { return t.Parent(); },
          [](Trait& t, std::shared_ptr<Trait> p) { t.SetParent(std::move(p)); })
      .ReadOnly("RootIdentifier", [](const Trait& t) { return t.RootIdentifier(); })
      .Event("OnPropertyChanged", &Trait::OnPropertyChanged)
      .Method("DeleteProperties", &Trait::DeleteProperties)
      .Method("DeleteProperty",
              [](Trait& t, const std::optional<std::string>& key) {
                // The short circuit keeps the dereference behind the check: with a nil key
                // DeleteProperty is not called and the script gets false.
                return KeyOk(key, "DeleteProperty") && t.DeleteProperty(*key);
              })
      .Method("SetParent", [](Trait& t, std::shared_ptr<Trait> p) { t.SetParent(std::move(p)); })
      .Method("TriggerPropertyChanged", [](Trait& t, const std::string& key) { t.TriggerPropertyChanged(key); });

  using X = TraitExtension;
  using Key = const std::optional<std::string>&;
  // Each function takes the trait as its first argument and the key as an optional, so that a nil
  // key arrives in the lambda and KeyOk can deal with it. For a nil key the getters answer false,
  // 0.0, no string or a default TraitValue; the setters write nothing.
  lua::StaticClass<TraitExtension>("MOXA.TraitExtension")
      .Extension("GetBoolean",
                 [](const Trait& t, Key key) { return KeyOk(key, "GetProperty") && X::GetBoolean(t, *key); })
      .Extension("GetValue",
                 [](const Trait& t, Key key) { return KeyOk(key, "GetProperty") ? X::GetValue(t, *key) : 0.0; })
      .Extension("GetString",
                 [](const Trait& t, Key key) {
                   // A nil key yields an empty optional, which stays distinct from an empty
                   // string.
                   return KeyOk(key, "GetProperty") ? X::GetString(t, *key) : std::optional<std::string>();
                 })
      .Extension(
          "GetProperty",
          [](const Trait& t, Key key) { return KeyOk(key, "GetProperty") ? X::GetProperty(t, *key) : TraitValue(); })
      .Extension("SetBoolean",
                 [](Trait& t, Key key, bool v) {
                   // With a nil key the write is dropped after the log line and the call still
                   // returns normally, so the script sees no sign of it. The other setters below
                   // behave alike.
                   if (KeyOk(key, "SetProperty")) X::SetBoolean(t, *key, v);
                 })
      .Extension("SetValue",
                 [](Trait& t, Key key, double v) {
                   if (KeyOk(key, "SetProperty")) X::SetValue(t, *key, v);
                 })
      .Extension("SetString",
                 [](Trait& t, Key key, std::optional<std::string> v) {
                   // Only the key is checked. The value may itself be absent and is handed on as
                   // an empty optional, leaving its meaning to SetString.
                   if (KeyOk(key, "SetProperty")) X::SetString(t, *key, std::move(v));
                 })
      .Extension("SetProperty", [](Trait& t, Key key, TraitValue v) {
        if (KeyOk(key, "SetProperty")) X::SetProperty(t, *key, std::move(v));
      });

  // These four add nothing of their own to what Trait and Kernel export, apart from a constructor
  // without arguments that lets scripts create them.
  lua::SharedClass<Carta>("MOXA.Carta").Base<Trait>().Constructor<>();
  lua::SharedClass<Gear>("MOXA.Gear").Base<Trait>().Constructor<>();
  lua::SharedClass<Item>("MOXA.Item").Base<Trait>().Constructor<>();
  lua::SharedClass<Unit>("MOXA.Unit").Base<Trait>().Constructor<>();
  // Made by forms only; exported so scripts see them as traits.
  lua::SharedClass<Laurel>("MOXA.Laurel").Base<Trait>();
  lua::SharedClass<Relic>("MOXA.Relic").Base<Trait>();

  // Collections: c.Count, c[i] with i from 0, c:OnCollectionChanged("+", fn).
  lua::SharedClass<Collection>("MOXA.Collection")
      .Base<Kernel>()
      .Constructor<>()
      .ReadOnly("Count", [](const Collection& c) { return c.Count(); })
      .Indexer([](const Collection& c, int i) { return c.Item(i); })
      .Event("OnCollectionChanged", &Collection::OnCollectionChanged);
  // Count, the indexer and the change event come from Collection through Base. RemoveAt passes its
  // index on unchanged, as the indexer does, so both count alike and not from 1 as Lua sequences
  // do. Remove hands its result back to the script; Add and RemoveAt return nothing.
  lua::SharedClass<MutableCollection>("MOXA.MutableCollection")
      .Base<Collection>()
      .Constructor<>()
      .Method("Add", [](MutableCollection& c, std::shared_ptr<Kernel> k) { c.Add(std::move(k)); })
      .Method("Remove", [](MutableCollection& c, const std::shared_ptr<Kernel>& k) { return c.Remove(k); })
      .Method("RemoveAt", [](MutableCollection& c, int i) { c.RemoveAt(i); });
  // A script can build it empty and assign Source later, or pass the source to the constructor.
  // FilterFn and ComparisonFn can be assigned but not read back, so a script that needs the
  // current function has to keep it itself.
  lua::SharedClass<FilteredCollection>("MOXA.FilteredCollection")
      .Base<Collection>()
      .Constructor<>()
      .Constructor<std::shared_ptr<Collection>>()
      .Property(
          "Source", [](const FilteredCollection& c) { return c.Source(); },
          [](FilteredCollection& c, std::shared_ptr<Collection> src) { c.SetSource(std::move(src)); })
      .WriteOnly("FilterFn",
                 [](FilteredCollection& c, FilteredCollection::CollectionFilterFn fn) { c.SetFilterFn(std::move(fn)); })
      .WriteOnly("ComparisonFn",
                 [](FilteredCollection& c, FilteredCollection::ComparisonFn fn) { c.SetComparisonFn(std::move(fn)); })
      .Method("Invalidate", &FilteredCollection::Invalidate);

  // Adds to the class RegisterHost has opened. FromJSON takes a JSONNode, which is exported at the
  // top of this function, while FromJSONString starts from text.
  lua::SingletonClass<Lua>("MOXA.Lua")
      .Method("FromJSON", [](Lua& h, const JSONNode& node) { return h.FromJSON(node); })
      .Method("ToJSON", [](Lua& h, const lua::Table& t) { return h.ToJSON(t); })
      .Method("FromJSONString", [](Lua& h, std::string_view text) { return h.FromJSONString(text); })
      .Method("ToJSONString", [](Lua& h, const lua::Table& t) { return h.ToJSONString(t); });
}

void RegisterVector2() {
  // Constants such as zero are built anew on each read, so a script that changes a component of
  // one does not alter the next read. Set writes into the existing vector, while operators return
  // a new one. Mul is registered in both orders so that v * 2 and 2 * v both work; Div takes only
  // vector / number. Lerp clamps t: from (0, 0) to (10, 0) with t = 1.5 gives (10, 0).
  lua::ValueClass<Vector2>("Engine.Vector2")
      .Constructor([] { return Vector2(0); })
      .Constructor([](float x, float y) { return Vector2(x, y); })
      .Field("x", &Vector2::x)
      .Field("y", &Vector2::y)
      .ReadOnly("magnitude", [](const Vector2& v) { return glm::length(v); })
      .ReadOnly("sqrMagnitude", [](const Vector2& v) { return glm::dot(v, v); })
      .ReadOnly("normalized",
                [](const Vector2& v) {
                  float len = glm::length(v);
                  // The threshold avoids dividing by zero or by a length too small to give a
                  // usable direction. (3, 4) has length 5 and gives (0.6, 0.8); a length of 1e-5
                  // or less gives (0, 0).
                  return len > 1e-5f ? v / len : Vector2(0);
                })
      .Method("Set", [](Vector2& v, float x, float y) { v = Vector2(x, y); })
      .StaticReadOnly("zero", [] { return Vector2(0, 0); })
      .StaticReadOnly("one", [] { return Vector2(1, 1); })
      .StaticReadOnly("up", [] { return Vector2(0, 1); })
      .StaticReadOnly("down", [] { return Vector2(0, -1); })
      .StaticReadOnly("left", [] { return Vector2(-1, 0); })
      .StaticReadOnly("right", [] { return Vector2(1, 0); })
      .Static("Distance", [](const Vector2& a, const Vector2& b) { return glm::distance(a, b); })
      .Static("Dot", [](const Vector2& a, const Vector2& b) { return glm::dot(a, b); })
      .Static("Lerp",
              [](const Vector2& a, const Vector2& b, float t) { return a + (b - a) * engine::math::Clamp01(t); })
      .Operator<Meta::Add>([](const Vector2& a, const Vector2& b) { return a + b; })
      .Operator<Meta::Sub>([](const Vector2& a, const Vector2& b) { return a - b; })
      .Operator<Meta::Mul>([](const Vector2& a, float k) { return a * k; })
      .Operator<Meta::Mul>([](float k, const Vector2& a) { return a * k; })
      .Operator<Meta::Div>([](const Vector2& a, float k) { return a / k; })
      .Operator<Meta::Unm>([](const Vector2& a) { return -a; })
      .ToString([](const Vector2& v) { return fmt::format("({}, {})", F(v.x), F(v.y)); });
}

void RegisterVector3() {
  namespace m = engine::math;
  // Two numbers leave z at 0. The method Normalize changes the vector in place and returns
  // nothing, while the static Normalize and the normalized property leave their input alone.
  // LerpUnclamped runs past the ends: from 0 to 10 with t = 1.5 a component becomes 15. Scale, Min
  // and Max work per component, and Cross of right and up gives forward, (0, 0, 1).
  lua::ValueClass<Vector3>("Engine.Vector3")
      .Constructor([] { return Vector3(0); })
      .Constructor([](float x, float y) { return Vector3(x, y, 0); })
      .Constructor([](float x, float y, float z) { return Vector3(x, y, z); })
      .Field("x", &Vector3::x)
      .Field("y", &Vector3::y)
      .Field("z", &Vector3::z)
      .ReadOnly("magnitude", [](const Vector3& v) { return glm::length(v); })
      .ReadOnly("sqrMagnitude", [](const Vector3& v) { return glm::dot(v, v); })
      .ReadOnly("normalized", [](const Vector3& v) { return m::Normalized(v); })
      .Method("Normalize", [](Vector3& v) { v = m::Normalized(v); })
      .Method("Set", [](Vector3& v, float x, float y, float z) { v = Vector3(x, y, z); })
      .StaticReadOnly("zero", [] { return Vector3(0, 0, 0); })
      .StaticReadOnly("one", [] { return Vector3(1, 1, 1); })
      .StaticReadOnly("up", [] { return Vector3(0, 1, 0); })
      .StaticReadOnly("down", [] { return Vector3(0, -1, 0); })
      .StaticReadOnly("left", [] { return Vector3(-1, 0, 0); })
      .StaticReadOnly("right", [] { return Vector3(1, 0, 0); })
      .StaticReadOnly("forward", [] { return Vector3(0, 0, 1); })
      .StaticReadOnly("back", [] { return Vector3(0, 0, -1); })
      .Static("Distance", [](const Vector3& a, const Vector3& b) { return glm::distance(a, b); })
      .Static("Dot", [](const Vector3& a, const Vector3& b) { return glm::dot(a, b); })
      .Static("Cross", [](const Vector3& a, const Vector3& b) { return glm::cross(a, b); })
      .Static("Lerp", [](const Vector3& a, const Vector3& b, float t) { return m::Lerp(a, b, t); })
      .Static("LerpUnclamped", [](const Vector3& a, const Vector3& b, float t) { return a + (b - a) * t; })
      .Static("MoveTowards", [](const Vector3& a, const Vector3& b, float d) { return m::MoveTowards(a, b, d); })
      .Static("Angle", [](const Vector3& a, const Vector3& b) { return m::Angle(a, b); })
      .Static("SignedAngle",
              [](const Vector3& a, const Vector3& b, const Vector3& axis) { return m::SignedAngle(a, b, axis); })
      .Static("ProjectOnPlane", [](const Vector3& v, const Vector3& n) { return m::ProjectOnPlane(v, n); })
      .Static("Normalize", [](const Vector3& v) { return m::Normalized(v); })
      .Static("Scale", [](const Vector3& a, const Vector3& b) { return a * b; })
      .Static("Min", [](const Vector3& a, const Vector3& b) { return glm::min(a, b); })
      .Static("Max", [](const Vector3& a, const Vector3& b) { return glm::max(a, b); })
      .Operator<Meta::Add>([](const Vector3& a, const Vector3& b) { return a + b; })
      .Operator<Meta::Sub>([](const Vector3& a, const Vector3& b) { return a - b; })
      .Operator<Meta::Mul>([](const Vector3& a, float k) { return a * k; })
      .Operator<Meta::Mul>([](float k, const Vector3& a) { return a * k; })
      .Operator<Meta::Div>([](const Vector3& a, float k) { return a / k; })
      .Operator<Meta::Unm>([](const Vector3& a) { return -a; })
      .ToString([](const Vector3& v) { return fmt::format("({}, {}, {})", F(v.x), F(v.y), F(v.z)); });
}

void RegisterQuaternion() {
  namespace m = engine::math;
  // There is no constructor without arguments; scripts start from identity. The second operand
  // selects the Mul overload: a quaternion composes the two rotations, a Vector3 is rotated. In a
  // * b the rotation b acts first, so swapping the operands changes the result. ToString keeps the
  // script order x, y, z, w.
  lua::ValueClass<Quaternion>("Engine.Quaternion")
      // Scripts give x, y, z, w; glm stores w first.
      .Constructor([](float x, float y, float z, float w) { return Quaternion(w, x, y, z); })
      .Field("x", &Quaternion::x)
      .Field("y", &Quaternion::y)
      .Field("z", &Quaternion::z)
      .Field("w", &Quaternion::w)
      .ReadOnly("eulerAngles", [](const Quaternion& q) { return m::EulerAngles(q); })
      .ReadOnly("normalized", [](const Quaternion& q) { return m::Normalize(q); })
      .StaticReadOnly("identity", [] { return m::Identity(); })
      .Static("Euler", [](float x, float y, float z) { return m::Euler(x, y, z); })
      .Static("Euler", [](const Vector3& v) { return m::Euler(v); })
      .Static("AngleAxis", [](float degrees, const Vector3& axis) { return m::AngleAxis(degrees, axis); })
      .Static("LookRotation", [](const Vector3& forward) { return m::LookRotation(forward); })
      .Static("LookRotation", [](const Vector3& forward, const Vector3& up) { return m::LookRotation(forward, up); })
      .Static("Slerp", [](const Quaternion& a, const Quaternion& b, float t) { return m::Slerp(a, b, t); })
      .Static("RotateTowards", [](const Quaternion& a, const Quaternion& b,
                                  float maxDegrees) { return m::RotateTowards(a, b, maxDegrees); })
      .Static("Angle", [](const Quaternion& a, const Quaternion& b) { return m::Angle(a, b); })
      .Static("Inverse", [](const Quaternion& q) { return glm::inverse(q); })
      .Static("Dot", [](const Quaternion& a, const Quaternion& b) { return glm::dot(a, b); })
      .Operator<Meta::Mul>([](const Quaternion& a, const Quaternion& b) { return a * b; })
      .Operator<Meta::Mul>([](const Quaternion& q, const Vector3& v) { return m::Rotate(q, v); })
      .ToString([](const Quaternion& q) { return fmt::format("({}, {}, {}, {})", F(q.x), F(q.y), F(q.z), F(q.w)); });
}

void RegisterColor() {
  // Arithmetic treats alpha like the other channels and the operators do not clamp: (0.5, 0, 0, 1)
  // * 2 asks for (1, 0, 0, 2). Color times Color multiplies channel by channel, which suits
  // tinting. The named yellow is not plain (1, 1, 0), so compare against the constant and not
  // against a colour written by hand.
  lua::ValueClass<Color>("Engine.Color")
      .Constructor([] { return Color(); })
      .Constructor([](float r, float g, float b) { return Color(r, g, b); })
      .Constructor([](float r, float g, float b, float a) { return Color(r, g, b, a); })
      .Field("r", &Color::r)
      .Field("g", &Color::g)
      .Field("b", &Color::b)
      .Field("a", &Color::a)
      .StaticReadOnly("white", [] { return Color::White(); })
      .StaticReadOnly("black", [] { return Color::Black(); })
      .StaticReadOnly("clear", [] { return Color::Clear(); })
      .StaticReadOnly("red", [] { return Color(1, 0, 0); })
      .StaticReadOnly("green", [] { return Color(0, 1, 0); })
      .StaticReadOnly("blue", [] { return Color(0, 0, 1); })
      .StaticReadOnly("yellow", [] { return Color(1, 0.92156863f, 0.015686275f); })
      .StaticReadOnly("gray", [] { return Color(0.5f, 0.5f, 0.5f); })
      .Static("Lerp", [](const Color& a, const Color& b, float t) { return Color::Lerp(a, b, t); })
      .Operator<Meta::Add>(
          [](const Color& x, const Color& y) { return Color(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a); })
      .Operator<Meta::Sub>(
          [](const Color& x, const Color& y) { return Color(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a); })
      .Operator<Meta::Mul>(
          [](const Color& x, const Color& y) { return Color(x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a); })
      .Operator<Meta::Mul>([](const Color& x, float k) { return Color(x.r * k, x.g * k, x.b * k, x.a * k); })
      .Operator<Meta::Mul>([](float k, const Color& x) { return Color(x.r * k, x.g * k, x.b * k, x.a * k); })
      .Operator<Meta::Div>([](const Color& x, float k) { return Color(x.r / k, x.g / k, x.b / k, x.a / k); })
      .ToString([](const Color& c) { return fmt::format("RGBA({}, {}, {}, {})", F(c.r), F(c.g), F(c.b), F(c.a)); });
}

}  // namespace

void RegisterCoreLuaExports() {
  static std::once_flag once;
  // Concurrent callers wait here until the first one finishes. If a registration throws, the flag
  // stays unset and the exception reaches the caller, so the next call starts again from
  // RegisterHost.
  std::call_once(once, [] {
    RegisterHost();
    RegisterObjectModel();
    RegisterVector2();
    RegisterVector3();
    RegisterQuaternion();
    RegisterColor();
    // Account, sandbox, profile, localizer, platform and bus.
    RegisterServiceLuaExports();
    // The director group has no once flag of its own and relies on this one to run a single time.
    RegisterDirectorLuaExports();
    RegisterUiLuaExports();
  });
}

}  // namespace moxa
