/*
 * Turns component fields, method arguments and event bindings into JSON and back, and answers
 * questions about component types by name or by instance. A failed read returns false and leaves
 * its reason in the CodecContext; outer readers put the binding or field in front of it before it
 * reaches the caller. Type entries point to their base entry, and lookups walk that chain from the
 * type upwards, so the nearest declaration wins. Event bindings are checked against the registry
 * when read, then looked up again at every call, because the target may have gone since. The
 * registry fills itself on first use, and a base type has to be registered before the types that
 * name it as base.
 */
#include "engine/reflection.h"

#include "engine/log.h"
#include "engine/transform.h"
#include "engine/type_registrations.h"

#include <cctype>

namespace engine {

// ---- codecs ----

namespace detail {

// The wording carries its own article so that it can end a sentence such as "expected a string,
// got an array".
std::string JsonTypeName(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    default: return "an unsupported value";
  }
}

// Needs exactly `n` items; integers are accepted as well as floats. A bad item stops the loop with
// the earlier ones already stored in `out`, so callers read into a local buffer and assign their
// value only on success.
bool ReadFloats(const Json& j, float* out, int n, CodecContext& ctx) {
  if (!j.is_array() || static_cast<int>(j.size()) != n)
    return ctx.Fail("expected an array of " + std::to_string(n) + " numbers, got " +
                    (j.is_array() ? std::to_string(j.size()) + " item(s)" : JsonTypeName(j)));
  for (int i = 0; i < n; ++i) {
    if (!j[i].is_number()) return ctx.Fail("item " + std::to_string(i) + " is not a number");
    out[i] = j[i].get<float>();
  }
  return true;
}

// Has three outcomes: an object; null with `isNull` true for a JSON null, which sets no error; and
// null with `isNull` false after a failure, with the reason in `ctx.error`. Callers must test
// `isNull` before they treat a null result as an error. When both "ref" and "asset" are present,
// "ref" decides.
Object* ReadRefTarget(const Json& j, CodecContext& ctx, bool& isNull) {
  isNull = false;
  if (j.is_null()) {
    isNull = true;
    return nullptr;
  }
  if (j.is_object() && j.contains("ref")) {
    if (!j["ref"].is_string()) {
      ctx.Fail("\"ref\" must be a path string");
      return nullptr;
    }
    std::string error;
    Object* o = ctx.resolver().FindPath(j["ref"].get<std::string>(), error);
    if (!o) ctx.Fail(error);
    return o;
  }
  if (j.is_object() && j.contains("asset")) {
    AssetRef a;
    if (!FieldCodec<AssetRef>::Read(j, a, ctx)) return nullptr;
    std::string error;
    Object* o = ctx.resolver().FindAsset(a, error);
    if (!o) ctx.Fail(error);
    return o;
  }
  ctx.Fail("expected {\"ref\": path}, {\"asset\": name, \"type\": type} or null, got " + j.dump());
  return nullptr;
}

namespace {
// Names an object for messages in the form refs use, such as "Panel/Yes#Button". A component
// without a game object shows "?" for the path.
std::string Where(const Object& o) {
  if (auto* g = dynamic_cast<const GameObject*>(&o)) return g->GetPath();
  if (auto* c = dynamic_cast<const Component*>(&o))
    return (c->gameObject() ? c->gameObject()->GetPath() : std::string("?")) + "#" + c->TypeName();
  return o.GetName();
}

// The component that answers a bound method: the target itself, or the first component of a
// target game object whose type has the method.
Component* MethodOwner(Object* target, std::string_view method, const MethodInfo*& info) {
  auto& reg = TypeRegistry::Get();
  info = nullptr;
  // A component target answers only for itself: when its type and base types lack the method, its
  // siblings are not tried. For a game object the order of its components decides.
  if (auto* c = dynamic_cast<Component*>(target)) {
    if (auto* ti = reg.Of(*c)) info = ti->FindMethod(method);
    return info ? c : nullptr;
  }
  if (auto* g = dynamic_cast<GameObject*>(target)) {
    for (auto& c : g->components())
      if (auto* ti = reg.Of(*c))
        if ((info = ti->FindMethod(method))) return c.get();
  }
  return nullptr;
}
}  // namespace

// Looks the method up by name at each call, since `call` stores only the target and the name.
// False means that nothing was bound, the arguments didn't fit or the handler threw; each case is
// logged here, so the caller can carry on with its next binding.
bool InvokePersistent(const PersistentCall& call, const Json& dynamicArgs, std::string_view eventName) {
  Object* target = call.target.Get();
  if (!target) {
    Log::Warningf("<{}> The target of '{}' is gone", eventName, call.method);
    return false;
  }
  const MethodInfo* info = nullptr;
  Component* owner = MethodOwner(target, call.method, info);
  if (!owner) {
    Log::Errorf("<{}> '{}' has no method '{}'", eventName, Where(*target), call.method);
    return false;
  }
  Json args = call.args;
  // Null means the event's own arguments: the method gets as many leading ones as it takes. With
  // event arguments [5, "a"], a method without parameters gets [], and one with two gets both. An
  // empty fixed array is not null and is passed as it stands.
  if (args.is_null()) {
    args = Json::array();
    for (std::size_t i = 0; i < info->arity() && i < dynamicArgs.size(); ++i) args.push_back(dynamicArgs[i]);
  }
  std::string error;
  try {
    // No resolver is passed, so refs among the arguments resolve through the loaded scenes and
    // templates.
    if (!info->Invoke(*owner, args, nullptr, &error)) {
      Log::Errorf("<{}> {}.{} on '{}': {}", eventName, owner->TypeName(), call.method, Where(*owner), error);
      return false;
    }
  } catch (const std::exception& e) {
    Log::Errorf("<{}> {}.{} on '{}' failed: {}", eventName, owner->TypeName(), call.method, Where(*owner), e.what());
    return false;
  }
  return true;
}

// Builds the list aside and replaces `out` only when every binding is valid, so a failed read
// keeps the old bindings. JSON null clears them.
bool ReadPersistentCalls(const Json& j, std::vector<PersistentCall>& out, std::size_t eventArity, CodecContext& ctx) {
  if (j.is_null()) {
    out.clear();
    return true;
  }
  if (!j.is_array()) return ctx.Fail("expected an array of {\"target\", \"method\"} bindings, got " + JsonTypeName(j));
  std::vector<PersistentCall> calls;
  for (std::size_t i = 0; i < j.size(); ++i) {
    const Json& b = j[i];
    auto fail = [&](const std::string& m) { return ctx.Fail("binding " + std::to_string(i) + ": " + m); };
    if (!b.is_object()) return fail("expected an object");
    // Unknown keys are refused so that a misspelt "args" is reported instead of silently turning
    // into a call with the event's arguments.
    for (auto& [key, value] : b.items())
      if (key != "target" && key != "method" && key != "args") return fail("unknown key '" + key + "'");
    if (!b.contains("method") || !b["method"].is_string()) return fail("\"method\" must be a method name");
    if (!b.contains("target")) return fail("\"target\" is missing");
    PersistentCall call;
    call.method = b["method"].get<std::string>();
    bool isNull = false;
    Object* target = ReadRefTarget(b["target"], ctx, isNull);
    // This test comes first because a null target leaves no message in `ctx.error` for the next
    // line to report.
    if (isNull) return fail("\"target\" is null");
    if (!target) return fail(ctx.error);
    const MethodInfo* info = nullptr;
    if (!MethodOwner(target, call.method, info))
      return fail("'" + Where(*target) + "' has no method '" + call.method + "'");
    // Only the number of fixed arguments is checked here; their types are checked when the method
    // is invoked. Without "args" the method must take either nothing or exactly what the event
    // supplies: for an event with one argument, a method with two is refused.
    if (b.contains("args")) {
      if (!b["args"].is_array()) return fail("\"args\" must be an array");
      if (b["args"].size() != info->arity())
        return fail("'" + call.method + "' takes " + std::to_string(info->arity()) + " argument(s), " +
                    std::to_string(b["args"].size()) + " given");
      call.args = b["args"];
    } else if (info->arity() != 0 && info->arity() != eventArity) {
      return fail("'" + call.method + "' takes " + std::to_string(info->arity()) +
                  " argument(s): give them in \"args\"");
    }
    // Keeps the object the document named, even when one of its components answers, so the
    // component is chosen afresh at each call.
    call.target = Ref<Object>(target);
    calls.push_back(std::move(call));
  }
  out = std::move(calls);
  return true;
}

Json WritePersistentCalls(const std::vector<PersistentCall>& calls, CodecContext& ctx) {
  Json a = Json::array();
  for (auto& c : calls) {
    Json b = Json::object();
    Object* t = c.target.Get();
    b["target"] = t ? ctx.resolver().Describe(*t) : Json();
    b["method"] = c.method;
    // Leaves "args" out when null, so that reading the binding back again means "pass the event's
    // arguments".
    if (!c.args.is_null()) b["args"] = c.args;
    a.push_back(std::move(b));
  }
  return a;
}

}  // namespace detail

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // The cast to unsigned char is required: `tolower` is undefined for negative values other than
  // EOF, and a plain char may be negative.
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

