// The stage and level passes and the reward tracks on a guest account at moxa-server.
#include "engine/ui/driver.h"
#include "engine/ui/signals.h"
#include "meta/passes.h"
#include "meta/reward_track.h"
#include "tests/meta/meta_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace moxa::test {
namespace {

// Counts the lobby's red-dot signals.
class DotSignals {
 public:
  // The handler captures this, so the object has to stay in place until the destructor
  // unsubscribes. Only signals sent after construction are counted, so the cases create it right
  // before their taps.
  DotSignals() {
    token_ = engine::ui::Signals::Subscribe(GameData::kRedDotCategory, GameData::kRedDotSignal,
                                            [this](const std::string&) { ++count; });
  }
  ~DotSignals() { engine::ui::Signals::Unsubscribe(token_); }
  int count = 0;

 private:
  engine::EventToken token_;
};

// Names come back in child order, so comparing the list also checks the order on screen. A null
// parent gives an empty list.
std::vector<std::string> ChildNames(engine::GameObject* parent) {
  std::vector<std::string> out;
  for (int i = 0; parent && i < parent->childCount(); ++i) out.push_back(parent->GetChild(i)->name);
  return out;
}

class PassScreenTest : public MetaTest {
 protected:
  // Gives the account an item by writing its trait directly, with no purchase flow.
  void Own(const char* item) { GameData::UpdateTrait(item, 1, 0, "shopitem"); }
  // The stage page is there as soon as PassMain opens, while the level page needs its tab pressed
  // first. Cases write their profile values before calling this, so the page is built from them.
  PassPage* OpenPage(bool level) {
    Open("PassMain");
    if (level) PassMain::Instance->_BtnPassLevel();
    Frames(2);
    return level ? static_cast<PassPage*>(PassLevel::Instance.Get()) : PassStage::Instance.Get();
  }
  static std::vector<std::string> Rows(PassPage* page) { return ChildNames(page->ContentLayer.Get()); }
  static std::string Total(PassPage* page) { return page->ClaimAllTotal->text(); }
  // Rows are named after their mark, such as "1-5". A mark outside the built window gives null.
  static PassItem* Row(PassPage* page, const std::string& id) {
    for (int i = 0; i < page->ContentLayer->childCount(); ++i)
      if (page->ContentLayer->GetChild(i)->name == id) return page->ContentLayer->GetChild(i)->GetComponent<PassItem>();
    return nullptr;
  }
};

TEST_F(PassScreenTest, TheStageWindowStartsNearTheFirstUncollectedMark) {
  struct Case {
    const char* name;
    bool pass;
    const char* free;
    const char* withPass;
    const char* stage;
    const char* first;
    const char* last;
  };
  // There are two marks a chapter, so 20 rows from 1-5 end at 10-10. In the second case the first
  // open mark is 7-10, and the window starts ten marks earlier at 2-10 and ends at 12-5. The third
  // has the same lists, but owning the pass makes its empty lane count, which pulls the window
  // back to 1-5.
  for (const Case& c : std::vector<Case>{
           {"a new account", false, "1-0", "1-0", "1-3", "1-5", "10-10"},
           {"free 1-5..7-5 at 9-2", false, "1-0,1-5,1-10,2-5,2-10,3-5,3-10,4-5,4-10,5-5,5-10,6-5,6-10,7-5", "1-0",
            "9-2", "2-10", "12-5"},
           {"the pass with an empty lane", true, "1-0,1-5,1-10,2-5,2-10,3-5,3-10,4-5,4-10,5-5,5-10,6-5,6-10,7-5", "1-0",
            "9-2", "1-5", "10-10"},
       }) {
    // The item stays owned for the rest of the loop, so the case with the pass has to come last.
    if (c.pass) Own("shopitem_pass_stage");
    GameData::SetProfile(PassStage::kFreeKey, c.free);
    GameData::SetProfile(PassStage::kPassKey, c.withPass);
    GameData::SetProfile(GameData::kStageKey, c.stage);
    PassPage* page = OpenPage(false);
    auto rows = Rows(page);
    ASSERT_EQ(rows.size(), 20u) << c.name;
    EXPECT_EQ(rows.front(), c.first) << c.name;
    EXPECT_EQ(rows.back(), c.last) << c.name;
    EXPECT_EQ(page->Bought->activeSelf(), c.pass) << c.name;
    PassMain::Instance->_BtnCloseMe();
    // Gives the closed screen time to go before the next case opens a new one.
    Frames(30);
  }
}

TEST_F(PassScreenTest, OnStageSixOnlyTheFreeLaneOfTheFirstMarkIsClaimedOnce) {
  GameData::SetProfile(PassStage::kFreeKey, "1-0");
  GameData::SetProfile(GameData::kStageKey, "1-6");
  PassPage* page = OpenPage(false);
  // Stage 1-6 is past 1-5 but short of 1-10, and the pass lane adds nothing without its item, so
  // one claim is open.
  EXPECT_EQ(Total(page), "1");
  PassItem* row = Row(page, "1-5");
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->BtnReward->interactable());
  EXPECT_FALSE(row->BtnReward2->interactable());
  EXPECT_TRUE(row->Reward2Locked->activeSelf());
  EXPECT_EQ(row->Amount->text(), "x500");
  EXPECT_FALSE(Row(page, "1-10")->BtnReward->interactable());
  DotSignals dots;
  InFrame([row] {
    row->_Btn_Reward();
    row->_Btn_Reward();   // a second tap on the stale row claims nothing
    row->_Btn_Reward2();  // no pass item: the pass lane stays shut
  });
  EXPECT_EQ(GameData::GetWallet("GLD"), 500);
  EXPECT_EQ(Profile(PassStage::kFreeKey), "1-0,1-5");
  EXPECT_EQ(Profile(PassStage::kPassKey), "");
  // Three taps send one signal, because the two refused ones send none.
  EXPECT_EQ(dots.count, 1);
  EXPECT_EQ(Total(page), "0");
  EXPECT_FALSE(page->ClaimAllBtn->interactable());
  Reload();
  EXPECT_EQ(Profile(PassStage::kFreeKey), "1-0,1-5");
  EXPECT_EQ(GameData::GetWallet("GLD"), 500);
}

