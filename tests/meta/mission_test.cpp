// The lobby's main-line mission against a guest account on moxa-server: goals from the
// content's mission tables, the walk from the single table into the repeat passes, kills
// counted through the battle's interface and stored, the tutorial missions, the dot signal;
// the side bar's shortcuts.
#include "battle/mission_link.h"
#include "engine/tween/tween_animation.h"
#include "engine/ui/driver.h"
#include "engine/ui/signals.h"
#include "meta/mission.h"
#include "tests/meta/meta_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace moxa::test {
namespace {

// Sets the main-line mission panel at a chosen point of the content's tables and checks its goals,
// texts, payouts, stored kills and red dot. The position lives in the profile as table, index and
// repeat, so At is called before MakePanel or Init, which turn it into a goal. Clicking a met
// mission pays out and moves the position on, while an unmet dungeon mission shows an arrow. Kills
// reach the panel through MissionLink and are checked both on the panel and in the profile. The
// side bar has a test of its own at the end.
constexpr const char* kPanel = "Canvas/CanvasTop/Mission";

class MissionTest : public MetaTest {
 protected:
  void SetUp() override {
    MetaTest::SetUp();
    // Subscribed before a panel exists, so a signal sent during its set-up is counted too. The
    // handler holds this fixture, so TearDown must unsubscribe it.
    dotToken_ = engine::ui::Signals::Subscribe(GameData::kRedDotCategory, GameData::kRedDotSignal,
                                               [this](const std::string&) { ++dots_; });
  }
  void TearDown() override {
    engine::ui::Signals::Unsubscribe(dotToken_);
    MetaTest::TearDown();
  }
  // Only writes the profile; a panel already on the canvas keeps its old mission until Init.
  static void At(const char* table, int index, int repeat) {
    GameData::SetProfile(Mission::kTableKey, std::string(table));
    GameData::SetProfile(Mission::kIndexKey, std::int64_t{index});
    GameData::SetProfile(Mission::kRepeatKey, std::int64_t{repeat});
  }
  static engine::GameObject* Child(engine::GameObject* parent, const char* name, bool text) {
    auto* g = engine::ui::CreateUIObject(name, parent);
    engine::ui::RectOf(g)->SetSizeDelta({200, 40});
    if (text) g->AddComponent<engine::ui::Text>();
    return g;
  }
  // The lobby's panel, as the scene holds it, and 0.5 s for its set-up.
  Mission* MakePanel() {
    auto* g = engine::ui::CreateUIObject("Mission", lobby_->top);
    engine::ui::RectOf(g)->SetSizeDelta({560, 120});
    g->AddComponent<engine::ui::Image>()->raycastTarget = true;
    auto* m = g->AddComponent<Mission>();
    m->TitleTxt = engine::Ref<engine::ui::Text>(Child(g, "TitleTxt", true)->GetComponent<engine::ui::Text>());
    m->CurrentValueTxt =
        engine::Ref<engine::ui::Text>(Child(g, "CurrentValueTxt", true)->GetComponent<engine::ui::Text>());
    m->IndexTxt = engine::Ref<engine::ui::Text>(Child(g, "IndexTxt", true)->GetComponent<engine::ui::Text>());
    m->AmountTxt = engine::Ref<engine::ui::Text>(Child(g, "AmountTxt", true)->GetComponent<engine::ui::Text>());
    m->BgReady = engine::Ref<engine::GameObject>(Child(g, "BgReady", false));
    auto* arrow = Child(g, "DungeonArrow", false);
    arrow->AddComponent<engine::TweenAnimation>()->autoPlay = false;
    m->DungeonArrow = engine::Ref<engine::GameObject>(arrow);
    rt().RunSeconds(0.6);
    return m;
  }
  // Builds the expected title from the translated text itself. That text must contain the
  // placeholder: with none, find gives npos and replace throws.
  static std::string Title(const char* kind, const std::string& goal) {
    std::string t = GameData::GetTrans(kind, GameData::kSystemTexts);
    t.replace(t.find(Mission::kPlaceholder), std::string_view(Mission::kPlaceholder).size(), goal);
    return t;
  }
  std::string Text(const char* child) { return engine::ui::GetText(std::string(kPanel) + "/" + child); }
  int dots_ = 0;
  engine::EventToken dotToken_ = 0;
};

TEST_F(MissionTest, GoalsOfTheSingleRowsAndTheGrowingRepeatPasses) {
  // A pass is worth five stages and a chapter has ten, counted from the start of the base chapter.
  // Pass 3 is 15, so chapter 4 stage 5, while pass 2 is exactly 10 and stays 3-10 instead of
  // becoming 4-0.
  EXPECT_EQ(Mission::CalculateStage("3-1", 1), "3-5");
  EXPECT_EQ(Mission::CalculateStage("3-1", 2), "3-10");
  EXPECT_EQ(Mission::CalculateStage("3-1", 3), "4-5");
  EXPECT_EQ(Mission::CalculateStage("3-1", 4), "4-10");
  EXPECT_EQ(Mission::CalculateStage("31", 1), std::nullopt);
  EXPECT_EQ(Mission::CalculateStage("3-x", 1), std::nullopt);

  At(Mission::kSingleTable, 1, 1);
  Mission* m = MakePanel();
  EXPECT_EQ(m->keystr, "mission_kill_enemy");
  EXPECT_EQ(m->RequiredValue, 10);
  EXPECT_EQ(Text("IndexTxt"), "1");
  EXPECT_EQ(Text("TitleTxt"), Title("mission_kill_enemy", "10"));
  EXPECT_EQ(Text("CurrentValueTxt"), "0/10");
  EXPECT_EQ(Text("AmountTxt"), "20");

  struct Case {
    int index, repeat;
    std::int64_t value;
    const char* stage;
    const char* indexText;
  };
  // Row 1 raises its number by 50 a pass, 150 then 200, while row 2 keeps 1 and moves its stage.
  // The index text is R, the pass, a dash and the row.
  const Case cases[] = {{1, 1, 150, "", "R1-1"},   {1, 2, 200, "", "R2-1"},  {2, 1, 1, "3-5", "R1-2"},
                        {2, 2, 1, "3-10", "R2-2"}, {2, 3, 1, "4-5", "R3-2"}, {2, 4, 1, "4-10", "R4-2"}};
  for (const Case& c : cases) {
    At(Mission::kRepeatTable, c.index, c.repeat);
    m->Init();
    EXPECT_EQ(m->RequiredValue, c.value) << c.indexText;
    EXPECT_EQ(m->RequiredStage, c.stage) << c.indexText;
    EXPECT_EQ(Text("IndexTxt"), c.indexText);
  }
  EXPECT_EQ(Text("TitleTxt"), Title("mission_stage_clear", "4-10"));

  // An index without a row leaves the panel as it was.
  At(Mission::kRepeatTable, 99, 1);
  m->Init();
  EXPECT_EQ(Text("IndexTxt"), "R4-2");
  EXPECT_EQ(m->CurrentMissionIndex, 2);
}

TEST_F(MissionTest, CollectingWalksIntoTheRepeatTableAndOnToTheNextPass) {
  // The checks below look for English words, so the language is fixed before the panel writes its
  // title.
  Global::State().Lang = "EN";
  At(Mission::kSingleTable, 8, 1);  // the last single row: stage 2-1
  GameData::SetProfile("GameStartCurrentStage", std::string("2-2"));
  Mission* m = MakePanel();
  ASSERT_TRUE(m->isCompleted);
  EXPECT_TRUE(engine::ui::IsActive(std::string(kPanel) + "/BgReady"));
  // Only colour names inside colour tags turn white: "required" keeps its letters.
  std::string title = Title("mission_stage_clear", "2-1");
  EXPECT_NE(title.find("<color=red>"), std::string::npos);
  // Searching for "red>" with its bracket finds the tag; a plain "red" could hit the end of
  // "required" and break the word.
  EXPECT_EQ(Text("TitleTxt"), title.replace(title.find("red>"), 3, "white"));
  EXPECT_NE(Text("TitleTxt").find("required"), std::string::npos);
  bool hadHero = GameData::CheckExistingFromId("hero_103");
  m->_BtnClickMe();
  Frames(1);
  EXPECT_TRUE(hadHero || GameData::CheckExistingFromId("hero_103"));
  // Row 8 has no successor in the single table, so the walk goes on at row 1, pass 1 of the repeat
  // table.
  EXPECT_EQ(Profile(Mission::kTableKey), Mission::kRepeatTable);
  EXPECT_EQ(GameData::GetProfile<int>(Mission::kIndexKey), 1);
  EXPECT_EQ(GameData::GetProfile<int>(Mission::kRepeatKey), 1);
  EXPECT_EQ(Text("IndexTxt"), "R1-1");
  rt().RunSeconds(0.5);
  EXPECT_TRUE(engine::ui::Find("Canvas/CanvasTop/ShowReward"));

  At(Mission::kRepeatTable, 4, 1);  // the last repeat row: dungeon tier 2 + 1
  GameData::SetProfile("dungeon_dia_tier", std::string("3"));
  m->Init();
  ASSERT_TRUE(m->isCompleted);
  std::int64_t dia = GameData::GetWallet("DIA");
  // After the last repeat row the index returns to 1 and the pass goes up, so the kill goal
  // becomes 150 + 50 = 200.
  m->_BtnClickMe();
  EXPECT_EQ(GameData::GetWallet("DIA"), dia + 30);
  EXPECT_EQ(Text("IndexTxt"), "R2-1");
  EXPECT_EQ(m->RequiredValue, 200);
  Reload();
  EXPECT_EQ(GameData::GetProfile<int>(Mission::kRepeatKey), 2);
  EXPECT_EQ(GameData::GetProfile<int>(Mission::kIndexKey), 1);
}

TEST_F(MissionTest, KillsArriveThroughTheBattleInterfaceAndAreStoredByTens) {
  At(Mission::kSingleTable, 1, 1);
  GameData::SetProfile(Mission::kKillKey, std::int64_t{0});
  Mission* m = MakePanel();
  // Nine kills are shown but not yet stored; the tenth fills the block and writes 10.
  for (int i = 0; i < 9; ++i) MissionLink::UpdateKillEnemy(1);
  Frames(10);
  EXPECT_EQ(GameData::GetProfile<int>(Mission::kKillKey), 0);
  EXPECT_EQ(Text("CurrentValueTxt"), "9/10");
  MissionLink::UpdateKillEnemy(1);
  Frames(10);
  EXPECT_EQ(GameData::GetProfile<int>(Mission::kKillKey), 10);
  EXPECT_TRUE(m->isCompleted);
  // Kills after the last store go with the panel's end, not lost.
  MissionLink::UpdateKillEnemy(1);
  MissionLink::UpdateKillEnemy(1);
  // Destroyed at once, not at the end of a frame, so the panel's last store has run before the
  // next line reads 12: the stored 10 and the 2 since.
  engine::DestroyImmediate(m->gameObject());
  EXPECT_EQ(GameData::GetProfile<int>(Mission::kKillKey), 12);
  // Without a panel the battle's calls do nothing.
  MissionLink::UpdateKillEnemy(5);
  MissionLink::SaveKillEnemyToServer();
  EXPECT_EQ(GameData::GetProfile<int>(Mission::kKillKey), 12);
  Reload();
  EXPECT_EQ(GameData::GetProfile<int>(Mission::kKillKey), 12);

  // Kills made during another kind of mission are not counted.
  At(Mission::kSingleTable, 2, 1);
  GameData::SetProfile(Mission::kKillKey, std::int64_t{0});
  Mission* other = MakePanel();
  MissionLink::UpdateKillEnemy(3);
  // An explicit store must not write anything either, since the panel took in none of the 3 kills.
  MissionLink::SaveKillEnemyToServer();
  EXPECT_EQ(other->CurrentMissionKillEnemy, 0);
  EXPECT_EQ(GameData::GetProfile<int>(Mission::kKillKey), 0);
}

TEST_F(MissionTest, ACollectThatGrantsNothingKeepsTheMissionAndItsKills) {
  // Empties the first row's payout in the interpreter before the panel is made. The fixture resets
  // the interpreter around each test, so the change stays here.
  ASSERT_EQ(Eval("tbl_mission_single[1].payload = { {} }"), "");
  At(Mission::kSingleTable, 1, 1);
  GameData::SetProfile(Mission::kKillKey, std::int64_t{10});
  Mission* m = MakePanel();
  ASSERT_TRUE(m->isCompleted);
  // A failed payout must leave the index and the kills as they were, or the ten kills would be
  // lost for nothing. The player gets one message instead.
  m->_BtnClickMe();
  EXPECT_EQ(GameData::GetProfile<int>(Mission::kIndexKey), 1);
  EXPECT_EQ(GameData::GetProfile<int>(Mission::kKillKey), 10);
  EXPECT_EQ(m->CurrentMissionKillEnemy, 10);
  ASSERT_EQ(box_->texts.size(), 1u);
  EXPECT_EQ(box_->texts[0], GameData::GetTrans("failed", "loca_system"));
}

TEST_F(MissionTest, ATutorialIndexOpensItsTutorialInsteadOfTheRewardPage) {
  At(Mission::kSingleTable, 3, 1);  // summon once; "TutorialIndex" lists 3
  GameData::SetProfile("SummonCount_Hero", std::int64_t{1});
  Mission* m = MakePanel();
  ASSERT_TRUE(m->isCompleted);
  std::int64_t dia = GameData::GetWallet("DIA");
  m->_BtnClickMe();
  // The same wait brings up the reward page in the collecting test, so its absence here is not a
  // matter of time.
  rt().RunSeconds(0.5);
  EXPECT_EQ(GameData::GetWallet("DIA"), dia + 30);
  EXPECT_TRUE(engine::ui::Find("Canvas/CanvasTop/Tutorial_3"));
  EXPECT_FALSE(engine::ui::Find("Canvas/CanvasTop/ShowReward"));
  EXPECT_EQ(GameData::GetProfile<int>(Mission::kIndexKey), 4);
}

TEST_F(MissionTest, TheDotSignalGoesOnlyWhenTheMissionsDotChanges) {
  At(Mission::kSingleTable, 5, 1);  // the gold dungeon's tier 1
  Mission* m = MakePanel();
  EXPECT_FALSE(m->isCompleted);
  Frames(30);
  EXPECT_EQ(dots_, 0);
  auto& list = Global::State().RedDotList;
  EXPECT_EQ(std::count(list.begin(), list.end(), RedDot::Mission), 0);
  // Not met: the button points the way.
  m->_BtnClickMe();
  EXPECT_TRUE(engine::ui::IsActive(std::string(kPanel) + "/DungeonArrow"));
  // No Init follows: the panel has to notice the new tier by itself within ten frames and send one
  // signal for the change.
  GameData::SetProfile("dungeon_gld_tier", std::string("1"));
  Frames(10);
  EXPECT_TRUE(m->isCompleted);
  EXPECT_EQ(dots_, 1);
  EXPECT_EQ(std::count(list.begin(), list.end(), RedDot::Mission), 1);
  // Collected: the next mission's first check takes the dot off, once.
  m->_BtnClickMe();
  Frames(30);
  EXPECT_EQ(dots_, 2);
  EXPECT_EQ(std::count(list.begin(), list.end(), RedDot::Mission), 0);
}

TEST_F(MissionTest, TheSideBarOpensItsShortcutsOnTheTopCanvas) {
  engine::GameObject* bar = Open("SideBar");
  ASSERT_TRUE(bar);
  auto* side = bar->GetComponent<SideBar>();
  ASSERT_TRUE(side);
  // Which template opens does not matter here; only the number of children on the canvas is
  // checked, the side bar and one more.
  side->MailPrefab = engine::Ref<engine::GameObject>(engine::Templates::Load("Toast"));
  side->_BtnMail();
  EXPECT_EQ(lobby_->top->transform()->childCount(), 2);
  side->_BtnNotice();  // no template: nothing opens
  EXPECT_EQ(lobby_->top->transform()->childCount(), 2);
  side->_BtnCloseMe();
  rt().RunSeconds(0.5);
  EXPECT_FALSE(engine::ui::Find("Canvas/CanvasTop/SideBar"));
}

}  // namespace
}  // namespace moxa::test
