#pragma once
// The reflection registry: one entry per component type with its name, base type, factory,
// fields by name (typed access and a JSON form) and methods by name. The template and scene
// loader, the method bindings of events (a button's handler bound by method name) and the
// script exports all read component types through it; nothing here knows about any of them.
//
// Registering a component type, once at start-up and after its base type:
//
//   auto& r = engine::TypeRegistry::Get();
//   r.RegisterEnum<Mode>("Mode", {{"Off", Mode::Off}, {"On", Mode::On}});
//   r.Register<Msgbox>()                                   // name from ENGINE_COMPONENT
//       .Field("Content", &Msgbox::Content)                // std::string
//       .Field("YesBtn", &Msgbox::YesBtn)                  // engine::Ref<GameObject>
//       .Field("Icon", &Msgbox::Icon)                      // engine::AssetRef
//       .Property("Alpha", &Msgbox::alpha, &Msgbox::SetAlpha)
//       .Method("Confirm", &Msgbox::Confirm);
//   r.Register<ReImage, Image>().Field("Saturation", &ReImage::saturation);  // inherits Image's
//   r.Register<MeshCollider>().Check([](const MeshCollider& m) { return Problem(m); });
//       // a whole-component check after a document set its fields: a message refuses it
//
// Field value types: bool, integers, float, double, std::string, Vector2/3/4, Quaternion,
// Color, registered enums, engine::AssetRef, engine::Ref<T>, engine::BoundEvent<...>, Json,
// and std::vector of any of these. Their JSON forms:
//   numbers and strings as themselves; vectors as arrays [x, y(, z(, w))]; Color as
//   [r, g, b(, a)] or "#RRGGBB(AA)"; enums by value name; AssetRef {"asset": name, "type": t};
//   Ref {"ref": "Panel/Yes#Button"} (a path, optionally naming a component type after '#')
//   or {"asset": name, "type": "prefab"} (a template's prototype), null for none;
//   BoundEvent [{"target": <ref>, "method": "_BtnCloseMe", "args": [...]}].
// Other value types are added by specialising engine::FieldCodec<T>.
#include "engine/component.h"
#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/math.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {

using Json = nlohmann::ordered_json;

// A reference to an asset of the archives by name and type ("sprite", "prefab", ...).
struct AssetRef {
  std::string name;
  std::string type;
  bool empty() const { return name.empty(); }
  friend bool operator==(const AssetRef&, const AssetRef&) = default;
};

// How refs are read from and written to JSON. A document resolves paths inside itself; the
// scene resolver (SceneRefResolver) resolves them through the loaded scenes and templates.
class RefResolver {
 public:
  virtual ~RefResolver() = default;
  // The object at "A/B" (a game object) or "A/B#Type" (its first component of that type or
  // a subtype); null with `error` set when there is none.
  virtual Object* FindPath(std::string_view path, std::string& error) = 0;
  // The object an asset reference names (a template's prototype root); null with `error`.
  virtual Object* FindAsset(const AssetRef& asset, std::string& error) = 0;
  // The JSON form of a ref to `obj` ({"ref": ...} or {"asset": ...}); null when unnamed.
  virtual Json Describe(const Object& obj) = 0;
};

// Paths through the loaded scenes, prefab assets through the template library.
RefResolver& SceneRefResolver();

// What a codec reads and writes with.
struct CodecContext {
  RefResolver* refs = nullptr;  // null: the scene resolver
  std::string error;            // why the last read failed
  RefResolver& resolver() const { return refs ? *refs : SceneRefResolver(); }
  bool Fail(std::string message) {
    error = std::move(message);
    return false;
  }
};

enum class FieldKind {
  Bool,
  Int,
  Float,
  String,
  Vector,
  Color,
  Quaternion,
  Enum,
  Ref,
  Asset,
  Event,
  List,
  Json,
  Other
};

// FieldCodec<T>: the JSON form of a field value type. Each one has
//   static constexpr FieldKind kKind; static constexpr bool kHasRefs;
//   static std::string Name();
//   static bool Read(const Json&, T&, CodecContext&);   // false with ctx.error set
//   static Json Write(const T&, CodecContext&);
//   static void Remap(T&, const CloneMap&);             // re-point refs after a clone
template <typename T, typename Enable = void>
struct FieldCodec;

