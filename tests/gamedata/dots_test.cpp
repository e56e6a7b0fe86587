// The notification dots over small tables and a fixed UTC clock: the whole check and its
// signal, the album rule, the arena lanes, the star and segmented-quest dots and the advert
// collection.
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/ui/signals.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "tests/gamedata/gamedata_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace moxa::test {
namespace {

using engine::LogCapture;
using engine::LogLevel;

// Checks when each notification dot enters and leaves the shared RedDotList. A test writes profile
// values or owned items, runs one check or the whole RedDotCheck, and then reads the list. The
// list lives in the global state, not in the account, so a dot left by one case is still there
// when the next begins, and the checks must remove dots as well as add them. The clock is fixed
// because some dots depend on the day.
class DotsTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    Define(R"(
      tbl_album_base = {
        album_w = { id = "album_w", Stackable = true, rarity = "N", type = "Weapon",
                    group = { "w_sword", "w_bow", "w_bow2" }, maxlv = 5 },
        album_one = { id = "album_one", Stackable = true, rarity = "N", type = "Fairy", group = { "f_1" }, maxlv = 2 },
        album_bad = { id = "album_bad", Stackable = true, rarity = "N", type = "Gear", group = { "h_sword" },
                      maxlv = "many" },
      }
      tbl_arena_score = {
        ["100"] = { key = 100, value = { { Currency = "GLD", Amount = 1 } }, BattlePass = { { Currency = "DIA", Amount = 1 } } },
        ["200"] = { key = 200, value = { { Currency = "GLD", Amount = 2 } }, BattlePass = { { Currency = "DIA", Amount = 2 } } },
        ["300"] = { key = 300, value = { { Currency = "GLD", Amount = 3 } }, BattlePass = { { Currency = "DIA", Amount = 3 } } },
      }
      tbl_star = {
        ["10"] = { key = 10, value = { { Currency = "GLD", Amount = 10 } } },
        ["30"] = { key = 30, value = { { Currency = "GLD", Amount = 30 } } },
      }
      tbl_quest = {
        quest_d1 = { id = "quest_d1", daily = "yes", max = "2" },
        [1] = { index = 1, name = "quest_seg", max = 10, value = { { Currency = "GLD", Amount = 10 } } },
      }
      tbl_freegift_base = { fg = { id = "fg", PlayAd = "no", Max = "1" } }
      tbl_daily_reward = { ["1"] = { key = 1, value = { { Currency = "GLD", Amount = 1 } } } }
    )");
    // TraitLoad finds the table by its name, so the Define above has to come first.
    GameData::TraitLoad("tbl_album_base");
    At(2024, 3, 5, 12);
  }
  static const std::vector<RedDot>& Dots() { return Global::State().RedDotList; }
  // Exactly one entry counts as due, so a dot listed twice fails just like a missing one.
  static bool Due(RedDot kind) { return std::count(Dots().begin(), Dots().end(), kind) == 1; }
  // Replaces the account under the same Sandbox key, so items owned in one case cannot count in
  // the next. RedDotList is not cleared.
  void NewAccount() {
    Sandbox::Instance()->Delete(account_);
    account_ = std::make_shared<Account>();
    Sandbox::Instance()->Insert(std::string(Sandbox::kAccount), account_);
  }
  void OwnAt(const std::string& id, int lv) { Own(id, {{"LV", std::int64_t{lv}}}); }
};