bool FieldCodec<Color>::Read(const Json& j, Color& c, CodecContext& ctx) {
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#')
      return ctx.Fail("colour '" + s + "' is not #RRGGBB or #RRGGBBAA");
    // Alpha starts at 1, so the six-digit form is opaque. "#FF8000" has size 7, so the loop runs
    // for i = 0, 1, 2 and gives 255/255 = 1, 128/255 = about 0.502 and 0.
    float ch[4] = {1, 1, 1, 1};
    for (std::size_t i = 0; i * 2 + 1 < s.size(); ++i) {
      int hi = HexDigit(s[1 + i * 2]), lo = HexDigit(s[2 + i * 2]);
      if (hi < 0 || lo < 0) return ctx.Fail("colour '" + s + "' has a non-hex digit");
      ch[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    c = Color(ch[0], ch[1], ch[2], ch[3]);
    return true;
  }
  // Array items are taken as they are, neither divided by 255 nor clamped; with three items alpha
  // stays 1.
  if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
    float f[4] = {0, 0, 0, 1};
    if (!detail::ReadFloats(j, f, static_cast<int>(j.size()), ctx)) return false;
    c = Color(f[0], f[1], f[2], f[3]);
    return true;
  }
  return ctx.Fail("expected a colour [r, g, b(, a)] or \"#RRGGBB(AA)\", got " + j.dump());
}

