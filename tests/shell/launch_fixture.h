#pragma once
// The boot scene against a real game server on 127.0.0.1 (version answer and patch files),
// with the shell's process prepared over the bundled package, its own archive manager and
// the browser stand-in.
#include "core/asset_source.h"
#include "core/nexus.h"
#include "engine/platform/browser.h"
#include "shell/launch.h"
#include "shell/msgbox_panel.h"
#include "tests/e2e/client_fixture.h"
#include "tests/shell/shell_fixture.h"

#include <filesystem>
#include <memory>
#include <string>

namespace moxa::test {

class LaunchTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    ShellProcess::SetUp();
    engine::platform::Browser::SetInstance(browser_);
    rt().scenes().Register(kBlank, [](engine::Scene&) {});
    UseClient();
  }
  void TearDown() override {
    Leave();
    ShellProcess::TearDown();
    engine::platform::Browser::SetInstance(nullptr);
    AssetSource::SetCurrent(nullptr);
    nexus_.reset();
    ClientTest::TearDown();
  }

  // The boot scene over the test's client and a fresh archive manager, its documents from
  // the package again, as in a new process.
  void UseClient() {
    PrepareProcess();
    nexus_ = std::make_unique<Nexus>();
    ShellServices::Use(api_.get(), nexus_.get());
    ::Global::State().DomainURL = server_->url();
  }
  // A new server with these settings (and a client for it), for the next boot.
  void Restart(server::Settings s) {
    Leave();
    StartServer(std::move(s));
    MakeClient();
    UseClient();
  }
  // Loads "Launch" and runs its first frame.
  Launch* Boot() {
    rt().scenes().LoadScene("Launch");
    EXPECT_TRUE(Drive([] { return Launch::Instance && Launch::Instance->HasStarted(); }));
    return Launch::Instance.Get();
  }
  // The boot scene goes before the services it points at.
  void Leave() {
    rt().scenes().LoadScene(kBlank);
    Frames(2);
  }
  // The patch files the build made, served by the test's server from now on.
  void ServePatch() {
    auto to = serverDir_ / "content" / "patch";
    for (auto& e : std::filesystem::directory_iterator(BinaryDir() / "patch"))
      std::filesystem::copy_file(e.path(), to / e.path().filename(), std::filesystem::copy_options::overwrite_existing);
  }
  static bool IsActive(std::string_view scene) {
    auto* active = engine::Runtime::Get().scenes().GetActiveScene();
    return active && active->name() == scene;
  }
  static std::string Term(const char* key) { return LocalizationTerms::Instance().GetTranslation(key).value_or(""); }

  static lua::Env& env() { return Lua::Instance().env; }
  std::string Eval(std::string_view code) {
    std::string out;
    for (const auto& v : env().DoString(code, "test")) out += (out.empty() ? "" : " ") + v.ToString();
    return out;
  }

  static constexpr const char* kBlank = "Blank";
  std::shared_ptr<engine::platform::LocalBrowser> browser_ = std::make_shared<engine::platform::LocalBrowser>();
  std::unique_ptr<Nexus> nexus_;
};

}  // namespace moxa::test