namespace detail {
std::string JsonTypeName(const Json& j);
bool ReadFloats(const Json& j, float* out, int n, CodecContext& ctx);
Object* ReadRefTarget(const Json& j, CodecContext& ctx, bool& isNull);

template <typename T, typename = void>
struct HasTypeName : std::false_type {};
template <typename T>
struct HasTypeName<T, std::void_t<decltype(T::kTypeName)>> : std::true_type {};

template <typename T>
std::string TypeNameOf() {
  if constexpr (std::is_same_v<T, GameObject>)
    return "GameObject";
  else if constexpr (std::is_same_v<T, Object>)
    return "Object";
  else if constexpr (HasTypeName<T>::value)
    return T::kTypeName;
  else
    return "Component";
}
}  // namespace detail

template <>
struct FieldCodec<bool> {
  static constexpr FieldKind kKind = FieldKind::Bool;
  static constexpr bool kHasRefs = false;
  static std::string Name() { return "bool"; }
  static bool Read(const Json& j, bool& v, CodecContext& ctx) {
    if (!j.is_boolean()) return ctx.Fail("expected true or false, got " + detail::JsonTypeName(j));
    v = j.get<bool>();
    return true;
  }
  static Json Write(const bool& v, CodecContext&) { return v; }
  static void Remap(bool&, const CloneMap&) {}
};

template <typename T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static constexpr FieldKind kKind = FieldKind::Int;
  static constexpr bool kHasRefs = false;
  static std::string Name() { return "int"; }
  static bool Read(const Json& j, T& v, CodecContext& ctx) {
    long double d;
    if (j.is_number_integer()) {
      d = j.is_number_unsigned() ? static_cast<long double>(j.get<std::uint64_t>())
                                 : static_cast<long double>(j.get<std::int64_t>());
    } else if (j.is_number_float()) {
      d = j.get<double>();
      if (d != static_cast<long double>(static_cast<std::int64_t>(d)))
        return ctx.Fail("expected a whole number, got " + j.dump());
    } else {
      return ctx.Fail("expected a whole number, got " + detail::JsonTypeName(j));
    }
    if (d < static_cast<long double>(std::numeric_limits<T>::min()) ||
        d > static_cast<long double>(std::numeric_limits<T>::max()))
      return ctx.Fail("number " + j.dump() + " is out of range");
    v = static_cast<T>(d);
    return true;
  }
  static Json Write(const T& v, CodecContext&) { return v; }
  static void Remap(T&, const CloneMap&) {}
};

template <typename T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static constexpr FieldKind kKind = FieldKind::Float;
  static constexpr bool kHasRefs = false;
  static std::string Name() { return "float"; }
  static bool Read(const Json& j, T& v, CodecContext& ctx) {
    if (!j.is_number()) return ctx.Fail("expected a number, got " + detail::JsonTypeName(j));
    v = j.get<T>();
    return true;
  }
  static Json Write(const T& v, CodecContext&) { return v; }
  static void Remap(T&, const CloneMap&) {}
};

template <>
struct FieldCodec<std::string> {
  static constexpr FieldKind kKind = FieldKind::String;
  static constexpr bool kHasRefs = false;
  static std::string Name() { return "string"; }
  static bool Read(const Json& j, std::string& v, CodecContext& ctx) {
    if (!j.is_string()) return ctx.Fail("expected a string, got " + detail::JsonTypeName(j));
    v = j.get<std::string>();
    return true;
  }
  static Json Write(const std::string& v, CodecContext&) { return v; }
  static void Remap(std::string&, const CloneMap&) {}
};

template <int N>
struct VectorCodec {
  using V = glm::vec<N, float, glm::defaultp>;
  static constexpr FieldKind kKind = FieldKind::Vector;
  static constexpr bool kHasRefs = false;
  static std::string Name() { return "Vector" + std::to_string(N); }
  static bool Read(const Json& j, V& v, CodecContext& ctx) {
    float f[N];
    if (!detail::ReadFloats(j, f, N, ctx)) return false;
    for (int i = 0; i < N; ++i) v[i] = f[i];
    return true;
  }
  static Json Write(const V& v, CodecContext&) {
    Json a = Json::array();
    for (int i = 0; i < N; ++i) a.push_back(v[i]);
    return a;
  }
  static void Remap(V&, const CloneMap&) {}
};
template <>
struct FieldCodec<Vector2> : VectorCodec<2> {};
template <>
struct FieldCodec<Vector3> : VectorCodec<3> {};
template <>
struct FieldCodec<Vector4> : VectorCodec<4> {};

