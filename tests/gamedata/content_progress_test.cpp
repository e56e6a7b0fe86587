// The packed content's quests, tracks, buffs and tutorial overlays under the game data's own
// rules: what a new account sees, and what the battle script hears of a buff renewal.
#include "engine/runtime.h"
#include "engine/ui/rect_transform.h"
#include "gamedata/date.h"
#include "gamedata/lobby_link.h"
#include "gamedata/text.h"
#include "tests/gamedata/content_fixture.h"
#include "tests/gamedata/link_recorders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace moxa::test {
namespace {

class ContentProgressTest : public ContentTest {
 protected:
  void SetUp() override {
    ContentTest::SetUp();
    At(2024, 3, 5, 12);
  }
  static bool Due(RedDot kind) {
    const auto& dots = Global::State().RedDotList;
    return std::count(dots.begin(), dots.end(), kind) == 1;
  }
};

TEST_F(ContentProgressTest, ANewAccountsQuestsTracksAndDots) {
  // Every daily quest is open after the reset; one at its target can be claimed.
  GameData::QuestReset();
  EXPECT_FALSE(GameData::QuestDailyCanGetReward());
  GameData::AddQuestAmount("quest_107", 1);
  EXPECT_TRUE(GameData::QuestDailyCanGetReward());
  EXPECT_FALSE(GameData::QuestNewbieCanGetReward());
  EXPECT_FALSE(GameData::GetQuestList().empty());
  for (const std::string& name : GameData::GetQuestList()) {
    auto first = GameData::GetQuestSegmentData(name, 0);
    EXPECT_GT(first.current, 0) << name;
    EXPECT_TRUE(first.payload.is_array()) << name;
  }

  EXPECT_GE(GameData::GetScoreTable().size(), 3u);
  EXPECT_GE(GameData::GetStarTable().size(), 3u);
  GameData::SetProfile(GameData::kScoreKey, std::int64_t{0});
  EXPECT_EQ(GameData::GetScorePrev(), 0);
  EXPECT_EQ(GameData::GetScoreNext(), GameData::GetScoreTable().begin()->first);

  GameData::RedDotCheck();
  EXPECT_TRUE(Due(RedDot::DailyReward));  // never collected
  EXPECT_TRUE(Due(RedDot::FreeGift));     // no gift taken
  EXPECT_TRUE(Due(RedDot::QuestDaily));
  EXPECT_FALSE(Due(RedDot::AlbumWeapon));  // nothing of the group owned
}

TEST_F(ContentProgressTest, ARenewedBuffReachesTheBattleScript) {
  GameData::UpdateTrait("shopitem_magic_remove_ad", 1, 1, "shopitem");
  for (const char* buff : GameData::kMagicBuffs)
    GameData::UpdateTrait(buff, "EXPIRE", std::string_view("2000-1-1 00:00:00"));
  GameData::CheckMagic();
  EXPECT_EQ(Eval("return ingame_state.changes.magic"), "1");
  EXPECT_EQ(Eval("return ingame_state.magic.magic_101"), "2024-03-05 12:30:00");
  EXPECT_EQ(Eval("return ingame_state.magic.magic_105"), "2000-1-1 00:00:00");  // waits for the others

  EXPECT_EQ(GameData::GetToturialStepTotal(), 3);
}

}  // namespace
}  // namespace moxa::test
