// The content's stage script on the content's "GameStart" scene behind the lobby, with the
// player's starting team, against moxa-server at 127.0.0.1.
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
