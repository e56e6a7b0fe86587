/*
 * Turns JSON documents into detached object trees and keeps finished templates as prototypes,
 * cached by name. A load tries the cache, then asks the installed source for text and hands it to
 * a DocumentBuilder, which creates all objects and components before it sets field values. A field
 * that refers to another template leads back into LoadTemplate, so loads can nest, and a list of
 * the names under construction stops cycles. Mistakes are collected as DocumentErrors, and one is
 * enough to reject the document. Scenes use the same builder, but their roots go to a Scene and
 * aren't cached.
 */
#include "engine/template.h"

#include "engine/json_text.h"
#include "engine/log.h"
#include "engine/reflection.h"
#include "engine/runtime.h"
#include "engine/ui/rect_transform.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <map>
#include <utility>

namespace engine {

// An error at an object reads "Dialog: Panel/Yes: message"; one about the whole document has an
// empty path and reads "Dialog: message".
std::string DocumentError::ToString() const {
  return document + ": " + (path.empty() ? std::string() : path + ": ") + message;
}

namespace {

// names is keyed by the addresses of objects that cache owns, so an entry must not outlive its
// prototype: fill and clear the two together.
struct Library {
  DocumentSource source;
  int maxDepth = Templates::kDefaultMaxDepth;
  std::map<std::string, std::unique_ptr<GameObject>, std::less<>> cache;
  std::map<const GameObject*, std::string> names;
  std::vector<std::string> building;  // templates being built, innermost last
};

Library& Lib() {
  static Library* lib = new Library();  // prototypes live for the whole process
  return *lib;
}

// Gives the first component that has the type's name or derives from it. Both tests run on one
// component before the next, so a derived type earlier in the list wins over an exact match later
// on.
Component* ComponentOfType(GameObject& g, std::string_view type) {
  auto& reg = TypeRegistry::Get();
  for (auto& c : g.components()) {
    if (c->TypeName() == type) return c.get();
    if (auto* t = reg.Of(*c); t && t->IsA(type)) return c.get();
  }
  return nullptr;
}

// A reference path, "Panel/Yes" or "Panel/Yes#Button": the object `find` gives for the part
// before "#", or its component of the type after it; null with `error` (saying where it was
// looked for) when there is none.
template <class Find>
Object* ResolvePath(std::string_view path, const Find& find, std::string_view where, std::string& error) {
  // Splits at the last "#". Without one, hash is npos and substr keeps the whole path, so
  // "Panel/Yes" means the object itself.
  auto hash = path.rfind('#');
  std::string_view objectPath = path.substr(0, hash);
  GameObject* g = find(objectPath);
  if (!g) {
    error = "no object at '" + std::string(objectPath) + "' " + std::string(where);
    return nullptr;
  }
  if (hash == std::string_view::npos) return g;
  std::string_view type = path.substr(hash + 1);
  if (Component* c = ComponentOfType(*g, type)) return c;
  error = "'" + std::string(objectPath) + "' has no component '" + std::string(type) + "'";
  return nullptr;
}

// Five errors give the text of the first three, then "; and 2 more".
std::string Summary(const std::vector<DocumentError>& errors) {
  std::string s;
  for (std::size_t i = 0; i < errors.size() && i < 3; ++i) s += (i ? "; " : "") + errors[i].ToString();
  if (errors.size() > 3) s += "; and " + std::to_string(errors.size() - 3) + " more";
  return s;
}

// Declared ahead because the two depend on each other: loading builds a document, and its asset
// references load further templates.
GameObject* LoadTemplate(std::string_view name, std::string& reason);

// The result is the cached prototype itself, still owned by the cache, not a fresh instance.
Object* FindTemplateAsset(const AssetRef& asset, std::string& error) {
  if (asset.type != Templates::kPrefab) {
    error = "only templates (type \"prefab\") can stand for an object, not an asset of type '" + asset.type + "'";
    return nullptr;
  }
  std::string reason;
  GameObject* proto = LoadTemplate(asset.name, reason);
  if (!proto) error = "template '" + asset.name + "' can't be loaded: " + reason;
  return proto;
}

// Only the root of a prototype is listed in names, so its children and components give null JSON
// here.
Json DescribePrototype(const Object& obj) {
  if (auto* g = dynamic_cast<const GameObject*>(&obj)) {
    auto it = Lib().names.find(g);
    if (it != Lib().names.end()) return Json{{"asset", it->second}, {"type", Templates::kPrefab}};
  }
  return Json();
}

// How deeply arrays and objects nest in a value (a scalar is 0), found without recursing; the
// walk stops once it is past `bound`.
int NestingDepth(const Json& value, int bound) {
  // Each entry carries the depth its value has if it turns out to be a container. Scalars are
  // skipped before they count, so [[1]] gives 2 and a bare 1 gives 0.
  std::vector<std::pair<const Json*, int>> open{{&value, 1}};
  int deepest = 0;
  while (!open.empty()) {
    auto [v, depth] = open.back();
    open.pop_back();
    if (!v->is_structured()) continue;
    deepest = std::max(deepest, depth);
    if (deepest > bound) break;
    for (const Json& e : *v) open.emplace_back(&e, depth + 1);
  }
  return deepest;
}

// Builds one document: objects and components first, then field values, so references may
// point anywhere in the document.
class DocumentBuilder : public RefResolver {
 public:
  DocumentBuilder(std::string_view document, bool scene, std::vector<DocumentError>& errors)
      : document_(document), scene_(scene), errors_(errors) {}

