// Reward grants through the content's own rule hooks, the reward page and icons, chests and
// summons, on the packed content.
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/signals.h"
#include "gamedata/lobby_link.h"
#include "gamedata/reward_screens.h"
#include "tests/gamedata/content_fixture.h"
#include "tests/gamedata/link_recorders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <tuple>

namespace moxa::test {
namespace {

using engine::LogCapture;
using engine::LogLevel;
using moxa::JSONNode;

// Grants rewards on the packed content and checks what the account holds afterwards. Make turns
// Lua source into a payload, GrandPayload applies it through the content's hooks and returns the
// granted entries as a JSON array, or null when nothing was granted. The tests then read the owned
// items and the wallet rather than trusting the returned JSON alone. The display fixture adds
// recorders that keep what the page and icon code handed over. The chest fixture adds a settable
// clock and a count of reload signals, and refreshes the chest list before reading it.
class RewardsTest : public ContentTest {
 protected:
  // The code must be a Lua expression, since "return " is put in front of it, and its first result
  // must be a table.
  lua::Table Make(const std::string& code) { return env().DoString("return " + code, "test")[0].AsTable(); }
  std::string Text(const std::shared_ptr<Trait>& t, const char* key) {
    return t->GetProperty<std::optional<std::string>>(key).value_or("<none>");
  }
};

TEST_F(RewardsTest, ANewStackableItemGetsItsDefaultsOnceAndLaterCopiesOnlyAddToIt) {
  // A payload is an array of entry tables, even when it has a single entry.
  JSONNode first = GameData::GrandPayload(Make(R"({ { Item = "hero_105", Amount = 1 } })"));
  ASSERT_TRUE(first.is_array());
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]["Item"], "hero_105");
  auto hero = Owned("hero_105");
  ASSERT_TRUE(hero);
  EXPECT_EQ(Text(hero, "TYPE"), "hero");
  EXPECT_EQ(hero->GetProperty<std::int64_t>("LV"), 1);
  EXPECT_EQ(hero->GetProperty<std::int64_t>("USE"), 0);
  EXPECT_EQ(hero->GetProperty<std::int64_t>("POS"), 0);
  EXPECT_EQ(hero->GetProperty<std::int64_t>("SKILL_LV"), 1);
  EXPECT_EQ(hero->GetProperty<double>("QTY"), 1);

  // Moving LV off its default of 1 exposes a second grant that applies the defaults again. The new
  // copies only raise QTY, from 1 to 1 + 2 = 3.
  hero->SetProperty("LV", std::int64_t{4});
  ASSERT_TRUE(GameData::GrandPayload(Make(R"({ { Item = "hero_105", Amount = 2 } })")).is_array());
  EXPECT_EQ(hero->GetProperty<double>("QTY"), 3);
  EXPECT_EQ(hero->GetProperty<std::int64_t>("LV"), 4);
  EXPECT_EQ(Text(hero, "TYPE"), "hero");

  // Other kinds take the id up to its first "_" and have no skill level.
  ASSERT_TRUE(GameData::GrandPayload(Make(R"({ { Item = "weapon_bow_2", Amount = 1 } })")).is_array());
  auto weapon = Owned("weapon_bow_2");
  ASSERT_TRUE(weapon);
  // The id has two underscores, so cutting at the last one instead of the first would give
  // "weapon_bow" here.
  EXPECT_EQ(Text(weapon, "TYPE"), "weapon");
  EXPECT_EQ(weapon->GetProperty<std::int64_t>("LV"), 1);
  EXPECT_EQ(Text(weapon, "SKILL_LV"), "<none>");
}

