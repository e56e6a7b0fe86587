// The browser stand-in: which addresses it opens, and how it starts an opener program.
#include "engine/log.h"
#include "engine/platform/browser.h"
#include "tests/support/runtime_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace moxa::test {
namespace {

using engine::platform::Browser;
using engine::platform::LocalBrowser;

TEST(Browser, OnlyWebAddressesOpen) {
  struct Case {
    const char* url;
    bool opens;
  } cases[] = {
      {"https://127.0.0.1/store", true},
      {"http://127.0.0.1:8080/a?b=c", true},
      {"HTTPS://127.0.0.1", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://", false},
      {"https:///path", false},
      {"ftp://127.0.0.1/x", false},
      {"https://127.0.0.1/a b", false},
      {"https://127.0.0.1/\n", false},
      {"", false},
  };
  LocalBrowser browser;
  std::size_t opened = 0;
  for (const auto& c : cases) {
    // A fresh capture for each address, so a warning logged for an earlier refusal can't satisfy a
    // later case.
    engine::LogCapture log;
    EXPECT_EQ(browser.OpenURL(c.url), c.opens) << c.url;
    // The count grows only for accepted addresses: it reaches 3 after the first three cases and
    // must stay there, so a refused address that was still recorded fails the next check.
    opened += c.opens ? 1 : 0;
    ASSERT_EQ(browser.Opened().size(), opened) << c.url;
    if (c.opens) {
      EXPECT_EQ(browser.Opened().back(), c.url);
    } else {
      EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "<Browser.OpenURL>")) << c.url;
    }
  }
}

TEST(Browser, TheOpenerGetsTheAddressAsItsOneArgumentWithoutAShell) {
  auto dir = MakeTempDir("moxa-browser");
  auto opener = dir / "opener";
  {
    // The inner scope closes the stream, so the script is fully written and no longer open for
    // writing when it is run.
    std::ofstream script(opener);
    // One line per argument: an address split into several arguments would give several lines.
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (dir / "args").string() << "'\n";
  }
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  LocalBrowser browser;
  browser.SetOpener(opener.string());
  // In a shell, the semicolon, $IFS, & and $(id) would all take effect. $IFS stands in for a
  // space, which OpenURL refuses.
  const std::string url = "https://127.0.0.1/x;touch$IFS" + (dir / "pwned").string() + "&$(id)";
  ASSERT_TRUE(browser.OpenURL(url));
  std::string args;
  // The opener is another process, so its output is polled for up to 5 seconds.
  for (int i = 0; i < 500 && args.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(dir / "args");
    args.assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_EQ(args, url + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace moxa::test
