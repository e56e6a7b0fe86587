// The defeat popups on the lobby of the bundled content for a signed-in player: the death
// reward of the content's "tbl_death_reward" rows and the lose advice with its overlays.
#include "app/component_registry.h"
#include "battle/defeat_advice.h"
#include "engine/game_object.h"
#include "engine/ui/graphic.h"
#include "tests/shell/lobby_fixture.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

// Opens the defeat popups on a real lobby and checks what they grant, what they open next and how
// they queue. OpenReward offers a content row and hands back the popup's component, and the tests
// then close it through its button. Gains are mostly measured as differences, so the player's
// starting amounts do not matter. Rewards that still wait are kept outside the popups, so SetUp
// and TearDown both clear them; otherwise one test's queue would reach the next.
class DefeatAdviceTest : public LobbyTest {
 protected:
  void SetUp() override {
    LobbyTest::SetUp();
    app::RegisterEveryComponentType();
    Returning();
    DeathReward::ClearPending();
    OpenLobby();
    Frames(2);
  }
  void TearDown() override {
    DeathReward::ClearPending();
    LobbyTest::TearDown();
  }
  static JSONNode Row(const char* count) {
    return GameData::SelectRowWhereColIsKey("tbl_death_reward", "value", count);
  }
  static std::int64_t Train(const char* key) {
    // A trait that has no value yet counts as level 0, so a first grant can still be measured as a
    // difference.
    auto v = GameData::GetTraitValue("train", key);
    return v ? std::stoll(*v) : 0;
  }
  // Offer returns null while another reward is open, so close the previous popup before calling
  // this again. The failed expectation does not end the test, hence null is passed on to the
  // caller.
  DeathReward* OpenReward(const char* count) {
    engine::GameObject* popup = DeathReward::Offer(Row(count));
    EXPECT_NE(popup, nullptr);
    Frames(2);
    return popup ? popup->GetComponent<DeathReward>() : nullptr;
  }
};

TEST_F(DefeatAdviceTest, ARewardRowGrantsItsPayloadTrainingAndQuestsOnce) {
  struct Case {
    const char* count;
    std::int64_t gold, atk, hp, quest1001, quest1002;
  };
  for (const Case& c : {Case{"1", 300, 5, 0, 5, 0}, Case{"3", 500, 5, 5, 5, 5}}) {
    SCOPED_TRACE(c.count);
    std::int64_t gold = GameData::GetWallet("GLD"), atk = Train("ATK"), hp = Train("HP");
    std::int64_t q1 = GameData::GetQuestValue("quest_1001"), q3 = GameData::GetQuestValue("quest_1003");
    std::int64_t q2 = GameData::GetQuestValue("quest_1002");
    DeathReward* reward = OpenReward(c.count);
    ASSERT_NE(reward, nullptr);
    EXPECT_EQ(GameData::GetWallet("GLD") - gold, c.gold);
    EXPECT_EQ(Train("ATK") - atk, c.atk);
    EXPECT_EQ(Train("HP") - hp, c.hp);
    EXPECT_EQ(GameData::GetQuestValue("quest_1001") - q1, c.quest1001);
    // quest_1003 moves with the ATK levels alone: row 3 trains ATK and HP by 5 each, yet the quest
    // rises by 5 and not by 10.
    EXPECT_EQ(GameData::GetQuestValue("quest_1003") - q3, c.quest1001);
    EXPECT_EQ(GameData::GetQuestValue("quest_1002") - q2, c.quest1002);
    std::string key = "death_reward_" + std::string(c.count);
    EXPECT_EQ(reward->Content->text(), GameData::GetTrans(key, "loca_system"));
    // A lookup that merely echoed its key would pass the line above, so the text must also differ
    // from the key.
    EXPECT_NE(reward->Content->text(), key);
    // Closing grants nothing more.
    gold = GameData::GetWallet("GLD");
    reward->_BtnClick();
    Frames(2);
    EXPECT_EQ(GameData::GetWallet("GLD"), gold);
    // The popup has to be gone before the next case, whose row would otherwise be queued instead
    // of opened.
    EXPECT_EQ(OnCanvas("DeathReward"), 0);
  }
}

TEST_F(DefeatAdviceTest, TrainingStopsAtItsHighestLevelAndTheQuestsCountWhatWasAdded) {
  GameData::UpdateTrait("train", "ATK", std::int64_t{98});
  std::int64_t q1 = GameData::GetQuestValue("quest_1001");
  OpenReward("1");  // +5 asked, 2 left to the highest level 100
  EXPECT_EQ(Train("ATK"), 100);
  EXPECT_EQ(GameData::GetQuestValue("quest_1001") - q1, 2);
  EXPECT_EQ(DeathReward::Train("ATK", 3), 0);
  EXPECT_EQ(Train("ATK"), 100);
}

TEST_F(DefeatAdviceTest, ClosingOpensTheFollowUpTemplateWhenTheRowNamesOne) {
  OpenReward("1")->_BtnClick();
  Frames(2);
  EXPECT_EQ(OnCanvas("Tutorial_Train"), 1);
  OpenReward("3")->_BtnClick();
  Frames(2);
  EXPECT_EQ(OnCanvas("DeathReward"), 0);
  EXPECT_EQ(OnCanvas("Tutorial_Train"), 1);  // no second overlay
}

TEST_F(DefeatAdviceTest, ARowThatComesWhileARewardIsOpenWaitsForItToClose) {
  DeathReward* first = OpenReward("1");
  EXPECT_EQ(DeathReward::Offer(Row("3")), nullptr);
  EXPECT_EQ(DeathReward::Pending(), 1u);
  EXPECT_EQ(OnCanvas("DeathReward"), 1);
  // HP is read while row 3 still waits. Had the row been granted when it was offered, the
  // difference below would be 0.
  std::int64_t hp = Train("HP");
  first->_BtnClick();
  Frames(2);
  EXPECT_EQ(DeathReward::Pending(), 0u);
  ASSERT_EQ(OnCanvas("DeathReward"), 1);
  EXPECT_EQ(Train("HP") - hp, 5);  // the second row was granted when its popup opened
}

TEST_F(DefeatAdviceTest, TheAdviceButtonsCloseItAndOpenTheirOverlay) {
  struct Case {
    void (LoseAdvise::*button)();
    const char* overlay;
  };
  for (const Case& c :
       {Case{&LoseAdvise::_BtnTrain, "Tutorial_Train"}, Case{&LoseAdvise::_BtnTalent, "Tutorial_Talent"},
        Case{&LoseAdvise::_BtnSummon, "Tutorial_Summon"}, Case{&LoseAdvise::_BtnCloseMe, nullptr}}) {
    engine::GameObject* popup =
        ::Global::LoadPrefab(::Lobby::Instance->LoseAdvisePrefab.Get(), ::Lobby::Instance->CanvasTop.Get());
    ASSERT_NE(popup, nullptr);
    popup->name = "LoseAdvise";
    Frames(1);
    auto* advice = popup->GetComponent<LoseAdvise>();
    ASSERT_NE(advice, nullptr);
    (advice->*c.button)();
    Frames(2);
    EXPECT_EQ(OnCanvas("LoseAdvise"), 0);
    if (c.overlay) {
      EXPECT_EQ(OnCanvas(c.overlay), 1) << c.overlay;
      // The overlay is removed at once, so that a later case cannot count it as its own.
      if (engine::GameObject* o = ::Lobby::Instance->CanvasTop->Find(c.overlay)) engine::DestroyImmediate(o);
    }
  }
}

}  // namespace
}  // namespace moxa::test
