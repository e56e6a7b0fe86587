/*
 * Shows a page in a platform web view on phones and hands it to the system browser elsewhere.
 * Start creates the view and shows it once loading finishes; _BtnCloseMe drops the view, then
 * slides the popup out or destroys it directly.
 */
#include "shell/web_view_show.h"

#include "engine/application.h"
#include "engine/log.h"
#include "engine/platform/browser.h"
#include "engine/platform/web_view.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/view.h"
#include "shell/sounds.h"

namespace {

bool IsMobile() {
  const std::string p = engine::Application::platform();
  return p == "Android" || p == "IPhonePlayer";
}

}  // namespace

WebViewShow::~WebViewShow() = default;

void WebViewShow::Start() {
  engine::Log::Info(std::string(kShowLog) + URL);
  if (!IsMobile()) {
    engine::platform::Browser::Instance().OpenURL(URL);
    return;
  }
  webView_ = engine::platform::WebView::Create();
  webView_->SetBackgroundColor(engine::Color{0, 0, 0, 1});
  webView_->SetFrame(WebViewContainer.Get());
  engine::platform::WebView* view = webView_.get();
  // Captures the plain pointer: a shared one stored in the view's own callback would keep the view
  // alive forever. The callback is set before Load so that an early finish is not missed.
  view->OnPageFinished = [view](int status, const std::string& url) {
    engine::Log::Infof("{}", status);
    engine::Log::Info(std::string(kFinishedLog) + url);
    view->Show(false, false, kShowSeconds);
  };
  view->Load(URL);
}

void WebViewShow::OnDestroy() {
  if (webView_) webView_->OnPageFinished = nullptr;
}

void WebViewShow::_BtnCloseMe() {
  shell::ButtonClose();
  if (webView_) {
    webView_->Hide(false, false, kShowSeconds);
    // Cleared before the view is let go, so a late finish cannot show a closing page.
    webView_->OnPageFinished = nullptr;
    webView_.reset();
  }
  // The popup's view slides it out first when it has one.
  engine::GameObject* popup = gameObject();
  auto* view = popup->GetComponentInChildren<engine::ui::UIView>(true);
  if (!view) return engine::Destroy(popup);
  view->hideAnimation.move.enabled = true;
  view->hideAnimation.move.duration = 0.2f;
  view->hideAnimation.move.ease = engine::Ease::InExpo;
  engine::Ref<engine::GameObject> target(popup);
  // Destruction waits for the hidden event; destroying the popup now would cut off the 0.2 s
  // slide.
  view->OnHidden.Subscribe([target] {
    if (target) engine::Destroy(target.Get());
  });
  view->Hide();
}