TEST_F(RewardsTest, CurrenciesDropsAndPayloadsThatGrantNothing) {
  JSONNode gold = GameData::GrandPayload(Make(R"({ { Currency = "GLD", Amount = 250 } })"));
  ASSERT_EQ(gold.size(), 1u);
  EXPECT_EQ(gold[0]["Currency"], "GLD");
  EXPECT_EQ(GameData::GetWallet("GLD"), 250);
  EXPECT_EQ(account_->Count(), 1);  // the wallet only

  // A drop entry is rolled into concrete entries before the grant.
  JSONNode dropped = GameData::GrandPayload(Make(R"({ { Drop = "idle_bonus" } })"));
  // One drop entry comes back as two granted entries, so the result lists what was rolled and not
  // what was asked for. The EXP check is a lower bound only.
  ASSERT_EQ(dropped.size(), 2u);
  EXPECT_GE(GameData::GetWallet("EXP"), 10);

  // The capture stays open to the end of the test, so the log checks below search everything
  // logged from here on.
  LogCapture log;
  EXPECT_TRUE(GameData::GrandPayload(Make("{}")).is_null());
  EXPECT_TRUE(log.Contains(LogLevel::Info, "錯誤！GrandPayload 內容為空"));
  EXPECT_TRUE(GameData::GrandPayload(Make(R"({ { Item = "no_such_item", Amount = 1 } })")).is_null());
  // A malformed payload grants nothing at all, not the entries before the bad one.
  std::int64_t before = GameData::GetWallet("GLD");
  // The first entry is valid and the bare 7 is not a table. A grant that worked entry by entry
  // would leave the balance 5 above the value read before the call.
  EXPECT_TRUE(GameData::GrandPayload(Make(R"({ { Currency = "GLD", Amount = 5 }, 7 })")).is_null());
  EXPECT_EQ(GameData::GetWallet("GLD"), before);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "not an array of entry tables"));
  // A default-constructed Table is a different input from the empty table made from "{}" above,
  // and it also gives null.
  EXPECT_TRUE(GameData::GrandPayload(lua::Table()).is_null());
}

TEST_F(RewardsTest, ProcessRewardGrantsATableCell) {
  // The payload comes from the cell in row "3", column "value". The wallet check shows that the
  // call grants it as well as returning it.
  JSONNode day3 = GameData::ProcessReward("tbl_daily_reward", "3", "value");
  ASSERT_EQ(day3.size(), 1u);
  EXPECT_EQ(GameData::GetWallet("GLD"), 800);
  // Each case differs from the working call in one argument: a row, a column and a table that
  // yield no payload. The balance must still be 800 after all three.
  for (auto [table, key, column] : {std::tuple{"tbl_daily_reward", "99", "value"},
                                    {"tbl_daily_reward", "3", "key"},
                                    {"tbl_no_such_table", "3", "value"}})
    EXPECT_TRUE(GameData::ProcessReward(table, key, column).is_null()) << table << " " << key << " " << column;
  EXPECT_EQ(GameData::GetWallet("GLD"), 800);
}

TEST_F(RewardsTest, AHookThatRaisesGivesNullToTheScriptAndTheFramesGoOn) {
  // Replaces the content's hook with one that raises, so the grant fails inside Lua and not in the
  // C++ checks on the payload.
  Define("Payload.Resolve = function() error('resolver broke') end");
  game::Bindings::Initialize();
  LogCapture log;
  // The call is made from a script, unlike the direct C++ calls in the other tests. The comparison
  // with nil runs in Lua, so "true" means the script got an ordinary value and was not aborted by
  // the error.
  EXPECT_EQ(Eval(R"(return GameData.GrandPayload({ { Currency = "GLD", Amount = 5 } }, "") == nil)"), "true");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "resolver broke"));
  EXPECT_EQ(GameData::GetWallet("GLD"), 0);
  std::int64_t frame = engine::Time::frameCount();
  // The frame count must go up by exactly the three frames asked for, which shows that the error
  // did not stop the runtime.
  Frames(3);
  EXPECT_EQ(engine::Time::frameCount(), frame + 3);
}

// The lobby's top canvas, its header, and what the reward screens were handed.
using Lobby = RecordingLobby;
using Screens = RecordingRewardScreens;

// Adds a lobby with a top canvas and a recorder for the reward screens. The fixture keeps its own
// shared pointers to both, so a test can read the records directly and can unregister a link
// halfway through.
class RewardDisplayTest : public RewardsTest {
 protected:
  void SetUp() override {
    RewardsTest::SetUp();
    lobby_->top = engine::ui::CreateUIObject("CanvasTop");
    LobbyLink::Register(lobby_);
    RewardScreens::Register(screens_);
    // The content's page carries the reward screens' component; any object serves as the prefab here.
    Global::State().Instance->ShowRewardPrefab =
        engine::Ref<engine::GameObject>(engine::ui::CreateUIObject("PagePrefab"));
  }
  void TearDown() override {
    // The links are registered through static calls and are not tied to the fixture's lifetime.
    // Clearing them keeps this test's recorders from being reached by the next one.
    LobbyLink::Register(nullptr);
    RewardScreens::Register(nullptr);
    RewardsTest::TearDown();
  }
  std::shared_ptr<Lobby> lobby_ = std::make_shared<Lobby>();
  std::shared_ptr<Screens> screens_ = std::make_shared<Screens>();
};