template <>
struct FieldCodec<Quaternion> {
  static constexpr FieldKind kKind = FieldKind::Quaternion;
  static constexpr bool kHasRefs = false;
  static std::string Name() { return "Quaternion"; }
  // [x, y, z, w]
  static bool Read(const Json& j, Quaternion& q, CodecContext& ctx) {
    float f[4];
    if (!detail::ReadFloats(j, f, 4, ctx)) return false;
    q = Quaternion(f[3], f[0], f[1], f[2]);
    return true;
  }
  static Json Write(const Quaternion& q, CodecContext&) { return Json::array({q.x, q.y, q.z, q.w}); }
  static void Remap(Quaternion&, const CloneMap&) {}
};

template <>
struct FieldCodec<Color> {
  static constexpr FieldKind kKind = FieldKind::Color;
  static constexpr bool kHasRefs = false;
  static std::string Name() { return "Color"; }
  static bool Read(const Json& j, Color& c, CodecContext& ctx);
  static Json Write(const Color& c, CodecContext&) { return Json::array({c.r, c.g, c.b, c.a}); }
  static void Remap(Color&, const CloneMap&) {}
};

template <>
struct FieldCodec<AssetRef> {
  static constexpr FieldKind kKind = FieldKind::Asset;
  static constexpr bool kHasRefs = false;
  static std::string Name() { return "AssetRef"; }
  static bool Read(const Json& j, AssetRef& a, CodecContext& ctx);
  static Json Write(const AssetRef& a, CodecContext&);
  static void Remap(AssetRef&, const CloneMap&) {}
};

template <>
struct FieldCodec<Json> {
  static constexpr FieldKind kKind = FieldKind::Json;
  static constexpr bool kHasRefs = false;
  static std::string Name() { return "json"; }
  static bool Read(const Json& j, Json& v, CodecContext&) {
    v = j;
    return true;
  }
  static Json Write(const Json& v, CodecContext&) { return v; }
  static void Remap(Json&, const CloneMap&) {}
};

// Value names of an enum type, filled by TypeRegistry::RegisterEnum.
template <typename E>
struct EnumTable {
  static inline std::string name;
  static inline std::vector<std::pair<std::string, E>> values;
};

template <typename E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
  static constexpr FieldKind kKind = FieldKind::Enum;
  static constexpr bool kHasRefs = false;
  static std::string Name() { return EnumTable<E>::name.empty() ? "enum" : EnumTable<E>::name; }
  static bool Read(const Json& j, E& v, CodecContext& ctx) {
    if (j.is_string()) {
      auto s = j.get<std::string>();
      for (auto& [n, e] : EnumTable<E>::values)
        if (n == s) {
          v = e;
          return true;
        }
      std::string names;
      for (auto& [n, e] : EnumTable<E>::values) names += (names.empty() ? "" : ", ") + n;
      return ctx.Fail("'" + s + "' is not a value of " + Name() + " (" + names + ")");
    }
    if (j.is_number_integer()) {
      auto n = j.get<std::int64_t>();
      for (auto& [name, e] : EnumTable<E>::values)
        if (static_cast<std::int64_t>(e) == n) {
          v = e;
          return true;
        }
      return ctx.Fail(std::to_string(n) + " is not a value of " + Name());
    }
    return ctx.Fail("expected a value name of " + Name() + ", got " + detail::JsonTypeName(j));
  }
  static Json Write(const E& v, CodecContext&) {
    for (auto& [n, e] : EnumTable<E>::values)
      if (e == v) return n;
    return static_cast<std::int64_t>(v);
  }
  static void Remap(E&, const CloneMap&) {}
};

