// The reward page and the advert collection on a guest account at moxa-server.
#include "engine/runtime.h"
#include "engine/ui/driver.h"
#include "meta/ad_collect.h"
#include "meta/reward_page.h"
#include "tests/meta/meta_fixture.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

using moxa::JSONNode;

class RewardPageTest : public MetaTest {
 protected:
  // Finds the page by its path, so it suits the part of the test where only one reward page is
  // open.
  engine::GameObject* Content() { return engine::ui::Find("Canvas/CanvasTop/ShowReward/Panel/Content"); }
};

TEST_F(RewardPageTest, RowsAppearATenthOfASecondApartInRealTimeAndNoneAfterClosing) {
  // At a time scale of zero game time stands still, so the rows below can only arrive if the page
  // paces them in real time. The last line sets the scale back to 1.
  engine::Time::SetTimeScale(0);
  GameData::ShowRewardPage(JSONNode::parse(R"([{"Currency": "GLD", "Amount": 1}, {"Currency": "DIA", "Amount": 2},
                                               {"Currency": "TokenSkill", "Amount": 3}])"),
                           0);
  Frames(1);
  ASSERT_TRUE(Content());
  EXPECT_EQ(Content()->childCount(), 1);
  EXPECT_FALSE(engine::ui::IsActive("Canvas/CanvasTop/ShowReward/Panel/BtnClose"));
  // The first row came within a frame. The second is due by 0.11 s and the third by 0.21 s; the
  // close button is checked after 0.41 s.
  rt().RunSeconds(0.11);
  EXPECT_EQ(Content()->childCount(), 2);
  rt().RunSeconds(0.1);
  EXPECT_EQ(Content()->childCount(), 3);
  EXPECT_EQ(Content()->GetChild(2)->GetComponent<ShowRewardObj>()->ItemName, "TokenSkill");
  rt().RunSeconds(0.2);
  EXPECT_TRUE(engine::ui::IsActive("Canvas/CanvasTop/ShowReward/Panel/BtnClose"));

  GameData::ShowRewardPage(JSONNode::parse(R"([{"Currency": "GLD", "Amount": 1}, {"Currency": "DIA", "Amount": 2}])"),
                           0);
  Frames(1);
  // The first page was not closed, so a lookup by path could still answer with it. The newest
  // child is the page just opened.
  engine::GameObject* second = lobby_->top->GetChild(lobby_->top->childCount() - 1);
  engine::GameObject* rows = second->Find("Panel/Content");
  EXPECT_EQ(rows->childCount(), 1);
  engine::Ref<engine::GameObject> page(second);
  // Closed with one of its two rows shown. The half second that follows runs past the moment the
  // second row was due. The Ref then reads false, while the raw pointers must not be used again.
  second->GetComponent<ShowReward>()->_BtnCloseMe();
  rt().RunSeconds(0.5);
  EXPECT_FALSE(page);

  GameData::ShowRewardPage(JSONNode::array(), 0);
  Frames(1);
  EXPECT_EQ(lobby_->top->GetChild(lobby_->top->childCount() - 1)->Find("Panel/Content")->childCount(), 0);
  engine::Time::SetTimeScale(1);
}

TEST_F(RewardPageTest, WhatARowShows) {
  struct Case {
    const char* entry;
    const char* name;
    const char* total;
    const char* rarity;
    bool sss;
  };
  auto* list = engine::ui::CreateUIObject("List", lobby_->top);
  // Currency goes before Item: the first entry names both and becomes GLD, without the SSS of
  // hero_106. An amount may be a number or a numeric string. A null currency without an item still
  // makes a row, with an empty name.
  for (const Case& c : std::vector<Case>{
           {R"({"Currency": "GLD", "Item": "hero_106", "Amount": 1000})", "GLD", "x1.00A", "", false},
           {R"({"Item": "hero_106", "Amount": 1})", "hero_106", "x1", "SSS", true},
           {R"({"Item": "hero_101", "Amount": "12"})", "hero_101", "x12", "N", false},
           {R"({"Item": "hero", "Amount": 1})", "hero", "x1", "", false},
           {R"({"Item": "potion_1", "Amount": 2})", "potion_1", "x2", "", false},
           {R"({"Currency": null, "Amount": 5})", "", "x5", "", false},
       }) {
    auto* row = ShowRewardObj::Create(engine::Templates::Load("ShowRewardObj"), list, JSONNode::parse(c.entry));
    ASSERT_TRUE(row) << c.entry;
    EXPECT_EQ(row->ItemName, c.name) << c.entry;
    EXPECT_EQ(row->Total->text(), c.total) << c.entry;
    EXPECT_EQ(row->Rarity->text(), c.rarity) << c.entry;
    EXPECT_EQ(row->SSS->activeSelf(), c.sss) << c.entry;
    EXPECT_TRUE(row->Overlay->activeSelf());
  }
  // The text before the underscore picks the table, so "hero" maps to one although no rarity was
  // found for it above.
  EXPECT_EQ(ShowRewardObj::ItemTable("hero"), "tbl_hero_base");
  EXPECT_EQ(ShowRewardObj::ItemTable("fairy_3"), "tbl_fairy_base");
}

