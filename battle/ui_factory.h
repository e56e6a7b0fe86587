#pragma once
// UIFactory: the template registry set in the lobby scene. The first one started becomes
// Instance and outlives scene changes; the HUD takes its panel template from it and the
// scripts the rest.
#include "engine/component.h"
#include "engine/object.h"

namespace engine {
class GameObject;
}

// clang-format off
#define MOXA_UI_FACTORY_TEMPLATES(X) \
  X(spacer) \
  X(messageBox) \
  X(stdButton) \
  X(textStdHeading) \
  X(textBodyStd) \
  X(CombatHUD) \
  X(CurrencyCardPrefab) \
  X(DividerTextPrefab) \
  X(heroCard) \
  X(heroList) \
  X(ikon) \
  X(IngredientCardPrefab) \
  X(MailItemPrefab) \
  X(PlayerIconPrefab) \
  X(PrecisHUD) \
  X(QuestUIStdPrefab) \
  X(ShopSKUStandardPrefab) \
  X(ShopTabPrefab) \
  X(SkillDetailPrefab) \
  X(StaticShopPrefab) \
  X(StatlinePrefab) \
  X(heroes) \
  X(inventory) \
  X(RecruitPrefab) \
  X(TavernPrefab) \
  X(CampaignPrefab) \
  X(heroDetail) \
  X(ShopPrefab) \
  X(teamEdit) \
  X(FriendsPrefab) \
  X(GearEnhancePrefab) \
  X(GearInfoPrefab) \
  X(GearSelectPrefab) \
  X(HeroAscendPrefab) \
  X(ItemInfoPrefab) \
  X(MailPrefab) \
  X(PayloadViewPrefab) \
  X(PlayerSummaryPrefab) \
  X(ProfileEditorPrefab) \
  X(QuestsPrefab) \
  X(SkillBrowserPrefab) \
  X(SkillEnhancePrefab) \
  X(StageResultPrefab) \
  X(ScenarioInfoPrefab)
// clang-format on

class UIFactory : public engine::Component {
  ENGINE_COMPONENT(UIFactory)
 public:
  static inline engine::Ref<UIFactory> Instance;

#define MOXA_UI_FACTORY_FIELD(name) engine::Ref<engine::GameObject> name;
  MOXA_UI_FACTORY_TEMPLATES(MOXA_UI_FACTORY_FIELD)
#undef MOXA_UI_FACTORY_FIELD

 protected:
  void Start() override;
  void OnDestroy() override;
};