  bool Build(std::string_view text, std::vector<std::unique_ptr<GameObject>>& tops) {
    // The caller's list may already hold errors, so success means that no new ones were added, not
    // that the list is empty.
    std::size_t before = errors_.size();
    Json doc;
    try {
      // The reader does not recurse; how deeply the document nests is checked as it is built.
      doc = ParseJson<Json>(text, true, std::numeric_limits<int>::max());
    } catch (const std::exception& e) {
      Error("", std::string("not valid JSON: ") + e.what());
      return false;
    }
    const char* key = scene_ ? "roots" : "root";
    if (!doc.is_object() || !doc.contains(key)) {
      Error("", scene_ ? "a scene document is {\"roots\": [objects]}" : "a template document is {\"root\": object}");
      return false;
    }
    // Unknown keys are recorded without stopping the build, so one run can report several
    // mistakes.
    for (auto& [k, v] : doc.items())
      if (k != key) Error("", "unknown key '" + k + "'");
    if (scene_) {
      if (!doc["roots"].is_array()) {
        Error("", "\"roots\" must be an array of objects");
        return false;
      }
      for (auto& r : doc["roots"])
        if (auto obj = BuildObject(r, "", false, 1)) tops.push_back(std::move(obj));
    } else if (auto obj = BuildObject(doc["root"], "", false, 1)) {
      tops.push_back(std::move(obj));
    }
    // Fields come last for two reasons: FindPath searches tops_, which must be filled first, and
    // pending_ points into doc, which ends with this call.
    for (auto& t : tops) tops_.push_back(t.get());
    ApplyFields();
    // One error discards the whole result, including the objects that were built correctly.
    if (errors_.size() != before) {
      tops.clear();
      return false;
    }
    return true;
  }

  Object* FindPath(std::string_view path, std::string& error) override {
    return ResolvePath(
        path,
        [&](std::string_view objectPath) -> GameObject* {
          // A template path starts below the root and leaves out the root's own name; an empty
          // path is the root.
          if (!scene_) return tops_.empty() ? nullptr : objectPath.empty() ? tops_[0] : tops_[0]->Find(objectPath);
          auto slash = objectPath.find('/');
          std::string_view head = objectPath.substr(0, slash);
          for (GameObject* t : tops_) {
            if (t->name != head) continue;
            // In a scene the first segment names a root. Roots may share a name, so a failed
            // search under one moves on to the next.
            if (GameObject* g = slash == std::string_view::npos ? t : t->Find(objectPath.substr(slash + 1))) return g;
          }
          return nullptr;
        },
        "in the document", error);
  }

  Object* FindAsset(const AssetRef& asset, std::string& error) override { return FindTemplateAsset(asset, error); }

  // The reverse of FindPath: it writes the path that FindPath would need, or falls back to the
  // asset form for an object outside this document.
  Json Describe(const Object& obj) override {
    const GameObject* g = dynamic_cast<const GameObject*>(&obj);
    const Component* c = dynamic_cast<const Component*>(&obj);
    if (c) g = c->gameObject();
    if (!g) return Json();
    std::string path;
    const GameObject* top = g;
    // Collects names upward but leaves out the topmost one, which only scene paths add back. A
    // button on Yes, below Panel in the root Menu, is "Panel/Yes#Button" in a template and
    // "Menu/Panel/Yes#Button" in a scene.
    for (; top->parent(); top = top->parent()) path = top->name + (path.empty() ? "" : "/" + path);
    if (std::find(tops_.begin(), tops_.end(), top) == tops_.end()) return DescribePrototype(obj);
    if (scene_) path = top->name + (path.empty() ? "" : "/" + path);
    // A component on a template's root becomes "#Button", whose empty object part FindPath reads
    // as the root.
    if (c) path += "#" + c->TypeName();
    return Json{{"ref", path}};
  }

