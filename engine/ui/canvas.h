#pragma once
// Canvases (the roots of UI trees, found by object name, ordered by sorting order) and canvas
// groups (alpha, interaction and rays for a whole subtree).
#include "engine/component.h"
#include "engine/ui/rect_transform.h"

#include <string_view>
#include <vector>

namespace engine::ui {

// A root canvas covers the screen (ScreenSize); a nested one is an ordinary rectangle of its
// parent's tree unless it sorts on its own (overrideSorting).
class Canvas : public Component {
  ENGINE_COMPONENT(Canvas)
 public:
  Canvas() = default;
  Canvas(const Canvas&) = default;

  int sortingOrder = 0;
  bool overrideSorting = false;

  RectTransform* rectTransform() const;
  bool isRootCanvas() const;
  // The topmost enabled canvas above (or this one).
  Canvas* rootCanvas() const;
  // The nearest canvas (this one first) that sorts on its own: a root or an overriding one.
  const Canvas* sortingCanvas() const;

  // The canvas on the active object of that name in the loaded scenes, or null.
  static Canvas* Find(std::string_view name);
  // Enabled canvases, in the order they were enabled.
  static const std::vector<Canvas*>& Enabled();
  // Runs the pending layout now.
  static void ForceUpdateCanvases();

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  // Lays out and updates 2D overlaps once per frame, as rendering would.
  void LateUpdate() override;
};

class CanvasGroup : public Component {
  ENGINE_COMPONENT(CanvasGroup)
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;
  bool WantsUpdate() const override { return false; }
};

// What the enabled canvas groups on an object and its parents allow, up to and including
// the first group that ignores its parents.
struct GroupState {
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
};
GroupState GroupStateOf(const GameObject* obj);

}  // namespace engine::ui
