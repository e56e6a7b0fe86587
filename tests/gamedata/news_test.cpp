// The news built from content/news as moxa-server hands it out on 127.0.0.1: server mails
// posted to the own mailbox once, notices by language, and the friend gift of hero parts.
#include "core/lua_exports.h"
#include "engine/files.h"
#include "engine/ui/signals.h"
#include "gamedata/text.h"
#include "net/lua_exports.h"
#include "net/mail_hub.h"
#include "tests/gamedata/social_fixture.h"

namespace moxa::test {
namespace {

using MailList = WebAPI::List<WebAPI::MailDesc>;

// Counts the news signals by name, so that a test can wait for one more of a kind or show that
// none came. The mailbox is read through a separate client, which shows what the server holds and
// not what the game remembers.
class NewsTest : public SocialTest {
 protected:
  void SetUp() override {
    SocialTest::SetUp();
    // The handlers keep the bare name pointer, which is fine for these constants because they
    // outlive the subscriptions.
    for (const char* name : {GameData::kNoticeReady, GameData::kNewsReady})
      tokens_.push_back(engine::ui::Signals::Subscribe(GameData::kNewsSignal, name,
                                                       [this, name](const std::string&) { ++signals_[name]; }));
  }
  void TearDown() override {
    // Unsubscribed before the base tears down, because the handlers hold this fixture and write to
    // its map.
    for (auto t : tokens_) engine::ui::Signals::Unsubscribe(t);
    SocialTest::TearDown();
  }
  // The own public profile cached, as the lobby has it, then the news fetched.
  void FetchNews() {
    const std::string pid = WebAPI::Instance().PID().value_or("");
    ASSERT_TRUE(Collect<GameData::Profile>([&](auto cb) { GameData::GetAccountProfile(pid, cb, true); }));
    // The count is taken before the request, so an announcement from an earlier fetch cannot end
    // the wait.
    int ready = signals_[GameData::kNewsReady];
    GameData::GetNewsList();
    ASSERT_TRUE(DriveUntil([&] { return signals_[GameData::kNewsReady] > ready; }));
  }
  std::vector<std::string> Recorded() {
    std::vector<std::string> keys;
    std::string joined = GameData::GetProfile<std::string>(GameData::kServerMailKey);
    // The record is one comma-separated text. Empty parts are dropped, so an unset record reads as
    // an empty list and not as one empty key.
    for (auto part : gamedata::Split(joined, ','))
      if (!part.empty()) keys.emplace_back(part);
    return keys;
  }
  // The player's mailbox as another client of the player reads it.
  std::vector<WebAPI::MailDesc> Mailbox(const Player& p) {
    // A new client with the player's own identity asks the server directly, past the mail hub's
    // cache.
    MakeClient().SetIdentity(p.uid, p.pid, p.key, p.session);
    auto [code, mails] = Await<MailList>([&](auto cb) { api_->GetMail(std::nullopt, std::nullopt, cb); });
    EXPECT_EQ(code, RC::OK);
    return mails.value_or(std::vector<WebAPI::MailDesc>{});
  }

  // Indexing a name that has not been signalled yet creates it with 0, so the counts need no
  // set-up.
  std::map<std::string, int> signals_;
  std::vector<engine::EventToken> tokens_;
};

TEST_F(NewsTest, TheServerMailOpenNowIsSentOnceAndRecordedWhenTheServerTookIt) {
  Player me = NewPlayer();
  SignIn(me);
  Global::State().Lang = "EN";
  FetchNews();
  ASSERT_TRUE(GameData::NewsList());
  // Two files, the notices and the server mails.
  EXPECT_EQ(GameData::NewsList()->size(), 2u);

  // The server is gone when the mail is sent: nothing is recorded.
  server_->Stop();
  // The result counts the mails handed over for sending, not those that arrived, so it is 1 even
  // with the server stopped.
  EXPECT_EQ(GameData::NewsReadyProcess(), 1);
  // Gives the failed send time to come back. Checked at once, an empty record would prove nothing.
  WaitRealTime(0.5);
  EXPECT_TRUE(Recorded().empty());
  EXPECT_FALSE(GameData::NewsList()) << "processed news is gone";
  EXPECT_EQ(GameData::NewsReadyProcess(), 0) << "a second receiver finds nothing to do";

  RestartServer();
  // Processing dropped the list, so the news must be fetched again before the mail can be tried a
  // second time.
  FetchNews();
  EXPECT_EQ(GameData::NewsReadyProcess(), 1);
  // The record is written when the server's answer arrives, some time after the call has returned,
  // hence the wait.
  ASSERT_TRUE(DriveUntil([&] { return !Recorded().empty(); }));
  // Not the one of the future, nor the one that asks for more play time.
  EXPECT_EQ(Recorded(), std::vector<std::string>{"mail_welcome"});

  auto mails = Mailbox(me);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].Category, GameData::kGeneralCategory);
  EXPECT_EQ(mails[0].Title, "Welcome, adventurer");
  EXPECT_EQ(mails[0].Text, "A small gift for every new adventurer.");
  // In seconds: 30 days of 86400.
  EXPECT_EQ(mails[0].TTL, 2592000);
  ASSERT_TRUE(mails[0].Payload);
  // Both sides are parsed so that spacing and the order of the keys do not matter.
  EXPECT_EQ(nlohmann::json::parse(mails[0].Payload->dump()),
            nlohmann::json::parse(R"([{"Currency":"DIA","Amount":100},{"Currency":"GLD","Amount":5000}])"));