 private:
  struct ComponentEntry {
    Component* component;
    const TypeInfo* type;
    const Json* fields;
  };
  // What the second pass needs for one object. The pointers own nothing: the object belongs to the
  // tree being built, and the JSON to the document parsed in Build.
  struct Pending {
    GameObject* object;
    std::string path;
    const Json* transformFields;
    std::vector<ComponentEntry> components;
  };

  void Error(const std::string& path, std::string message) { errors_.push_back({document_, path, std::move(message)}); }

  // Returns null only for a missing name or too much depth. Other mistakes are recorded and the
  // object is still built, so that its children get checked in the same run.
  std::unique_ptr<GameObject> BuildObject(const Json& j, const std::string& parentPath, bool parentIsRect, int depth) {
    if (!j.is_object() || !j.contains("name") || !j["name"].is_string()) {
      Error(parentPath, "an object must be a JSON object with a \"name\" string");
      return nullptr;
    }
    std::string name = j["name"].get<std::string>();
    std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    // A top object has depth 1, so a limit of 2 allows it and its direct children but no
    // grandchildren.
    if (depth > maxDepth_) {
      Error(path, "objects nested deeper than " + std::to_string(maxDepth_) + " levels");
      return nullptr;
    }
    static const char* kKeys[] = {"name",      "tag",           "layer",      "active",
                                  "transform", "rectTransform", "components", "children"};
    for (auto& [k, v] : j.items())
      if (std::none_of(std::begin(kKeys), std::end(kKeys), [&](const char* key) { return k == key; }))
        Error(path, "unknown key '" + k + "'");

    // Component types first: a UI component means a rect transform.
    std::vector<std::pair<const Json*, const TypeInfo*>> types;
    bool wantsRect = parentIsRect;
    if (j.contains("components")) {
      if (!j["components"].is_array()) {
        Error(path, "\"components\" must be an array");
      } else {
        for (auto& c : j["components"]) types.emplace_back(&c, ComponentType(c, path));
        for (auto& [c, t] : types)
          if (t && t->RequiresRectTransform()) wantsRect = true;
      }
    }
    // An explicit key decides. "transform" gives a plain transform even below a rect parent or
    // beside a UI component; only when both keys are absent does wantsRect count.
    bool rect = j.contains("rectTransform") || (!j.contains("transform") && wantsRect);
    if (j.contains("rectTransform") && j.contains("transform"))
      Error(path, "an object has \"transform\" or \"rectTransform\", not both");
    const Json* transformFields = nullptr;
    for (const char* key : {"transform", "rectTransform"})
      if (j.contains(key)) {
        if (!j[key].is_object())
          Error(path, std::string("\"") + key + "\" must be an object of field values");
        else
          transformFields = &j[key];
      }

    auto obj = GameObject::CreateDetached(name, rect ? std::make_unique<RectTransform>() : nullptr);
    if (j.contains("tag")) {
      if (j["tag"].is_string())
        obj->tag = j["tag"].get<std::string>();
      else
        Error(path, "\"tag\" must be a string");
    }
    if (j.contains("layer")) {
      const Json& l = j["layer"];
      // The range is tested in 64 bits before narrowing, since 4294967297 could otherwise end up
      // as layer 1. The type test comes first, so 2.0 is refused too.
      if (l.is_number_integer() && l.get<std::int64_t>() >= 0 && l.get<std::int64_t>() <= 31)
        obj->SetLayer(l.get<int>());
      else
        Error(path, "\"layer\" must be a whole number from 0 to 31");
    }
    if (j.contains("active")) {
      if (j["active"].is_boolean())
        obj->SetActive(j["active"].get<bool>());
      else
        Error(path, "\"active\" must be true or false");
    }

    Pending pending{obj.get(), path, transformFields, {}};
    for (auto& [c, type] : types) {
      // ComponentType has already recorded why this entry has no type.
      if (!type) continue;
      auto component = type->Create();
      Component* raw = obj->AttachComponent(std::move(component));
      if (c->contains("enabled") && !(*c)["enabled"].get<bool>()) raw->SetEnabled(false);
      pending.components.push_back({raw, type, c->contains("fields") ? &(*c)["fields"] : nullptr});
    }
    // Queued before the children are built, so fields are later applied to a parent before its
    // descendants.
    pending_.push_back(std::move(pending));

    if (j.contains("children")) {
      if (!j["children"].is_array()) {
        Error(path, "\"children\" must be an array of objects");
      } else {
        // Children get rect, the kind this object really received, so a plain "transform" ends the
        // inheritance for those below it. A child that failed is left out, and its error already
        // rejects the document.
        for (auto& child : j["children"])
          if (auto built = BuildObject(child, path, rect, depth + 1)) GameObject::Place(std::move(built), obj.get());
      }
    }
    return obj;
  }