TEST_F(RewardDisplayTest, AnAutoClosingPageGoesAfterItsSecondsOfRealTimeEvenWhenPaused) {
  JSONNode granted = GameData::GrandPayload(Make(R"({ { Currency = "DIA", Amount = 5 } })"));
  // With scaled time stopped, a page that still closes below must be counting real time.
  engine::Time::SetTimeScale(0);
  GameData::ShowRewardPage(granted, 2);
  ASSERT_EQ(screens_->pages.size(), 1u);
  // The recorder holds a plain pointer, which cannot tell that its object was destroyed. A Ref
  // turns false when that happens, so it is taken while the page still exists.
  engine::Ref<engine::GameObject> page(screens_->pages[0].first);
  EXPECT_EQ(page->parent(), lobby_->top);
  EXPECT_EQ(screens_->pages[0].second, granted);
  EXPECT_EQ(lobby_->headerRedraws, 1);
  EXPECT_TRUE(GameData::State().heroCollection);  // the item views were rebuilt
  // 1.9 seconds is just short of the delay of 2, and 0.2 more makes 2.1, so the two checks bracket
  // the moment of closing.
  rt().RunSeconds(1.9);
  EXPECT_TRUE(page);
  rt().RunSeconds(0.2);
  EXPECT_FALSE(page);

  // Without a delay the page stays; closed by the player first, its delay does nothing.
  GameData::ShowRewardPage(granted, 0);
  GameData::ShowRewardPage(granted, 1);
  engine::Ref<engine::GameObject> stays(screens_->pages[1].first), closed(screens_->pages[2].first);
  // The page is destroyed by hand while its delay of 1 second is pending. The 1.5 seconds below
  // take the delay past its end, when it has to cope with a page that is gone.
  engine::Destroy(closed.Get());
  rt().RunSeconds(1.5);
  EXPECT_TRUE(stays);
  EXPECT_FALSE(closed);
}

TEST_F(RewardDisplayTest, NoLobbyNoPage) {
  // Only the lobby is taken away. The screens stay registered, so an empty record means the
  // missing canvas stopped the page before it was handed over.
  LobbyLink::Register(nullptr);
  LogCapture log;
  GameData::ShowRewardPage(JSONNode::array(), 2);
  EXPECT_TRUE(screens_->pages.empty());
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "no top canvas"));
}

TEST_F(RewardDisplayTest, OneIconPerEntryInOrder) {
  // The content's icon carries the shell's component; any object serves as the prefab here.
  engine::GameObject* prefab = engine::ui::CreateUIObject("IconPrefab");
  engine::GameObject* list = engine::ui::CreateUIObject("List", lobby_->top);
  // Writes the recorded icons as "type:content" plus "x" and the amount, joined by spaces, then
  // empties the record so that each case sees its own icons only.
  auto describe = [&] {
    std::string out;
    for (const auto& i : screens_->icons)
      out += (out.empty() ? "" : " ") + i.type + ":" + i.content + "x" + std::to_string(i.amount);
    screens_->icons.clear();
    return out;
  };
  struct Case {
    // Empty means no payload at all, which is tested apart from an empty string.
    std::optional<std::string_view> payload;
    const char* icons;
  };
  // A bare object counts as a list of one. An amount may be text, so "3" is read as 3, and a
  // missing amount becomes 0. An entry that is itself a string of JSON is parsed once more. An
  // entry with no known kind still gets an icon, with an empty type and content. No payload, empty
  // text, text that is not JSON and an entry that is a bare number give no icon.
  for (const Case& c : std::vector<Case>{
           {R"({"Item": "hero_101", "Amount": 2})", "Item:hero_101x2"},
           {R"([{"Currency": "GLD", "Amount": 100}, {"Item": "hero_101", "Amount": "3"}, {"Drop": "tbl_chest1"}])",
            "Currency:GLDx100 Item:hero_101x3 Drop:tbl_chest1x0"},
           {R"(["{\"Currency\": \"DIA\", \"Amount\": 7}"])", "Currency:DIAx7"},
           {R"([{"Amount": 4}])", ":x4"},
           {"", ""},
           {std::nullopt, ""},
           {"not json", ""},
           {"[1]", ""},
       }) {
    GameData::BuildRewardIcon(c.payload, prefab, list);
    EXPECT_EQ(describe(), c.icons) << c.payload.value_or("<none>");
  }
  // The first four cases make 1 + 3 + 1 + 1 = 6 icons and the last four make none. Counting the
  // children shows that the icons were really placed under the list and not just recorded.
  EXPECT_EQ(list->childCount(), 6);
}