  // Once recorded it is not sent again.
  FetchNews();
  // The key is now in the profile's record, so the same server mail is passed over and the count
  // is 0.
  EXPECT_EQ(GameData::NewsReadyProcess(), 0);
  WaitRealTime(0.3);
  EXPECT_EQ(Mailbox(me).size(), 1u);
}

TEST_F(NewsTest, NoticesComeInTheInterfaceLanguageAndADamagedFileIsSkipped) {
  Player me = NewPlayer();
  SignIn(me);
  // Both languages run for one player, so each pass must replace the notices of the one before:
  // the dictionary stays at two entries.
  for (const char* lang : {"TW", "EN"}) {
    Global::State().Lang = lang;
    FetchNews();
    int before = signals_[GameData::kNoticeReady];
    // The result is ignored here, since it counts server mails and this loop looks at the notices.
    GameData::NewsReadyProcess();
    EXPECT_EQ(signals_[GameData::kNoticeReady], before + 1) << lang;
    ASSERT_EQ(GameData::NoticeDict().size(), 2u) << lang;
    // The dictionary is keyed by the notice's id, not by its position.
    const JSONNode& first = GameData::NoticeDict().at(1);
    EXPECT_EQ(first["id"], 1);
    std::string image = first["image"].get<std::string>();
    EXPECT_NE(image.find(std::string("summer_") + (lang == std::string("TW") ? "tw" : "en")), std::string::npos);
    EXPECT_EQ(first["start_time"], "2024-01-01 00:00:00");
  }

  // A notice workbook that is no workbook: skipped, and the server mail beside it still goes.
  SignIn(NewPlayer());
  // The bytes begin like a zip archive, which an xlsx file is, and then make no sense. The player
  // is new, so nothing is recorded yet and the server mail is still to be sent.
  ASSERT_TRUE(engine::files::WriteAtomic(NewsFolder() / "notice.xlsx", "PK\x03\x04 not a workbook"));
  FetchNews();
  int before = signals_[GameData::kNoticeReady];
  EXPECT_EQ(GameData::NewsReadyProcess(), 1);
  // No notice could be read, so no notice signal is given.
  EXPECT_EQ(signals_[GameData::kNoticeReady], before);
  // Waits for the answer to the mail above, so that it does not fall into the steps below.
  ASSERT_TRUE(DriveUntil([&] { return !Recorded().empty(); }));

  // Rows whose numbers or dates do not read are skipped; a workbook without its texts is.
  JSONNode book = JSONNode::parse(R"({
    "tbl_server_mail": [["key", "playtime", "ttl", "start_time", "end_time", "payload"],
                        ["bad_date", 0, 60, "someday", "2099-01-01", null],
                        ["bad_ttl", 0, "long", "2024-01-01", "2099-01-01", null],
                        ["fine", 0, 60, "2024-01-01", "2099-01-01", "[{Currency: DIA, Amount: 1}]"]],
    "loca_title": [["key", "TW", "EN"], ["fine", "好", "Fine"]],
    "loca_content": [["key", "TW", "EN"]]
  })");
  // Only the row "fine" counts: "someday" is no date and "long" is no number. It is accepted
  // although its payload has no quotes around the names and its content text is absent from the
  // sheet.
  EXPECT_EQ(GameData::ServerMailProcess(book), 1);
  // The record is still without this key until the server answers, so something other than the
  // record has to hold back the repeat.
  EXPECT_EQ(GameData::ServerMailProcess(book), 0) << "its send is under way: not posted twice";
  book.erase("loca_title");
  EXPECT_EQ(GameData::ServerMailProcess(book), 0);
}

