#pragma once
// The in-app web page popup (the root of the template "WebPage"): the opener sets URL right
// after it makes the popup. On a phone the page loads in a platform web view over
// WebViewContainer, shown once the load finished; anywhere else the address goes to the
// system browser (http and https only) and the popup stays until its close button.
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/ui/rect_transform.h"

#include <memory>
#include <string>

namespace engine::platform {
class WebView;
}

class WebViewShow : public engine::Component {
  ENGINE_COMPONENT(WebViewShow)
 public:
  static constexpr const char* kShowLog = "顯示網頁： ";
  static constexpr const char* kFinishedLog = "Web view loading finished for: ";
  static constexpr float kShowSeconds = 0.4f;

  WebViewShow() = default;
  // A copy has the template fields only.
  WebViewShow(const WebViewShow& o) : Component(o), URL(o.URL), WebViewContainer(o.WebViewContainer) {}
  ~WebViewShow() override;

  std::string URL;
  engine::Ref<engine::RectTransform> WebViewContainer;

  void _BtnCloseMe();
  // The platform view, while the popup shows one.
  engine::platform::WebView* webView() const { return webView_.get(); }

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  std::shared_ptr<engine::platform::WebView> webView_;
};
