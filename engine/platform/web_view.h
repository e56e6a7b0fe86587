#pragma once
// An in-app web view over a rectangle of the screen. On this platform LocalWebView stands in
// for it: it keeps what it was told (address, colour, shown, the rectangle it follows) and
// reports a finished load with the status code set for it, in a later frame. Only http and
// https addresses load; anything else finishes with status 0 and is logged.
//
//   auto view = engine::platform::WebView::Create();
//   view->OnPageFinished = [&](int status, const std::string& url) { view->Show(); };
//   view->Load(url);
#include "engine/math.h"

#include <functional>
#include <memory>
#include <string>

namespace engine {
class RectTransform;
}

namespace engine::platform {

class WebView {
 public:
  virtual ~WebView() = default;
  virtual void Load(const std::string& url) = 0;
  virtual void SetBackgroundColor(Color color) = 0;
  // The view covers the rectangle from now on.
  virtual void SetFrame(RectTransform* rect) = 0;
  // `duration` is that of the fade or slide, when one is asked for.
  virtual void Show(bool fade = false, bool slide = false, float duration = 0.4f) = 0;
  virtual void Hide(bool fade = false, bool slide = false, float duration = 0.4f) = 0;

  // Called on the main thread with the status code and the address when a load has finished.
  std::function<void(int statusCode, const std::string& url)> OnPageFinished;

  // A new view, hidden: of the factory set with SetFactory, else a LocalWebView.
  static std::shared_ptr<WebView> Create();
  // nullptr goes back to LocalWebView. Main thread only.
  static void SetFactory(std::function<std::shared_ptr<WebView>()> factory);
};

class LocalWebView final : public WebView {
 public:
  static constexpr int kDefaultStatusCode = 200;

  void Load(const std::string& url) override;
  void SetBackgroundColor(Color color) override { color_ = color; }
  void SetFrame(RectTransform* rect) override { frame_ = rect; }
  void Show(bool fade, bool slide, float duration) override;
  void Hide(bool fade, bool slide, float duration) override;

  // The status code the next loads finish with; a negative one: they never finish.
  void SetStatusCode(int code) { statusCode_ = code; }
  const std::string& url() const { return url_; }
  Color color() const { return color_; }
  RectTransform* frame() const { return frame_; }
  bool shown() const { return shown_; }
  // Whether the last Show or Hide asked for a fade or a slide.
  bool faded() const { return fade_; }
  bool slid() const { return slide_; }

 private:
  std::string url_;
  Color color_{1, 1, 1, 1};
  RectTransform* frame_ = nullptr;
  bool shown_ = false;
  bool fade_ = false, slide_ = false;
  int statusCode_ = kDefaultStatusCode;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace engine::platform
