// The screen settings on Application, the clipboard, the UI signal streams, the seedable
// random numbers and textures decoded from and encoded to PNG.
#include "engine/application.h"
#include "engine/log.h"
#include "engine/platform/clipboard.h"
#include "engine/random.h"
#include "engine/runtime.h"
#include "engine/texture.h"
#include "engine/ui/signals.h"
#include "engine/ui/types.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using engine::Application;
using engine::ui::Signals;

TEST(ScreenSettings, ResolutionSleepAndQuality) {
  Application::SetResolution(720, 1280, true);
  EXPECT_EQ(Application::screenWidth(), 720);
  EXPECT_EQ(Application::screenHeight(), 1280);
  EXPECT_EQ(engine::ui::ScreenSize(), engine::Vector2(720, 1280));
  engine::LogCapture log;
  // A width of 0 is refused as a whole: size and full screen keep their values, and exactly one
  // error is logged.
  Application::SetResolution(0, 100, false);
  EXPECT_EQ(Application::screenWidth(), 720);
  EXPECT_TRUE(Application::fullScreen());
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
  // These settings are static and outlast the test, so a usual portrait size is put back for
  // whatever runs next.
  Application::SetResolution(1080, 1920, true);

  Application::SetSleepTimeout(Application::kNeverSleep);
  EXPECT_EQ(Application::sleepTimeout(), Application::kNeverSleep);
  Application::SetQualityLevel(1);
  Application::SetQualityLevel(-1);
  // The negative level was ignored and the 1 set before it stands.
  EXPECT_EQ(Application::qualityLevel(), 1);
  Application::SetQualityLevel(0);
}

TEST(Clipboard, LocalUntilReplaced) {
  engine::platform::Clipboard::Instance().SetText("uid-1");
  EXPECT_EQ(engine::platform::Clipboard::Instance().GetText(), "uid-1");
  // Kept as a shared pointer here too, so the test can read the text straight from the object that
  // was installed.
  auto mine = std::make_shared<engine::platform::LocalClipboard>();
  engine::platform::Clipboard::SetInstance(mine);
  engine::platform::Clipboard::Instance().SetText("uid-2");
  EXPECT_EQ(mine->GetText(), "uid-2");
  // Null takes `mine` out of use, and Instance() still returns a clipboard that can be called.
  engine::platform::Clipboard::SetInstance(nullptr);
  EXPECT_EQ(engine::platform::Clipboard::Instance().GetText(), "");
}

TEST(Signals, DeliveredAtOnceByCategoryAndName) {
  std::vector<std::string> got;
  auto a = Signals::Subscribe("LobbyHeader", "Reload", [&](const std::string& t) { got.push_back("a" + t); });
  // Placed between two working handlers, so that c shows whether a throw stops the delivery.
  auto b = Signals::Subscribe("LobbyHeader", "Reload", [&](const std::string&) { throw std::runtime_error("boom"); });
  auto c = Signals::Subscribe("LobbyHeader", "Reload", [&](const std::string& t) { got.push_back("c" + t); });
  auto other = Signals::Subscribe("UI", "RedDot", [&](const std::string&) { got.push_back("dot"); });
  engine::LogCapture log;
  Signals::Send("LobbyHeader", "Reload", "!");
  EXPECT_EQ(got, (std::vector<std::string>{"a!", "c!"}));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "boom"));
  // Throwing does not cost a handler its subscription.
  EXPECT_EQ(Signals::Count("LobbyHeader", "Reload"), 3u);

  // A handler that ends another's subscription during a send keeps it from running.
  got.clear();
  Signals::Unsubscribe(b);
  auto d = Signals::Subscribe("LobbyHeader", "Other", [&](const std::string&) {});
  EXPECT_TRUE(Signals::Unsubscribe(a));
  // A token works once; ending the same subscription again reports false.
  EXPECT_FALSE(Signals::Unsubscribe(a));
  // Subscribed after `other`, so the first send still runs `other` and records "dot" before this
  // handler removes it. The second RedDot send then records nothing.
  auto e = Signals::Subscribe("UI", "RedDot", [&](const std::string&) { Signals::Unsubscribe(other); });
  (void)e;
  Signals::Send("UI", "RedDot");
  // a and b are gone by now, which leaves c to answer.
  Signals::Send("LobbyHeader", "Reload");
  EXPECT_EQ(got, (std::vector<std::string>{"dot", "c"}));
  got.clear();
  Signals::Send("UI", "RedDot");
  EXPECT_TRUE(got.empty());

  // The runtime's reset ends them all.
  engine::Runtime::Reset();
  EXPECT_EQ(Signals::Count("LobbyHeader", "Reload"), 0u);
  // c and d were live until the reset, so false here shows that old tokens no longer match
  // anything.
  EXPECT_FALSE(Signals::Unsubscribe(c));
  EXPECT_FALSE(Signals::Unsubscribe(d));
}

