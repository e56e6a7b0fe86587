// News files, game-log batches and the server-wide counter.
#include "tests/net/live_server_fixture.h"

#include "engine/files.h"

#include <cmath>
#include <limits>

namespace moxa::test {
namespace {

using nlohmann::json;
using News = WebAPI::List<WebAPI::NewsFile>;

class ServiceTest : public LiveServerTest {
 protected:
  // Gives the code together with the counter's value; refused calls are expected to give 0 as the
  // value.
  std::tuple<RC, double> Counter(Player& p, const std::string& key, double value) {
    return Await<RC, double>([&](auto cb) { p->UpdateGlobalKeyValue(key, value, cb); });
  }
};

TEST_F(ServiceTest, NewsFilesArriveWhole) {
  std::string workbook;
  // 7919 is odd, so the pattern runs through all 256 byte values, zero included: it starts 0, 239,
  // 222. A file cut at a zero byte or changed as text would not compare equal.
  for (int i = 0; i < 5000; ++i) workbook += static_cast<char>((i * 7919) % 256);
  ASSERT_TRUE(engine::files::WriteAtomic(NewsFolder() / "notice.xlsx", workbook));
  // Written second yet expected first below, where the files stand in order of their names. Each
  // one's key is its name without the extension.
  ASSERT_TRUE(engine::files::WriteAtomic(NewsFolder() / "mail.xlsx", std::string("PK\x03\x04", 4)));
  Player& p = NewPlayer();
  auto [code, news] = Await<RC, News>([&](auto cb) { p->GetNews(cb); });
  ASSERT_EQ(code, RC::OK);
  EXPECT_EQ(news, News({{"mail", "mail.xlsx", std::string("PK\x03\x04", 4)}, {"notice", "notice.xlsx", workbook}}));

  // Another player's news is sealed under that player's key.
  Player& q = NewPlayer();
  EXPECT_EQ(std::get<1>(Await<RC, News>([&](auto cb) { q->GetNews(cb); })), news);
}

TEST_F(ServiceTest, CounterIsReadAndRaised) {
  Player& a = NewPlayer();
  Player& b = NewPlayer();
  // The steps share one counter and run in order, so each answer depends on the rows above it. A
  // value of 1 counts the player and 0 just reads: a brings it to 1, b to 2, and b's second try
  // leaves it at 2.
  struct Step {
    Player* who;
    std::string key;
    double value;
    RC code;
    double answer;
  } steps[] = {
      {&a, "ActivatedPlayers", 0, RC::OK, 0},  // read before anything was counted
      {&a, "ActivatedPlayers", 1, RC::OK, 1},
      {&b, "ActivatedPlayers", 1, RC::OK, 2},
      {&b, "ActivatedPlayers", 1, RC::OK, 2},    // a player counts once
      {&b, "OtherCounter", 1, RC::NotExist, 0},  // only the client's own counters exist
      {&a, "ActivatedPlayers", 0, RC::OK, 2},
      {&a, "ActivatedPlayers", 2, RC::ParamError, 0},  // only 1 and 0 are taken
      {&a, "ActivatedPlayers", 0.5, RC::ParamError, 0},
      {&a, "", 1, RC::ParamError, 0},
      {&b, "ActivatedPlayers", 0, RC::OK, 2},
  };
  for (const auto& s : steps) {
    // The expected 0 of a refused step is not the counter's state; the reads after the refusals
    // still give 2.
    EXPECT_EQ(Counter(*s.who, s.key, s.value), std::make_tuple(s.code, s.answer)) << s.key << " " << s.value;
  }
}

TEST_F(ServiceTest, LogBatchesAreTakenWhateverTheirValues) {
  Player& p = NewPlayer();
  // Mixes the kinds of value an entry can hold and repeats an id. The two non-finite numbers have
  // no form in JSON, so the client must replace them before sending; LogBatchForm checks with
  // what.
  const std::vector<WebAPI::LogEntry> batch = {
      {"1", {12.5, std::int64_t{1203}, 350.0, 9000.0, std::int64_t{5400}}},
      {"2", {std::string("DIA"), 50.0, 400.0, std::monostate{}}},
      {"1", {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), true, false}},
  };
  EXPECT_EQ(AwaitCode([&](auto cb) { p->SendLog(batch, cb); }), RC::OK);
  // An empty batch is a success too, so callers need not test for it.
  EXPECT_EQ(AwaitCode([&](auto cb) { p->SendLog({}, cb); }), RC::OK);
  // Changes the session and keeps the ids and the key, so the refusal can come from nothing but
  // the session.
  p->SetIdentity(p.uid, p.pid, p.ikey, "stale");
  EXPECT_EQ(AwaitCode([&](auto cb) { p->SendLog(batch, cb); }), RC::InvalidSession);
}

class ServiceWireTest : public WireTest {};

TEST_F(ServiceWireTest, LogBatchForm) {
  struct Case {
    const char* what;
    std::vector<WebAPI::LogEntry> entries;
    // Compared as text, which fixes the order of the ids and the form of the numbers. Entries for
    // 1, 2 and 1 become two rows under "1" and one under "2". Integers are written as 7.0,
    // booleans as 1.0 or 0.0, and none and infinity as 0.0.
    std::string data;
  } cases[] = {
      {"ids gathered in order of their first entry",
       {{"1", {std::int64_t{1}}}, {"2", {std::int64_t{2}}}, {"1", {std::int64_t{3}}}},
       R"({"1":{"data":[[1.0],[3.0]],"child_index":0},"2":{"data":[[2.0]],"child_index":0}})"},
      {"a text stays a text",
       {{"1", {std::string("7"), std::int64_t{7}}}},
       R"({"1":{"data":[["7",7.0]],"child_index":0}})"},
      {"booleans, none and non-finite numbers",
       {{"2", {true, false, std::monostate{}, std::numeric_limits<double>::infinity(), 0.25}}},
       R"({"2":{"data":[[1.0,0.0,0.0,0.0,0.25]],"child_index":0}})"},
      {"no values", {{"3", {}}}, R"({"3":{"data":[[]],"child_index":0}})"},
      {"nothing", {}, "{}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AwaitCode([&](auto cb) { api_->SendLog(c.entries, cb); }), RC::OK) << c.what;
    EXPECT_EQ(Last().path, "/tw/logapi/GameLog3");
    EXPECT_EQ(Last().fields, (Fields{{"SessionID", kSession}, {"Data", c.data}})) << c.what;
  }
}

TEST_F(ServiceWireTest, NewsAndCounterAnswers) {
  const auto own = Crypto::Aes::FromKeyText(kKey, {});
  const auto other = Crypto::Aes::FromKeyText("somebody-else-key", {});
  // Only content compressed and sealed under the player's own key can be read. The other three
  // files fail on the key, on the missing compression and on being empty.
  AnswerJson({{"ResultCode", 0},
              {"l",
               {{{"k", "notice"}, {"n", "notice.xlsx"}, {"d", own.EncryptRaw("bytes\x01", true)}},
                {{"k", "mail"}, {"n", "mail.xlsx"}, {"d", other.EncryptRaw("bytes", true)}},
                {{"k", "plain"}, {"n", "plain.xlsx"}, {"d", own.EncryptRaw("bytes", false)}},
                {{"k", "empty"}, {"n", "empty.xlsx"}, {"d", ""}}}}});
  engine::LogCapture quiet;
  auto [code, news] = Await<RC, News>([&](auto cb) { api_->GetNews(cb); });
  EXPECT_EQ(code, RC::OK);
  // A file that cannot be read keeps its place, key and name and just lacks its content, and the
  // code stays OK. Callers must check the content of each file before using it.
  EXPECT_EQ(news, News({{"notice", "notice.xlsx", "bytes\x01"},
                        {"mail", "mail.xlsx", std::nullopt},
                        {"plain", "plain.xlsx", std::nullopt},
                        {"empty", "empty.xlsx", std::nullopt}}));
  EXPECT_EQ(Last().fields, (Fields{{"SessionID", kSession}, {"t", "1"}, {"m", "0"}}));
  // A success without a file list gives a present, empty list, whereas the failure below gives
  // none although its answer holds one.
  Answer(R"({"ResultCode":0})");
  EXPECT_EQ((Await<RC, News>([&](auto cb) { api_->GetNews(cb); })),
            std::make_tuple(RC::OK, News(std::vector<WebAPI::NewsFile>{})));
  Answer(R"({"ResultCode":9,"l":[]})");
  EXPECT_EQ((Await<RC, News>([&](auto cb) { api_->GetNews(cb); })), std::make_tuple(RC::UnknownError, News()));

  // The value goes out in its shortest form, 1 and not 1.0. On the way back a number given as text
  // is read, a missing one counts as 0, and after a failing code the sent 5 is ignored.
  struct Counter {
    double value;
    std::string sent;
    std::string answer;
    RC code;
    double read;
  } counters[] = {
      {1, "1", R"({"ResultCode":0,"Value":41})", RC::OK, 41},
      {0, "0", R"({"ResultCode":0,"Value":"12.5"})", RC::OK, 12.5},
      {0.25, "0.25", R"({"ResultCode":0})", RC::OK, 0},
      {-3, "-3", R"({"ResultCode":3,"Value":5})", RC::ParamError, 0},
  };
  for (const auto& c : counters) {
    Answer(c.answer);
    // The client passes on values the real server refuses, such as 0.25 and -3; judging them is
    // left to the server.
    EXPECT_EQ((Await<RC, double>([&](auto cb) { api_->UpdateGlobalKeyValue("ActivatedPlayers", c.value, cb); })),
              std::make_tuple(c.code, c.read))
        << c.answer;
    EXPECT_EQ(Last().path, "/tw/accountapi/UpdateGlobalKeyValue");
    EXPECT_EQ(Last().fields, (Fields{{"SessionID", kSession}, {"Key", "ActivatedPlayers"}, {"Value", c.sent}}));
  }
}

}  // namespace
}  // namespace moxa::test