TEST_F(PassScreenTest, LevelWindowsAndClaimAll) {
  struct Case {
    const char* name;
    bool pass;
    const char* free;
    const char* withPass;
    const char* first;
    const char* last;
    const char* total;
    std::int64_t gold;
    const char* freeAfter;
    const char* passAfter;
  };
  // Level 37 has reached the seven marks 5 to 35. The first case has 20, 25, 30 and 35 left, so 4
  // * 300 gold, and its last row 115 is the twentieth mark counted from 20. With the pass, four
  // free and seven pass rewards make 11. New marks are appended in claim order and not sorted,
  // hence "0,10,5,15" in the second case.
  for (const Case& c : std::vector<Case>{
           {"5, 10, 15 at 37", false, "0,5,10,15", "0", "5", "115", "4", 4 * 300, "0,5,10,15,20,25,30,35", "0"},
           {"a list without 5", false, "0,10", "0", "5", "100", "6", 6 * 300, "0,10,5,15,20,25,30,35", "0"},
           {"with the pass and \"0\"", true, "0,5,10,15", "0", "5", "100", "11", 11 * 300, "0,5,10,15,20,25,30,35",
            "0,5,10,15,20,25,30,35"},
       }) {
    SCOPED_TRACE(c.name);
    if (c.pass) Own("shopitem_pass_level");
    GameData::SetProfile("LV", 37);
    GameData::SetProfile(PassLevel::kFreeKey, c.free);
    GameData::SetProfile(PassLevel::kPassKey, c.withPass);
    // The wallet carries over from case to case, so each one measures its own gain.
    std::int64_t gold = GameData::GetWallet("GLD");
    PassPage* page = OpenPage(true);
    auto rows = Rows(page);
    // Stops here on an empty page, since front() and back() on an empty vector are undefined.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), c.first);
    EXPECT_EQ(rows.back(), c.last);
    EXPECT_EQ(Total(page), c.total);
    page->_Btn_ClaimAll();
    page->_Btn_ClaimAll();  // two taps in one frame: one claim
    EXPECT_EQ(GameData::GetWallet("GLD") - gold, c.gold);
    EXPECT_EQ(Profile(PassLevel::kFreeKey), c.freeAfter);
    EXPECT_EQ(Profile(PassLevel::kPassKey), c.passAfter);
    EXPECT_EQ(Total(page), "0");
    PassMain::Instance->_BtnCloseMe();
    Frames(30);
  }
  Reload();
  // These are the lists the last case left, read back after a fresh sign-in.
  EXPECT_EQ(Profile(PassLevel::kPassKey), "0,5,10,15,20,25,30,35");
}

