#include "shell/widgets/bulletin.h"

#include "core/director.h"
#include "engine/log.h"
#include "engine/platform/web_view.h"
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
  if (!URL.empty()) {
    // A view without a frame covers the whole screen.
    webView_ = engine::platform::WebView::Create();
    webView_->Load(URL);
    webView_->Show();
  }
}

}  // namespace moxa
