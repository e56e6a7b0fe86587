#include "engine/reflection.h"
#include "engine/runtime.h"
#include "engine/scene.h"

namespace engine {

namespace {

Component* ComponentOfType(GameObject& g, std::string_view type) {
  auto& reg = TypeRegistry::Get();
  for (auto& c : g.components()) {
    if (c->TypeName() == type) return c.get();
    if (auto* t = reg.Of(*c); t && t->IsA(type)) return c.get();
  }
  return nullptr;
}

class ScenePaths : public RefResolver {
 public:
  Object* FindPath(std::string_view path, std::string& error) override {
    auto hash = path.rfind('#');
    std::string_view objectPath = path.substr(0, hash);
    GameObject* g = nullptr;
    for (Scene* s : Runtime::Get().scenes().LoadedScenes())
      if ((g = s->Find(objectPath))) break;
    if (!g) {
      error = "no object at '" + std::string(objectPath) + "' in the loaded scenes";
      return nullptr;
    }
    if (hash == std::string_view::npos) return g;
    std::string_view type = path.substr(hash + 1);
    if (Component* c = ComponentOfType(*g, type)) return c;
    error = "'" + std::string(objectPath) + "' has no component '" + std::string(type) + "'";
    return nullptr;
  }
  Object* FindAsset(const AssetRef& asset, std::string& error) override {
    error = "no asset '" + asset.name + "' of type '" + asset.type + "'";
    return nullptr;
  }
  Json Describe(const Object& obj) override {
    if (auto* g = dynamic_cast<const GameObject*>(&obj)) return g->IsDetached() ? Json() : Json{{"ref", g->GetPath()}};
    if (auto* c = dynamic_cast<const Component*>(&obj))
      if (c->gameObject() && !c->gameObject()->IsDetached())
        return Json{{"ref", c->gameObject()->GetPath() + "#" + c->TypeName()}};
    return Json();
  }
};

}  // namespace

RefResolver& SceneRefResolver() {
  static ScenePaths resolver;
  return resolver;
}

}  // namespace engine
