// The unread-mail dot over the mail hub's cache, filled from moxa-server on 127.0.0.1: a mail
// the player sent to itself is due while unread and not expired on the game clock.
#include "net/mail_hub.h"
#include "tests/gamedata/social_fixture.h"

#include <algorithm>
#include <chrono>

namespace moxa::test {
namespace {

class MailDotTest : public SocialTest {
 protected:
  void SetUp() override {
    SocialTest::SetUp();
    MailHub::Instance().Clear();
  }
  void TearDown() override {
    MailHub::Instance().Clear();
    SocialTest::TearDown();
  }
  static bool Due() {
    GameData::CheckUnReadMail();
    const auto& dots = Global::State().RedDotList;
    return std::count(dots.begin(), dots.end(), RedDot::UnreadMail) == 1;
  }
  void At(std::int64_t unixSeconds) {
    auto t = std::chrono::system_clock::time_point(std::chrono::seconds(unixSeconds));
    rt().clock().SetUtcSource([t] { return t; });
  }
  // The hub's general mails after one fetch.
  MailHub::MailList& Fetched() {
    auto& hub = MailHub::Instance();
    hub.Fetch();
    hub.Update();
    EXPECT_TRUE(DriveUntil([&] { return !hub.FetchInFlight(); }));
    return hub.GetCategoryMail(GameData::kGeneralCategory);
  }
};

TEST_F(MailDotTest, AnUnreadMailIsDueUntilItIsReadOrExpires) {
  Player me = NewPlayer();
  SignIn(me);
  EXPECT_FALSE(Due());  // nothing fetched yet

  auto mail = [&](const char* title) {
    WebAPI::MailDesc m;
    m.RecipientPID = me.pid;
    m.Category = GameData::kGeneralCategory;
    m.Title = title;
    m.TTL = 3600;
    return m;
  };
  auto sent = Collect<bool>([&](auto cb) { GameData::SendMailToPid({mail("first"), mail("second")}, cb); });
  ASSERT_TRUE(sent && *sent);
  auto& general = Fetched();
  ASSERT_EQ(general.size(), 2u);
  const WebAPI::MailDesc& first = *general[0];
  const WebAPI::MailDesc& second = *general[1];
  At(first.Timestamp + 60);  // the server's clock is its own
  EXPECT_TRUE(Due());

  auto read = [&](const WebAPI::MailDesc& m) {
    std::vector<std::int64_t> marked;
    MailHub::Instance().Mark({m.ID}, WebAPI::MailDesc::States::Read, [&](std::int64_t id) { marked.push_back(id); });
    ASSERT_TRUE(DriveUntil([&] { return !marked.empty(); }));
  };
  read(first);
  EXPECT_TRUE(Due()) << "the second is still unread";
  At(second.Timestamp + second.TTL - 1);
  EXPECT_TRUE(Due());
  At(second.Timestamp + second.TTL);
  EXPECT_FALSE(Due()) << "the second has expired";
  At(second.Timestamp + 60);
  EXPECT_TRUE(Due());
  read(second);
  EXPECT_FALSE(Due()) << "both are read";
}

}  // namespace
}  // namespace moxa::test
