// The free gifts and the magic buffs on a guest account at moxa-server, with the advert
// stand-in set per case.
#include "engine/platform/adverts.h"
#include "engine/runtime.h"
#include "engine/ui/driver.h"
#include "engine/ui/selectable.h"
#include "meta/daily_reward.h"
#include "meta/free_gift.h"
#include "meta/magic_buff.h"
#include "tests/meta/meta_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace moxa::test {
namespace {

class AdvertTest : public MetaTest {
 protected:
  void SetUp() override {
    MetaTest::SetUp();
    ads_->Initialize();
    ads_->SetDuration(0.1f);
    engine::platform::RewardedAds::SetInstance(ads_);
  }
  void TearDown() override {
    engine::platform::RewardedAds::SetInstance(nullptr);
    MetaTest::TearDown();
  }
  std::shared_ptr<engine::platform::LocalRewardedAds> ads_ = std::make_shared<engine::platform::LocalRewardedAds>();
};

class FreeGiftTest : public AdvertTest {
 protected:
  static constexpr const char* kGifts = "Canvas/CanvasTop/FreeGift/Panel/Gifts";
  // Looks the row up afresh by its object name, since the popup may have rebuilt its rows. Null
  // when the popup is closed or has no such row.
  FreeGiftItem* Gift(const std::string& id) {
    engine::GameObject* gifts = engine::ui::Find(kGifts);
    for (int i = 0; gifts && i < gifts->childCount(); ++i)
      if (gifts->GetChild(i)->name == id) return gifts->GetChild(i)->GetComponent<FreeGiftItem>();
    return nullptr;
  }
  std::string Total(const std::string& id) { return Gift(id)->TotalTxt->text(); }
  bool Takeable(const std::string& id) { return engine::ui::IsInteractable(std::string(kGifts) + "/" + id); }
  // Taps the gift, lets any video end and closes the reward page it opened.
  void Take(const std::string& id) {
    engine::ui::Tap(std::string(kGifts) + "/" + id);
    // Longer than the 0.1 s video, so its completion has arrived before the reward page is looked
    // for.
    rt().RunSeconds(0.3);
    // Goes from the last child down, so a page leaving the canvas does not shift the ones still to
    // be visited.
    for (int i = lobby_->top->childCount() - 1; i >= 0; --i)
      if (auto* page = lobby_->top->GetChild(i)->GetComponent<ShowReward>()) page->_BtnCloseMe();
    rt().RunSeconds(0.5);
  }
  static std::string State(const std::string& key) { return GameData::GetTraitValue("freegift", key).value_or(""); }
};

TEST_F(FreeGiftTest, AGiftCoolsDownThenLocksUntilMidnight) {
  Open("FreeGift");
  rt().RunSeconds(0.4);  // the popup slides in
  engine::GameObject* gifts = engine::ui::Find(kGifts);
  ASSERT_TRUE(gifts);
  ASSERT_EQ(gifts->childCount(), 4);
  EXPECT_EQ(gifts->GetChild(1)->name, "freegift_10");  // ids sort as text
  EXPECT_EQ(gifts->GetChild(2)->name, "freegift_2");
  EXPECT_EQ(State("FreeGiftCollectedDate"), "2026-03-04 00:00:00");
  EXPECT_EQ(Total("freegift_10"), "0/3");
  EXPECT_TRUE(Gift("freegift_10")->AdIcon->activeSelf());
  EXPECT_FALSE(Gift("freegift_1")->AdIcon->activeSelf());

  Take("freegift_10");
  EXPECT_EQ(ads_->ShownCount(), 1);
  EXPECT_EQ(GameData::GetWallet("DIA"), 20);
  EXPECT_EQ(State("freegift_10"), "1");
  EXPECT_EQ(State("freegift_10_NextOpen"), "2026-03-04 10:30:00");
  EXPECT_EQ(GameData::GetQuestValue("quest_1007"), 1);
  EXPECT_FALSE(Takeable("freegift_10"));
  EXPECT_TRUE(Gift("freegift_10")->Countdown->activeSelf());
  Take("freegift_10");  // cooling down: nothing
  EXPECT_EQ(GameData::GetWallet("DIA"), 20);

  // Each time is the exact second the previous cooldown ends: the take at 10:30 holds the gift
  // until 11:00. It must open at that second, not one later. With the first take this makes 3 x 20
  // = 60 DIA.
  for (const char* at : {"2026-03-04 10:30:00", "2026-03-04 11:00:00"}) {
    SetNow(at);
    rt().RunSeconds(0.6);
    ASSERT_TRUE(Takeable("freegift_10")) << at;
    Take("freegift_10");
  }
  EXPECT_EQ(GameData::GetWallet("DIA"), 60);
  EXPECT_EQ(Total("freegift_10"), "3/3");
  EXPECT_TRUE(Gift("freegift_10")->Locked->activeSelf());
  // An hour after the third take a 30 minute cooldown would be over, so what still blocks the gift
  // is the 3/3 limit.
  SetNow("2026-03-04 12:00:00");
  rt().RunSeconds(0.6);
  EXPECT_FALSE(Takeable("freegift_10"));

  // Midnight with the popup open: every gift starts again within a tick.
  SetNow("2026-03-05 00:00:01");
  rt().RunSeconds(0.6);
  EXPECT_EQ(Total("freegift_10"), "0/3");
  EXPECT_TRUE(Takeable("freegift_10"));
  EXPECT_EQ(State("FreeGiftCollectedDate"), "2026-03-05 00:00:00");
  Reload();
  EXPECT_EQ(GameData::GetWallet("DIA"), 60);
  EXPECT_EQ(State("freegift_10"), "0");
}

TEST_F(FreeGiftTest, WithoutAVideoOnlyTheGiftsWithoutAnAdvertAreTaken) {
  ads_->SetAvailable(false);
  Open("FreeGift");
  rt().RunSeconds(0.4);
  Take("freegift_1");
  Take("freegift_10");
  EXPECT_EQ(GameData::GetWallet("GLD"), 1000);
  EXPECT_EQ(GameData::GetWallet("DIA"), 0);
  EXPECT_EQ(State("freegift_10"), "0");
  EXPECT_EQ(Total("freegift_1"), "1/1");
  // The advert-free item takes the advert gift without a video; it still counts.
  GameData::UpdateTrait(FreeGiftItem::kRemoveAd, 1, 0, "shopitem");
  Take("freegift_10");
  EXPECT_EQ(GameData::GetWallet("DIA"), 20);
  // No video ran in this test, yet the quest stands at 2: one for freegift_1 and one for the
  // advert gift.
  EXPECT_EQ(ads_->ShownCount(), 0);
  EXPECT_EQ(GameData::GetQuestValue("quest_1007"), 2);
}

TEST_F(FreeGiftTest, AGiftWithoutStateIsTakenAndOneWhoseCooldownDoesNotReadWaits) {
  Open("FreeGift");
  GameData::DeleteTraitProperty("freegift", "freegift_2_NextOpen");  // added to the table since the reset
  // The two odd states are read in opposite ways: a missing opening time means open now, while a
  // text that is no date keeps the gift shut.
  GameData::UpdateTrait("freegift", "freegift_3_NextOpen", std::string_view("soon"));
  FreeGift::Instance->Init();
  EXPECT_TRUE(Gift("freegift_2")->GetComponent<engine::ui::Button>()->interactable());
  EXPECT_FALSE(Gift("freegift_3")->GetComponent<engine::ui::Button>()->interactable());
  // Called past the button, which is disabled for freegift_3, so the completion has to check the
  // cooldown itself: 5 tokens for the first, none for the second.
  Gift("freegift_2")->CompleteMethod(true);
  Gift("freegift_3")->CompleteMethod(true);
  EXPECT_EQ(GameData::GetWallet("TokenSkill"), 5);
  EXPECT_EQ(GameData::GetWallet("TokenSummonHero"), 0);
}

TEST_F(FreeGiftTest, ARepeatedCompletionGrantsOnce) {
  Open("FreeGift");
  FreeGiftItem* gift = Gift("freegift_2");
  // Both calls land in one frame on the same row. The first changes the stored state and the
  // second must see that: 5 tokens, not 10.
  InFrame([gift] {
    gift->CompleteMethod(true);
    gift->CompleteMethod(true);
  });
  EXPECT_EQ(GameData::GetWallet("TokenSkill"), 5);
  EXPECT_EQ(State("freegift_2"), "1");
  Gift("freegift_3")->CompleteMethod(false);
  EXPECT_EQ(GameData::GetWallet("TokenSummonHero"), 0);
  EXPECT_EQ(GameData::GetQuestValue("quest_1007"), 1);
}

TEST_F(FreeGiftTest, ClosingTheDailyPopupKeepsTheGiftCountdown) {
  GameData::SetProfile("DailyRewardCollectedDate", "2026-03-04 09:00:00");
  Open("FreeGift");
  Open("DailyReward");
  ASSERT_TRUE(DailyReward::Instance);
  DailyReward::Instance->_BtnCloseMe();
  // Two seconds before midnight the text must read 00:02. Had closing the other popup stopped the
  // countdown, it would still show an older value.
  SetNow("2026-03-04 23:59:58");
  rt().RunSeconds(0.6);
  EXPECT_EQ(engine::ui::GetText("Canvas/CanvasTop/FreeGift/Panel/TimeText"), "00:02");
}

class MagicTest : public AdvertTest {
 protected:
  void SetUp() override {
    AdvertTest::SetUp();
    // Starts each buff at level 1, unused and long expired, before the popup opens.
    for (const char* magic : GameData::kMagicBuffs)
      GameData::UpdateTrait(magic, JSONNode{{"TYPE", "magic"}, {"LV", 1}, {"QTY", 0}, {"EXPIRE", "2000-1-1 00:00:00"}});
    // Puts a recorder in the place of the script function ingame_change, so a test can see which
    // kinds were reported and in what order.
    Eval("spy = {} function ingame_change(kind) spy[#spy + 1] = kind end");
    Open("Magic");
  }
  static MagicItem* Row(const char* id) {
    engine::GameObject* row = engine::ui::Find(std::string("Canvas/CanvasTop/Magic/Panel/List/") + id);
    return row ? row->GetComponent<MagicItem>() : nullptr;
  }
  static std::string Value(const char* id, const char* key) {
    return GameData::GetTraitValue(*GameData::GetIdentifierFromId(id), key).value_or("");
  }
  void Activate(const char* id) {
    Row(id)->_BtnAdClick();
    rt().RunSeconds(0.3);
  }
};

TEST_F(MagicTest, AnActivationRunsHalfAnHourAndTheFourthStartsTheBonus) {
  ASSERT_TRUE(Row("magic_101"));
  EXPECT_TRUE(Row("magic_101")->ActivateBtn->activeSelf());
  EXPECT_EQ(Row("magic_101")->MagicValue->text(), "5%");
  Activate("magic_101");
  EXPECT_EQ(Value("magic_101", "EXPIRE"), "2026-03-04 10:30:00");
  EXPECT_EQ(Value("magic_101", "QTY"), "1");
  EXPECT_EQ(GameData::GetQuestValue("quest_1007"), 1);
  EXPECT_EQ(Eval("return table.concat(spy, ',')"), "magic");
  Frames(10);
  EXPECT_FALSE(Row("magic_101")->ActivateBtn->activeSelf());
  // A running buff refuses: no video, no count.
  SetNow("2026-03-04 10:10:00");
  Activate("magic_101");
  EXPECT_EQ(ads_->ShownCount(), 1);
  EXPECT_EQ(Value("magic_101", "QTY"), "1");
  EXPECT_EQ(Value("magic_101", "EXPIRE"), "2026-03-04 10:30:00");

  Activate("magic_102");
  Activate("magic_103");
  Row("magic_105")->_BtnAdClick();  // never by hand
  EXPECT_EQ(Value("magic_105", "QTY"), "0");
  // Three buffs run by now, magic_101 until 10:30 and the other two until 10:40. The fourth sets
  // off magic_105 as well, with a half hour of its own from 10:10.
  Activate("magic_104");
  EXPECT_EQ(Value("magic_105", "EXPIRE"), "2026-03-04 10:40:00");
  EXPECT_EQ(Value("magic_105", "QTY"), "1");
  // Four, from the activations by hand; neither the refused one nor the bonus adds to it.
  EXPECT_EQ(GameData::GetQuestValue("quest_1007"), 4);
  Reload();
  EXPECT_EQ(Value("magic_105", "QTY"), "1");
  EXPECT_EQ(Value("magic_104", "EXPIRE"), "2026-03-04 10:40:00");
}

TEST_F(MagicTest, AnAdvertThatEndsAfterThePopupClosedChangesNothing) {
  Row("magic_102")->_BtnAdClick();
  // The popup goes while the video is still running, so the completion comes back to a row that no
  // longer exists.
  engine::Destroy(engine::ui::Find("Canvas/CanvasTop/Magic"));
  rt().RunSeconds(0.3);
  EXPECT_EQ(ads_->ShownCount(), 1);
  EXPECT_EQ(Value("magic_102", "QTY"), "0");
  EXPECT_EQ(GameData::GetQuestValue("quest_1007"), 0);
}

TEST_F(MagicTest, AnUpgradeSpendsTheCountUpToTheHighestLevel) {
  MagicItem* row = Row("magic_101");
  std::string identifier = *GameData::GetIdentifierFromId("magic_101");
  // The first upgrade costs 4, so a count of 5 shows as 5/4 and leaves 1. The next costs 6, which
  // that 1 cannot pay.
  GameData::UpdateTrait(identifier, "QTY", std::int64_t{5});
  row->Init();
  EXPECT_EQ(row->QtyTxt->text(), "5/4");
  EXPECT_TRUE(row->UpgradeBtn->activeSelf());
  EXPECT_TRUE(row->QtyUpArrow->activeSelf());
  row->_BtnUpgradeClick();
  EXPECT_EQ(Value("magic_101", "LV"), "2");
  EXPECT_EQ(Value("magic_101", "QTY"), "1");
  EXPECT_EQ(row->MagicValue->text(), "7%");
  EXPECT_EQ(box_->texts.back(), GameData::GetTrans("upgrade_succeeded", GameData::kSystemTexts));
  EXPECT_EQ(Eval("return table.concat(spy, ',')"), "main");
  row->_BtnUpgradeClick();  // 1 of 6: refused
  EXPECT_EQ(Value("magic_101", "LV"), "2");
  // Level 5 is the top. The value grows by 2 a level: 5% at level 1, 7% at 2, and 5 + 4 x 2 = 13%
  // here.
  GameData::UpdateTrait(identifier, "LV", std::int64_t{5});
  row->Init();
  EXPECT_EQ(row->QtyTxt->text(), "Max");
  EXPECT_FALSE(row->UpgradeBtn->activeSelf());
  EXPECT_EQ(row->MagicValue->text(), "13%");
}

}  // namespace
}  // namespace moxa::test
