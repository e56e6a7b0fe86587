// The opponent search against moxa-server on 127.0.0.1: the other players are made by their own
// sign-in, team, public profile and arena score; the merge-defense scene is a test stand-in
// that counts its loads.
#include "battle/search_opponent.h"
#include "core/msgbox.h"
#include "gamedata/hero_data.h"
#include "tests/battle/screens_fixture.h"

#include <functional>

namespace moxa::test {
namespace {

class RecordingMsgbox : public Msgbox::Presenter {
 public:
  void Show(const std::string& text) override { texts.push_back(text); }
  // Keeps the confirmation without running it, so the test decides when it is pressed. Plain
  // messages add no action, so the indexes of texts and actions agree only while none came before.
  void Show(std::function<void()> action, const std::string& text) override {
    texts.push_back(text);
    actions.push_back(std::move(action));
  }
  void Next(const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
  std::vector<std::function<void()>> actions;
};

const std::vector<std::string> kTeam = {"hero_101", "hero_103", "hero_105", "hero_107", "hero_109"};

class SearchOpponentTest : public BattleScreensTest {
 protected:
  void SetUp() override {
    BattleScreensTest::SetUp();
    rt().scenes().Register(::SearchOpponent::kStageScene, [this](engine::Scene&) { ++stageLoads_; });
    msgbox_ = std::make_shared<RecordingMsgbox>();
    Msgbox::Register(msgbox_);
    ::SearchOpponent::StepTimeout = 2;
    auto& state = ::Global::State();
    state.GameStartType = gameStartType::PVP;
    state.StartStage = 7;
    state.LastSelectTeamNumber = 1;
  }
  // The time limit and the presenter are shared by the whole process, so both are put back for the
  // tests that follow.
  void TearDown() override {
    ::SearchOpponent::StepTimeout = ::SearchOpponent::kStepTimeout;
    Msgbox::Register(nullptr);
    BattleScreensTest::TearDown();
  }

 public:
  // The signed-in player's team 1 of these heroes, then its name, profile and arena score
  // published; `change` runs on the account before it goes out.
  void Publish(const std::string& name, int score, const std::vector<std::string>& team,
               const std::function<void()>& change = nullptr) {
    // An id missing from the content gets no trait but still goes into the team below, which is
    // how a line-up with hero_999 gets published.
    for (const auto& id : team)
      if (GameData::FindTemplate(id)) GameData::UpdateTrait(id, 1, 1, "hero");
    HeroData::TeamInit(GameData::PlayerAccount());
    for (int pos = 1; pos <= static_cast<int>(team.size()); ++pos) HeroData::AddHeroToTeam(team[pos - 1], 1, pos);
    HeroData::SaveTeamHero();
    HeroData::SetTeamSelect(1);
    GameData::SetProfile("Name", name);
    // Runs when the heroes have their traits and before Export, so the altered values are the ones
    // published.
    if (change) change();
    ASSERT_EQ(Collect<bool>([](auto cb) { GameData::Export(cb); }), std::optional<bool>(true));
    // A score of 0 is not saved, which keeps the player off the board.
    if (score > 0) {
      ASSERT_EQ(Collect<bool>([score](auto cb) { GameData::SaveRank("Arena", score, cb); }), true);
    }
  }
  // Another player, published, and the own player signed in again with a team.
  Player Other(const std::string& name, int score, const std::vector<std::string>& team = kTeam,
               const std::function<void()>& change = nullptr) {
    // Leaves the client signed in as the new player, so Me has to follow before a search.
    Player p = NewPlayer();
    SignIn(p);
    Publish(name, score, team, change);
    return p;
  }
  void Me(int score, const std::vector<std::string>& team = kTeam) {
    account_ = SignIn(player_);
    Publish("me", score, team);
  }
  // Runs the search scene until it ends: the stand-in loaded, or a message shown.
  void Search(double seconds = 6) {
    rt().scenes().LoadScene("SearchOpponent");
    // Runs on the real clock, as the server answers in real time. Running out is not reported
    // here; the expectations after the call show it.
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    DriveUntil([&] { return stageLoads_ > 0 || !msgbox_->texts.empty() || std::chrono::steady_clock::now() > until; });
  }
  void StopServer() { server_.reset(); }
  static std::string Text(const char* key) { return GameData::GetTrans(key, GameData::kSystemTexts); }