bool FieldCodec<AssetRef>::Read(const Json& j, AssetRef& a, CodecContext& ctx) {
  if (j.is_null()) {
    a = {};
    return true;
  }
  if (!j.is_object() || !j.contains("asset") || !j["asset"].is_string() || !j.contains("type") ||
      !j["type"].is_string())
    return ctx.Fail("expected {\"asset\": name, \"type\": type}, got " + j.dump());
  for (auto& [key, value] : j.items())
    if (key != "asset" && key != "type") return ctx.Fail("unknown key '" + key + "' in an asset reference");
  a.name = j["asset"].get<std::string>();
  a.type = j["type"].get<std::string>();
  // An empty name is how AssetRef represents "none", and JSON null is the form for that, so an
  // explicit empty name is refused.
  if (a.name.empty()) return ctx.Fail("an asset reference needs a name");
  return true;
}

Json FieldCodec<AssetRef>::Write(const AssetRef& a, CodecContext&) {
  if (a.empty()) return Json();
  return Json{{"asset", a.name}, {"type", a.type}};
}

// ---- entries ----

Json FieldInfo::GetJson(const Component& c, RefResolver* refs) const {
  CodecContext ctx;
  ctx.refs = refs;
  return getJson_(c, ctx);
}

// The stored setter parses into a temporary and assigns it only on success, so a value that
// doesn't fit leaves the component unchanged.
bool FieldInfo::SetJson(Component& c, const Json& value, std::string* error, RefResolver* refs) const {
  if (!setJson_) {
    if (error) *error = "field '" + name_ + "' is read-only";
    return false;
  }
  CodecContext ctx;
  ctx.refs = refs;
  if (setJson_(c, value, ctx)) return true;
  if (error) *error = "field '" + name_ + "': " + ctx.error;
  return false;
}

