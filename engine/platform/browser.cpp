#include "engine/platform/browser.h"

#include "engine/log.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <thread>

extern char** environ;

namespace engine::platform {

namespace {

std::shared_ptr<Browser>& Slot() {
  static auto* slot = new std::shared_ptr<Browser>();  // lives for the whole process
  return *slot;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// Starts the program with the address as its only argument and reaps it on a thread of its
// own, so the frame never waits for it.
void Spawn(const std::string& program, const std::string& url) {
  std::string arg0 = program, arg1 = url;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) {
    Log::Errorf("<Browser.OpenURL> can't start {} (error {})", program, rc);
    return;
  }
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
}

}  // namespace

Browser& Browser::Instance() {
  auto& slot = Slot();
  if (!slot) slot = std::make_shared<LocalBrowser>();
  return *slot;
}

void Browser::SetInstance(std::shared_ptr<Browser> browser) { Slot() = std::move(browser); }

bool Browser::IsWebAddress(std::string_view url) {
  std::size_t rest = StartsWithNoCase(url, "https://") ? 8 : StartsWithNoCase(url, "http://") ? 7 : 0;
  if (rest == 0 || rest == url.size() || url[rest] == '/') return false;
  for (char c : url)
    if (std::iscntrl(static_cast<unsigned char>(c)) || std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

bool LocalBrowser::OpenURL(std::string_view url) {
  if (!IsWebAddress(url)) {
    // The address came from outside; only its length goes to the log.
    Log::Warningf("<Browser.OpenURL> not a web address ({} characters); not opened", url.size());
    return false;
  }
  opened_.emplace_back(url);
  Log::Infof("<Browser.OpenURL> {}", opened_.back());
  if (!opener_.empty()) Spawn(opener_, opened_.back());
  return true;
}

}  // namespace engine::platform