  std::shared_ptr<RecordingMsgbox> msgbox_;
  int stageLoads_ = 0;
};

TEST_F(SearchOpponentTest, ArenaTakesTheCheckedNeighbourAndLoadsTheBattleAlone) {
  Player unknown = Other("Unknown", 300, {"hero_101", "hero_103", "hero_999", "hero_107", "hero_109"});
  Player wordy = Other("Wordy", 290, kTeam, [] {
    GameData::UpdateTrait(*GameData::GetIdentifierFromId("hero_105"), "LV", std::string_view("abc"));
  });
  Player marked = Other("<color=red>Bob</color> the Very Long Named Opponent", 280, kTeam, [] {
    GameData::UpdateTrait(*GameData::GetIdentifierFromId("hero_105"), "LV", std::int64_t{999});
  });
  // Scores of 300, 290, 280 and 250 make the own player fourth. Ranks 1 and 2 carry an unknown
  // hero and a level that is text, while rank 3 has only an oversized level and a marked-up name,
  // which can be put right.
  Me(250);
  Search();
  auto& state = ::Global::State();
  EXPECT_TRUE(msgbox_->texts.empty());
  EXPECT_EQ(stageLoads_, 1);
  EXPECT_EQ(state.LastOpenScene, ::SearchOpponent::kStageScene);
  EXPECT_EQ(state.LastMyRank, 4);
  EXPECT_EQ(state.LastMyScore, 250);
  EXPECT_EQ(state.LastOpponentPid, marked.pid);
  // The tags go first, then the name is cut to 24 characters. The 24th is the space after "Named",
  // and it stays.
  EXPECT_EQ(state.LastOpponentName, "Bob the Very Long Named ");
  EXPECT_EQ(state.LastOpponentRank, 3);
  EXPECT_EQ(state.LastOpponentScore, 280);
  const auto& team = state.LastOpponentTeamJson;
  ASSERT_EQ(team["TeamHeroId"].size(), 5u);
  EXPECT_EQ(team["TeamHeroId"]["3"], "hero_105");
  EXPECT_EQ(team["HeroIdJson"]["hero_105"]["LV"], GameData::GetConfig<int>("HeroMaxLevel"));  // clamped
  EXPECT_EQ(team["HeroIdJson"]["hero_101"]["LV"], 1);
  // The mode and the start stage stay as they were.
  EXPECT_EQ(state.GameStartType, gameStartType::PVP);
  EXPECT_EQ(state.StartStage, 7);
  (void)unknown;
  (void)wordy;
}

TEST_F(SearchOpponentTest, CoopTakesAFriendFirst) {
  Other("Stranger", 0);
  Player pal = Other("Pal", 0);
  Me(0);
  ASSERT_EQ(AwaitCode([&](auto cb) { WebAPI::Instance().InviteFriend(pal.pid, 3600, cb); }), RC::OK);
  // The friend accepts through a client of its own, so the game stays signed in as the player who
  // sent the invitation.
  MakeClient().SetIdentity(pal.uid, pal.pid, pal.key, pal.session);
  ASSERT_EQ(AwaitCode([&](auto cb) { api_->AcceptFriend(player_.pid, cb); }), RC::OK);
  auto& state = ::Global::State();
  state.GameStartType = gameStartType::COOP;
  Search();
  EXPECT_EQ(stageLoads_, 1);
  EXPECT_EQ(state.LastOpponentPid, pal.pid);
  EXPECT_EQ(state.LastOpponentName, "Pal");
  EXPECT_EQ(state.LastOpponentRank, 0);  // off the board
  EXPECT_EQ(state.GameStartType, gameStartType::COOP);
  EXPECT_EQ(state.LastMyRank, 0);
}

TEST_F(SearchOpponentTest, NobodyToFightAStoppedServerOrAnIncompleteTeamGiveTheMessage) {
  struct Case {
    const char* name;
    // Gets the fixture as a reference to the base class, so the helpers it calls must be public: a
    // test derived from it cannot reach protected members that way.
    std::function<void(SearchOpponentTest&)> arrange;
    const char* text;
  };
  const Case cases[] = {
      {"alone", [](SearchOpponentTest& t) { t.Me(100); }, ::SearchOpponent::kNoOpponent},
      {"hostile only",
       [](SearchOpponentTest& t) {
         t.Other("Bad", 120, {"hero_101", "hero_103"});
         t.Me(100);
       },
       ::SearchOpponent::kNoOpponent},
      {"server stopped",
       [](SearchOpponentTest& t) {
         t.Other("Fine", 120);
         t.Me(100);
         t.StopServer();
       },
       ::SearchOpponent::kNoOpponent},
      {"own team incomplete",
       [](SearchOpponentTest& t) {
         t.Me(100, {"hero_101", "hero_103"});
       },
       ::SearchOpponent::kTeamIncomplete},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier case may have stopped the server, and the sign-ins of the next one need it.
    if (!server_) RestartServer();
    msgbox_->texts.clear();
    msgbox_->actions.clear();
    stageLoads_ = 0;
    ::Global::State().PendingCoopToken = 12;
    c.arrange(*this);
    Search(4);
    EXPECT_EQ(stageLoads_, 0);
    ASSERT_EQ(msgbox_->texts.size(), 1u);
    EXPECT_EQ(msgbox_->texts[0], Text(c.text));
    // Was 12 before the search; a search that fails drops the pending tokens.
    EXPECT_EQ(::Global::State().PendingCoopToken, 0);
    // The confirmation goes back to the lobby.
    msgbox_->actions[0]();
    EXPECT_EQ(::Global::State().LastOpenScene, ::SearchOpponent::kLobbyScene);
    rt().scenes().LoadScene("Launch");
    Frames(2);
  }
}

TEST(SearchOpponentName, MarkupGoesAndTheNameIsCutByCharacters) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The limit is 24 characters, not bytes: the alphabet stops at x, and the three-byte characters
  // also keep 24, where 24 bytes would hold only 8. A tag goes even if nothing closes it, as with
  // size=99, and so does a line break.
  const Case cases[] = {
      {"Ann", "Ann"},
      {"<b>Ann</b>", "Ann"},
      {"<size=99><color=#f00>X</color>", "X"},
      {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwx"},
      {"勇者勇者勇者勇者勇者勇者勇者勇者勇者勇者勇者勇者勇者", "勇者勇者勇者勇者勇者勇者勇者勇者勇者勇者勇者勇者"},
      {"a\nb", "ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(::SearchOpponent::CleanName(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace moxa::test