// `result` is written only on success and `error` only on failure; either may be null. Exceptions
// from the method pass through to the caller.
bool MethodInfo::Invoke(Component& c, const Json& args, Json* result, std::string* error, RefResolver* refs) const {
  CodecContext ctx;
  ctx.refs = refs;
  Json r;
  if (!invoke_(c, args, r, ctx)) {
    if (error) *error = ctx.error;
    return false;
  }
  if (result) *result = std::move(r);
  return true;
}

// A type counts as its own subtype, so the walk starts at `this`.
bool TypeInfo::IsA(const TypeInfo& other) const {
  for (const TypeInfo* t = this; t; t = t->base_)
    if (t == &other) return true;
  return false;
}

bool TypeInfo::IsA(std::string_view name) const {
  for (const TypeInfo* t = this; t; t = t->base_)
    if (t->name_ == name) return true;
  return false;
}

bool TypeInfo::RequiresRectTransform() const {
  for (const TypeInfo* t = this; t; t = t->base_)
    if (t->requiresRect_) return true;
  return false;
}

// The pointer stays valid until the same type registers a field of that name again, which replaces
// the entry.
const FieldInfo* TypeInfo::FindField(std::string_view name) const {
  for (const TypeInfo* t = this; t; t = t->base_)
    for (auto& f : t->fields_)
      if (f->name() == name) return f.get();
  return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view name) const {
  for (const TypeInfo* t = this; t; t = t->base_)
    for (auto& m : t->methods_)
      if (m->name() == name) return m.get();
  return nullptr;
}

// Stops at the first problem, so a base type's check runs only after those of its subtypes have
// passed.
std::string TypeInfo::Check(const Component& c) const {
  for (const TypeInfo* t = this; t; t = t->base_)
    if (t->check_)
      if (std::string problem = t->check_(c); !problem.empty()) return problem;
  return {};
}

std::vector<const FieldInfo*> TypeInfo::Fields() const {
  std::vector<const TypeInfo*> chain;
  // Inserting at the front turns the upward walk into base-first order.
  for (const TypeInfo* t = this; t; t = t->base_) chain.insert(chain.begin(), t);
  std::vector<const FieldInfo*> out;
  for (auto* t : chain)
    for (auto& f : t->fields_) {
      bool hidden = false;  // a subtype's field of the same name wins
      // Searches the types below `t` for the same name. If the base has a, b and the subtype has
      // b, c, the result is a, b, c, with b being the subtype's entry.
      for (const TypeInfo* d = this; d != t && !hidden; d = d->base_)
        for (auto& g : d->fields_)
          if (g->name() == f->name()) hidden = true;
      if (!hidden) out.push_back(f.get());
    }
  return out;
}

// Unlike Fields, this lists the type's own methods first, so the first entry seen under a name is
// already the one that wins.
std::vector<const MethodInfo*> TypeInfo::Methods() const {
  std::vector<const MethodInfo*> out;
  for (const TypeInfo* t = this; t; t = t->base_)
    for (auto& m : t->methods_) {
      bool seen = false;
      for (auto* o : out)
        if (o->name() == m->name()) seen = true;
      if (!seen) out.push_back(m.get());
    }
  return out;
}

// ---- registry ----

TypeRegistry& TypeRegistry::Get() {
  // The static initialiser runs once, even with several threads. The new registry is passed as an
  // argument because calling Get() again from within this initialisation would be undefined.
  static TypeRegistry* registry = [] {
    auto* r = new TypeRegistry();  // lives for the whole process
    RegisterEngineTypes(*r);
    return r;
  }();
  return *registry;
}