  // The registered type a component entry names, checked; null after an error.
  const TypeInfo* ComponentType(const Json& c, const std::string& path) {
    if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
      Error(path, "a component must be {\"type\": name, \"enabled\": bool, \"fields\": {...}}");
      return nullptr;
    }
    std::string typeName = c["type"].get<std::string>();
    for (auto& [k, v] : c.items())
      if (k != "type" && k != "enabled" && k != "fields") Error(path, typeName + ": unknown key '" + k + "'");
    // BuildObject later reads "enabled" and "fields" without testing their types, so an entry with
    // a wrong one must not get past this point.
    if (c.contains("enabled") && !c["enabled"].is_boolean()) {
      Error(path, typeName + ": \"enabled\" must be true or false");
      return nullptr;
    }
    if (c.contains("fields") && !c["fields"].is_object()) {
      Error(path, typeName + ": \"fields\" must be an object");
      return nullptr;
    }
    const TypeInfo* type = TypeRegistry::Get().Find(typeName);
    if (!type) {
      Error(path, "unknown component '" + typeName + "'");
      return nullptr;
    }
    // An object receives its transform when it is created, so one can't be attached as a
    // component.
    if (type->IsTransform()) {
      Error(path, "'" + typeName + "' is a transform: give it as \"transform\" or \"rectTransform\"");
      return nullptr;
    }
    if (type->IsAbstract()) {
      Error(path, "component type '" + typeName + "' can't be created (it is a base type)");
      return nullptr;
    }
    return type;
  }

  // Runs once the whole tree exists, so a field may refer to an object that comes later in the
  // document. On each object the transform is set before the components.
  void ApplyFields() {
    auto& reg = TypeRegistry::Get();
    for (auto& p : pending_) {
      if (p.transformFields) Apply(p.path, *p.object->transform(), reg.Of(*p.object->transform()), *p.transformFields);
      for (auto& c : p.components) {
        if (c.fields) Apply(p.path, *c.component, c.type, *c.fields);
        // Comes after the fields and also runs when none were given, so the type judges the values
        // the component ends up with, defaults included.
        if (std::string problem = c.type->Check(*c.component); !problem.empty())
          Error(p.path, c.type->name() + ": " + problem);
      }
    }
  }

  void Apply(const std::string& path, Component& c, const TypeInfo* type, const Json& fields) {
    for (auto& [name, value] : fields.items()) {
      // A transform whose type isn't registered arrives with a null type; its fields are then all
      // reported as unknown, under the name the component gives itself.
      const FieldInfo* f = type ? type->FindField(name) : nullptr;
      if (!f) {
        Error(path, "unknown field '" + name + "' of " + (type ? type->name() : c.TypeName()));
        continue;
      }
      // The parser accepted any depth, so the limit is enforced here, before SetJson sees the
      // value.
      if (NestingDepth(value, maxDepth_) > maxDepth_) {
        Error(path,
              type->name() + ": field '" + name + "' nested deeper than " + std::to_string(maxDepth_) + " levels");
        continue;
      }
      std::string error;
      // Passing this as the resolver lets a reference inside the value call back into FindPath or
      // FindAsset, and the latter may load another template.
      if (!f->SetJson(c, value, &error, this)) Error(path, type->name() + ": " + error);
    }
  }