template <typename T>
struct FieldCodec<Ref<T>> {
  static constexpr FieldKind kKind = FieldKind::Ref;
  static constexpr bool kHasRefs = true;
  static std::string Name() { return "Ref<" + detail::TypeNameOf<T>() + ">"; }
  static bool Read(const Json& j, Ref<T>& r, CodecContext& ctx) {
    bool isNull = false;
    Object* o = detail::ReadRefTarget(j, ctx, isNull);
    if (isNull) {
      r.Reset();
      return true;
    }
    if (!o) return false;
    T* t = Pick(o);
    if (!t) return ctx.Fail("'" + Describe(j) + "' is not a " + detail::TypeNameOf<T>());
    r = Ref<T>(t);
    return true;
  }
  static Json Write(const Ref<T>& r, CodecContext& ctx) {
    T* t = r.Get();
    return t ? ctx.resolver().Describe(*t) : Json();
  }
  static void Remap(Ref<T>& r, const CloneMap& map) { RemapRef(r, map); }

 private:
  static std::string Describe(const Json& j) {
    if (j.contains("ref")) return j["ref"].is_string() ? j["ref"].get<std::string>() : j.dump();
    return j.dump();
  }
  // A game object stands for its component of the wanted type, and a component for its object.
  static T* Pick(Object* o) {
    if constexpr (std::is_same_v<T, Object>) {
      return o;
    } else if constexpr (std::is_same_v<T, GameObject>) {
      if (auto* g = dynamic_cast<GameObject*>(o)) return g;
      if (auto* c = dynamic_cast<Component*>(o)) return c->gameObject();
      return nullptr;
    } else {
      if (auto* t = dynamic_cast<T*>(o)) return t;
      if (auto* g = dynamic_cast<GameObject*>(o)) return g->GetComponent<T>();
      return nullptr;
    }
  }
};

template <typename T>
struct FieldCodec<std::vector<T>> {
  using Item = FieldCodec<T>;
  static constexpr FieldKind kKind = FieldKind::List;
  static constexpr bool kHasRefs = Item::kHasRefs;
  static std::string Name() { return "list<" + Item::Name() + ">"; }
  static bool Read(const Json& j, std::vector<T>& v, CodecContext& ctx) {
    if (!j.is_array()) return ctx.Fail("expected an array, got " + detail::JsonTypeName(j));
    std::vector<T> out;
    out.reserve(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
      T item{};
      if (!Item::Read(j[i], item, ctx)) return ctx.Fail("item " + std::to_string(i) + ": " + ctx.error);
      out.push_back(std::move(item));
    }
    v = std::move(out);
    return true;
  }
  static Json Write(const std::vector<T>& v, CodecContext& ctx) {
    Json a = Json::array();
    for (auto& item : v) a.push_back(Item::Write(item, ctx));
    return a;
  }
  static void Remap(std::vector<T>& v, const CloneMap& map) {
    if constexpr (Item::kHasRefs)
      for (auto& item : v) Item::Remap(item, map);
  }
};

// ---- Method bindings by name, and events that call them ----

// One handler bound in a document: a method of a target (a component, or a game object
// whose first component with that method answers), with fixed arguments or, without
// "args", the event's own arguments.
struct PersistentCall {
  Ref<Object> target;
  std::string method;
  Json args;  // an array of fixed arguments; null passes the event's arguments
};

namespace detail {
// Runs one bound call; logs and returns false when the target or method is missing.
bool InvokePersistent(const PersistentCall& call, const Json& dynamicArgs, std::string_view eventName);
bool ReadPersistentCalls(const Json& j, std::vector<PersistentCall>& out, std::size_t eventArity, CodecContext& ctx);
Json WritePersistentCalls(const std::vector<PersistentCall>& calls, CodecContext& ctx);
}  // namespace detail

// An event that calls its document-bound methods first, then the listeners added in code.
// A copy (an instantiated template) keeps the bound calls, not the listeners.
template <typename... A>
class BoundEvent {
 public:
  BoundEvent() = default;
  BoundEvent(const BoundEvent& o) : calls(o.calls) {}
  BoundEvent& operator=(const BoundEvent& o) {
    calls = o.calls;
    return *this;
  }
  ~BoundEvent() { *alive_ = false; }

  std::vector<PersistentCall> calls;