// Integer draws exclude the upper bound while the float check admits it; the type of the literals
// picks the overload.
TEST(Random, SameSeedSameDraws) {
  auto draws = [] {
    std::vector<int> v;
    for (int i = 0; i < 50; ++i) v.push_back(engine::Random::Range(0, 32));
    return v;
  };
  engine::Random::InitState(7);
  auto first = draws();
  engine::Random::InitState(7);
  EXPECT_EQ(draws(), first);
  for (int v : first) {
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 32);
  }
  // An empty range with equal bounds gives that bound.
  EXPECT_EQ(engine::Random::Range(5, 5), 5);
  for (int i = 0; i < 100; ++i) {
    float f = engine::Random::Range(1.0f, 2.0f);
    EXPECT_GE(f, 1.0f);
    EXPECT_LE(f, 2.0f);
  }
}

TEST(Texture, PngRoundTripAndRefusals) {
  engine::Texture2D tex(4, 3);
  tex.SetPixel(0, 0, engine::Color(1, 0, 0, 1));
  // The two marked pixels sit in opposite corners of a non-square image, so a flip or swapped axes
  // would show in the comparison.
  tex.SetPixel(3, 2, engine::Color(0, 0, 1, 0.5f));
  std::string png = tex.EncodeToPNG();
  ASSERT_FALSE(png.empty());

  // Starts at another size on purpose: a successful load takes over the size of the image.
  engine::Texture2D back(2, 2);
  ASSERT_TRUE(back.LoadImage(png));
  EXPECT_EQ(back.width(), 4);
  EXPECT_EQ(back.height(), 3);
  EXPECT_EQ(back.pixels(), tex.pixels());

  engine::LogCapture log;
  engine::Texture2D other(2, 2);
  EXPECT_FALSE(other.LoadImage("GIF89a......"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "only PNG"));
  // Half a file keeps a valid PNG signature, so this gets past the format check and has to fail on
  // the missing data.
  EXPECT_FALSE(other.LoadImage(png.substr(0, png.size() / 2)));
  EXPECT_FALSE(other.LoadImage(""));
  // None of the failed loads changed the texture's size.
  EXPECT_EQ(other.width(), 2);

  // The header of a 5000-pixel-wide image is enough to refuse it.
  std::string wide = engine::Texture2D(1, 1).EncodeToPNG();
  // PNG stores numbers with the high byte first: 5000 is 0x1388 and is written as 00 00 13 88.
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) wide[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
  };
  put32(16, 5000);  // IHDR width, then the chunk's CRC over its type and data
  // The width must be patched first, since the sum covers it. The chunk type starts at byte 12,
  // and 4 type bytes plus 13 data bytes make the 17 summed here, with the CRC following at 29. A
  // stale CRC would get the image refused for the wrong reason.
  put32(29, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(wide.data() + 12), 17)));
  // Drops the errors of the refusals above, so the message checked below can only come from the
  // wide image.
  log.Clear();
  EXPECT_FALSE(other.LoadImage(wide));
  EXPECT_EQ(other.width(), 2);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "5000 by 1 pixels"));
}

}  // namespace
