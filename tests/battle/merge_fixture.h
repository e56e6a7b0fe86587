#pragma once
// The merge-defense scene "StagePVP" of the bundled content over a player signed in on
// moxa-server at 127.0.0.1, with the content's rules and the real battle script. The opponent
// is set in Global as the search leaves it; the player's team and the tutorial are set here.
#include "battle/combat_hud.h"
#include "battle/component_types.h"
#include "battle/enemy_controller.h"
#include "battle/hero_controller.h"
#include "battle/stage_controller.h"
#include "battle/stage_pvp.h"
#include "engine/random.h"
#include "gamedata/hero_data.h"
#include "tests/shell/lobby_fixture.h"

#include <string>
#include <vector>

namespace moxa::test {

class MergeBattleTest : public LobbyTest {
 protected:
  static inline const std::vector<std::string> kLineUp = {"hero_106", "hero_102", "hero_108", "hero_104", "hero_105"};

  void SetUp() override {
    LobbyTest::SetUp();
    RegisterBattleComponentTypes();
    Returning();
    engine::Random::InitState(7);
    auto& g = ::Global::State();
    g.LastOpponentName = "<b>Rival</b>";
    g.LastOpponentPid = "P-RIVAL";
    g.LastOpponentRank = 4;
    g.LastMyRank = 9;
    g.LastOpponentTeamJson = Team(kLineUp, 3);
    g.GameStartType = gameStartType::PVP;
    g.StartStage = 1;
    g.CoopShowCountdown = false;
    g.PendingCoopToken = 0;
    g.gamestart_startup_lua_loaded = true;
    CompleteTutorial(true);
    SetOwnTeam(kLineUp);
  }

  static JSONNode Team(const std::vector<std::string>& ids, const JSONNode& lv) {
    JSONNode team = JSONNode::object(), records = JSONNode::object();
    for (std::size_t k = 0; k < ids.size(); ++k) {
      team[std::to_string(k + 1)] = ids[k];
      records[ids[k]] = {{"HeroId", ids[k]}, {"LV", lv}};
    }
    return {{"TeamHeroId", team}, {"HeroIdJson", records}};
  }
  static void CompleteTutorial(bool complete) {
    auto& g = ::Global::State();
    g.TutorailCompleteStep = complete ? g.TutorailCompleteStepTotal + 1 : g.TutorailCompleteStepTotal;
  }
  void SetOwnTeam(const std::vector<std::string>& ids) {
    ::HeroData::TeamInit(account_);
    for (int p = 1; p <= 5; ++p) ::HeroData::removeHeroFromTeam(1, p);
    for (std::size_t k = 0; k < ids.size(); ++k) ::HeroData::AddHeroToTeam(ids[k], 1, static_cast<int>(k) + 1);
    ::HeroData::SaveTeamHero();
    ::Global::State().LastSelectTeamNumber = 1;
  }

  // Loads the battle (beside the boot stand-in: the archives of a test process are never ready)
  // and runs its start-up; a battle open before goes first.
  ::StagePVP* Open(gameStartType type = gameStartType::PVP) {
    ::Global::State().GameStartType = type;
    if (!rt().scenes().GetSceneByName("Launch")) {
      rt().scenes().LoadScene("Launch");
      Frames(1);
    }
    if (rt().scenes().GetSceneByName(::StagePVP::kSceneName)) {
      ::Global::UnLoadScene(::StagePVP::kSceneName);
      Frames(1);
    }
    rt().scenes().LoadScene(::StagePVP::kSceneName, engine::LoadSceneMode::Additive);
    EXPECT_TRUE(rt().RunUntil([] { return ::StagePVP::Instance && ::StagePVP::Instance->HasStartedPumping(); }, 60));
    return ::StagePVP::Instance.Get();
  }
  static ::StageController& Stage() { return *::StageController::Instance; }
  static ::EnemyController& Enemies() { return *::EnemyController::Instance; }
  static ::HeroController& Heroes() { return *::HeroController::Instance; }

  void RunSeconds(double seconds) {
    for (double t = 0; t < seconds; t += rt().virtualFrame()) rt().Step();
  }
  // Steps game frames until the condition holds, at most that many seconds; true when it held.
  bool RunUntil(const std::function<bool()>& done, double seconds) {
    return rt().RunUntil(done, static_cast<std::int64_t>(seconds / rt().virtualFrame()));
  }
  static lua::Value Eval(const std::string& chunk) {
    auto results = Lua::Instance().env.DoString(chunk, "test");
    return results.empty() ? lua::Value() : results.front();
  }
  static lua::Table Record(const JSONNode& record) { return Lua::Instance().FromJSON(record); }
};

}  // namespace moxa::test