  EventToken AddListener(std::function<void(A...)> fn) { return listeners_.Subscribe(std::move(fn)); }
  bool RemoveListener(EventToken token) { return listeners_.Unsubscribe(token); }
  void RemoveAllListeners() { listeners_.Clear(); }
  std::size_t ListenerCount() const { return listeners_.Count(); }

  void Invoke(A... args) {
    // A handler may destroy the component that owns this event (and free it at once).
    std::shared_ptr<bool> alive = alive_;
    if (!calls.empty()) {
      Json dynamicArgs = Json::array();
      if constexpr (sizeof...(A) > 0) {
        CodecContext ctx;
        (dynamicArgs.push_back(FieldCodec<std::decay_t<A>>::Write(args, ctx)), ...);
      }
      auto snapshot = calls;
      for (auto& c : snapshot) detail::InvokePersistent(c, dynamicArgs, "BoundEvent.Invoke");
    }
    if (*alive) listeners_.Invoke(args...);
  }

 private:
  Event<A...> listeners_{"BoundEvent.Invoke"};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

template <typename... A>
struct FieldCodec<BoundEvent<A...>> {
  static constexpr FieldKind kKind = FieldKind::Event;
  static constexpr bool kHasRefs = true;
  static std::string Name() { return "event"; }
  static bool Read(const Json& j, BoundEvent<A...>& e, CodecContext& ctx) {
    return detail::ReadPersistentCalls(j, e.calls, sizeof...(A), ctx);
  }
  static Json Write(const BoundEvent<A...>& e, CodecContext& ctx) { return detail::WritePersistentCalls(e.calls, ctx); }
  static void Remap(BoundEvent<A...>& e, const CloneMap& map) {
    for (auto& c : e.calls) RemapRef(c.target, map);
  }
};

// ---- Registry entries ----

class FieldInfo {
 public:
  const std::string& name() const { return name_; }
  FieldKind kind() const { return kind_; }
  // "float", "Vector2", "Ref<Button>", "list<string>", an enum's name, ...
  const std::string& typeName() const { return typeName_; }
  std::type_index valueType() const { return valueType_; }
  bool readOnly() const { return !setJson_; }
  bool hasRefs() const { return static_cast<bool>(remap_); }

  Json GetJson(const Component& c, RefResolver* refs = nullptr) const;
  // False with `error` set when the value doesn't fit the field or the field is read-only.
  bool SetJson(Component& c, const Json& value, std::string* error = nullptr, RefResolver* refs = nullptr) const;

  // Typed access; false when V is not the field's value type (or, for Set, read-only).
  template <typename V>
  bool Get(const Component& c, V& out) const {
    if (std::type_index(typeid(V)) != valueType_) return false;
    get_(c, &out);
    return true;
  }
  template <typename V>
  bool Set(Component& c, const V& value) const {
    if (std::type_index(typeid(V)) != valueType_ || !set_) return false;
    set_(c, &value);
    return true;
  }

  void Remap(Component& c, const CloneMap& map) const {
    if (remap_) remap_(c, map);
  }

 private:
  template <typename T>
  friend class TypeBuilder;
  FieldInfo(std::string name, FieldKind kind, std::string typeName, std::type_index valueType)
      : name_(std::move(name)), kind_(kind), typeName_(std::move(typeName)), valueType_(valueType) {}
  std::string name_;
  FieldKind kind_;
  std::string typeName_;
  std::type_index valueType_;
  std::function<void(const Component&, void*)> get_;
  std::function<void(Component&, const void*)> set_;
  std::function<Json(const Component&, CodecContext&)> getJson_;
  std::function<bool(Component&, const Json&, CodecContext&)> setJson_;
  std::function<void(Component&, const CloneMap&)> remap_;
};

class MethodInfo {
 public:
  const std::string& name() const { return name_; }
  std::size_t arity() const { return parameterTypes_.size(); }
  const std::vector<std::string>& parameterTypes() const { return parameterTypes_; }
  const std::string& resultType() const { return resultType_; }
  // Calls with the arguments as a JSON array (null for none); the result as JSON (null for
  // void). False with `error` set when the arguments don't fit.
  bool Invoke(Component& c, const Json& args, Json* result = nullptr, std::string* error = nullptr,
              RefResolver* refs = nullptr) const;

