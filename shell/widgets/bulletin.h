#pragma once
// The notice board button (MOXA.BulletinButton) and its marker (MOXA.Bulletin): a click opens
// the notice popup under the popup canvas and, with an address, the page in a full-screen web
// view.
#include "engine/component.h"
#include "engine/game_object.h"

#include <memory>
#include <string>
#include <string_view>

namespace engine::platform {
class WebView;
}

namespace moxa {

class Bulletin : public engine::Component {
  ENGINE_COMPONENT(Bulletin)
 public:
  bool WantsUpdate() const override { return false; }
};

class BulletinButton : public engine::Component {
  ENGINE_COMPONENT(BulletinButton)
 public:
  static constexpr std::string_view kNoButton = "<MOXA.BulletinButton> No usable button found.";
  static constexpr std::string_view kNoCanvas = "<MOXA.BulletinButton> No popup canvas.";

  engine::Ref<engine::GameObject> PopupPrefab;  // a template; may be empty
  std::string URL;                              // may be empty

  BulletinButton() = default;
  // A copy has the template fields only.
  BulletinButton(const BulletinButton& o) : Component(o), PopupPrefab(o.PopupPrefab), URL(o.URL) {}

  bool WantsUpdate() const override { return false; }
  void OnClick();
  // The full-screen page of the last click, while this button lives.
  engine::platform::WebView* webView() const { return webView_.get(); }

 protected:
  void Start() override;

 private:
  std::shared_ptr<engine::platform::WebView> webView_;
};

}  // namespace moxa
