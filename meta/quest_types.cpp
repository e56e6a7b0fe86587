/*
 * Registers the quest-related components with the engine's type registry, binding string names to
 * member and method pointers so that they can be reached by name. RegisterQuestTypes goes through
 * the types one after another; the daily and newbie variants of the list rows and list screens
 * share one function template each, while the other types are written out. Nothing is kept here
 * between calls: the entries go into the registry passed in.
 */
#include "meta/quest_types.h"

#include "engine/reflection.h"
#include "meta/mission.h"
#include "meta/quest_main.h"
#include "meta/quest_panel.h"

namespace meta {

namespace {

// Item must derive from QuestListItem, whose member pointers serve both row types. The entry is
// made under Item itself, so the daily and the newbie row each get the full set of names, and a
// member added to QuestListItem needs just one line here.
template <class Item>
void RegisterListItem(engine::TypeRegistry& r) {
  // The compiler checks the pointers but not the strings: when a member is renamed, its old string
  // still compiles and stays the registered name.
  r.Register<Item>()
      .Field("ItemId", &QuestListItem::ItemId)
      .Field("Title", &QuestListItem::Title)
      .Field("Total", &QuestListItem::Total)
      .Field("slider", &QuestListItem::slider)
      .Field("CurrencyIcon", &QuestListItem::CurrencyIcon)
      .Field("Amount", &QuestListItem::Amount)
      .Field("CurrencyIconAd", &QuestListItem::CurrencyIconAd)
      .Field("AmountAd", &QuestListItem::AmountAd)
      .Field("RewardDisabled", &QuestListItem::RewardDisabled)
      .Field("RewardAdDisabled", &QuestListItem::RewardAdDisabled)
      .Field("RewardCollected", &QuestListItem::RewardCollected)
      .Field("RewardAdCollected", &QuestListItem::RewardAdCollected)
      .Field("BtnReward", &QuestListItem::BtnReward)
      .Field("BtnRewardAd", &QuestListItem::BtnRewardAd)
      .Field("CanGetReward", &QuestListItem::CanGetReward)
      .Method("Init", &QuestListItem::Init)
      .Method("_Btn_Reward", &QuestListItem::_Btn_Reward)
      .Method("_BtnAdClick", &QuestListItem::_BtnAdClick)
      .Method("CompleteMethod", &QuestListItem::CompleteMethod);
}

// The same scheme for screens derived from QuestListScreen, except that the builder is returned,
// so that the caller can chain what a single screen has on top.
template <class Screen>
engine::TypeBuilder<Screen> RegisterListScreen(engine::TypeRegistry& r) {
  auto b = r.Register<Screen>();
  b.Field("QuestItem", &QuestListScreen::QuestItem)
      .Field("ContentLayer", &QuestListScreen::ContentLayer)
      .Field("scrollRect", &QuestListScreen::scrollRect)
      .Field("AccumulatedRewardSlider", &QuestListScreen::AccumulatedRewardSlider)
      .Field("AccumulatedRewardTotal", &QuestListScreen::AccumulatedRewardTotal)
      .Field("AccumulatedRewardBtn", &QuestListScreen::AccumulatedRewardBtn)
      .Field("AccumulatedRewardIcon", &QuestListScreen::AccumulatedRewardIcon)
      .Field("AccumulatedRewardTxt", &QuestListScreen::AccumulatedRewardTxt)
      .Field("AccumulatedRewardDisabled", &QuestListScreen::AccumulatedRewardDisabled)
      .Field("AccumulatedRewardCollected", &QuestListScreen::AccumulatedRewardCollected)
      .Field("ClaimAllBtn", &QuestListScreen::ClaimAllBtn)
      .Field("ClaimAllTotal", &QuestListScreen::ClaimAllTotal)
      .Field("TotalQuest", &QuestListScreen::TotalQuest)
      .Method("Init", &QuestListScreen::Init)
      .Method("ScrollToCanUpgradeObj", &QuestListScreen::ScrollToCanUpgradeObj)
      .Method("CheckAccumulatedQuest", &QuestListScreen::CheckAccumulatedQuest)
      .Method("_Btn_ClaimAll", &QuestListScreen::_Btn_ClaimAll)
      .Method("_Btn_AccumulatedReward", &QuestListScreen::_Btn_AccumulatedReward);
  return b;
}

}  // namespace

void RegisterQuestTypes(engine::TypeRegistry& r) {
  RegisterListItem<QuestDailyItem>(r);
  RegisterListItem<QuestNewbieItem>(r);
  // The template's pointers all go through QuestListScreen, so what is registered for one screen
  // alone is chained on here.
  RegisterListScreen<QuestDaily>(r).Field("CountdownTxt", &QuestDaily::CountdownTxt);
  RegisterListScreen<QuestNewbie>(r)
      .Field("AccumulatedMarkTotal", &QuestNewbie::AccumulatedMarkTotal)
      .Method("_BtnCloseMe", &QuestNewbie::_BtnCloseMe);
  // Its pointers name QuestRepeatItem itself, so the row template above does not serve it. The
  // list is shorter, with one reward button and no advert entries.
  r.Register<QuestRepeatItem>()
      .Field("ItemId", &QuestRepeatItem::ItemId)
      .Field("Title", &QuestRepeatItem::Title)
      .Field("Amount", &QuestRepeatItem::Amount)
      .Field("Accumulated", &QuestRepeatItem::Accumulated)
      .Field("Total", &QuestRepeatItem::Total)
      .Field("BtnCollect", &QuestRepeatItem::BtnCollect)
      .Field("CurrencyIcon", &QuestRepeatItem::CurrencyIcon)
      .Field("slider", &QuestRepeatItem::slider)
      .Method("Init", &QuestRepeatItem::Init)
      .Method("_Btn_Reward", &QuestRepeatItem::_Btn_Reward);
  r.Register<QuestRepeat>()
      .Field("ContentLayer", &QuestRepeat::ContentLayer)
      .Field("ItemPrefab", &QuestRepeat::ItemPrefab)
      .Field("ClaimAllBtn", &QuestRepeat::ClaimAllBtn)
      .Field("ClaimAllTotal", &QuestRepeat::ClaimAllTotal)
      .Method("Init", &QuestRepeat::Init)
      .Method("_Btn_ClaimAll", &QuestRepeat::_Btn_ClaimAll);
  // QuestDaily and QuestRepeat are fields of QuestMain here, although two component types
  // registered above have the same names.
  r.Register<QuestMain>()
      .Field("ContentLayer", &QuestMain::ContentLayer)
      .Field("QuestDaily", &QuestMain::QuestDaily)
      .Field("QuestRepeat", &QuestMain::QuestRepeat)
      .Method("_BtnCloseMe", &QuestMain::_BtnCloseMe)
      .Method("_BtnQuestDaily", &QuestMain::_BtnQuestDaily)
      .Method("_BtnQuestRepeat", &QuestMain::_BtnQuestRepeat);
  r.Register<Mission>()
      .Field("Icon", &Mission::Icon)
      .Field("AmountTxt", &Mission::AmountTxt)
      .Field("TitleTxt", &Mission::TitleTxt)
      .Field("CurrentValueTxt", &Mission::CurrentValueTxt)
      .Field("IndexTxt", &Mission::IndexTxt)
      .Field("BgReady", &Mission::BgReady)
      .Field("GrowArrow", &Mission::GrowArrow)
      .Field("DungeonArrow", &Mission::DungeonArrow)
      .Field("SummonArrow", &Mission::SummonArrow)
      .Method("Init", &Mission::Init)
      .Method("_BtnClickMe", &Mission::_BtnClickMe)
      .Method("CheckCompleted", &Mission::CheckCompleted)
      .Method("SaveKillEnemyToServer", &Mission::SaveKillEnemyToServer)
      .Method("UpdateKillEnemy", &Mission::UpdateKillEnemy);
  // The four prefab fields and the buttons with matching names are separate entries, so a further
  // button of this kind needs a line in both groups.
  r.Register<SideBar>()
      .Field("MailPrefab", &SideBar::MailPrefab)
      .Field("ConfigPrefab", &SideBar::ConfigPrefab)
      .Field("NoticePrefab", &SideBar::NoticePrefab)
      .Field("DevTestPrefab", &SideBar::DevTestPrefab)
      .Field("DevTestBtn", &SideBar::DevTestBtn)
      .Method("_BtnMail", &SideBar::_BtnMail)
      .Method("_BtnConfig", &SideBar::_BtnConfig)
      .Method("_BtnNotice", &SideBar::_BtnNotice)
      .Method("_BtnDevTest", &SideBar::_BtnDevTest)
      .Method("_BtnCloseMe", &SideBar::_BtnCloseMe);
  // These eight fields are the ones QuestItem's copy constructor carries over, so a new template
  // field needs a line in both places. RewardMaxValue and RewardPayload are left out of both,
  // because Init fills them when a step can be collected.
  r.Register<QuestItem>()
      .Field("Name", &QuestItem::Name)
      .Field("Title", &QuestItem::Title)
      .Field("Amount", &QuestItem::Amount)
      .Field("CurrentProgress", &QuestItem::CurrentProgress)
      .Field("CurrencyIcon", &QuestItem::CurrencyIcon)
      .Field("Progress", &QuestItem::Progress)
      .Field("ClaimBtn", &QuestItem::ClaimBtn)
      .Field("ClaimAdBtn", &QuestItem::ClaimAdBtn)
      .Method("Init", &QuestItem::Init)
      .Method("_BtnClaim", &QuestItem::_BtnClaim)
      .Method("Claim", &QuestItem::Claim)
      .Method("_BtnClaimWithAd", &QuestItem::_BtnClaimWithAd)
      .Method("CompleteMethod", &QuestItem::CompleteMethod);
  // CreateQuest can be reached by name although Start already calls it. It does not clear
  // QuestItemLayer first, so each further call adds another set of rows.
  r.Register<Quest>()
      .Field("QuestItemLayer", &Quest::QuestItemLayer)
      .Field("QuestItemPrefab", &Quest::QuestItemPrefab)
      .Method("CreateQuest", &Quest::CreateQuest)
      .Method("_BtnCloseMe", &Quest::_BtnCloseMe);
}

}  // namespace meta
