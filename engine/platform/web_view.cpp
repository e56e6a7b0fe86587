/*
 * Hands out web views from a replaceable factory and, for the local one, turns Load into a
 * deferred OnPageFinished call. Load settles the status at once, so a later SetStatusCode does not
 * change a load already waiting.
 */
#include "engine/platform/web_view.h"

#include "engine/log.h"
#include "engine/platform/browser.h"
#include "engine/routine.h"

namespace engine::platform {

namespace {
std::function<std::shared_ptr<WebView>()>& Factory() {
  static auto* factory = new std::function<std::shared_ptr<WebView>()>();  // lives for the whole process
  return *factory;
}
}  // namespace

std::shared_ptr<WebView> WebView::Create() {
  if (auto& f = Factory()) return f();
  return std::make_shared<LocalWebView>();
}

void WebView::SetFactory(std::function<std::shared_ptr<WebView>()> factory) { Factory() = std::move(factory); }

void LocalWebView::Load(const std::string& url) {
  url_ = url;
  int status = statusCode_;
  if (!Browser::IsWebAddress(url)) {
    Log::Warningf("<WebView.Load> not a web address, not loaded: {}", url);
    // Replaces a negative code too, so a refused address still finishes.
    status = 0;
  }
  if (status < 0) return;
  // The waiting call holds a bare this, so it tests this token before touching a member of a view
  // that may be gone.
  std::weak_ptr<bool> alive = alive_;
  Invoke(
      nullptr, 0,
      [this, alive, status, url] {
        if (alive.expired() || !OnPageFinished) return;
        OnPageFinished(status, url);
      },
      /*realTime=*/true);
}

void LocalWebView::Show(bool fade, bool slide, float) {
  shown_ = true;
  fade_ = fade;
  slide_ = slide;
}

void LocalWebView::Hide(bool fade, bool slide, float) {
  shown_ = false;
  fade_ = fade;
  slide_ = slide;
}

}  // namespace engine::platform
