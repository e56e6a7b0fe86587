// The content's stage script on the content's "GameStart" scene behind the lobby, with the
// player's starting team, against moxa-server at 127.0.0.1.
#include "battle/battle_buttons.h"
#include "battle/combat_hud.h"
#include "battle/component_types.h"
#include "battle/game_start.h"
#include "gamedata/hero_data.h"
#include "shell/tutorial_layer.h"
#include "tests/shell/lobby_fixture.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

class LadderTest : public LobbyTest {
 protected:
  void SetUp() override {
    LobbyTest::SetUp();
    RegisterBattleComponentTypes();
    // The fixture's stand-in gives way to the packed scene.
    rt().scenes().Register(::GameStart::kScriptGlobal,
                           [](engine::Scene& s) { engine::Templates::SceneProvider()(::GameStart::kScriptGlobal, s); });
    rt().SetVirtualFrame(1.0 / 20);
    engine::Log::SetLevel(engine::LogLevel::Info);
  }
  void TearDown() override {
    rt().SetVirtualFrame(1.0 / 60);
    LobbyTest::TearDown();
  }
  void DumpBattleLog() const {
    for (const auto& line : log_)
      if (line.find("stage.lua") != std::string::npos) std::fprintf(stderr, "%s\n", line.c_str());
  }
  static std::string Stage() { return GameData::GetProfile<std::string>("GameStartCurrentStage"); }
  // Runs game time until the profile's stage is `stage` or the death count reaches `deaths`.
  bool PlayUntil(const std::string& stage, int deaths, double limit) {
    for (double t = 0; t < limit; t += rt().virtualFrame()) {
      rt().Step();
      if (Stage() == stage || GameData::GetProfile<int>("DeathCount") >= deaths) return true;
    }
    return false;
  }
};

TEST_F(LadderTest, TheStageScriptDrivesTheHudTheSkillButtonsAndTheGuardian) {
  OpenLobby();
  for (double t = 0; t < 1; t += rt().virtualFrame()) rt().Step();
  while (auto* overlay = ::Lobby::Instance->CanvasTop->GetComponentInChildren<TutorialLayer>()) {
    overlay->DestroyMe();
    Frames(1);
  }
  ASSERT_TRUE(Drive([] { return ::GameStart::Instance && ::GameStart::Instance->HasStartedPumping(); }));
  for (double t = 0; t < 4; t += rt().virtualFrame()) rt().Step();
  auto* hud = Lua::Instance().env.GetGlobal("CombatHUD").As<CombatHUD*>();
  ASSERT_NE(hud, nullptr);
  EXPECT_GE(hud->_actorHUDs.size(), 2u);  // the team at least, each with a panel
  AutoAttackControl* panel = AutoAttackControl::Instance.Get();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->SkillBtnLayer1->childCount(), 3);
  EXPECT_EQ(panel->SkillBtnLayer2->childCount(), 3);
  EXPECT_EQ(panel->SkillBtnLayer3->childCount(), 0);
  ::GameStart* g = ::GameStart::Instance.Get();
  EXPECT_GT(g->GuardianAttackPowerTotal, 0);
  // A skill of the first hero: the script starts its cooldown.
  auto* skill = panel->SkillBtnLayer1->GetChild(0)->GetComponent<SkillBtn>();
  skill->_BtnSkillClick();
  for (double t = 0; t < 0.3; t += rt().virtualFrame()) rt().Step();
  EXPECT_TRUE(skill->isCounting);
  EXPECT_EQ(skill->CdMax, 8);
  // A full charge fires the guardian, which empties it (the button shown as with a guardian).
  panel->GuardianAttackBtn->SetActive(true);
  Frames(1);
  ASSERT_TRUE(GuardianAttackBtn::Instance);
  g->GuardianAttackPowerTotal = 100;
  GuardianAttackBtn::Instance->_BtnClick();
  EXPECT_LT(g->GuardianAttackPowerTotal, 100);
  EXPECT_FALSE(Logged("stage.lua:"));  // no script error
}

TEST_F(LadderTest, TheStartingTeamClimbsTheFirstChapterAndOneHeroFallsAtTheBoss) {
  OpenLobby();
  // The newbie tutorial slows the game down until it is dismissed.
  for (double t = 0; t < 1; t += rt().virtualFrame()) rt().Step();
  while (auto* overlay = ::Lobby::Instance->CanvasTop->GetComponentInChildren<TutorialLayer>()) {
    overlay->DestroyMe();
    Frames(1);
  }
  engine::Time::SetTimeScale(1);
  ASSERT_TRUE(Drive([] { return ::GameStart::Instance && ::GameStart::Instance->HasStartedPumping(); }));
  ASSERT_TRUE(HeroData::GetPosHero(1) && HeroData::GetPosHero(2));
  auto gold = GameData::GetWallet("GLD");
  bool climbed = PlayUntil("2-1", 1, 900);
  if (!climbed) DumpBattleLog();
  ASSERT_TRUE(climbed) << "stage " << Stage();
  EXPECT_EQ(Stage(), "2-1");
  EXPECT_EQ(GameData::GetProfile<int>("DeathCount"), 0);
  EXPECT_GT(GameData::GetWallet("GLD"), gold);
  EXPECT_GE(GameData::GetQuestValue("quest_102"), 40);

  // One hero alone: back at the first boss, the countdown runs out.
  Item(*HeroData::GetPosHero(2))->SetProperty("POS", 0);
  HeroData::GetOwnedHero();  // the roster the team is read from
  ASSERT_FALSE(HeroData::GetPosHero(2));
  GameData::SetProfile("GameStartCurrentStage", "1-10");
  ::Global::ReloadGameStart();
  bool fell = PlayUntil("", 1, 300);
  if (!fell) DumpBattleLog();
  ASSERT_TRUE(fell);
  EXPECT_EQ(GameData::GetProfile<int>("DeathCount"), 1);
  EXPECT_EQ(Stage(), "1-10");
}

}  // namespace
}  // namespace moxa::test
