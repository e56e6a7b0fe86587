// The offline reward on a guest account at moxa-server, with the advert stand-in set per case.
#include "engine/platform/adverts.h"
#include "engine/runtime.h"
#include "engine/template.h"
#include "engine/ui/driver.h"
#include "meta/offline_reward.h"
#include "tests/meta/meta_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace moxa::test {
namespace {

class OfflineRewardTest : public MetaTest {
 protected:
  void SetUp() override {
    MetaTest::SetUp();
    ads_->Initialize();
    // The 0.3 seconds the advert cases run outlast this video length.
    ads_->SetDuration(0.1f);
    engine::platform::RewardedAds::SetInstance(ads_);
  }
  void TearDown() override {
    // The flag is global, so it is cleared here too, in case a test stops before its own reset and
    // leaves later popups waiting.
    Global::State().IsToturialShowing = false;
    engine::platform::RewardedAds::SetInstance(nullptr);
    MetaTest::TearDown();
  }
  // As the lobby opens it: the minutes set before the popup starts.
  OfflineReward* OpenWith(int minutes, int level) {
    GameData::SetProfile("LV", level);
    engine::GameObject* popup = Global::LoadPrefab(engine::Templates::Load("OfflineReward"), lobby_->top);
    auto* offline = popup->GetComponent<OfflineReward>();
    offline->TotalMinutes = minutes;
    Frames(1);
    return offline;
  }
  static int Rows(OfflineReward* popup) { return popup->ContentLayer->childCount(); }
  std::shared_ptr<engine::platform::LocalRewardedAds> ads_ = std::make_shared<engine::platform::LocalRewardedAds>();
};

TEST_F(OfflineRewardTest, AThousandMinutesPayAsTwelveHours) {
  OfflineReward* popup = OpenWith(1000, 2);
  EXPECT_EQ(popup->TotalMinutes, 720);
  moxa::TimeSpan twelveHours{std::int64_t{720} * 60 * moxa::TimeSpan::kTicksPerSecond};
  EXPECT_EQ(popup->TotalMinutesTxt->text(), GameData::GetTrans("accumulated_time", GameData::kSystemTexts) + " " +
                                                GameData::GetCountDownString(twelveHours, false, true));
  EXPECT_NE(popup->TotalMinutesTxt->text().find("12"), std::string::npos);
  ASSERT_EQ(Rows(popup), 1);
  popup->_BtnClick();
  popup->_BtnClick();  // a second tap while it hides pays nothing more
  // Level 2 pays one gold a minute, so the capped 720 minutes give 720 and not 1000.
  EXPECT_EQ(GameData::GetWallet("GLD"), 720);
  rt().RunSeconds(0.5);
  EXPECT_FALSE(engine::ui::Find("Canvas/CanvasTop/OfflineReward"));
  Reload();
  EXPECT_EQ(GameData::GetWallet("GLD"), 720);
}

TEST_F(OfflineRewardTest, HalfAPerMinuteAtLevelThreeForSevenMinutes) {
  // 7 minutes * 3 * 0.5 is 10.5, cut to 10. The doubled amount below is 20 and not 21, so the cut
  // comes before the doubling.
  EXPECT_EQ(OfflineReward::Amounts(7, 3, false), JSONNode::parse(R"([{"Currency":"GLD","Amount":10}])"));
  EXPECT_EQ(OfflineReward::Amounts(7, 3, true), JSONNode::parse(R"([{"Currency":"GLD","Amount":20}])"));
  EXPECT_EQ(OfflineReward::Amounts(1, 1, false), JSONNode::array());  // 0.5 pays nothing
  GameData::UpdateTrait(OfflineReward::kDoubleItem, 1, 0, "shopitem");
  OfflineReward* popup = OpenWith(7, 3);
  EXPECT_EQ(popup->Payload, JSONNode::parse(R"([{"Currency":"GLD","Amount":20}])"));
  popup->_BtnAdClick();
  rt().RunSeconds(0.3);
  EXPECT_EQ(GameData::GetWallet("GLD"), 40);  // two entries of 20
  EXPECT_EQ(GameData::GetQuestValue("quest_1007"), 1);
}

TEST_F(OfflineRewardTest, AnAdvertClosedEarlyPaysNothingAndKeepsThePopup) {
  ads_->SetCompletes(false);
  OfflineReward* popup = OpenWith(7, 3);
  popup->_BtnAdClick();
  rt().RunSeconds(0.3);
  EXPECT_EQ(GameData::GetWallet("GLD"), 0);
  ASSERT_TRUE(engine::ui::Find("Canvas/CanvasTop/OfflineReward"));
  // The popup is still open after the broken-off advert, so the plain button pays the single 10.
  popup->_BtnClick();
  EXPECT_EQ(GameData::GetWallet("GLD"), 10);
  EXPECT_EQ(GameData::GetQuestValue("quest_1007"), 0);
}

TEST_F(OfflineRewardTest, UnderATutorialThePopupWaitsAndThenPaysOnce) {
  Global::State().IsToturialShowing = true;
  OfflineReward* popup = OpenWith(7, 3);
  Frames(5);
  EXPECT_FALSE(popup->gameObject()->activeSelf());
  EXPECT_FALSE(popup->Shown());
  popup->_BtnClick();
  EXPECT_EQ(GameData::GetWallet("GLD"), 0);
  Global::State().IsToturialShowing = false;
  Frames(2);
  EXPECT_TRUE(popup->gameObject()->activeSelf());
  ASSERT_TRUE(popup->Shown());
  // One row after all the waiting frames shows that the content was built only once.
  EXPECT_EQ(Rows(popup), 1);
  popup->_BtnClick();
  popup->_BtnClick();
  EXPECT_EQ(GameData::GetWallet("GLD"), 10);
}

}  // namespace
}  // namespace moxa::test
