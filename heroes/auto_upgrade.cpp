/*
 * Spends copy tokens on the account's items kind by kind and lists what rose. For each kind, Init
 * takes the matching entries of the parallel arrays, reads the owned records, works out how far
 * each can go, and stores level and remaining tokens. It then hands the record to a row, whose own
 * Init only displays it.
 */
#include "heroes/auto_upgrade.h"

#include "engine/log.h"
#include "engine/ui/graphic.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "heroes/hero_common.h"
#include "heroes/purchase.h"
#include "shell/common_widgets.h"
#include "shell/script_calls.h"

namespace {
constexpr const char* kMainChange = "main";
constexpr const char* kHeroKind = "hero";
}  // namespace

void AutoUpgrade::Init() {
  heroes::Show(NoUpgradeFound.Get(), false);
  heroes::Show(CloseBtn.Get(), false);
  if (ContentLayer) TransformEx::Clear(ContentLayer->transform());
  TotalUpgrade = 0;
  for (std::size_t k = 0; k < kKinds; ++k) {
    const std::string kind = TrailType[k];
    // Heroes rise in skill level here, not in "LV"; the row shows HeroSkillTxt for them.
    LvStr = kind == kHeroKind ? "SKILL_LV" : "LV";
    CopyToken rule(TableLvUp[k], LvStr, MaxLevel[k]);
    MaxLv = rule.MaxLevel();
    moxa::JSONNode owned = GameData::GetTraitKeywordMatchVal("TYPE", kind);
    if (!owned.is_array()) continue;
    for (auto& record : owned) {
      std::string identifier = heroes::Cell(record, "identifier");
      auto state = rule.Read(identifier);
      if (!state || !state->CanRise()) continue;
      int level = state->level, spent = 0;
      NewLv = level;
      // Only counts; nothing is stored until the loop ends. From level 3 with 10 tokens and costs
      // of 2, 3, 4 and 5, spent goes 2, 5, 9; the fourth step would need 14, so the item ends at
      // level 6 with 1 token left.
      for (int step = 0; step < kMaxStepsPerItem && NewLv < MaxLv; ++step) {
        std::optional<int> token = rule.TokenFor(NewLv + 1);
        if (!token || spent + *token > state->qty) break;
        spent += *token;
        ++NewLv;
      }
      TotalUpgradeRequired = spent;
      GameData::UpdateTrait(identifier, LvStr, static_cast<std::int64_t>(NewLv));
      GameData::UpdateTrait(identifier, CopyToken::kQtyKey, static_cast<std::int64_t>(state->qty - spent));
      NewLvStr = NewLv < MaxLv ? std::to_string(NewLv) : std::string(CopyToken::kMaxText);
      // These cells are added before the record is given to the row, because AutoUpgradeObj::Init
      // reads them from Json.
      record["lv_desc"] = std::to_string(level) + " > " + NewLvStr;
      record["type"] = kind;
      record["rarity"] = GameData::GetTableKeyValue(TableName[k], heroes::Cell(record, "id"), "rarity").value_or("");
      engine::GameObject* made =
          AutoUpgradeObj && ContentLayer ? Global::LoadPrefab(AutoUpgradeObj.Get(), ContentLayer.Get()) : nullptr;
      if (auto* row = made ? made->GetComponent<::AutoUpgradeObj>() : nullptr) {
        made->name = identifier;
        row->Json = record;
        row->Init();
      }
      ++TotalUpgrade;
    }
  }
  if (TotalUpgrade > 0) {
    // Sent once after all kinds, and only if something rose.
    ScriptCalls::ingame_change(kMainChange);
    GameData::UpdateInfo();
  } else {
    heroes::Show(NoUpgradeFound.Get(), true);
  }
}

void AutoUpgrade::_BtnCloseMe() {
  Global::ButtonClose();
  Global::DestroyMe(gameObject());
}

void AutoUpgradeObj::Init() {
  heroes::Show(HeroSkillTxt.Get(), heroes::Cell(Json, "type") == kHeroKind);
  heroes::SetText(Desc.Get(), heroes::Cell(Json, "lv_desc"));
  heroes::SetUiSprite(Icon.Get(), heroes::Cell(Json, "id"));
  std::string rarity = heroes::Cell(Json, "rarity");
  heroes::SetText(Rarity.Get(), rarity);
  GameData::SetTextRairtyGradient(Rarity.Get(), rarity);
}
