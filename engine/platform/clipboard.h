#pragma once
// The system clipboard. On this platform LocalClipboard stands in for it: the text stays in
// the process, where tests and scripted runs read it back.
//
//   engine::platform::Clipboard::Instance().SetText(pid);
#include <memory>
#include <string>

namespace engine::platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void SetText(std::string text) = 0;
  virtual std::string GetText() const = 0;

  // The one set with SetInstance, else a LocalClipboard made on first use.
  static Clipboard& Instance();
  // nullptr goes back to the local one. Main thread only.
  static void SetInstance(std::shared_ptr<Clipboard> clipboard);
};

class LocalClipboard final : public Clipboard {
 public:
  void SetText(std::string text) override { text_ = std::move(text); }
  std::string GetText() const override { return text_; }

 private:
  std::string text_;
};

}  // namespace engine::platform