 private:
  template <typename T>
  friend class TypeBuilder;
  std::string name_;
  std::vector<std::string> parameterTypes_;
  std::string resultType_;
  std::function<bool(Component&, const Json&, Json&, CodecContext&)> invoke_;
};

class TypeInfo {
 public:
  const std::string& name() const { return name_; }
  const TypeInfo* base() const { return base_; }
  std::type_index cppType() const { return cppType_; }
  bool IsAbstract() const { return !factory_; }
  // A new, unattached component of this type; null for an abstract type.
  std::unique_ptr<Component> Create() const { return factory_ ? factory_() : nullptr; }
  // Is `c` an instance of this type (or of a subtype)?
  bool Matches(const Component& c) const { return matches_(c); }
  bool IsA(const TypeInfo& other) const;
  bool IsA(std::string_view name) const;
  bool IsTransform() const { return isTransform_; }
  // UI components: an object carrying one gets a rect transform.
  bool RequiresRectTransform() const;

  // Own entries first, then those of the base types.
  const FieldInfo* FindField(std::string_view name) const;
  const MethodInfo* FindMethod(std::string_view name) const;
  // Every field, base types' first.
  std::vector<const FieldInfo*> Fields() const;
  // What is wrong with a component whose fields a document has set (this type's check, then
  // the base types'); empty when nothing is.
  std::string Check(const Component& c) const;
  std::vector<const MethodInfo*> Methods() const;
  const std::vector<std::unique_ptr<FieldInfo>>& OwnFields() const { return fields_; }
  const std::vector<std::unique_ptr<MethodInfo>>& OwnMethods() const { return methods_; }

 private:
  friend class TypeRegistry;
  template <typename T>
  friend class TypeBuilder;
  TypeInfo(std::string name, std::type_index cppType) : name_(std::move(name)), cppType_(cppType) {}
  std::string name_;
  std::type_index cppType_;
  const TypeInfo* base_ = nullptr;
  bool isTransform_ = false;
  bool requiresRect_ = false;
  std::function<std::unique_ptr<Component>()> factory_;
  std::function<bool(const Component&)> matches_;
  std::function<std::string(const Component&)> check_;
  std::vector<std::unique_ptr<FieldInfo>> fields_;
  std::vector<std::unique_ptr<MethodInfo>> methods_;
};

struct EnumInfo {
  std::string name;
  std::vector<std::pair<std::string, std::int64_t>> values;
};

template <typename T>
class TypeBuilder;

class TypeRegistry {
 public:
  // The process-wide registry, holding the engine's own types from the first call on.
  static TypeRegistry& Get();

  // Registers T (named by its ENGINE_COMPONENT name unless given) with an optional
  // registered base type. Registering a type again adds to (and replaces fields of) the
  // same entry; a name taken by another C++ type is refused with an error.
  template <typename T, typename Base = void>
  TypeBuilder<T> Register(std::string name = {});

  template <typename E>
  void RegisterEnum(std::string name, std::initializer_list<std::pair<const char*, E>> values);

  const TypeInfo* Find(std::string_view name) const;
  template <typename T>
  const TypeInfo* Find() const {
    auto it = byType_.find(std::type_index(typeid(T)));
    return it == byType_.end() ? nullptr : it->second;
  }
  // The registered type of an instance: its own, else the nearest registered base.
  const TypeInfo* Of(const Component& c) const;
  // In registration order.
  std::vector<const TypeInfo*> Types() const;
  const EnumInfo* FindEnum(std::string_view name) const;

  // Re-points every reflected ref of `c` at clones after a tree was copied.
  static void RemapRefs(Component& c, const CloneMap& map);

 private:
  TypeRegistry() = default;
  TypeInfo* Add(std::string name, std::type_index type, const TypeInfo* base);
  std::vector<std::unique_ptr<TypeInfo>> types_;
  std::unordered_map<std::string, TypeInfo*> byName_;
  std::unordered_map<std::type_index, TypeInfo*> byType_;
  mutable std::unordered_map<std::type_index, const TypeInfo*> ofCache_;
  std::vector<EnumInfo> enums_;
  template <typename T>
  friend class TypeBuilder;
};

// Registers the engine's own component types (called once by TypeRegistry::Get).
void RegisterEngineTypes(TypeRegistry& registry);

template <typename T>
class TypeBuilder {
 public:
  TypeBuilder(TypeRegistry& registry, TypeInfo* info) : registry_(registry), info_(info) {}
  TypeInfo& info() { return *info_; }

