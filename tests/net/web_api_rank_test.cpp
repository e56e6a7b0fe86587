// Leaderboards: scores saved by three players and the boards read back in every selection.
#include "tests/net/live_server_fixture.h"

namespace moxa::test {
namespace {

using nlohmann::json;
using Rows = WebAPI::List<WebAPI::RankRow>;
using ReadDesc = WebAPI::RankReadDesc;
using SaveDesc = WebAPI::RankSaveDesc;
using SaveResults = WebAPI::List<std::tuple<std::int32_t, std::int32_t, std::int32_t>>;

struct Board {
  RC code;
  std::int32_t cycle;
  std::int64_t next;
  std::int32_t population;
  Rows rows;
};

Board ReadBoard(WebAPI& api, const ReadDesc& d) {
  auto [code, cycle, next, population, rows] =
      Await<RC, std::int32_t, std::int64_t, std::int32_t, Rows>([&](auto cb) { api.ReadRank(d, cb); });
  return {code, cycle, next, population, std::move(rows)};
}

RC Save(WebAPI& api, const std::vector<SaveDesc>& records) {
  auto [code, results] = Await<RC, SaveResults>([&](auto cb) { api.SaveRank(records, cb); });
  EXPECT_FALSE(results.has_value());  // never filled
  return code;
}

SaveDesc Score(const std::string& board, std::int32_t branch, std::int32_t score,
               std::optional<std::string> remark = {}) {
  SaveDesc d;
  d.Name = board;
  d.Branch = branch;
  d.Score = score;
  d.Remark = std::move(remark);
  return d;
}

class RankTest : public LiveServerTest {
 protected:
  // The server's seasons: a week each from 2024-01-01.
  static constexpr std::int64_t kWeek = 604800, kEpoch = 1704067200;
  static std::int32_t CycleAt(std::int64_t t) { return static_cast<std::int32_t>((t - kEpoch) / kWeek); }
};

TEST_F(RankTest, SavedScoresComeBackInEverySelection) {
  Player& ann = NewNamedPlayer("Ann");
  Player& bob = NewNamedPlayer("Bob");
  Player& cy = NewNamedPlayer("Cy");
  const std::string team = R"({"Members":{"1":"hero_101"},"CP":880})";
  ASSERT_EQ(Save(*ann, {Score("arena", 1, 1200, team)}), RC::OK);
  ASSERT_EQ(Save(*bob, {Score("arena", 1, 1500), Score("arena", 2, 10)}), RC::OK);
  ASSERT_EQ(Save(*cy, {Score("arena", 1, 900)}), RC::OK);
  ASSERT_EQ(Save(*cy, {Score("arena", 1, 950)}), RC::OK);  // a new score replaces the old

  const WebAPI::RankRow a{"Ann", ann.pid, 2, 1200, team}, b{"Bob", bob.pid, 1, 1500, ""}, c{"Cy", cy.pid, 3, 950, ""};
  const std::int32_t now = CycleAt(Now());
  struct Case {
    const char* what;
    std::function<void(ReadDesc&)> set;
    std::int32_t cycle, population;
    std::vector<WebAPI::RankRow> rows;
  } cases[] = {
      {"by rank", [](ReadDesc&) {}, now, 3, {b, a, c}},
      {"ranks 2 to 3", [](ReadDesc& d) { d.Minima = 2, d.Maxima = 3; }, now, 3, {a, c}},
      {"one bound only is no bound", [](ReadDesc& d) { d.Minima = 2; }, now, 3, {b, a, c}},
      {"by player ids",
       [&](ReadDesc& d) {
         d.Filter = ReadDesc::Filters::PID, d.IDs = std::vector<std::string>{cy.pid, ann.pid, "999999"};
       },
       now,
       3,
       {a, c}},
      {"by no player ids",
       [](ReadDesc& d) { d.Filter = ReadDesc::Filters::PID, d.IDs = std::vector<std::string>{}; },
       now,
       3,
       {}},
      {"other branch", [](ReadDesc& d) { d.Branch = 2; }, now, 1, {{"Bob", bob.pid, 1, 10, ""}}},
      {"no branch", [](ReadDesc& d) { d.Branch = -1; }, now, 0, {}},
      {"this cycle by index", [&](ReadDesc& d) { d.Cycle = now; }, now, 3, {b, a, c}},
      {"the cycle before", [](ReadDesc& d) { d.Cycle = -2; }, now - 1, 0, {}},
      {"another board", [](ReadDesc& d) { d.Name = "stages"; }, now, 0, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    ReadDesc d;
    d.Name = "arena";
    d.Branch = 1;
    k.set(d);
    Board got = ReadBoard(*ann, d);
    ASSERT_EQ(got.code, RC::OK);
    EXPECT_EQ(got.cycle, k.cycle);
    EXPECT_EQ(got.next, kEpoch + (k.cycle + 1) * kWeek);  // the start of the cycle after the one read
    EXPECT_EQ(got.population, k.population);
    EXPECT_EQ(got.rows, Rows(k.rows));
  }

  // A week on, the running cycle is empty and counting one back finds last week's board.
  Advance(kWeek);
  LogIn(ann);
  ReadDesc d;
  d.Name = "arena";
  d.Branch = 1;
  EXPECT_EQ(ReadBoard(*ann, d).rows, Rows(std::vector<WebAPI::RankRow>{}));
  d.Cycle = -2;
  Board last = ReadBoard(*ann, d);
  EXPECT_EQ(last.cycle, now);
  EXPECT_EQ(last.rows, Rows({b, a, c}));
  // Scores go into the running cycle only.
  SaveDesc old = Score("arena", 1, 5);
  old.Cycle = now;
  EXPECT_EQ(Save(*ann, {old}), RC::ParamError);
}

TEST_F(RankTest, ScoresWithALifeTimeRunOut) {
  Player& ann = NewNamedPlayer("Ann");
  SaveDesc brief = Score("daily", 0, 70);
  brief.LifeTime = 60;
  ASSERT_EQ(Save(*ann, {brief}), RC::OK);
  ReadDesc d;
  d.Name = "daily";
  d.Branch = 0;
  EXPECT_EQ(ReadBoard(*ann, d).population, 1);
  Advance(60);
  EXPECT_EQ(ReadBoard(*ann, d).population, 0);
}

class RankWireTest : public WireTest {};

TEST_F(RankWireTest, ReadFields) {
  Answer(R"({"ResultCode":0,"Data":"[[1,2,0]]"})");
  using Opt = std::optional<std::string>;
  struct Case {
    const char* what;
    std::function<void(ReadDesc&)> set;
    std::string index, branch, filter, sort;
    Opt minValue, maxValue, ids;
    std::string time;
    Opt guild;
  } cases[] = {
      {"fresh", [](ReadDesc&) {}, "", "-1", "0", "0", {}, {}, {}, R"({"Mode":0,"CycleIndex":-1})", {}},
      {"cycle -2",
       [](ReadDesc& d) { d.Name = "arena", d.Cycle = -2; },
       "arena",
       "-1",
       "0",
       "0",
       {},
       {},
       {},
       R"({"Mode":1,"CountBack":1})",
       {}},
      {"cycle -3, random by time",
       [](ReadDesc& d) { d.Cycle = -3, d.Filter = ReadDesc::Filters::Random, d.Order = ReadDesc::Ordering::Time; },
       "",
       "-1",
       "4",
       "1",
       {},
       {},
       {},
       R"({"Mode":1,"CountBack":2})",
       {}},
      {"minima 0 without maxima, cycle 4",
       [](ReadDesc& d) { d.Minima = 0, d.Cycle = 4; },
       "",
       "-1",
       "0",
       "0",
       {},
       {},
       {},
       R"({"Mode":0,"CycleIndex":4})",
       {}},
      {"bounds, ids and guild",
       [](ReadDesc& d) {
         d.Branch = 3, d.Minima = 0, d.Maxima = 9, d.Filter = ReadDesc::Filters::PID;
         d.IDs = std::vector<std::string>{"100001", "1\"2"}, d.GuildID = "g-1";
       },
       "", "3", "2", "0", "0", "9", R"(["100001","1\"2"])", R"({"Mode":0,"CycleIndex":-1})", "g-1"},
      {"empty ids and empty guild",
       [](ReadDesc& d) { d.IDs = std::vector<std::string>{}, d.GuildID = ""; },
       "",
       "-1",
       "0",
       "0",
       {},
       {},
       "[]",
       R"({"Mode":0,"CycleIndex":-1})",
       {}},
  };
  for (const auto& c : cases) {
    ReadDesc d;
    c.set(d);
    ReadBoard(*api_, d);
    Fields want{{"SessionID", kSession},
                {"Index", c.index},
                {"BranchNumber", c.branch},
                {"FilterCond", c.filter},
                {"Sort", c.sort}};
    if (c.minValue) want.insert(want.end(), {{"MinValue", *c.minValue}, {"MaxValue", *c.maxValue}});
    if (c.ids) want.emplace_back("IDs", *c.ids);
    want.emplace_back("Time", c.time);
    if (c.guild) want.emplace_back("GuildID", *c.guild);
    want.emplace_back("Ret", "[ 0, 2, 5, 6, 7, 9, 10, 11, 14 ]");
    EXPECT_EQ(Last().path, "/tw/accountapi/ReadRanks") << c.what;
    EXPECT_EQ(Last().fields, want) << c.what;
  }
}

TEST_F(RankWireTest, ReadAnswers) {
  struct Case {
    std::string data;  // "Data" as the server sends it
    RC code;
    std::int32_t cycle;
    std::int64_t next;
    std::int32_t population;
    Rows rows;
  } cases[] = {
      {R"([[7,1750032000,2],["Ann","100001",1200,3,"{}"],["Bob","100002","900","4",""]])", RC::OK, 7, 1750032000, 2,
       Rows({{"Ann", "100001", 3, 1200, "{}"}, {"Bob", "100002", 4, 900, ""}})},
      {"[[7,1750032000,0]]", RC::OK, 7, 1750032000, 0, Rows(std::vector<WebAPI::RankRow>{})},
      {"[]", RC::OK, 0, 0, 0, Rows(std::vector<WebAPI::RankRow>{})},
      {"not JSON", RC::Failed, 0, 0, 0, Rows()},
      {R"([[1,2,3],"not a row"])", RC::Failed, 0, 0, 0, Rows()},
  };
  engine::LogCapture quiet;
  for (const auto& c : cases) {
    AnswerJson({{"ResultCode", 0}, {"Data", c.data}});
    Board b = ReadBoard(*api_, ReadDesc{});
    EXPECT_EQ(b.code, c.code) << c.data;
    EXPECT_EQ(b.cycle, c.cycle) << c.data;
    EXPECT_EQ(b.next, c.next) << c.data;
    EXPECT_EQ(b.population, c.population) << c.data;
    EXPECT_EQ(b.rows, c.rows) << c.data;
  }
  Answer(R"({"ResultCode":10,"Data":"[[7,8,9]]"})");
  Board failed = ReadBoard(*api_, ReadDesc{});
  EXPECT_EQ(std::make_tuple(failed.code, failed.cycle, failed.next, failed.population, failed.rows),
            std::make_tuple(RC::NotExist, 0, std::int64_t{0}, 0, Rows()));
}

TEST_F(RankWireTest, SaveRows) {
  SaveDesc plain;
  plain.Name = "arena";
  SaveDesc full = Score("stages", 2, 305, R"({"CP":1})");
  full.Cycle = 75;
  full.GuildID = "g";
  full.LifeTime = 3600;
  EXPECT_EQ(Save(*api_, {plain, full}), RC::OK);
  EXPECT_EQ(Last().path, "/tw/accountapi/SaveRank");
  EXPECT_EQ(Last().fields,
            (Fields{{"SessionID", kSession},
                    {"Data", R"([["arena",0,-1,"",0,-1,""],["stages",305,2,"{\"CP\":1}",3600,75,"g"]])"}}));
}

}  // namespace
}  // namespace moxa::test