  std::string document_;
  bool scene_;
  // Read once per builder, so a single limit holds for the whole document.
  int maxDepth_ = Templates::MaxDepth();
  std::vector<DocumentError>& errors_;
  std::vector<GameObject*> tops_;
  std::vector<Pending> pending_;
};

std::unique_ptr<GameObject> BuildTemplate(std::string_view name, std::string_view text,
                                          std::vector<DocumentError>& errors) {
  auto& lib = Lib();
  // The name stays listed while fields are resolved, which is how LoadTemplate notices a cycle.
  // Standard exceptions become errors below, so the entry is still removed after one.
  lib.building.emplace_back(name);
  std::vector<std::unique_ptr<GameObject>> tops;
  DocumentBuilder builder(name, false, errors);
  bool ok = false;
  try {
    ok = builder.Build(text, tops);
  } catch (const std::exception& e) {
    errors.push_back({std::string(name), "", std::string("failed: ") + e.what()});
  }
  lib.building.pop_back();
  // After an exception tops may hold a partial tree, which is destroyed on return.
  if (!ok || tops.empty()) return nullptr;
  return std::move(tops.front());
}

GameObject* LoadTemplate(std::string_view name, std::string& reason) {
  auto& lib = Lib();
  // Only finished templates are cached, so one still under construction misses here and is caught
  // by the next test.
  if (auto it = lib.cache.find(name); it != lib.cache.end()) return it->second.get();
  // If A refers to B and B back to A, building holds A and B when A is requested again. That inner
  // load fails, B is rejected for it, and then A.
  if (std::find(lib.building.begin(), lib.building.end(), name) != lib.building.end()) {
    reason = "it refers back to itself through its references";
    return nullptr;
  }
  if (!lib.source) {
    reason = "no document source is installed";
    return nullptr;
  }
  auto text = lib.source(name, Templates::kPrefab);
  if (!text) {
    reason = "there is no such template";
    return nullptr;
  }
  std::vector<DocumentError> errors;
  auto root = BuildTemplate(name, *text, errors);
  // Failures aren't cached, so a later load asks the source again and can succeed once the
  // document is corrected.
  if (!root) {
    reason = Summary(errors);
    return nullptr;
  }
  GameObject* raw = root.get();
  // Moving the unique_ptr into the cache doesn't move the object, so raw remains a valid key and
  // return value.
  lib.names[raw] = std::string(name);
  lib.cache.emplace(std::string(name), std::move(root));
  return raw;
}

// Paths through the loaded scenes; templates by name.
class ScenePaths : public RefResolver {
 public:
  Object* FindPath(std::string_view path, std::string& error) override {
    return ResolvePath(
        path,
        [](std::string_view objectPath) -> GameObject* {
          // Scenes are searched in the order LoadedScenes gives them, and the first match wins.
          for (Scene* s : Runtime::Get().scenes().LoadedScenes())
            if (GameObject* g = s->Find(objectPath)) return g;
          return nullptr;
        },
        "in the loaded scenes", error);
  }
  Object* FindAsset(const AssetRef& asset, std::string& error) override { return FindTemplateAsset(asset, error); }
  Json Describe(const Object& obj) override {
    // Prototypes are tried first because they are built detached, and a detached object has no
    // scene path to give.
    Json proto = DescribePrototype(obj);
    if (!proto.is_null()) return proto;
    if (auto* g = dynamic_cast<const GameObject*>(&obj)) return g->IsDetached() ? Json() : Json{{"ref", g->GetPath()}};
    if (auto* c = dynamic_cast<const Component*>(&obj))
      if (c->gameObject() && !c->gameObject()->IsDetached())
        return Json{{"ref", c->gameObject()->GetPath() + "#" + c->TypeName()}};
    return Json();
  }
};

}  // namespace

// The resolver keeps no state, so one instance can be shared by all callers.
RefResolver& SceneRefResolver() {
  static ScenePaths resolver;
  return resolver;
}

// ---- Templates ----

void Templates::SetSource(DocumentSource source) {
  // Prototypes built from the old source are dropped, so later loads read the new one.
  ClearCache();
  Lib().source = std::move(source);
}

bool Templates::HasSource() { return static_cast<bool>(Lib().source); }

int Templates::MaxDepth() { return Lib().maxDepth; }

// Zero and negative depths become 1, which still allows a lone root. Templates already cached
// aren't measured again.
void Templates::SetMaxDepth(int depth) { Lib().maxDepth = std::max(1, depth); }