TEST_F(DotsTest, TheWholeCheckKeepsEachKindOnceAndSignalsOncePerRun) {
  int signals = 0;
  auto token =
      engine::ui::Signals::Subscribe(GameData::kRedDotCategory, GameData::kRedDotSignal, [&](const std::string& text) {
        EXPECT_EQ(text, "");
        ++signals;
      });
  // The list starts with a dot that the check must leave alone, Mission, and a doubled one that it
  // must reduce to a single entry.
  Global::State().RedDotList = {RedDot::Mission, RedDot::DailyReward, RedDot::DailyReward};
  GameData::SetProfile("quest_d1", std::int64_t{2});                   // a daily quest at its target
  GameData::SetProfile("LV", std::int64_t{10});                        // level-pass milestones 5 and 10 unpaid
  GameData::SetProfile(GameData::kStageKey, std::string_view("1-6"));  // past stage-pass milestone 1-5
  for (const char* id : {"w_sword", "w_bow", "w_bow2"}) OwnAt(id, 1);  // album_w can rise to 1

  GameData::RedDotCheck();
  // The second run finds every dot already set; it must add no duplicates, yet still send its
  // signal.
  GameData::RedDotCheck();
  // The callback holds a reference to the local counter, so it must be removed before the test
  // returns.
  engine::ui::Signals::Unsubscribe(token);
  EXPECT_EQ(signals, 2);
  for (RedDot kind : {RedDot::DailyReward, RedDot::QuestDaily, RedDot::FreeGift, RedDot::PassStage, RedDot::PassLevel,
                      RedDot::AlbumWeapon, RedDot::Mission})
    EXPECT_TRUE(Due(kind)) << static_cast<int>(kind);
  for (RedDot kind : {RedDot::UnreadMail, RedDot::QuestRepeat, RedDot::QuestNewbie, RedDot::AlbumGear,
                      RedDot::AlbumFairy, RedDot::QuestReward, RedDot::StarReward})
    EXPECT_EQ(std::count(Dots().begin(), Dots().end(), kind), 0) << static_cast<int>(kind);
  // Six kinds raised by the check plus the Mission dot that was there before.
  EXPECT_EQ(Dots().size(), 7u);

  // Collected today: the daily dot goes at the next check, and the others stay where they are.
  GameData::SetDailyRewardCollected(1);
  // A single check changes only its own kind, so the quest dot outlives the removal of the daily
  // one.
  GameData::DailyRewardRedDot();
  EXPECT_FALSE(Due(RedDot::DailyReward));
  EXPECT_TRUE(Due(RedDot::QuestDaily));
}

TEST_F(DotsTest, AnAlbumEntryRisesBelowItsMaximumWhenItsWholeGroupIsAtItsNextLevel) {
  struct Case {
    const char* what;
    int entry;               // -1: not owned
    std::vector<int> group;  // levels of w_sword, w_bow, w_bow2; -1: not owned
    bool rises;
  };
  // The next level is the entry's own plus one, with an unowned entry counting as 0. At 2 every
  // member needs level 3, so 3 3 2 fails on the last one. At 4, members at 5 lift it to its maxlv
  // of 5; from there no group level helps.
  const Case cases[] = {
      {"owned at 2, group 3 3 2", 2, {3, 3, 2}, false}, {"owned at 2, group 3 3 3", 2, {3, 3, 3}, true},
      {"not owned, group at 1", -1, {1, 1, 1}, true},   {"not owned, one member missing", -1, {1, -1, 1}, false},
      {"at its maximum", 5, {9, 9, 9}, false},          {"just below it", 4, {5, 5, 5}, true},
  };
  const char* members[] = {"w_sword", "w_bow", "w_bow2"};
  for (const Case& c : cases) {
    NewAccount();
    if (c.entry >= 0) OwnAt("album_w", c.entry);
    for (int i = 0; i < 3; ++i)
      if (c.group[i] >= 0) OwnAt(members[i], c.group[i]);
    EXPECT_EQ(GameData::AlbumCanUpgrade("album_w"), c.rises) << c.what;
    GameData::CanAlbumTypeUpgradeRedDot();
    // album_w is the only Weapon entry, so the dot for the type must agree with the answer for
    // that entry. Cases that rise and cases that do not follow each other, which also tests that
    // an old dot is taken away.
    EXPECT_EQ(Due(RedDot::AlbumWeapon), c.rises) << c.what;
  }

  // A group of one reads back as a bare id; a "maxlv" that is no number never rises (logged).
  NewAccount();
  // One level is enough for album_one, which is not owned and so rises to 1. The gear piece is far
  // above what album_bad needs, leaving the unreadable maxlv as the only thing that can hold it
  // back.
  OwnAt("f_1", 1);
  OwnAt("h_sword", 7);
  LogCapture log;
  EXPECT_TRUE(GameData::AlbumCanUpgrade("album_one"));
  EXPECT_FALSE(GameData::AlbumCanUpgrade("album_bad"));
  // Counted here, before the later calls can add lines of their own.
  EXPECT_EQ(log.Count(LogLevel::Error), 1u);
  EXPECT_FALSE(GameData::AlbumCanUpgrade("no_such_entry"));
  GameData::CanAlbumTypeUpgradeRedDot();
  EXPECT_TRUE(Due(RedDot::AlbumFairy));
  EXPECT_FALSE(Due(RedDot::AlbumGear));
}