TEST_F(NewsTest, TheFriendGiftOfHeroPartsReachesTheFriendsMailbox) {
  Player friendly = NewPlayer();
  Player me = NewPlayer();
  MakeClient().SetIdentity(me.uid, me.pid, me.key, me.session);
  // The two become friends first: one client invites, and a client of the other player accepts.
  ASSERT_EQ(AwaitCode([&](auto cb) { api_->InviteFriend(friendly.pid, 3600, cb); }), RC::OK);
  MakeClient().SetIdentity(friendly.uid, friendly.pid, friendly.key, friendly.session);
  ASSERT_EQ(AwaitCode([&](auto cb) { api_->AcceptFriend(me.pid, cb); }), RC::OK);

  SignIn(me);
  GameData::SendHeroPartToPid(friendly.pid, "hero_101", 3);
  std::vector<WebAPI::MailDesc> mails;
  // The gift call takes no callback, so its success is seen by polling the receiver's mailbox.
  ASSERT_TRUE(DriveUntil([&] {
    mails = Mailbox(friendly);
    return !mails.empty();
  }));
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].Category, GameData::kHeroPartCategory);
  // The title is stored as a key in triple brackets and not as a text in the sender's language.
  EXPECT_EQ(mails[0].Title, "[[[friend_gift]]]");
  EXPECT_EQ(mails[0].SenderPID, me.pid);
  // In seconds again: 1000 days of 86400.
  EXPECT_EQ(mails[0].TTL, 86400000);
  ASSERT_TRUE(mails[0].Payload);
  EXPECT_EQ(nlohmann::json::parse(mails[0].Payload->dump()),
            nlohmann::json::parse(R"([{"Item":"hero_101","Amount":3}])"));
}

TEST_F(NewsTest, TheScriptsReachProfilesRanksNewsAndMail) {
  // The exports must be registered before the script runs, as it uses both the core and the net
  // classes under CS.MOXA.
  RegisterCoreLuaExports();
  RegisterNetLuaExports();
  Player me = NewPlayer();
  SignIn(me);
  Global::State().Lang = "EN";
  lua::Env& env = Lua::Instance().env;
  env.SetGlobal("pid", me.pid);
  env.DoString(R"(
    GameData = CS.GameData
    tbl_rank = { [1] = { id = 1, score = 0, kkk = 32, ccc = 0 } }
    got = { elo = GameData.CalcBattleResult(1000, 1200).ResultAWin }
    GameData.GetAccountProfile(pid, function(p) got.pid = p.PID end, true)
    GameData.Import(pid, function(a) got.own = a == CS.MOXA.Sandbox.Instance:Get("Account") end)
    GameData.GetNewsList()
    local mail = CS.MOXA.WebAPI.MailDesc()
    mail.RecipientPID = pid
    mail.TTL = 60
    mail.Category = "Test"
    mail.Title = "to me"
    mail.Payload = { { Currency = "DIA", Amount = 1 } }
    GameData.SendMailToPid({ mail })
  )");
  // The profile and the news arrive independently, so the wait asks for both.
  ASSERT_TRUE(DriveUntil([&] { return env.Lookup("got.pid").IsString() && GameData::NewsList(); }));
  // By the Elo formula a player of 1000 is expected to score 1 / (1 + 10^(200/400)) = 0.24 against
  // 1200. With kkk at 32 a win is worth 32 * 0.76 = 24.3, given as 24.
  EXPECT_EQ(env.Lookup("got.elo").AsNumber(), 24);
  EXPECT_TRUE(env.Lookup("got.own").Truthy());
  // The list is read before NewsReadyProcess, which drops it; that is why the last value returned
  // is nil. The keys are sorted so that the order in which the files arrived does not matter. A
  // plus marks a file that came with its data.
  auto results = env.DoString(R"(
    local keys = {}
    for _, f in ipairs(GameData.NewsList) do keys[#keys + 1] = f.Key .. (f.Data and "+" or "-") end
    table.sort(keys)
    local sent = GameData.NewsReadyProcess()
    return got.pid, table.concat(keys, ","), sent, GameData.NoticeDict[2].url, GameData.NewsList
  )");
  ASSERT_EQ(results.size(), 5u);
  EXPECT_EQ(results[0].AsString(), me.pid);
  EXPECT_EQ(results[1].AsString(), "notice+,server_mail+");
  EXPECT_EQ(results[2].AsNumber(), 1);
  EXPECT_EQ(results[3].AsString(), "https://news.moxa.example/arena?lang=en");
  EXPECT_TRUE(results[4].IsNil());
  std::vector<WebAPI::MailDesc> mails;
  // Two mails are due, the script's own and the server mail that NewsReadyProcess posted.
  ASSERT_TRUE(DriveUntil([&] {
    mails = Mailbox(me);
    return mails.size() == 2;
  }));
  // The script sent its mail earlier, and it stands first in the mailbox.
  EXPECT_EQ(mails[0].Title, "to me");
}

}  // namespace
}  // namespace moxa::test