TEST_F(PassScreenTest, AClaimThatGrantsNothingIsTakenBack) {
  // The entry still parses but names a drop that does not exist, so the fault shows only when the
  // reward is granted. Every stage mark ending in -5 uses this key.
  Eval(R"(tbl_config.PassStageReward5 = { value = '{"Drop":"no_such_drop","Amount":1}' })");
  GameData::SetProfile(PassStage::kFreeKey, "1-0");
  GameData::SetProfile(GameData::kStageKey, "2-1");
  PassPage* page = OpenPage(false);
  // Stage 2-1 is past 1-5 and 1-10. Both count, as the total does not look into the drop.
  ASSERT_EQ(Total(page), "2");
  Row(page, "1-5")->_Btn_Reward();
  // The mark is not left in the list, so the failed reward stays open, and the player gets the
  // "failed" text.
  EXPECT_EQ(Profile(PassStage::kFreeKey), "1-0");
  ASSERT_FALSE(box_->texts.empty());
  EXPECT_EQ(box_->texts.back(), GameData::GetTrans("failed", GameData::kSystemTexts));
  // The failure does not block the next mark, which leaves a gap at 1-5 in the list.
  Row(page, "1-10")->_Btn_Reward();
  EXPECT_EQ(Profile(PassStage::kFreeKey), "1-0,1-10");
  EXPECT_EQ(GameData::GetWallet("DIA"), 20);
}

TEST_F(PassScreenTest, MarksAndTheirRewards) {
  EXPECT_EQ(PassItem::RewardKey(PassRewardType::PassLevel, "100"), "PassLevelReward100");
  // Marks past 100 share the reward entries of the lower ones, while a level that is not a mark
  // gives an empty key.
  EXPECT_EQ(PassItem::RewardKey(PassRewardType::PassLevel, "105"), "PassLevelReward5");
  EXPECT_EQ(PassItem::RewardKey(PassRewardType::PassLevel, "7"), "");
  // Only the number after the dash picks the entry, so chapter 3 pays like any other chapter.
  EXPECT_EQ(PassItem::RewardKey(PassRewardType::PassStage, "3-10"), "PassStageReward10");
  EXPECT_EQ(PassItem::RewardKey(PassRewardType::PassStage, "3-7"), "");
  // Chapter and stage compare as numbers. As plain text "2-10" would sort after "10-5" and before
  // "2-5", the reverse of both expectations.
  EXPECT_LT(PassStage::CompareStageStrings("2-10", "10-5"), 0);
  EXPECT_GT(PassStage::CompareStageStrings("2-10", "2-5"), 0);
  // The search returns the first gap, 1-10, although the later 2-5 is already collected.
  EXPECT_EQ(PassStage::FirstUncollected({"1-0", "1-5", "2-5"}), "1-10");
  // A reward that does not read shows nothing and cannot be claimed; the rest builds.
  Eval(R"(tbl_config.PassLevelReward5 = { value = "not json" })");
  GameData::SetProfile("LV", 12);
  GameData::SetProfile(PassLevel::kFreeKey, "0");
  PassPage* page = OpenPage(true);
  EXPECT_EQ(Rows(page).size(), 20u);
  // Level 12 is past marks 5 and 10, and neither counts while PassLevelReward5 does not read.
  EXPECT_EQ(Total(page), "0");
  Row(page, "5")->_Btn_Reward();
  EXPECT_EQ(Profile(PassLevel::kFreeKey), "0");
  // Mark 100 has an entry of its own, so its amount still shows.
  EXPECT_EQ(Row(page, "100")->Amount->text(), "x100");
}

