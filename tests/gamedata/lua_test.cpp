// GameData and Global as the scripts see them: statics through the classes and through the
// published objects, fields written from scripts, overloads chosen by the argument's type,
// and the fatal save message taken from the packed content in both languages.
#include "core/account.h"
#include "core/asset_source.h"
#include "core/nexus.h"
#include "engine/game_object.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "tests/core/package_fixture.h"
#include "tests/gamedata/gamedata_fixture.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

class ScriptsTest : public GameDataTest {};

TEST_F(ScriptsTest, StaticsThroughClassesAndPublishedObjects) {
  // The table holds a row under the text "1" and another under the number 1, so a lookup that
  // confuses the two key types returns the wrong text.
  Define(R"(
    tbl_t = { ["1"] = { value = "text one" }, [1] = { value = "number one" }, row = { id = "r", n = 2 } }
    tbl_config = { Level = { value = 7 }, [5] = { value = "five" } }
  )");
  auto* services = engine::GameObject::Create("Services");
  services->AddComponent<Global>();
  services->AddComponent<GameData>();
  // Adding the components does not yet publish the script globals. They are still nil here, and
  // the frame below has to run before the snippets can use them.
  EXPECT_EQ(Eval("return GameData"), "nil");
  Frames(1);
  // Each pair is a script and its expected results, separated by spaces. An unknown text key gives
  // nil, while an unknown number or a nil key gives an empty string. The key 1.0 reaches the same
  // row as 1. A span of 65 seconds prints as 01:05.
  ExpectSnippets({
      {"Global.Lang = 'EN' return CS.Global.Lang", "EN"},
      {"CS.Global.LastMyRank = 4 return Global.LastMyRank", "4"},
      {"return GameData.Instance == GameData, Global.Instance == Global", "true true"},
      {"return CS.HeroData.Instance", "nil"},
      {"return GameData.GetTableKeyValue('tbl_t', 1, 'value')", "number one"},
      {"return GameData.GetTableKeyValue('tbl_t', 1.0, 'value')", "number one"},
      {"return GameData.GetTableKeyValue('tbl_t', '1', 'value')", "text one"},
      {"return GameData.GetTableKeyValue('tbl_t', 'none', 'value')", "nil"},
      {"return GameData.GetTableKeyValue('tbl_t', 9, 'value') == ''", "true"},
      {"return GameData.GetTableKeyValue('tbl_t', nil, 'value') == ''", "true"},
      {"return GameData.GetTableByKey('tbl_t', 'row').n", "2"},
      {"return GameData.GetConfig('Level'), GameData.GetConfig(5)", "7 five"},
      {"return Global.ConvertToCustomFormat(1500), Global.StageCompare('2-1', '1-10')", "1.50A true"},
      {"return Global.GenerateString(0)", "nil"},
      {"Global.RedDotList = { CS.RedDot.Mission, CS.RedDot.FreeGift } return #Global.RedDotList, Global.RedDotList[2]",
       "2 10"},
      {"Global.LastOpponentTeamJson = { TeamHeroId = { ['1'] = 'hero_1' } } "
       "return Global.LastOpponentTeamJson.TeamHeroId['1']",
       "hero_1"},
      {"Global.CurrentGameMode = CS.GameMode.dungeon_gld return Global.CurrentGameMode", "2"},
      {"return GameData.GetCountDownString(CS.MOXA.Platform.GetTimeSpan(0, 65), true, false)", "01:05"},
      {"return Global.JSONMultiplier({ 'a', 'b' }, 2)[3]", "b"},
      {"return Global.nextCycleTime", "-62135596800"},
      {"Global.LastMyRank = 'first'", "error: "},
  });
  // The snippets wrote through the script classes; these checks read the same fields from the C++
  // side.
  EXPECT_EQ(Global::State().Lang, "EN");
  // Still the 4 of the second snippet: the last one, which tried to store a text in this number,
  // failed without changing it.
  EXPECT_EQ(Global::State().LastMyRank, 4);
  EXPECT_EQ(Global::State().CurrentGameMode, GameMode::dungeon_gld);
  ASSERT_EQ(Global::State().RedDotList.size(), 2u);
  EXPECT_EQ(Global::State().RedDotList[0], RedDot::Mission);
}

TEST_F(ScriptsTest, SceneRewardAndChestOperationsFromScripts) {
  // The value is JSON in a text, mapping the lowest score of each band to a chest table. A score
  // of 150 lies at or above 100 and gives tbl_chest2, while -5 lies below the first band and gives
  // an empty text.
  Define(R"(tbl_config = { WinningChest = { value = '{"0":"tbl_chest1","100":"tbl_chest2"}' } })");
  auto* services = engine::GameObject::Create("Services");
  services->AddComponent<Global>();
  services->AddComponent<GameData>();
  Frames(1);
  // The random draw has a fixed answer because 3 has weight 0, which leaves 4 as the one possible
  // result. An empty weight table is allowed and has a total of 0.
  ExpectSnippets({
      {"Global.LoadSceneSingle('Lobby') return Global.LastOpenScene", "Lobby"},
      {"Global.Instance.UiAtlas = 'UiAtlas' return Global.Instance.UiAtlas", "UiAtlas"},
      {"return GameData.GetWinningChest(150), GameData.GetWinningChest(-5) == ''", "tbl_chest2 true"},
      {"return GameData.GrandPayload({}, '') == nil, GameData.OpenSummon('no_such_table') == nil", "true true"},
      {"GameData.GetAllChest() return #GameData.OwnedChestDict", "0"},
      {"return CS.ProbabilityBasedRandom({ [3] = 0, [4] = 5 }):GetRandomNumber()", "4"},
      {"return CS.ProbabilityBasedRandom({}).total", "0"},
  });
}

TEST_F(ScriptsTest, FatalSaveTextFromThePackedContentInBothLanguages) {
  Nexus nexus;
  // Has to come before the startup script is required, since that script is to be read from the
  // package.
  AssetSource::SetCurrent(&nexus);
  ASSERT_TRUE(OpenPackage(nexus));
  Define("require('startup')");
  GameData::Install();
  // Lang has not been touched yet, so this is the text in the language the state starts with.
  std::string tw = Account::SaveFatalText();
  Global::State().Lang = "EN";
  std::string en = Account::SaveFatalText();
  // The nexus is a local of this test, so the pointer to it must not stay current once the body
  // returns. Both texts are already held as strings.
  AssetSource::SetCurrent(nullptr);
  EXPECT_FALSE(tw.empty());
  EXPECT_FALSE(en.empty());
  EXPECT_NE(tw, en);
  // Differing from the bare key shows that a text was really found.
  EXPECT_NE(en, Account::kDataErrorKey);
  EXPECT_EQ(en, *GameData::GetTableKeyValue("loca_system", "data_error", "EN"));
  // The source is process-wide, so it is emptied for the tests that follow.
  Account::SaveFatalTextSource() = nullptr;
}

}  // namespace
}  // namespace moxa::test