// LoadTemplate only hands back a reason; this entry point logs it. A nested load passes its reason
// into the errors of the document that refers to it.
GameObject* Templates::Load(std::string_view name) {
  std::string reason;
  GameObject* proto = LoadTemplate(name, reason);
  if (!proto) Log::Errorf("<Templates.Load> Template '{}' can't be loaded: {}", name, reason);
  return proto;
}

GameObject* Templates::Instantiate(std::string_view name, GameObject* parent, bool worldPositionStays) {
  GameObject* proto = Load(name);
  return proto ? engine::Instantiate(*proto, parent, worldPositionStays) : nullptr;
}

// Empty unless obj is the root of a cached template; an instance made from one has its own address
// and isn't found.
std::string Templates::PrototypeName(const GameObject& obj) {
  auto it = Lib().names.find(&obj);
  return it == Lib().names.end() ? std::string() : it->second;
}

// Destroys the cached prototypes, so pointers obtained from Load must not be used afterwards.
void Templates::ClearCache() {
  auto& lib = Lib();
  lib.names.clear();
  lib.cache.clear();
}

bool Templates::IsCached(std::string_view name) { return Lib().cache.count(name) > 0; }

// The caller owns the tree, which gets no entry in cache or names. Templates it refers to are
// loaded through the cache as usual.
std::unique_ptr<GameObject> Templates::Build(std::string_view name, std::string_view text,
                                             std::vector<DocumentError>* errors) {
  std::vector<DocumentError> local;
  auto root = BuildTemplate(name, text, errors ? *errors : local);
  return root;
}

bool Templates::BuildScene(std::string_view name, std::string_view text, Scene& scene,
                           std::vector<DocumentError>* errors) {
  std::vector<DocumentError> local;
  auto& errs = errors ? *errors : local;
  std::vector<std::unique_ptr<GameObject>> roots;
  DocumentBuilder builder(name, true, errs);
  bool ok = false;
  try {
    ok = builder.Build(text, roots);
  } catch (const std::exception& e) {
    errs.push_back({std::string(name), "", std::string("failed: ") + e.what()});
  }
  if (!ok) return false;
  // Roots are handed over only after the whole document succeeded, so a refused one adds nothing
  // to the scene.
  for (auto& r : roots) scene.AddRoot(std::move(r));
  return true;
}

SceneManager::Provider Templates::SceneProvider() {
  return [](const std::string& name, Scene& scene) -> bool {
    // The source is looked up when the provider runs, not when it is made, so one installed later
    // is used. A missing source or document returns false without logging; a refused document logs
    // its errors.
    auto& lib = Lib();
    if (!lib.source) return false;
    auto text = lib.source(name, kScene);
    if (!text) return false;
    std::vector<DocumentError> errors;
    if (BuildScene(name, *text, scene, &errors)) return true;
    for (auto& e : errors) Log::Errorf("<Templates.SceneProvider> Scene refused: {}", e.ToString());
    return false;
  };
}

std::vector<DocumentError> Templates::Validate(std::string_view name, std::string_view type, std::string_view text) {
  std::vector<DocumentError> errors;
  // The tree is built in full and dropped at once, since only the errors matter. Templates it
  // refers to do get loaded and stay cached.
  if (type == kPrefab) {
    BuildTemplate(name, text, errors);
  } else if (type == kScene) {
    // Takes the roots of a valid scene and is destroyed with them on return.
    Scene scratch(std::string(name), -1);
    BuildScene(name, text, scratch, &errors);
  } else {
    errors.push_back({std::string(name), "", "unknown document type '" + std::string(type) + "'"});
  }
  return errors;
}

std::vector<DocumentError> Templates::Check(std::string_view name, std::string_view type) {
  auto& lib = Lib();
  std::optional<std::string> text = lib.source ? lib.source(name, type) : std::nullopt;
  if (!text) return {{std::string(name), "", "no " + std::string(type) + " document of that name"}};
  auto errors = Validate(name, type, *text);
  // Only a template without errors goes on to the trial load and copy.
  if (!errors.empty() || type != kPrefab) return errors;
  std::string reason;
  // Goes through the cache: a prototype loaded earlier is the one copied, and a new one stays
  // cached afterwards.
  GameObject* proto = LoadTemplate(name, reason);
  if (!proto) return {{std::string(name), "", reason}};
  GameObject* copy = engine::Instantiate(*proto);
  if (!copy) return {{std::string(name), "", "instantiating it failed"}};
  // The copy was only a trial, so it is removed again before success is reported.
  DestroyImmediate(copy);
  return {};
}

}  // namespace engine
