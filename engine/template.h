#pragma once
// Templates ("prefabs") and scenes as JSON documents, built through the reflection registry.
//
// A template document has one root object, a scene document a list of root objects:
//
//   {"root": OBJECT}                  {"roots": [OBJECT, ...]}
//
//   OBJECT = {
//     "name": "Msgbox",                          required
//     "tag": "Untagged", "layer": 5, "active": true,   optional (these are the defaults but layer 0)
//     "rectTransform": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
//         or "transform": {"localPosition": [0, 1, 0], "localEulerAngles": [0, 90, 0]};
//         without either an object gets a rect transform when its parent has one or one of
//         its components is a UI component, else a plain transform
//     "components": [{"type": "Image", "enabled": true, "fields": {"color": "#FFFFFF80"}}, ...],
//     "children": [OBJECT, ...]
//   }
//
// Field values take the JSON forms of engine/reflection.h. A reference inside the document
// is a path {"ref": "Panel/Yes#Button"}: in a template from the root (the root itself is ""
// or "#Type"), in a scene starting with a root's name; an asset by name and type, and a
// field holding an object may name a template {"asset": "RewardIcon", "type": "prefab"}
// (its cached prototype). Handlers are bound by method name:
//   "onClick": [{"target": {"ref": "#Msgbox"}, "method": "_BtnCloseMe"}]
//
// Documents come from a source the archive manager installs (name and type to text). A
// template is built once into a detached prototype and cached by name; Instantiate clones
// it, and refs inside the copy point into the copy. A document with any error (unknown
// component or field, a bad value, a dangling reference, unknown keys) is refused whole,
// with messages that name the document and the object path.
#include "engine/game_object.h"
#include "engine/scene.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Text of the document of that name and type ("prefab" or "scene"), or nothing.
using DocumentSource = std::function<std::optional<std::string>(std::string_view name, std::string_view type)>;

struct DocumentError {
  std::string document;  // document name
  std::string path;      // object path inside it ("Msgbox/Panel/Yes"), empty for the whole
  std::string message;
  // "Msgbox: Msgbox/Panel/Yes: unknown component 'Buton'"
  std::string ToString() const;
};

class Templates {
 public:
  static constexpr std::string_view kPrefab = "prefab";
  static constexpr std::string_view kScene = "scene";
  static constexpr int kDefaultMaxDepth = 256;

  // How deeply objects may nest in a document, and arrays and objects in one field value: a
  // process-wide setting (main thread); past it the document is refused with an error naming
  // the object path. Values below 1 are taken as 1.
  static int MaxDepth();
  static void SetMaxDepth(int depth);

  // Installs where documents come from; forgets every cached prototype.
  static void SetSource(DocumentSource source);
  static bool HasSource();

  // The cached prototype of a template, built on first use: a detached object that receives
  // no callbacks. Null (logged with the reasons) when missing or refused.
  static GameObject* Load(std::string_view name);
  // A new copy of the template under `parent` (or at the root of the active scene); its
  // components wake as Instantiate wakes them. Null when the template can't be loaded.
  static GameObject* Instantiate(std::string_view name, GameObject* parent = nullptr, bool worldPositionStays = false);
  // The template name a prototype was built from; empty for any other object.
  static std::string PrototypeName(const GameObject& obj);
  static void ClearCache();
  static bool IsCached(std::string_view name);

  // Builds a template from document text without caching it; null with `errors` filled.
  static std::unique_ptr<GameObject> Build(std::string_view name, std::string_view text,
                                           std::vector<DocumentError>* errors = nullptr);
  // Builds a scene document's roots into `scene` (not yet loaded). False with `errors`
  // filled, and nothing added, when the document is refused.
  static bool BuildScene(std::string_view name, std::string_view text, Scene& scene,
                         std::vector<DocumentError>* errors = nullptr);
  // For SceneManager::SetProvider: builds a scene from the "scene" document of its name.
  static SceneManager::Provider SceneProvider();

  // Every error of a document without keeping anything, for the packing tool and tests.
  // Templates it names as assets are loaded (and cached) through the installed source.
  static std::vector<DocumentError> Validate(std::string_view name, std::string_view type, std::string_view text);
  // Reads the document of that name and type from the source, validates it, then builds it:
  // a template is instantiated into the active scene and destroyed again, a scene is built
  // into a scene object that is never loaded. No errors means it loads.
  static std::vector<DocumentError> Check(std::string_view name, std::string_view type);
};

}  // namespace engine