class ChestsTest : public RewardsTest {
 protected:
  void SetUp() override {
    RewardsTest::SetUp();
    // The handler captures this fixture, so TearDown has to unsubscribe it before the fixture is
    // destroyed.
    token_ = engine::ui::Signals::Subscribe("Chest", "Reload", [this](const std::string&) { ++reloads_; });
  }
  void TearDown() override {
    engine::ui::Signals::Unsubscribe(token_);
    RewardsTest::TearDown();
  }
  // Holds the UTC clock at one fixed second until the next call, so time does not move on between
  // grants. The value is captured by copy because the source is called after this method has
  // returned.
  void At(std::int64_t unixSeconds) {
    rt().clock().SetUtcSource([unixSeconds] { return std::chrono::system_clock::from_time_t(unixSeconds); });
  }
  std::vector<std::string> Listed() {
    // Refreshes the list from the account first, so that the ids read below include the latest
    // grants.
    GameData::GetAllChest();
    std::vector<std::string> out;
    for (const ChestInfo& c : GameData::OwnedChestDict()) out.push_back(c.Id);
    return out;
  }
  engine::EventToken token_{};
  int reloads_ = 0;
};

TEST_F(ChestsTest, AGrantedChestWaitsItsTableTimeOnlyWhenAskedTo) {
  // Startup made the chest templates.
  for (const char* id : {"tbl_chest1", "tbl_chest2", "tbl_chest3", "tbl_chest4"})
    EXPECT_TRUE(Sandbox::Instance()->Get(id)) << id;
  At(1'700'000'000);
  // The second argument decides the wait: true takes the table's time, "30" for this chest, and
  // false gives "0". Both grants send the reload signal.
  GameData::ChestGrant("tbl_chest2", true);
  GameData::ChestGrant("tbl_chest2", false);
  EXPECT_EQ(reloads_, 2);
  GameData::GetAllChest();
  const auto& chests = GameData::OwnedChestDict();
  ASSERT_EQ(chests.size(), 2u);
  EXPECT_EQ(chests[0].WaitTime, "30");
  EXPECT_EQ(chests[1].WaitTime, "0");
  // Two grants of the same template make two chests with their own identifiers and a QTY of 1
  // each, unlike stackable items, which add up in one entry.
  EXPECT_NE(chests[0].Identifier, chests[1].Identifier);
  for (const ChestInfo& c : chests) {
    EXPECT_EQ(c.Id, "tbl_chest2");
    EXPECT_EQ(c.BD, 1'700'000'000);
    EXPECT_EQ(c.QTY, 1);
    // The joined text is empty only if all three times are empty, so one check covers them.
    EXPECT_EQ(c.OpenTime + c.UnlockTime + c.WatchAdTime, "");
    EXPECT_EQ(GameData::GetTraitValue(c.Identifier, "TYPE"), "Chest");
  }

  LogCapture log;
  // There is no template with this id, so nothing is granted and the reload count stays at 2.
  GameData::ChestGrant("tbl_chest9", true);
  EXPECT_EQ(reloads_, 2);
  EXPECT_TRUE(log.Contains("無此模版資料 寶箱: tbl_chest9"));
}

TEST_F(ChestsTest, TheListIsOldestFirstWithEqualTimesInAccountOrder) {
  // The chest with the later time is granted first, so a list in grant order would start with
  // tbl_chest4. The other two share one time and were granted as 3 then 1, so sorting ties by id
  // would swap them.
  At(1'700'000'100);
  GameData::ChestGrant("tbl_chest4", false);
  At(1'700'000'000);
  GameData::ChestGrant("tbl_chest3", false);
  GameData::ChestGrant("tbl_chest1", false);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"tbl_chest3", "tbl_chest1", "tbl_chest4"}));
}

TEST_F(ChestsTest, OpeningRollsGrantsAndUsesTheChestUpOnlyWhenTheRollGaveSomething) {
  GameData::ChestGrant("tbl_chest1", false);
  GameData::GetAllChest();
  // The identifier names this one chest, while Id names its template. It is copied out because the
  // list is refilled later in the test.
  std::string chest = GameData::OwnedChestDict().at(0).Identifier;

  LogCapture log;
  // One table has no entries to roll. The other always rolls an item that does not exist, so its
  // roll succeeds and only the grant fails.
  Define(R"(tbl_empty_drop = { Entries = {} }
            tbl_refused_drop = { Entries = { { Weight = 1, Item = "no_such_item", Amount = 1 } } })");
  // The table to roll and the chest to use up are separate arguments, which lets a real chest be
  // paired with tables that fail.
  EXPECT_TRUE(GameData::OpenChest("tbl_no_such_drop", chest).is_null());
  EXPECT_TRUE(log.Contains("DropTableName 內容為空 tbl_no_such_drop"));
  EXPECT_TRUE(GameData::OpenChest("tbl_empty_drop", chest).is_null());
  EXPECT_TRUE(log.Contains("Roll 內容為空 tbl_empty_drop"));
  EXPECT_TRUE(GameData::CheckExisting(chest));

  // The content's wood chest rolls two currency entries.
  JSONNode granted = GameData::OpenChest("tbl_chest1", chest);
  ASSERT_TRUE(granted.is_array());
  EXPECT_GE(granted.size(), 1u);
  EXPECT_FALSE(GameData::CheckExisting(chest));
  // The four balances are added up because the test does not fix which currencies come out of the
  // roll.
  EXPECT_GT(GameData::GetWallet("GLD") + GameData::GetWallet("DIA") + GameData::GetWallet("TokenTalent") +
                GameData::GetWallet("TokenSummonHero"),
            0);

  // A roll the grant refuses still uses the chest up.
  GameData::ChestGrant("tbl_chest1", false);
  GameData::GetAllChest();
  // The first chest was used up above, so the new one is the only one in the list.
  chest = GameData::OwnedChestDict().at(0).Identifier;
  // The result is null here as it is for a failed roll, yet the chest is gone. A caller cannot
  // tell from null alone whether the chest is still owned.
  EXPECT_TRUE(GameData::OpenChest("tbl_refused_drop", chest).is_null());
  EXPECT_FALSE(GameData::CheckExisting(chest));
}

TEST_F(ChestsTest, EverySummonTableRollsAnItemThatIsTypedOnArrival) {
  // Runs the content's own loader before the base tables are read below.
  Define("load_summon_table()");
  int tables = 0;
  for (const char* base :
       {"tbl_summon_hero_base", "tbl_summon_gear_base", "tbl_summon_tower_base", "tbl_summon_fairy_base"}) {
    JSONNode rows = GameData::GetTableAll(base);
    ASSERT_TRUE(rows.is_object()) << base;
    for (auto it = rows.begin(); it != rows.end(); ++it, ++tables) {
      // The row keys of a base table are themselves the names of the tables to roll.
      JSONNode granted = GameData::OpenSummon(it.key());
      ASSERT_EQ(granted.size(), 1u) << it.key();
      std::string item = granted[0]["Item"];
      auto owned = Owned(item);
      ASSERT_TRUE(owned) << item;
      EXPECT_EQ(Text(owned, "TYPE"), item.substr(0, item.find('_'))) << item;
    }
  }
  // Without this count, base tables with no rows would let the loops pass without rolling
  // anything.
  EXPECT_GE(tables, 8);
  LogCapture log;
  EXPECT_TRUE(GameData::OpenSummon("tbl_summon_hero_lv_99").is_null());
  EXPECT_TRUE(log.Contains("TableName 內容為空 tbl_summon_hero_lv_99"));
}

TEST_F(ChestsTest, TheWinningChestIsThatOfTheHighestThresholdNotAboveTheScore) {
  // The thresholds are JSON keys, so they are text, and they are listed out of order on purpose of
  // the check. For 250 both "0" and "100" qualify and the higher one gives "silver". A score equal
  // to a threshold reaches it, so 300 gives "gold", while -1 is below them all and gives an empty
  // name.
  Define(R"(tbl_config.WinningChest.value = '{"100":"silver","0":"wood","300":"gold"}')");
  for (auto [score, chest] : {std::pair{250, "silver"}, {300, "gold"}, {99, "wood"}, {0, "wood"}, {-1, ""}})
    EXPECT_EQ(GameData::GetWinningChest(score), chest) << score;
  // A key that is not a number, an array in place of an object, and text that is not JSON. Each
  // value carries its own Lua quotes because it is pasted into an assignment.
  for (const char* bad : {R"('{"a":"wood"}')", "'[1, 2]'", "'not json'"}) {
    Define(std::string("tbl_config.WinningChest.value = ") + bad);
    // A new capture for each value, so an error logged for one cannot satisfy the check for the
    // next.
    LogCapture log;
    EXPECT_EQ(GameData::GetWinningChest(500), "") << bad;
    EXPECT_GT(log.Count(LogLevel::Error), 0u) << bad;
  }
}

}  // namespace
}  // namespace moxa::test
