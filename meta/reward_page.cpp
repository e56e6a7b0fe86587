/*
 * Draws the reward page: reward tiles that come in one after another, and a close button that can
 * appear after a delay. Screens is the way in from the game data; SetPageData stores the granted
 * entries in the page's DataJson, which has to happen before the page's Start runs Init. Init
 * makes the rows through ShowRewardObj::Create, which sets Json before it calls the tile's own
 * Init.
 */
#include "meta/reward_page.h"

#include "engine/log.h"
#include "engine/tween/tween.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/reward_screens.h"
#include "shell/common_widgets.h"

#include <array>
#include <utility>

namespace meta {
namespace {

bool Has(const moxa::JSONNode& entry, const char* key) {
  return entry.is_object() && entry.contains(key) && !entry[key].is_null();
}

std::string TextOf(const moxa::JSONNode& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

class Screens final : public RewardScreens::Presenter {
 public:
  void SetPageData(engine::GameObject* page, const moxa::JSONNode& granted) override {
    // Anything but an array is replaced by an empty one, so the page then opens without rows.
    if (auto* p = page ? page->GetComponent<ShowReward>() : nullptr)
      p->DataJson = granted.is_array() ? granted : moxa::JSONNode::array();
    else
      engine::Log::Error("<ShowReward> the reward page template has no ShowReward");
  }
  void SetIcon(engine::GameObject* icon, const std::string& itemType, const std::string& content, int amount) override {
    if (auto* i = icon ? icon->GetComponent<RewardIcon>() : nullptr) {
      i->ItemType = itemType;
      i->Content = content;
      i->Amount = amount;
    }
  }
};

}  // namespace

void RegisterRewardScreens() { RewardScreens::Register(std::make_shared<Screens>()); }

}  // namespace meta

std::string ShowRewardObj::ItemTable(std::string_view itemId) {
  static constexpr std::array<std::pair<std::string_view, const char*>, 7> kTables = {{
      {"hero", "tbl_hero_base"},
      {"weapon", "tbl_weapon_base"},
      {"helmet", "tbl_helmet_base"},
      {"armor", "tbl_armor_base"},
      {"accessory", "tbl_accessory_base"},
      {"tower", "tbl_tower_base"},
      {"fairy", "tbl_fairy_base"},
  }};
  // "hero_12" gives "hero" and so "tbl_hero_base". An id without "_" is compared whole, since
  // substr takes npos as the full length.
  std::string_view prefix = itemId.substr(0, itemId.find('_'));
  for (auto [p, table] : kTables)
    if (p == prefix) return table;
  return "";
}

void ShowRewardObj::Init() {
  // Starts from a bare tile: a currency entry does not touch the grade or SSS again, so a tile
  // filled a second time would keep those of an earlier item.
  if (auto* r = Rarity.Get()) r->SetText("");
  if (auto* o = Overlay.Get()) o->SetActive(true);
  if (auto* s = SSS.Get()) s->SetActive(false);
  // Amount may be a number or text: 1500 and "1500" give the same, and text that does not begin
  // with a number counts as 0.
  double amount = 0;
  if (Json.is_object() && Json.contains("Amount")) {
    const auto& a = Json["Amount"];
    if (a.is_number())
      amount = a.get<double>();
    else if (a.is_string())
      amount = std::strtod(a.get<std::string>().c_str(), nullptr);
  }
  if (auto* t = Total.Get()) t->SetText("x" + Global::ConvertToCustomFormat(amount));
  const Global* global = Global::State().Instance.Get();
  std::string atlas = global ? global->UiAtlas.name : "";
  // Currency wins when an entry has both keys.
  if (meta::Has(Json, "Currency")) {
    ItemName = meta::TextOf(Json["Currency"]);
    Global::UpdateSprite(ItemName, Icon.Get(), atlas);
  } else if (meta::Has(Json, "Item")) {
    ItemName = meta::TextOf(Json["Item"]);
    Global::UpdateSprite(ItemName, Icon.Get(), atlas);
    std::string table = ItemTable(ItemName);
    std::string grade = table.empty() ? "" : GameData::GetTableKeyValue(table, ItemName, "rarity").value_or("");
    if (auto* r = Rarity.Get()) {
      r->SetText(grade);
      GameData::SetTextRairtyGradient(r, grade);
    }
    // Matched anywhere in the grade, so "SSS" with a suffix shows the mark too, while "SS" does
    // not.
    if (auto* s = SSS.Get()) s->SetActive(grade.find("SSS") != std::string::npos);
  }
}

ShowRewardObj* ShowRewardObj::Create(const engine::GameObject* prefab, engine::GameObject* parent,
                                     const moxa::JSONNode& entry) {
  auto* row = Global::LoadPrefab(prefab, parent);
  auto* obj = row ? row->GetComponent<ShowRewardObj>() : nullptr;
  if (!obj) {
    engine::Log::Error("<ShowRewardObj> no row template");
    return nullptr;
  }
  obj->Json = entry;
  obj->Init();
  return obj;
}

void ShowReward::Init() {
  if (auto* c = CloseBtn.Get()) c->SetActive(false);
  if (auto* content = ContentLayer.Get()) TransformEx::Clear(content->transform());
  if (DataJson.is_array()) {
    for (std::size_t i = 0; i < DataJson.size(); ++i) {
      moxa::JSONNode entry = DataJson[i];
      // Before the :: the name means the class, inside the call the member of the same name. The
      // entry is captured by copy, so a delayed row does not depend on DataJson.
      auto add = [this, entry] { ShowRewardObj::Create(ShowRewardObj.Get(), ContentLayer.Get(), entry); };
      // The first row comes at once; the delays of the others all count from here, so the row at
      // index 3 comes after 0.3 seconds.
      if (i == 0)
        add();
      else
        engine::Tweens::DelayedCall(this, static_cast<float>(i) * kRowInterval, add, true);
    }
  }
  if (CloseBtnDelay >= 0)
    engine::Tweens::DelayedCall(
        this, CloseBtnDelay,
        [this] {
          if (auto* c = CloseBtn.Get()) c->SetActive(true);
        },
        true);
}

void ShowReward::_BtnCloseMe() {
  // Loaded without a parent, so that destroying the page does not take it along.
  if (const Global* g = Global::State().Instance.Get()) Global::LoadPrefab(g->CloseAudioPrefab.Get(), nullptr);
  Global::DestroyMe(gameObject());
}