// Reads the reward tracks back from the screen: bars are found by the threshold they are named
// after, and the state of a lane is turned into a word that the cases can compare.
class TrackTest : public MetaTest {
 protected:
  engine::GameObject* Content(const char* popup) {
    return engine::ui::Find(std::string("Canvas/CanvasTop/") + popup + "/Panel/Scroll/Viewport/Content");
  }
  // Looks the bar up anew on each call, so a popup opened again gives its own bars. Null means the
  // popup or the step is not there.
  engine::GameObject* Bar(const char* popup, const std::string& name) {
    engine::GameObject* content = Content(popup);
    for (int i = 0; content && i < content->childCount(); ++i)
      if (content->GetChild(i)->name == name) return content->GetChild(i);
    return nullptr;
  }
  // The first active object wins, in the order button, collected mark, lock. A missing button
  // means the bar has no such lane, and "?" means that none of the three is active. The other two
  // pointers are used only when the button exists.
  static std::string State(engine::GameObject* btn, engine::GameObject* collected, engine::GameObject* locked) {
    if (!btn) return "none";
    return btn->activeSelf() ? "claim" : collected->activeSelf() ? "collected" : locked->activeSelf() ? "locked" : "?";
  }
  // The normal lane comes first and the pass lane second. The bar has to exist and carry an
  // ArenaRewardBar, as neither is checked here.
  std::pair<std::string, std::string> Lanes(engine::GameObject* bar) {
    auto* b = bar->GetComponent<ArenaRewardBar>();
    return {State(b->CollectBtn_Normal.Get(), b->Collected_Normal.Get(), b->LockedIcon_Normal.Get()),
            State(b->CollectBtn_Pass.Get(), b->Collected_Pass.Get(), b->LockedIcon_Pass.Get())};
  }
};

TEST_F(TrackTest, TheArenaTrackRunsFromTheTopDownToZeroWithTheArrowOnTheCurrentStep) {
  // One point short of 60, so the current step is 40: it is the highest step reached and not the
  // nearest one.
  GameData::SetProfile("SCORE", 59);
  Open("ArenaReward");
  Frames(2);
  EXPECT_EQ(ChildNames(Content("ArenaReward")), (std::vector<std::string>{"100", "80", "60", "40", "20", "0"}));
  EXPECT_TRUE(Bar("ArenaReward", "40")->Find("RewardCurrentArrow"));
  EXPECT_EQ(engine::ui::GetText("Canvas/CanvasTop/ArenaReward/Panel/Scroll/Viewport/Content/40/RewardCurrentArrow/"
                                "CurrentScore"),
            "59");
  EXPECT_FALSE(Bar("ArenaReward", "60")->Find("LanePass"));  // no pass-lane payload: no lane
  EXPECT_TRUE(Bar("ArenaReward", "100")->Find("LanePass"));
  // Step 100 lies above the score of 59, and its border is grey.
  EXPECT_EQ(Bar("ArenaReward", "100")->GetComponent<ArenaRewardBar>()->Border->color,
            engine::Color(0.5f, 0.5f, 0.5f, 1));
}

