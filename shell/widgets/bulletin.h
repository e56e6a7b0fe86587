#pragma once
// The notice board button (MOXA.BulletinButton) and its marker (MOXA.Bulletin): a click opens
// the notice popup under the popup canvas and, with an address, the page in a full-screen web
// view.
#include "engine/component.h"
#include "engine/game_object.h"

#include <string>
#include <string_view>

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

  bool WantsUpdate() const override { return false; }
  void OnClick();

 protected:
  void Start() override;
};

}  // namespace moxa
