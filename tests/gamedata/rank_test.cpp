// The arena's score changes from the rank table, and the leaderboard reads and submissions
// against moxa-server on 127.0.0.1.
#include "tests/gamedata/social_fixture.h"
#include "tests/support/recording_box.h"

namespace moxa::test {
namespace {

// Checks the score arithmetic from the script's rank table alone, then submits and reads scores
// through a running server. Submissions act for the player signed in last, so each test signs in
// before it saves or reads. ScoreOn asks the server directly, which keeps the check of a stored
// score apart from GameData's own reading code. Two tests stop the server near their end to see
// what a failed call leaves behind, so steps that need it must come earlier.
class RankTest : public SocialTest {
 protected:
  void SetUp() override {
    SocialTest::SetUp();
    Lua::Instance().env.DoString(R"(
      loca_system = { network_error = { TW = "網路錯誤", EN = "No network." } }
    )");
  }
  // Each call replaces the whole table, so no tier of an earlier case is left over.
  void DefineTiers(const std::string& rows) { Lua::Instance().env.DoString("tbl_rank = {" + rows + "}"); }
  // The order is A wins, A loses, B wins, B loses; the expected lists below rely on it.
  static std::vector<std::int64_t> Changes(int a, int b) {
    JSONNode r = GameData::CalcBattleResult(a, b);
    return {r["ResultAWin"].get<std::int64_t>(), r["ResultALose"].get<std::int64_t>(),
            r["ResultBWin"].get<std::int64_t>(), r["ResultBLose"].get<std::int64_t>()};
  }
  // The player's score on a branch of the arena board, as the server ranks it; -1 without a row.
  int ScoreOn(const Player& p, int branch) {
    // The request goes out under the player's own identity and is filtered to that pid, so one row
    // is the good answer. A failed read also ends as -1.
    MakeClient().SetIdentity(p.uid, p.pid, p.key, p.session);
    WebAPI::RankReadDesc read;
    read.Name = GameData::kArenaBoard;
    read.Filter = WebAPI::RankReadDesc::Filters::PID;
    read.IDs = std::vector<std::string>{p.pid};
    read.Branch = branch;
    auto [code, cycle, next, population, rows] =
        Await<std::int32_t, std::int64_t, std::int32_t, WebAPI::List<WebAPI::RankRow>>(
            [&](auto cb) { api_->ReadRank(read, cb); });
    return code == RC::OK && rows && rows->size() == 1 ? rows->front().Score : -1;
  }
  // A callback that never comes counts as false here; use Collect directly where the two must be
  // told apart.
  bool Save(int score) {
    return Collect<bool>([&](auto cb) { GameData::SaveRank(GameData::kArenaBoard, score, cb); }).value_or(false);
  }
};

TEST_F(RankTest, TheEloChangesOfTheTierOfTheFirstPlayer) {
  // Equal scores expect 0.5, so K = 32 moves 16 points. A ccc of 0.25 adds 32 * 0.25 = 8 to a win
  // and nothing to a loss. At 1200 against 1000 A expects about 0.76: a win brings 32 * 0.24 =
  // 7.7, rounded to 8, and a loss costs 24.
  struct Case {
    const char* tiers;
    int a, b;
    std::vector<std::int64_t> changes;
  } cases[] = {
      {"[1] = { id = 1, score = 0, kkk = 32, ccc = 0 }", 1000, 1000, {16, -16, 16, -16}},
      {"[1] = { id = 1, score = 0, kkk = 32, ccc = 0.25 }", 1000, 1000, {24, -16, 24, -16}},
      {"[1] = { id = 1, score = 0, kkk = 32, ccc = 0 }", 1200, 1000, {8, -24, 24, -8}},
      {"[1] = { id = 1, score = 0, kkk = 32, ccc = 0 }", 1000, 1200, {24, -8, 8, -24}},
      // Halves go away from zero.
      {"[1] = { id = 1, score = 0, kkk = 25, ccc = 0 }", 1000, 1000, {13, -13, 13, -13}},
  };
  for (const auto& c : cases) {
    DefineTiers(c.tiers);
    EXPECT_EQ(Changes(c.a, c.b), c.changes) << c.tiers << " " << c.a << " " << c.b;
  }

  // Each tier's K tells which one was taken; rows in any order, taken by "id".
  DefineTiers(R"([3] = { id = 3, score = 2000, kkk = 8, ccc = 0 },
                 [1] = { id = 1, score = 0, kkk = 32, ccc = 0 },
                 [2] = { id = 2, score = "1000", kkk = "16", ccc = "0" })");
  // Both players get the same score, so a win is half of K: 16, 8 or 4. 1999 is still in the
  // second tier and 2000 opens the third; -50 lies under every tier and takes the lowest. The
  // second row holds its numbers as text, and they count as numbers.
  struct Tier {
    int a;
    std::int64_t win;
  } tiers[] = {{0, 16}, {1999, 8}, {2000, 4}, {-50, 16}};
  for (const auto& t : tiers) EXPECT_EQ(Changes(t.a, t.a)[0], t.win) << "score " << t.a;
}

TEST_F(RankTest, ASubmittedScoreGoesToTheBranchAndIsRecordedOnlyWhenTaken) {
  DefineTiers("[1] = { id = 1, score = 0, kkk = 32, ccc = 0 }");
  Player me = NewPlayer();
  auto account = SignIn(me);
  GameData::SetProfile(GameData::kStageKey, std::string_view("1-1"));
  ASSERT_TRUE(Save(1016));
  EXPECT_EQ(GameData::GetProfile<int>(GameData::kScoreKey), 1016);
  EXPECT_EQ(ScoreOn(me, 1), 1016) << "without \"Server\" the branch is 1";

  // The new branch gets its own row, so the score of 1016 on branch 1 must stay untouched.
  GameData::SetProfile("Server", std::int64_t{3});
  ASSERT_TRUE(Save(1040));
  EXPECT_EQ(ScoreOn(me, 3), 1040);
  EXPECT_EQ(ScoreOn(me, 1), 1016);
  // The submission exported the profile: its payload has the new score.
  ASSERT_TRUE(GameData::AccountProfiles().count(me.pid));
  EXPECT_NE(GameData::AccountProfiles()[me.pid].Payload->find("1040"), std::string::npos);

  // The box is registered before the server stops, so that it catches the message of the failed
  // submission.
  auto box = std::make_shared<RecordingBox>();
  Msgbox::Register(box);
  server_->Stop();
  // Comparing with an optional that holds false demands that the callback really ran; an empty
  // optional would mean it did not.
  EXPECT_EQ(Collect<bool>([&](auto cb) { GameData::SaveRank(GameData::kArenaBoard, 2000, cb); }),
            std::optional<bool>(false));
  Msgbox::Register(nullptr);
  EXPECT_EQ(box->texts, std::vector<std::string>{"網路錯誤"});
  // The refused 2000 must not reach the profile, which keeps the last score the server took.
  EXPECT_EQ(GameData::GetProfile<int>(GameData::kScoreKey), 1040);
}

TEST_F(RankTest, ReadsOfTheBoardSetTheSeason) {
  // Three players on the board, 300 > 200 > 100.
  std::vector<Player> players;
  // The scores are out of order on purpose: index 0 has 100, index 1 has 300 and index 2 has 200,
  // so board order differs from sign-up order.
  for (int score : {100, 300, 200}) {
    players.push_back(NewPlayer());
    SignIn(players.back());
    GameData::SetProfile(GameData::kStageKey, std::string_view("1-1"));
    ASSERT_TRUE(Save(score));
  }
  // The reference stays valid because the vector does not grow after this; the later newcomer is a
  // separate variable.
  const Player& me = players[2];  // 200, rank 2
  SignIn(me);

  auto top = Collect<JSONNode>([](auto cb) { GameData::ReadRank(GameData::kArenaBoard, 0, 0, true, cb, -1); });
  ASSERT_TRUE(top);
  ASSERT_EQ(top->size(), 1u) << top->dump();
  EXPECT_EQ((*top)[0]["pid"], players[1].pid);
  EXPECT_EQ((*top)[0]["rank"], 1);
  EXPECT_EQ((*top)[0]["score"], 300);
  EXPECT_EQ((*top)[0]["remark"], R"({"Portrait":null})");

  // With the flag false the caller's own row is left out, so the players with 300 and 100 remain,
  // best first.
  auto others = Collect<JSONNode>([](auto cb) { GameData::ReadRank(GameData::kArenaBoard, 1, 3, false, cb, -1); });
  ASSERT_TRUE(others);
  ASSERT_EQ(others->size(), 2u);
  EXPECT_EQ((*others)[0]["pid"], players[1].pid);
  EXPECT_EQ((*others)[1]["pid"], players[0].pid);

  auto mine = Collect<JSONNode>([](auto cb) { GameData::ReadMyRank(GameData::kArenaBoard, cb, -1); });
  ASSERT_TRUE(mine);
  EXPECT_EQ((*mine)["Rank"], 2);
  EXPECT_EQ((*mine)["Score"], 200);
  // Weekly seasons from 2024-01-01: the clock is in the 76th.
  std::int64_t week = 604800, epoch = 1704067200, cycle = (kStart - epoch) / week;
  // Whole-number division makes the first week cycle 0: at the epoch itself the next change would
  // be at epoch + 604800. Any moment within a week gives the same two values.
  EXPECT_EQ((*mine)["CurrentCycle"], cycle);
  EXPECT_EQ((*mine)["nextCycleTime"], epoch + (cycle + 1) * week);

  // Without a row of its own a player gets an empty object, after the season is set.
  Global::State().CurrentCycle = -7;
  // Values no real season has make it visible that the read wrote both fields, even though it
  // found no row.
  Global::State().nextCycleTime = gamedata::ZeroDate();
  Player newcomer = NewPlayer();
  SignIn(newcomer);
  auto empty = Collect<JSONNode>([](auto cb) { GameData::ReadMyRank(GameData::kArenaBoard, cb, -1); });
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->dump(), "{}");
  EXPECT_EQ(Global::State().CurrentCycle, cycle);
  EXPECT_EQ(gamedata::ToUnixSeconds(Global::State().nextCycleTime), epoch + (cycle + 1) * week);

  // A failed read calls nothing and leaves the season.
  server_->Stop();
  // The read before this one filled in the real cycle, so the marker has to be set again.
  Global::State().CurrentCycle = -7;
  EXPECT_FALSE(Collect<JSONNode>([](auto cb) { GameData::ReadMyRank(GameData::kArenaBoard, cb, -1); }, 1));
  EXPECT_EQ(Global::State().CurrentCycle, -7);
}

}  // namespace
}  // namespace moxa::test
