#pragma once
// The system browser, for pages outside the game (the store page of an update). On this
// platform LocalBrowser stands in for it: it records every address it opened, where tests and
// scripted runs read them back, and when an opener program is set (say "xdg-open") it starts
// that program with the address as its one argument: an argument vector, never a shell.
//
// Only http and https addresses are opened; anything else ("file:", "javascript:", a bare
// path) is logged and dropped.
//
//   engine::platform::Browser::Instance().OpenURL(storeURI);
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine::platform {

class Browser {
 public:
  virtual ~Browser() = default;
  // True when the address was handed on.
  virtual bool OpenURL(std::string_view url) = 0;

  // The one set with SetInstance, else a LocalBrowser made on first use.
  static Browser& Instance();
  // nullptr goes back to the local one. Main thread only.
  static void SetInstance(std::shared_ptr<Browser> browser);

  // "http://" or "https://" (any case) and a host, with no white space or control characters.
  static bool IsWebAddress(std::string_view url);
};

class LocalBrowser final : public Browser {
 public:
  bool OpenURL(std::string_view url) override;
  // Addresses opened so far, oldest first.
  const std::vector<std::string>& Opened() const { return opened_; }
  // A program (found on PATH) started for each opened address; empty: record only.
  void SetOpener(std::string program) { opener_ = std::move(program); }

 private:
  std::vector<std::string> opened_;
  std::string opener_;
};

}  // namespace engine::platform
