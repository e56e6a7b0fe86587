// Item queries over tables and owned items: links of a layered table, copies against a level
// table, the rarest and highest items, item values from the scripts, guardians in battle, and
// the item views staying single subscribers of the account.
#include "core/collection.h"
#include "engine/log.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "tests/gamedata/gamedata_fixture.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

using engine::LogCapture;
using engine::LogLevel;

// Runs GameData's item queries against two small script tables and a handful of owned items, and
// checks both the answers and the error lines logged for bad input. SetUp prepares the account
// first and then defines the tables; each test adds items with Own, or stored levels with
// UpdateTrait, before it asks. Steps within a test build on each other: a level, a USE flag or a
// game mode set early still holds for later expectations, so reordering them changes the results.
class QueriesTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    Define(R"(
      tbl_tal = {
        { id = "t1", index = 1, layer = 1, maxlv = 5, link = { "t3" } },
        { id = "t2", index = 2, layer = 1, maxlv = 3, link = { "t3", "t4" } },
        { id = "t3", index = 3, layer = 2, maxlv = 2 },
        { id = "t4", layer = 3, maxlv = 1 },
      }
      tbl_lv = { { Level = 3, Token = 4 }, { Level = 4, Token = 10 } }
    )");
  }
};

TEST_F(QueriesTest, LayersAndLinks) {
  JSONNode rows = GameData::GetTableAll("tbl_tal");
  // Four rows give 3 because t1 and t2 share layer 1: the answer comes from the layer values and
  // not from the row count.
  EXPECT_EQ(GameData::TotalLayers(rows), 3);
  EXPECT_EQ(GameData::TotalLayers(JSONNode::array()), 0);
  EXPECT_EQ(GameData::GetLayerObj(rows, 1).size(), 2u);
  EXPECT_EQ(GameData::GetLayerObj(rows, 2)[0].value("id", ""), "t3");

  // t3 is linked from both t1 and t2, so both must reach their maxlv. t1 is at 5 of 5 but t2 at 2
  // of 3, which keeps t3 locked until t2 is raised to 3.
  GameData::UpdateTrait("talent", "t1", std::int64_t{5});
  GameData::UpdateTrait("talent", "t2", std::int64_t{2});
  EXPECT_TRUE(GameData::CheckLinkCompleted("tbl_tal", "talent", "t1"));
  EXPECT_FALSE(GameData::CheckLinkUnlock("tbl_tal", "talent", "t3"));
  GameData::UpdateTrait("talent", "t2", std::int64_t{3});
  EXPECT_TRUE(GameData::CheckLinkUnlock("tbl_tal", "talent", "t3"));
  // Nobody links to t1.
  EXPECT_TRUE(GameData::CheckLinkUnlock("tbl_tal", "talent", "t1"));

  LogCapture log;
  EXPECT_FALSE(GameData::CheckLinkCompleted("tbl_tal", "talent", "t9"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "有錯誤。找不到 tbl_tal: t9 的 index. "));
  EXPECT_FALSE(GameData::CheckLinkCompleted("tbl_tal", "talent", "t4"));

  // The lookup goes from value to key. "b" sits under "3" and under "x"; "x" is no number, so 3 is
  // the answer, and a value that is not there gives -1.
  JSONNode members = JSONNode::parse(R"({"0":"a","3":"b","x":"b"})");
  EXPECT_EQ(GameData::GetIndexFromJson(members, "b"), 3);
  EXPECT_EQ(GameData::GetIndexFromJson(members, "c"), -1);
}

TEST_F(QueriesTest, CopiesAgainstTheLevelTable) {
  // The row of the next level sets the price: at LV 3 the row with Level 4 asks for 10 copies, so
  // 10 are enough and 9 are not. The row with Level 3 would have accepted 9.
  auto bow = Own("w_bow", {{"TYPE", "weapon"}, {"LV", 3}, {"QTY", 10}});
  std::string id = *bow->Identifier();
  EXPECT_TRUE(GameData::IsQtyUpgradeable("tbl_lv", "LV", id, 4));
  bow->SetProperty("QTY", 9);
  EXPECT_FALSE(GameData::IsQtyUpgradeable("tbl_lv", "LV", id, 4));
  // At the maximum the level table is not read at all.
  bow->SetProperty("LV", 4);
  // Reading "tbl_missing" would log an error, so a count of zero shows that the maximum is
  // compared before the table is touched.
  LogCapture log;
  EXPECT_FALSE(GameData::IsQtyUpgradeable("tbl_missing", "LV", id, 4));
  EXPECT_EQ(log.Count(LogLevel::Error), 0u);
  // Below it a missing row answers false with a line.
  EXPECT_FALSE(GameData::IsQtyUpgradeable("tbl_lv", "LV", id, 9));
  EXPECT_EQ(log.Count(LogLevel::Error), 1u);
}