TEST_F(DotsTest, TheArenaDotWeighsThePassLaneOnlyForAPassHolder) {
  struct Case {
    const char* pass;  // "BattlePass"
    const char* normal;
    const char* paid;
    bool due;
  };
  // The score of 250 set below reaches the milestones 100 and 200 but not 300, so a lane is
  // settled once its list holds both. In the first row the pass lane lacks 200, which does not
  // matter without a pass.
  const Case cases[] = {
      {"", "0,100,200", "0,100", false},                    // no pass: the free lane is all paid
      {"2020-01-01 00:00:00", "0,100,200", "0,100", true},  // a pass, even an ended one: 200 unpaid
      {"2020-01-01 00:00:00", "0,100,200", "0,100,200", false},
      {"", "0,100", "0,100,200", true},  // 200 free is unpaid
      {"", "0,100,two", "", false},      // unreadable: not due (logged)
  };
  GameData::SetProfile(GameData::kScoreKey, std::int64_t{250});
  for (const Case& c : cases) {
    // All three values are written for every case, so none carries over from the row before.
    GameData::SetProfile(GameData::kPassKey, std::string_view(c.pass));
    GameData::SetProfile("ArenaRewardNormalCollected", std::string_view(c.normal));
    GameData::SetProfile("ArenaRewardPassCollected", std::string_view(c.paid));
    GameData::ArenaRewardRedDot();
    EXPECT_EQ(Due(RedDot::ArenaReward), c.due) << c.pass << " | " << c.normal << " | " << c.paid;
  }
}

TEST_F(DotsTest, TheStarSegmentAndAdvertDotsRunOnlyOnTheirOwn) {
  GameData::SetProfile("STAR", std::int64_t{30});
  // With 30 stars both milestones, 10 and 30, are reached, and only 10 is marked as collected.
  GameData::SetProfile("StarRewardCollected", std::string_view("0,10"));
  GameData::SetProfile("quest_seg", std::int64_t{10});
  GameData::SetProfile("AdCollectTotal", std::int64_t{20});
  // Each of the three conditions is already met here, so a dot would show if the whole check
  // covered it.
  GameData::RedDotCheck();  // none of these is part of it
  EXPECT_FALSE(Due(RedDot::StarReward));
  EXPECT_FALSE(Due(RedDot::QuestReward));
  EXPECT_FALSE(Due(RedDot::AdCollect));

  GameData::StarRewardRedDot();
  EXPECT_TRUE(Due(RedDot::StarReward));  // 30 is unpaid
  // Marks the last open milestone as collected; the dot goes only when the check runs again.
  GameData::SetAccountStarCollected(30);
  GameData::StarRewardRedDot();
  EXPECT_FALSE(Due(RedDot::StarReward));

  GameData::QuestRedDot();
  EXPECT_TRUE(Due(RedDot::QuestReward));
  // The claim is stored under the quest's name followed by the segment's target, 10. The progress
  // value stays at 10, so it is this mark that clears the dot.
  GameData::SetProfile("quest_seg_10", std::int64_t{1});
  GameData::QuestRedDot();
  EXPECT_FALSE(Due(RedDot::QuestReward));

  // The dot needs a total of 20. Going back to 19 at the end checks that it is also removed once
  // the total is too low.
  for (auto [total, due] : {std::pair{19, false}, std::pair{20, true}, std::pair{19, false}}) {
    GameData::SetProfile("AdCollectTotal", std::int64_t{total});
    GameData::AdCollectRedDot();
    EXPECT_EQ(Due(RedDot::AdCollect), due) << total;
  }
}

}  // namespace
}  // namespace moxa::test
