#include "shell/widgets/bulletin.h"

#include "core/director.h"
#include "engine/log.h"
#include "engine/ui/selectable.h"

namespace moxa {

void BulletinButton::Start() {
  auto* button = GetComponent<engine::ui::Button>();
  if (!button) {
    engine::Log::Error(std::string(kNoButton));
    return;
  }
  button->onClick.AddListener([self = engine::Ref<BulletinButton>(this)] {
    if (BulletinButton* b = self.Get()) b->OnClick();
  });
}

void BulletinButton::OnClick() {
  if (engine::GameObject* prefab = PopupPrefab.Get()) {
    // The popup canvas is looked up by name and may be missing from the scene.
    if (engine::ui::Canvas* canvas = Director::GetCanvas(Director::CanvasTypes::Popup))
      engine::Instantiate(*prefab, canvas->gameObject());
    else
      engine::Log::Error(std::string(kNoCanvas));
  }
  // The full-screen page needs the platform web view, which this client does not have yet.
  if (!URL.empty()) engine::Log::Warningf("<MOXA.BulletinButton> no web view for the page ({} characters)", URL.size());
}

}  // namespace moxa
