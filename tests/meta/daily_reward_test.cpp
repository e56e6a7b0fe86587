// The daily log-in reward and the currency overview on a guest account at moxa-server.
#include "engine/runtime.h"
#include "engine/ui/driver.h"
#include "meta/daily_reward.h"
#include "tests/meta/meta_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace moxa::test {
namespace {

// The tests move the clock with SetNow and follow a claim through the popup's icons, the stored
// profile and the wallet. A claim is recorded as a list of days plus the time it was made, and the
// next day becomes ready 24 hours later. An open popup notices this while frames run, or at once
// when Init is called. Since the clock does not advance the popup by itself, each SetNow is
// followed by one of the two.
class DailyRewardTest : public MetaTest {
 protected:
  void SetUp() override {
    MetaTest::SetUp();
    // "0" is the list with no day claimed; claiming day 1 makes it "0,1". The date far in the past
    // leaves no waiting time, so day 1 is ready at once.
    GameData::SetProfile("DailyRewardCollected", "0");
    GameData::SetProfile("DailyRewardCollectedDate", "2000-01-01");
  }
  DailyRewardIcon* Icon(int day) {
    DailyReward* popup = DailyReward::Instance.Get();
    // Days count from 1 and children from 0, so day 7 is child 6. A missing popup or icon gives
    // null, which ReadyDay skips.
    if (!popup || day < 1 || day > popup->ContentLayer->childCount()) return nullptr;
    return popup->ContentLayer->GetChild(day - 1)->GetComponent<DailyRewardIcon>();
  }
  // The day that offers its claim, 0 for none.
  int ReadyDay() {
    for (int day = 1; day <= DailyReward::kDays; ++day)
      if (Icon(day) && Icon(day)->ReadyCollectedFx->activeSelf()) return day;
    return 0;
  }
  std::string TimeText() { return DailyReward::Instance->TimeText->text(); }
};

TEST_F(DailyRewardTest, AClaimAtTenReadiesTheNextDayAtTenAndThePopupReopensItself) {
  Open("DailyReward");
  rt().RunSeconds(0.4);  // the popup slides in
  ASSERT_EQ(ReadyDay(), 1);
  EXPECT_TRUE(Icon(2)->Locked->activeSelf());
  EXPECT_EQ(TimeText(), "");
  ASSERT_TRUE(engine::ui::Tap("Canvas/CanvasTop/DailyReward/Panel/Days/DailyRewardIcon/Ready/BtnClaim"));
  Frames(1);
  EXPECT_EQ(GameData::GetWallet("GLD"), 600);
  EXPECT_EQ(Profile("DailyRewardCollected"), "0,1");
  EXPECT_EQ(Profile("DailyRewardCollectedDate"), "2026-03-04 10:00:00");
  EXPECT_EQ(GameData::GetProfile<int>("DailyRewardCollectedTotal"), 1);
  EXPECT_TRUE(Icon(1)->Collected->activeSelf());
  EXPECT_EQ(ReadyDay(), 0);
  EXPECT_FALSE(TimeText().empty());
  // Calling the handler directly goes past the button, so the refusal has to come from the handler
  // itself.
  Icon(2)->ProcessReward();  // a tap with nothing claimable grants nothing
  EXPECT_EQ(GameData::GetWallet("GLD"), 600);

  // One second short of 24 hours after the claim: the countdown reads "00:01" and day 2 still
  // refuses.
  SetNow("2026-03-05 09:59:59");
  rt().RunSeconds(0.6);
  EXPECT_EQ(TimeText(), "00:01");
  Icon(2)->ProcessReward();
  EXPECT_EQ(Profile("DailyRewardCollected"), "0,1");
  // The reference turns false once its popup is destroyed, which tells a reopened popup from one
  // that merely refreshed.
  engine::Ref<DailyReward> first = DailyReward::Instance;
  SetNow("2026-03-05 10:00:00");
  rt().RunSeconds(0.6);
  EXPECT_FALSE(first);  // closed, and a new one opened
  ASSERT_TRUE(DailyReward::Instance);
  EXPECT_EQ(ReadyDay(), 2);
  EXPECT_EQ(lobby_->top->childCount(), 2);  // the reward page and the reopened popup
  Reload();
  EXPECT_EQ(Profile("DailyRewardCollected"), "0,1");
  EXPECT_EQ(GameData::GetWallet("GLD"), 600);
}

TEST_F(DailyRewardTest, SevenClaimsWrapToDayOne) {
  Open("DailyReward");
  Frames(1);
  for (int day = 1; day <= 7; ++day) {
    // Claims fall on consecutive dates at the same hour, each exactly 24 hours after the last. Day
    // 1 gives "04" with a padding zero, day 7 gives "10" without.
    SetNow("2026-03-" + std::string(day + 3 < 10 ? "0" : "") + std::to_string(day + 3) + " 10:00:00");
    DailyReward::Instance->Init();
    Frames(1);
    ASSERT_EQ(ReadyDay(), day);
    Icon(day)->ProcessReward();
    // The second call must add nothing; the total of 7 after the loop would otherwise be higher.
    Icon(day)->ProcessReward();
  }
  Frames(1);
  // The seventh claim resets the list to "0" while the total keeps counting. Day 1 stays locked
  // until another 24 hours have passed.
  EXPECT_EQ(Profile("DailyRewardCollected"), "0");
  EXPECT_EQ(GameData::GetProfile<int>("DailyRewardCollectedTotal"), 7);
  EXPECT_EQ(GameData::GetWallet("DIA"), 60);
  EXPECT_EQ(ReadyDay(), 0);
  EXPECT_TRUE(Icon(1)->Locked->activeSelf());
  EXPECT_FALSE(TimeText().empty());
  SetNow("2026-03-11 10:00:00");
  DailyReward::Instance->Init();
  Frames(1);
  ASSERT_EQ(ReadyDay(), 1);
  Icon(1)->ProcessReward();
  Reload();
  EXPECT_EQ(Profile("DailyRewardCollected"), "0,1");
}

TEST_F(DailyRewardTest, ClosingStopsTheCountdown) {
  GameData::SetProfile("DailyRewardCollectedDate", "2026-03-04 09:00:00");
  engine::GameObject* popup = Open("DailyReward");
  Frames(1);
  engine::Ref<DailyReward> daily = DailyReward::Instance;
  daily->_BtnCloseMe();
  SetNow("2026-03-05 09:00:00");
  // The clock now stands 24 hours after the stored claim, when an open popup would reopen itself.
  // A countdown that outlived the close would bring the popup back here.
  rt().RunSeconds(1);
  EXPECT_FALSE(engine::ui::Find("Canvas/CanvasTop/DailyReward"));
  // The reference is tested before Existing is read, because the closed popup may already be
  // destroyed.
  EXPECT_FALSE(popup && daily && daily->Existing);
}

TEST_F(MetaTest, TheCurrencyOverviewShowsGoldShortAndTheRestWithSeparators) {
  // Equal amounts leave the format as the only difference: gold shows 12000 in thousands with two
  // decimals, diamonds in full. The third currency is listed even at 0.
  GameData::UpdateWallet("GLD", 12000);
  GameData::UpdateWallet("DIA", 12000);
  Open("CurrencyOverview");
  engine::GameObject* list = engine::ui::Find("Canvas/CanvasTop/CurrencyOverview/Panel/List");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->childCount(), 3);
  auto* gold = list->GetChild(0)->GetComponent<CurrencyOverviewItem>();
  EXPECT_EQ(gold->Total->text(), " 12.00A");
  EXPECT_EQ(gold->Desc->text(), GameData::GetTrans("currency_GLD", GameData::kSystemTexts));
  EXPECT_EQ(list->GetChild(1)->GetComponent<CurrencyOverviewItem>()->Total->text(), " 12,000");
  EXPECT_EQ(list->GetChild(2)->GetComponent<CurrencyOverviewItem>()->Total->text(), " 0");
}

}  // namespace
}  // namespace moxa::test