TEST_F(TrackTest, TheLanesFollowTheScoreThePassAndTheCollectedLists) {
  struct Case {
    int score;
    const char* pass;
    const char* normal;
    const char* withPass;
    const char* normalState;
    const char* passState;
  };
  // The bar looked at is step 20, which a score of 10 misses and 30 reaches. An empty pass date
  // keeps the pass lane locked, while a date that has passed still opens it. Each lane turns to
  // "collected" by its own list.
  for (const Case& c : std::vector<Case>{
           {10, "2030-01-01 00:00:00", "0", "0", "locked", "locked"},
           {30, "", "0", "0", "claim", "locked"},
           {30, "2020-01-01 00:00:00", "0,20", "0", "collected", "claim"},  // an ended pass still counts
           {30, "2030-01-01 00:00:00", "0,20", "0,20", "collected", "collected"},
       }) {
    GameData::SetProfile("SCORE", c.score);
    GameData::SetProfile(GameData::kPassKey, c.pass);
    GameData::SetProfile("ArenaRewardNormalCollected", c.normal);
    GameData::SetProfile("ArenaRewardPassCollected", c.withPass);
    engine::GameObject* popup = Open("ArenaReward");
    Frames(1);
    auto [normal, pass] = Lanes(Bar("ArenaReward", "20"));
    EXPECT_EQ(normal, c.normalState) << c.score << " " << c.pass << " " << c.normal;
    EXPECT_EQ(pass, c.passState) << c.score << " " << c.pass << " " << c.withPass;
    // Bars are looked up by path, so the old popup has to be gone before the next case opens one
    // under the same name.
    engine::Destroy(popup);
    Frames(1);
  }
}

TEST_F(TrackTest, AClaimGrantsOnceAndSendsTheDot) {
  // A score of 25 reaches step 20 but not 40 or 60.
  GameData::SetProfile("SCORE", 25);
  GameData::SetProfile(GameData::kPassKey, "2030-01-01 00:00:00");
  Open("ArenaReward");
  Frames(2);
  auto* bar = Bar("ArenaReward", "20")->GetComponent<ArenaRewardBar>();
  DotSignals dots;
  bar->_BtnCollectNormal();
  bar->_BtnCollectNormal();
  bar->_BtnCollectPass();
  bar->_BtnCollectPass();
  Bar("ArenaReward", "60")->GetComponent<ArenaRewardBar>()->_BtnCollectNormal();  // not reached
  EXPECT_EQ(GameData::GetWallet("GLD"), 1000);
  EXPECT_EQ(GameData::GetWallet("DIA"), 20);
  // Five taps send two signals, one for each lane that paid.
  EXPECT_EQ(dots.count, 2);
  // The same bar object is read again after the claims, so its lanes change in place.
  EXPECT_EQ(Lanes(bar->gameObject()), std::make_pair(std::string("collected"), std::string("collected")));
  Reload();
  // Step 0 is in both lists although no tap here claimed it.
  EXPECT_EQ(GameData::GetArenaRewardNormalCollected(), (std::vector<int>{0, 20}));
  EXPECT_EQ(GameData::GetArenaRewardPassCollected(), (std::vector<int>{0, 20}));
  EXPECT_EQ(GameData::GetWallet("GLD"), 1000);
}

TEST_F(TrackTest, TheStarTrack) {
  GameData::SetProfile("STAR", 25);
  GameData::SetProfile("StarRewardCollected", "0,10");
  Open("StarReward");
  Frames(2);
  EXPECT_EQ(ChildNames(Content("StarReward")), (std::vector<std::string>{"30", "20", "10", "0"}));
  EXPECT_TRUE(Bar("StarReward", "20")->Find("RewardCurrentArrow"));
  // The star bar has one lane, so State is used directly. The bar is found by name on each call
  // and so shows the state after a claim.
  auto state = [&](const char* name) {
    auto* b = Bar("StarReward", name)->GetComponent<StarRewardBar>();
    return State(b->CollectBtn.Get(), b->Collected.Get(), b->LockedIco.Get());
  };
  EXPECT_EQ(state("30"), "locked");
  EXPECT_EQ(state("20"), "claim");
  EXPECT_EQ(state("10"), "collected");
  DotSignals dots;
  Bar("StarReward", "20")->GetComponent<StarRewardBar>()->_BtnCollect();
  Bar("StarReward", "20")->GetComponent<StarRewardBar>()->_BtnCollect();
  // Step 30 lies above the 25 stars, so this tap adds neither gold nor a signal.
  Bar("StarReward", "30")->GetComponent<StarRewardBar>()->_BtnCollect();
  EXPECT_EQ(GameData::GetWallet("GLD"), 1500);
  EXPECT_EQ(state("20"), "collected");
  EXPECT_EQ(dots.count, 1);
  EXPECT_EQ(Profile("StarRewardCollected"), "0,10,20");
}

}  // namespace
}  // namespace moxa::test