// Returns the single entry for a C++ type, creating it if needed. Registering again keeps the
// first name, and keeps the old base unless a new one is given.
TypeInfo* TypeRegistry::Add(std::string name, std::type_index type, const TypeInfo* base) {
  // Cached answers may name a more distant base than the type being added, and cached nulls may
  // now have a match.
  ofCache_.clear();
  auto byType = byType_.find(type);
  if (byType != byType_.end()) {
    if (byType->second->name() != name)
      Log::Errorf("<TypeRegistry.Register> '{}' is already registered as '{}'", name, byType->second->name());
    if (base) byType->second->base_ = base;
    return byType->second;
  }
  if (byName_.count(name)) {
    Log::Errorf("<TypeRegistry.Register> The name '{}' is taken by another type; registering it unnamed", name);
    name = "?" + name;
  }
  auto info = std::unique_ptr<TypeInfo>(new TypeInfo(name, type));
  info->base_ = base;
  // Entries are held through unique_ptr, so this pointer, also used by both maps and as `base_` of
  // subtypes, survives growth of `types_`.
  TypeInfo* raw = info.get();
  types_.push_back(std::move(info));
  byName_[raw->name()] = raw;
  byType_.emplace(type, raw);
  return raw;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
  auto it = byName_.find(std::string(name));
  return it == byName_.end() ? nullptr : it->second;
}

// An instance of an unregistered class gets the matching entry with the longest base chain: if
// Image (depth 0) and ReImage (depth 1) both match, ReImage is returned. On equal depth the
// earlier registration wins. The scan is cached per C++ type, including a null result.
const TypeInfo* TypeRegistry::Of(const Component& c) const {
  std::type_index type(typeid(c));
  auto it = byType_.find(type);
  if (it != byType_.end()) return it->second;
  auto cached = ofCache_.find(type);
  if (cached != ofCache_.end()) return cached->second;
  const TypeInfo* best = nullptr;
  int bestDepth = -1;
  for (auto& t : types_) {
    // An entry has no matcher between Add and the end of Register, and Matches would throw on an
    // empty function.
    if (!t->matches_ || !t->Matches(c)) continue;
    int depth = 0;
    for (const TypeInfo* b = t->base_; b; b = b->base_) ++depth;
    if (depth > bestDepth) {
      best = t.get();
      bestDepth = depth;
    }
  }
  ofCache_[type] = best;
  return best;
}

std::vector<const TypeInfo*> TypeRegistry::Types() const {
  std::vector<const TypeInfo*> out;
  for (auto& t : types_) out.push_back(t.get());
  return out;
}

// The pointer goes into a vector of values, so registering another enum may invalidate it; don't
// keep it across registrations.
const EnumInfo* TypeRegistry::FindEnum(std::string_view name) const {
  for (auto& e : enums_)
    if (e.name == name) return &e;
  return nullptr;
}

void TypeRegistry::RemapRefs(Component& c, const CloneMap& map) {
  const TypeInfo* info = Get().Of(c);
  // Walks the chain directly rather than through Fields(), so a base type's ref hidden by a
  // subtype's field of the same name is remapped too.
  for (const TypeInfo* t = info; t; t = t->base_)
    for (auto& f : t->fields_)
      if (f->hasRefs()) f->Remap(c, map);
}

// Register looks up the base type at once and logs an error when it is absent, so a type used as a
// base must come earlier in this sequence than its subtypes.
void RegisterEngineTypes(TypeRegistry& r) {
  r.Register<Transform>()
      .Field("localPosition", &Transform::localPosition)
      .Property(
          "localEulerAngles", [](const Transform& t) { return t.localEulerAngles(); },
          [](Transform& t, const Vector3& v) { t.SetLocalEulerAngles(v); })
      .Field("localRotation", &Transform::localRotation)
      .Field("localScale", &Transform::localScale)
      .Method("SetAsLastSibling", &Transform::SetAsLastSibling)
      .Method("SetAsFirstSibling", &Transform::SetAsFirstSibling);
  RegisterUiTypes(r);
  RegisterAnimationTypes(r);
  RegisterAudioTypes(r);
  RegisterPoolTypes(r);
  RegisterRenderingTypes(r);
  RegisterPhysicsTypes(r);
  RegisterNavigationTypes(r);
  RegisterShakerTypes(r);
  RegisterCameraRigTypes(r);
  RegisterLifetimeTypes(r);
  RegisterVideoTypes(r);
}

}  // namespace engine