  // A data member, read and written directly.
  template <typename V, typename C>
  TypeBuilder& Field(std::string name, V C::*member) {
    static_assert(std::is_base_of_v<C, T>, "the member must belong to the registered type or a base");
    auto get = [member](const T& t) -> const V& { return t.*member; };
    auto set = [member](T& t, const V& v) { t.*member = v; };
    AddField<V>(std::move(name), get, set, [member](T& t) -> V* { return &(t.*member); });
    return *this;
  }

  // A value behind a getter and a setter (member functions or callables taking T).
  template <typename G, typename S>
  TypeBuilder& Property(std::string name, G getter, S setter) {
    using V = std::decay_t<std::invoke_result_t<G, const T&>>;
    auto get = [getter](const T& t) -> V { return std::invoke(getter, t); };
    auto set = [setter](T& t, const V& v) { std::invoke(setter, t, v); };
    AddField<V>(std::move(name), get, set, nullptr);
    return *this;
  }

  // A computed value that documents can't set.
  template <typename G>
  TypeBuilder& ReadOnly(std::string name, G getter) {
    using V = std::decay_t<std::invoke_result_t<G, const T&>>;
    auto get = [getter](const T& t) -> V { return std::invoke(getter, t); };
    AddField<V>(std::move(name), get, nullptr, nullptr);
    return *this;
  }

  template <typename R, typename C, typename... A>
  TypeBuilder& Method(std::string name, R (C::*fn)(A...)) {
    static_assert(std::is_base_of_v<C, T>, "the method must belong to the registered type or a base");
    return AddMethod<R, A...>(std::move(name), [fn](T& t, std::decay_t<A>&... a) -> R { return (t.*fn)(a...); });
  }
  template <typename R, typename C, typename... A>
  TypeBuilder& Method(std::string name, R (C::*fn)(A...) const) {
    static_assert(std::is_base_of_v<C, T>, "the method must belong to the registered type or a base");
    return AddMethod<R, A...>(std::move(name), [fn](T& t, std::decay_t<A>&... a) -> R { return (t.*fn)(a...); });
  }

  // A check of the whole component once a document has set its fields; a non-empty message
  // refuses the document (with the object's path).
  template <typename F>
  TypeBuilder& Check(F check) {
    info_->check_ = [check](const Component& c) -> std::string { return check(static_cast<const T&>(c)); };
    return *this;
  }

  // Objects that carry this component get a rect transform.
  TypeBuilder& RequiresRectTransform() {
    info_->requiresRect_ = true;
    return *this;
  }

 private:
  template <typename V, typename G, typename S, typename P>
  void AddField(std::string name, G get, S set, P pointer) {
    using Codec = FieldCodec<V>;
    auto field = std::unique_ptr<FieldInfo>(new FieldInfo(name, Codec::kKind, Codec::Name(), typeid(V)));
    field->get_ = [get](const Component& c, void* out) { *static_cast<V*>(out) = get(static_cast<const T&>(c)); };
    field->getJson_ = [get](const Component& c, CodecContext& ctx) {
      return Codec::Write(get(static_cast<const T&>(c)), ctx);
    };
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      field->set_ = [set](Component& c, const void* in) { set(static_cast<T&>(c), *static_cast<const V*>(in)); };
      field->setJson_ = [set](Component& c, const Json& j, CodecContext& ctx) {
        V v{};
        if (!Codec::Read(j, v, ctx)) return false;
        set(static_cast<T&>(c), v);
        return true;
      };
    }
    if constexpr (Codec::kHasRefs) {
      if constexpr (!std::is_same_v<P, std::nullptr_t>) {
        field->remap_ = [pointer](Component& c, const CloneMap& map) {
          Codec::Remap(*pointer(static_cast<T&>(c)), map);
        };
      } else if constexpr (!std::is_same_v<S, std::nullptr_t>) {
        field->remap_ = [get, set](Component& c, const CloneMap& map) {
          V v = get(static_cast<const T&>(c));
          Codec::Remap(v, map);
          set(static_cast<T&>(c), v);
        };
      }
    }
    for (auto& f : info_->fields_)
      if (f->name() == name) {
        f = std::move(field);
        return;
      }
    info_->fields_.push_back(std::move(field));
  }