class AdCollectTest : public MetaTest {
 protected:
  engine::GameObject* OpenWith(std::int64_t total) {
    GameData::SetProfile("AdCollectTotal", total);
    return Open("AdCollect");
  }
  static constexpr const char* kClaim = "Canvas/CanvasTop/AdCollect/Panel/ClaimBtn";
  // Needs the popup open, since the marks are looked up by its path.
  int CompletedMarks() {
    auto* marks = engine::ui::Find("Canvas/CanvasTop/AdCollect/Panel/Marks");
    int n = 0;
    for (int i = 0; i < marks->childCount(); ++i) n += marks->GetChild(i)->Find("Completed")->activeSelf() ? 1 : 0;
    return n;
  }
};

// The text shows the full count while the marks stop at 20. One claim takes 20 and leaves 27 - 20
// = 7.
TEST_F(AdCollectTest, TwentySevenGiveOneClaimAndLeaveSeven) {
  OpenWith(27);
  Frames(1);
  rt().RunSeconds(0.4);
  EXPECT_EQ(engine::ui::GetText("Canvas/CanvasTop/AdCollect/Panel/ProgressTxt"), "27/20");
  EXPECT_EQ(CompletedMarks(), 20);
  EXPECT_TRUE(engine::ui::IsInteractable(kClaim));
  std::int64_t dia = GameData::GetWallet("DIA");
  ASSERT_TRUE(engine::ui::Tap(kClaim));
  engine::ui::Tap(kClaim);  // the closing popup takes no second tap
  Frames(1);
  EXPECT_EQ(GameData::GetProfile<int>("AdCollectTotal"), 7);
  EXPECT_EQ(GameData::GetWallet("DIA"), dia + 50);
  rt().RunSeconds(0.5);
  EXPECT_FALSE(engine::ui::Find("Canvas/CanvasTop/AdCollect"));
  Reload();
  EXPECT_EQ(GameData::GetProfile<int>("AdCollectTotal"), 7);
  EXPECT_EQ(GameData::GetWallet("DIA"), dia + 50);
  EXPECT_EQ(GameData::GetWallet("GLD"), 2000);
}

TEST_F(AdCollectTest, TheClaimJudgesTheCounterAtTheTap) {
  auto* popup = OpenWith(20)->GetComponent<AdCollect>();
  Frames(1);
  // Adverts counted while the popup is open are kept; a counter spent elsewhere claims nothing.
  GameData::AdCollectAdd();
  GameData::AdCollectAdd();
  // The counter stands at 20 + 2 = 22, so this claim leaves 2. The second call finds 2, below 20,
  // and DIA stays at 50.
  popup->_BtnCollect();
  EXPECT_EQ(GameData::GetProfile<int>("AdCollectTotal"), 2);
  popup->_BtnCollect();
  EXPECT_EQ(GameData::GetProfile<int>("AdCollectTotal"), 2);
  EXPECT_EQ(GameData::GetWallet("DIA"), 50);
}

TEST_F(AdCollectTest, BelowTwentyTheClaimIsRefused) {
  auto* popup = OpenWith(0)->GetComponent<AdCollect>();
  Frames(1);
  rt().RunSeconds(0.4);
  EXPECT_EQ(engine::ui::GetText("Canvas/CanvasTop/AdCollect/Panel/ProgressTxt"), "0/20");
  EXPECT_EQ(CompletedMarks(), 0);
  EXPECT_FALSE(engine::ui::IsInteractable(kClaim));
  // The button is disabled, so the handler is called directly at 19, one short of the goal. It has
  // to refuse on the stored count, and without a message box.
  GameData::SetProfile("AdCollectTotal", 19);
  popup->_BtnCollect();
  EXPECT_EQ(GameData::GetProfile<int>("AdCollectTotal"), 19);
  EXPECT_EQ(GameData::GetWallet("DIA"), 0);
  EXPECT_TRUE(box_->texts.empty());
}

}  // namespace
}  // namespace moxa::test