TEST_F(QueriesTest, RarestAndHighestOwnedItems) {
  EXPECT_EQ(GameData::GetMaxRarityId("weapon", "", ""), "");
  // The order of these calls matters, since on a tie the item owned earlier stays. w_sword and
  // w_bow2 both have LV 7 and w_sword is returned. f_1 has LV 9 but is no weapon, so it must not
  // win.
  Own("w_sword", {{"TYPE", "weapon"}, {"LV", 7}, {"USE", 1}});
  Own("w_bow", {{"TYPE", "weapon"}, {"LV", 2}, {"USE", 1}});
  Own("w_bow2", {{"TYPE", "weapon"}, {"LV", 7}, {"USE", 1}});
  Own("f_1", {{"TYPE", "fairy"}, {"LV", 9}});
  EXPECT_EQ(GameData::GetMaxRarityId("weapon", "", ""), "w_bow");  // SS3 (31) over A6 (22); w_bow2 ties
  EXPECT_EQ(GameData::GetMaxRarityId("weapon", "weapon_type", "Sword"), "w_sword");
  EXPECT_EQ(GameData::GetMaxRarityId("weapon", "weapon_type", "Gun"), "");
  EXPECT_EQ(GameData::GetMaxLvId("weapon", "", ""), "w_sword");
  EXPECT_EQ(GameData::GetMaxLvId("weapon", "weapon_type", "Bow"), "w_bow2");

  LogCapture log;
  // This bow has an unreadable rarity and no LV. Each query logs it and passes over it, and the
  // remaining bows still give the same answers as before.
  Own("w_odd", {{"TYPE", "weapon"}});
  EXPECT_EQ(GameData::GetMaxRarityId("weapon", "weapon_type", "Bow"), "w_bow");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "\"Z9\" is no rarity"));
  EXPECT_EQ(GameData::GetMaxLvId("weapon", "weapon_type", "Bow"), "w_bow2");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "has no \"LV\""));

  // With the filter the bows are put to 0 and w_sword alone keeps USE 1. Two empty filter strings
  // then reach every weapon.
  GameData::SetAllItemWith("weapon", "USE", 0, "weapon_type", "Bow");
  EXPECT_EQ(GameData::GetTraitKeywordMatchVal("TYPE", "weapon", "USE", 1).size(), 1u);
  GameData::SetAllItemWith("weapon", "USE", 0, "", "");
  EXPECT_EQ(GameData::GetTraitKeywordMatchVal("TYPE", "weapon", "USE", 1).size(), 0u);
}

TEST_F(QueriesTest, ItemValuesFromTheScripts) {
  Define(R"(
    function Get_Item_Data(kind, id)
      if kind == "broken" then error("no such kind") end
      if kind == "none" then return nil end
      return { ATK = 5, Hold_ATK = 2, HP = 1.5, Hold_Hold_HP = 3 }
    end
  )");
  // Keys with the "Hold_" prefix go to Item2 without it, the others to Item1. The prefix is
  // removed even when repeated: Hold_Hold_HP = 3 arrives as Item2.HP, beside Item1.HP = 1.5.
  ExpectSnippets({
      {"local d = CS.GameData.GetItemTwoValueDict('weapon', 'w_bow') return d.Item1.ATK, d.Item2.ATK, d.Item1.HP",
       "5 2 1.5"},
      {"local d = CS.GameData.GetItemTwoValueDict('weapon', 'w_bow') return d.Item2.HP, d.Item1.Hold_ATK", "3 nil"},
      {"return CS.GameData.GetItemTwoValue('weapon', 'w_bow').Hold_ATK", "2"},
  });
  LogCapture log;
  ExpectSnippets({
      {"local d = CS.GameData.GetItemTwoValueDict('broken', 'x') return d.Item1, d.Item2", "nil nil"},
      {"local d = CS.GameData.GetItemTwoValueDict('none', 'x') return d.Item1, d.Item2", "nil nil"},
  });
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no such kind"));
  EXPECT_EQ(log.Count(LogLevel::Error), 3u);  // the script's failure, then no data twice
}

TEST_F(QueriesTest, GuardianInBattle) {
  auto guardian = Own("g_fire", {{"TYPE", "guardian"}, {"USE", 0}});
  GameData::UpdateCollection();
  EXPECT_FALSE(GameData::CheckGuardianExist());
  // The changed flag is seen without another UpdateCollection.
  guardian->SetProperty("USE", 1);
  EXPECT_TRUE(GameData::CheckGuardianExist());

  // The guardian still has USE 1 here, yet the answer turns false: in this mode the "Guardian"
  // entry of the "dungeon_dia" object decides.
  Global::State().CurrentGameMode = GameMode::dungeon_dia;
  EXPECT_FALSE(GameData::CheckGuardianExist());  // no team object of the mode
  GameData::UpdateTrait("dungeon_dia", "Hero1", std::string_view("h_sword"));
  EXPECT_FALSE(GameData::CheckGuardianExist());  // a team without a guardian
  GameData::UpdateTrait("dungeon_dia", "Guardian", std::string_view("g_fire"));
  EXPECT_TRUE(GameData::CheckGuardianExist());
}

TEST_F(QueriesTest, ItemViewsFollowTheAccountAndDoNotPileUp) {
  GameData::UpdateCollection();
  std::size_t subscribers = account_->OnCollectionChanged.Count();
  EXPECT_EQ(subscribers, 9u);
  // Each round rebuilds or queries the views. Had a rebuild left its old subscriptions in place,
  // the count would grow past nine.
  for (int i = 0; i < 5; ++i) {
    GameData::UpdateCollection();
    GameData::GetMaxRarityId("weapon", "", "");
    GameData::SetAllItemWith("weapon", "USE", 0, "", "");
  }
  EXPECT_EQ(account_->OnCollectionChanged.Count(), subscribers);
  // Both items are added after the last UpdateCollection, so the views must learn of them from the
  // account's own event, each taking just its TYPE.
  Own("w_bow", {{"TYPE", "weapon"}});
  Own("h_bow", {{"TYPE", "hero"}});
  EXPECT_EQ(GameData::State().weaponCollection->Count(), 1);
  EXPECT_EQ(GameData::State().heroCollection->Count(), 1);
  EXPECT_EQ(GameData::State().guardianCollection->Count(), 0);
}

}  // namespace
}  // namespace moxa::test
