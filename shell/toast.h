#pragma once
// The transient notice: the component at the root of the template "Toast". Toast::Show makes
// one from Global's ToastPrefab at the root of the active scene (the template carries its own
// canvas); its view shows itself, the toast waits CloseTime seconds of game time once the
// view is visible, hides the view and is destroyed when the view is hidden. Several toasts
// may live at once, each on its own timer; under time scale 0 a toast stays.
#include "engine/component.h"
#include "engine/event.h"

#include <string_view>

namespace engine::ui {
class Text;
class UIView;
}  // namespace engine::ui

class Toast : public engine::Component {
  ENGINE_COMPONENT(Toast)
 public:
  engine::Ref<engine::ui::UIView> uiView;
  engine::Ref<engine::ui::Text> Content;
  float CloseTime = 1;

  // The new toast, or null (logged) without a template.
  static Toast* Show(std::string_view text, float closeTime);

  // Hide after CloseTime seconds of game time.
  void ReadyToHide();
  void Hide();
  void CloseMe();

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  engine::EventToken visibleToken_ = 0;
  engine::EventToken hiddenToken_ = 0;
};