  template <typename R, typename... A, typename F>
  TypeBuilder& AddMethod(std::string name, F call) {
    auto m = std::unique_ptr<MethodInfo>(new MethodInfo());
    m->name_ = name;
    m->parameterTypes_ = {FieldCodec<std::decay_t<A>>::Name()...};
    if constexpr (std::is_void_v<R>)
      m->resultType_ = "void";
    else
      m->resultType_ = FieldCodec<std::decay_t<R>>::Name();
    m->invoke_ = [call](Component& c, const Json& args, Json& result, CodecContext& ctx) -> bool {
      constexpr std::size_t n = sizeof...(A);
      std::size_t given = args.is_array() ? args.size() : 0;
      if (!args.is_null() && !args.is_array()) return ctx.Fail("arguments must be an array");
      if (given != n) return ctx.Fail("takes " + std::to_string(n) + " argument(s), got " + std::to_string(given));
      std::tuple<std::decay_t<A>...> values{};
      bool ok = ReadArgs<0, A...>(args, values, ctx);
      if (!ok) return false;
      T& t = static_cast<T&>(c);
      if constexpr (std::is_void_v<R>) {
        std::apply([&](auto&... v) { call(t, v...); }, values);
        result = Json();
      } else {
        result = std::apply([&](auto&... v) { return FieldCodec<std::decay_t<R>>::Write(call(t, v...), ctx); }, values);
      }
      return true;
    };
    for (auto& existing : info_->methods_)
      if (existing->name() == name) {
        existing = std::move(m);
        return *this;
      }
    info_->methods_.push_back(std::move(m));
    return *this;
  }

  template <std::size_t I, typename... A, typename Tuple>
  static bool ReadArgs(const Json& args, Tuple& values, CodecContext& ctx) {
    if constexpr (I == sizeof...(A)) {
      return true;
    } else {
      using V = std::decay_t<std::tuple_element_t<I, std::tuple<A...>>>;
      if (!FieldCodec<V>::Read(args[I], std::get<I>(values), ctx))
        return ctx.Fail("argument " + std::to_string(I + 1) + ": " + ctx.error);
      return ReadArgs<I + 1, A...>(args, values, ctx);
    }
  }

  TypeRegistry& registry_;
  TypeInfo* info_;
};

template <typename T, typename Base>
TypeBuilder<T> TypeRegistry::Register(std::string name) {
  static_assert(std::is_base_of_v<Component, T>, "only components are registered");
  if (name.empty()) {
    if constexpr (detail::HasTypeName<T>::value) name = T::kTypeName;
  }
  const TypeInfo* base = nullptr;
  if constexpr (!std::is_void_v<Base>) {
    static_assert(std::is_base_of_v<Base, T>, "Base must be a base class of T");
    base = Find<Base>();
  }
  TypeInfo* info = Add(std::move(name), std::type_index(typeid(T)), base);
  if constexpr (!std::is_void_v<Base>) {
    if (!base) Log::Errorf("<TypeRegistry.Register> Base type of '{}' is not registered", info->name());
  }
  info->matches_ = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
  info->isTransform_ = std::is_base_of_v<Transform, T>;
  if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
    info->factory_ = [] { return std::unique_ptr<Component>(new T()); };
  }
  return TypeBuilder<T>(*this, info);
}

template <typename E>
void TypeRegistry::RegisterEnum(std::string name, std::initializer_list<std::pair<const char*, E>> values) {
  EnumTable<E>::name = name;
  EnumTable<E>::values.clear();
  EnumInfo info{name, {}};
  for (auto& [n, v] : values) {
    EnumTable<E>::values.emplace_back(n, v);
    info.values.emplace_back(n, static_cast<std::int64_t>(v));
  }
  for (auto& e : enums_)
    if (e.name == name) {
      e = std::move(info);
      return;
    }
  enums_.push_back(std::move(info));
}

}  // namespace engine
