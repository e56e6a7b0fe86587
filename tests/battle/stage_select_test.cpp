// The co-op stage selection on the lobby and its start, which loads the opponent search.
#include "battle/search_opponent.h"
#include "battle/stage_select.h"
#include "engine/application.h"
#include "engine/ui/graphic.h"
#include "tests/battle/screens_fixture.h"

namespace moxa::test {
namespace {

// Drives the co-op stage selection over a running battle: a test stores a reached stage, opens the
// screen and then works its buttons or its jump field directly. What a start does is read back
// from the shared global state, the profile and the wallet. Developer mode belongs to the
// application and not to the screen, so the teardown switches it off before the next test.
class StageSelectTest : public BattleScreensTest {
 protected:
  void TearDown() override {
    engine::Application::SetDeveloperMode(false);
    BattleScreensTest::TearDown();
  }
  ::StageSelect* OpenSelect(int reached) {
    // The level has to be stored before the screen opens, so that the buttons are laid out for it.
    GameData::SetProfile(::StageSelect::kMaxLevelKey, reached);
    Open("StageSelect");
    return ::StageSelect::Instance.Get();
  }
  static std::vector<int> Offered(::StageSelect* screen) {
    std::vector<int> stages;
    for (int i = 0; i < screen->StageSelectBtnLayer->childCount(); ++i)
      stages.push_back(screen->StageSelectBtnLayer->GetChild(i)->GetComponent<::StageSelectBtn>()->StageIndex);
    return stages;
  }
};

TEST_F(StageSelectTest, ButtonsUpToTheStageReachedAndTheSeasonCountdown) {
  struct Case {
    int reached;
    std::vector<int> stages;
  };
  // The next stage counts: with 9 reached the button for 10 is already there, and with 89 reached
  // the one for 90.
  const Case cases[] = {
      {0, {1}},
      {9, {1, 10}},
      {89, {1, 10, 20, 30, 40, 50, 60, 70, 80, 90}},
  };
  OpenBattle();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reached);
    ::StageSelect* screen = OpenSelect(c.reached);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(Offered(screen), c.stages);
    EXPECT_EQ(screen->StageSelectBtnLayer->GetChild(0)->GetComponent<::StageSelectBtn>()->StageNumber->text(), "1");
    EXPECT_FALSE(screen->DevLayer->activeSelf());  // outside developer mode
    // Destroyed at once, so the next case cannot find this screen and its buttons.
    engine::DestroyImmediate(screen->gameObject());
  }
  auto& state = ::Global::State();
  // No date and a date gone by both read as zero hours, never as a negative time.
  state.nextCycleTime = gamedata::ZeroDate();
  EXPECT_EQ(::StageSelect::CountdownText(), "0.00h");
  state.nextCycleTime = ::Global::GetTodayDate() - std::chrono::hours(2);
  EXPECT_EQ(::StageSelect::CountdownText(), "0.00h");
  // 90 minutes are 1.5 hours; the 10 seconds add less than 0.003, which keeps the text at 1.50
  // even if the clock moves on before it is read.
  state.nextCycleTime = ::Global::GetTodayDate() + std::chrono::minutes(90) + std::chrono::seconds(10);
  EXPECT_EQ(::StageSelect::CountdownText(), "1.50h");
}

TEST_F(StageSelectTest, AStartMarksCoopAndLeavesTheTokensPendingOnceBackingOutPaysNothing) {
  OpenBattle();
  auto& state = ::Global::State();
  // Begins as PVP, so that COOP below can only come from the start.
  state.GameStartType = gameStartType::PVP;
  auto tokens = GameData::GetWallet("TOK");
  ::StageSelect* screen = OpenSelect(89);
  screen->StageSelectBtnLayer->Find("30")->GetComponent<::StageSelectBtn>()->_StageSelect();
  EXPECT_EQ(state.GameStartType, gameStartType::COOP);
  EXPECT_TRUE(state.CoopShowCountdown);
  EXPECT_EQ(state.StartStage, 30);
  EXPECT_EQ(GameData::GetProfile<int>(::StageSelect::kLevelKey), 30);
  EXPECT_EQ(state.PendingCoopToken, 29);
  EXPECT_EQ(GameData::GetWallet("TOK"), tokens);  // paid when the battle starts
  EXPECT_EQ(state.LastOpenScene, "SearchOpponent");
  // The search scene comes up over later frames, so its instance is awaited before it can be
  // cancelled.
  ASSERT_TRUE(Drive([] { return ::SearchOpponent::Instance.Get() != nullptr; }));
  ::SearchOpponent::Instance->_BtnCancel();
  EXPECT_EQ(state.PendingCoopToken, 0);
  EXPECT_EQ(state.LastOpenScene, "Lobby");
  // Started again: the same amount, not twice.
  ::StageSelect::StartCoop(30);
  // Had the cancelled start left its 29 behind to be added to, this would read 58.
  EXPECT_EQ(state.PendingCoopToken, 29);
  EXPECT_EQ(GameData::GetWallet("TOK"), tokens);
}

TEST_F(StageSelectTest, TheJumpIsForDeveloperModeAndTakesOnlyNumbers) {
  struct Case {
    const char* typed;
    int stage;  // 0: no start
  };
  // "0" and "-3" are numbers but no stages, while 42 starts although no button offers it.
  const Case cases[] = {{"0", 0}, {"abc", 0}, {"", 0}, {"-3", 0}, {"42", 42}};
  OpenBattle();
  auto& state = ::Global::State();
  ::StageSelect* screen = OpenSelect(0);
  screen->inputField->SetText("42");
  // Stage 1 serves as a marker that a refused jump must leave alone.
  state.StartStage = 1;
  screen->_BtnJumpStage();
  EXPECT_EQ(state.StartStage, 1);  // no jump outside developer mode
  engine::Application::SetDeveloperMode(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    state.StartStage = 1;
    state.LastOpenScene.clear();
    screen->inputField->SetText(c.typed);
    screen->_BtnJumpStage();
    EXPECT_EQ(state.StartStage, c.stage ? c.stage : 1);
    EXPECT_EQ(state.LastOpenScene, c.stage ? "SearchOpponent" : "");
  }
}

}  // namespace
}  // namespace moxa::test
