// The hero roster: owned and unowned heroes, hero tiles and the hero panel, hero costs and
// stat values.
#include "gamedata/hero_data.h"

#include "core/account.h"
#include "core/kernel.h"
#include "core/sandbox.h"
#include "core/trait.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/ui/selectable.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/hero_screens.h"
#include "gamedata/lobby_link.h"
#include "gamedata/lua_tables.h"

#include <cmath>

using moxa::JSONNode;

namespace {

constexpr const char* kStartLevels = "HeroStartUpLv";

// A row that is no object, a missing column and a cell without text all give an empty string, so
// callers cannot tell them apart.
std::string Text(const JSONNode& row, const char* column) {
  if (!row.is_object()) return std::string();
  auto it = row.find(column);
  return it == row.end() ? std::string() : gamedata::CellText(*it).value_or("");
}

// The starting levels of heroes not owned yet, by rarity.
JSONNode StartLevels() {
  // A missing, unreadable or non-object setting ends as an empty object, which makes StartLevel
  // fall back to 1 for every rarity.
  std::string text = GameData::GetConfig(kStartLevels).value_or("");
  if (text.empty()) return JSONNode::object();
  auto node = gamedata::ParseJson(text, {GameData::kConfigTable, kStartLevels});
  return node && node->is_object() ? *node : JSONNode::object();
}

int StartLevel(const JSONNode& levels, const std::string& rarity) {
  auto it = levels.find(rarity);
  int lv = 0;
  if (it != levels.end()) lv = gamedata::TryParseInt(gamedata::CellText(*it).value_or("")).value_or(0);
  // Levels start at 1: a rarity that is not listed, a cell that is no number, and a value of 0 or
  // less all give 1.
  return lv > 0 ? lv : 1;
}

// The cell of a hero table as a number; 0 with a log line when it is missing or no number.
float TableNumber(const std::string& table, const std::string& row, std::string_view column) {
  std::optional<std::string> cell = GameData::GetTableKeyValue(table, row, column);
  if (!cell || cell->empty()) {
    engine::Log::Errorf("<HeroData> {} has no {} in row {}; it counts 0", table, column, row);
    return 0;
  }
  return static_cast<float>(gamedata::ParseDecimal(*cell, {table, row}).value_or(0));
}

// The hero's rarity picks the column and the level picks the row, so level 3 reads row "lv3".
// Unlike TableNumber, a missing cell gives 0 without a log line from here.
int RarityCell(const char* table, std::string_view heroId, int lv) {
  std::string rarity = GameData::GetTableKeyValue(GameData::kHeroTable, heroId, "rarity").value_or("");
  std::optional<std::string> cell = GameData::GetTableKeyValue(table, "lv" + std::to_string(lv), rarity);
  if (!cell || cell->empty()) return 0;
  auto number = gamedata::ParseDecimal(*cell, {table, "lv" + std::to_string(lv)});
  // In the default rounding mode halves go to the even neighbour: 12.5 gives 12 and 13.5 gives 14.
  return number ? static_cast<int>(std::nearbyint(*number)) : 0;
}

}  // namespace

void HeroData::Awake() { State().Instance = this; }

// Rebuilds the roster from the account instead of patching it, so references into the old entries
// do not survive a call. Without an account the owned roster ends up empty.
void HeroData::GetOwnedHero() {
  engine::Log::Info("抓取目前已經擁有的角色 GetOwnedHero");
  auto& owned = State().OwnedHero;
  owned.clear();
  if (auto account = GameData::PlayerAccount()) {
    // Fetched once for the whole loop instead of once per hero.
    JSONNode heroes = GameData::GetTableAll(GameData::kHeroTable);
    for (int i = 0; i < account->Count(); ++i) {
      // Account items that are not traits give null here and are skipped, as are traits whose TYPE
      // is not "hero".
      auto t = std::dynamic_pointer_cast<moxa::Trait>(account->Item(i));
      if (!t || t->GetProperty<std::optional<std::string>>("TYPE") != "hero") continue;
      HeroInfo info;
      info.Identifier = t->Identifier().value_or("");
      info.HeroId = GameData::TemplateId(*t);
      info.LV = t->GetProperty<std::int32_t>("LV");
      info.SKILL_LV = t->GetProperty<std::int32_t>("SKILL_LV");
      info.QTY = t->GetProperty<std::int32_t>("QTY");
      info.USE = t->GetProperty<std::int32_t>("USE");
      info.POS = t->GetProperty<std::int32_t>("POS");
      info.Owned = true;
      // A hero without a row in the table stays in the roster, with an empty weapon type and
      // rarity.
      const JSONNode row = heroes.is_object() ? heroes.value(info.HeroId, JSONNode()) : JSONNode();
      info.WEAPON_TYPE = Text(row, "weapon_type");
      info.Rarity = Text(row, "rarity");
      // The roster is keyed by hero id, so the first trait in account order wins and later ones
      // with the same id are only logged.
      if (owned.count(info.HeroId)) {
        engine::Log::Errorf("<HeroData.GetOwnedHero> {} is owned twice; {} is left out of the roster", info.HeroId,
                            info.Identifier);
        continue;
      }
      owned.emplace(info.HeroId, std::move(info));
    }
  }
  // Must come last, since the unowned list is whatever the owned roster filled above does not
  // contain. It also runs without an account, and then every hero with an id counts as unowned.
  GetUnownedHero();
}

void HeroData::GetUnownedHero() {
  engine::Log::Info("抓取尚未獲得的角色 GetUnownedHero");
  auto& unowned = State().UnownedHero;
  unowned.clear();
  JSONNode heroes = GameData::GetTableAll(GameData::kHeroTable);
  // The table may be an object keyed by row or a plain array; the loop below visits the rows
  // either way.
  if (!heroes.is_object() && !heroes.is_array()) return;
  JSONNode levels = StartLevels();
  for (const auto& row : heroes) {
    std::string id = Text(row, "id");
    if (id.empty() || State().OwnedHero.count(id)) continue;
    HeroInfo info;
    // A new identifier is made on every rebuild, so that of an unowned hero must not be kept as a
    // lasting key; HeroId is the stable one.
    info.Identifier = moxa::Kernel::NewGuid();
    info.HeroId = id;
    info.Rarity = Text(row, "rarity");
    info.WEAPON_TYPE = Text(row, "weapon_type");
    info.LV = StartLevel(levels, info.Rarity);
    unowned.emplace(id, std::move(info));
  }
}

bool HeroData::CheckHeroOwned(std::string_view heroId) {
  // A roster smaller than a new account's starting set is taken as not loaded yet. With a starting
  // count of 3 and an empty roster, this call fills it first; as long as the roster stays below 3,
  // each call rebuilds it.
  if (static_cast<int>(State().OwnedHero.size()) < Global::State().NewAccountHerosCount) GetOwnedHero();
  if (State().OwnedHero.find(std::string(heroId)) == State().OwnedHero.end()) return false;
  engine::Log::Infof("擁有： {}", heroId);
  return true;
}

// The ownership check comes first because it may rebuild both rosters before they are searched.
// The result is a copy, so changing it does not touch the roster, and an unknown id gives a
// default HeroInfo and an error line.
HeroInfo HeroData::GetHeroInfo(std::string_view heroId) {
  std::string id(heroId);
  if (CheckHeroOwned(id)) return State().OwnedHero.at(id);
  auto it = State().UnownedHero.find(id);
  if (it != State().UnownedHero.end()) return it->second;
  engine::Log::Errorf("<HeroData.GetHeroInfo> {} is no hero of the roster", heroId);
  return {};
}

// QTY is an amount to add, while LV, USE and POS replace the stored values. Whichever branch runs,
// the rosters are rebuilt at the end; only an empty id returns early.
void HeroData::UpdateHero(std::string_view heroId, int QTY, int LV, int USE, int POS) {
  if (heroId.empty()) {
    engine::Log::Info("AddHero ID空的");
    return;
  }
  auto account = GameData::PlayerAccount();
  // An id without a template changes nothing on the account.
  if (!GameData::FindTemplate(heroId)) {
    engine::Log::Infof("無此模版資料 HeroId: {}", heroId);
  } else if (auto owned = account ? account->FindExisting(heroId) : nullptr) {
    // With 10 stored, a QTY of 5 leaves 15. A negative QTY subtracts, and no lower limit is
    // applied here.
    owned->SetProperty("QTY", owned->GetProperty<std::int64_t>("QTY") + QTY);
    // Only values above 0 are written, so passing 0 keeps what is stored.
    if (LV > 0) owned->SetProperty("LV", LV);
    if (USE > 0) owned->SetProperty("USE", USE);
    if (POS > 0) owned->SetProperty("POS", POS);
  } else {
    // Reached when the account does not hold the hero yet, or when there is no account. The passed
    // numbers are not used: the hero begins with quantity 0, skill level 1 and the starting level
    // of its rarity.
    std::string rarity = GameData::GetTableKeyValue(GameData::kHeroTable, heroId, "rarity").value_or("");
    GameData::UpdateTrait(heroId, JSONNode{{"TYPE", "hero"},
                                           {"QTY", 0},
                                           {"LV", StartLevel(StartLevels(), rarity)},
                                           {"SKILL_LV", 1},
                                           {"USE", 0},
                                           {"POS", 0}});
  }
  engine::Log::Infof("更新 HeroId: {}, QTY: {}, LV: {}", heroId, QTY, LV);
  // The rosters are copies of account data, so they are read again after the writes above.
  GetOwnedHero();
}

engine::GameObject* HeroData::AddHeroIcon(const std::string& heroId, engine::GameObject* layer) {
  Global* global = Global::State().Instance.Get();
  engine::GameObject* prefab = global ? global->HeroIconPrefab.Get() : nullptr;
  if (!prefab) {
    engine::Log::Error("<HeroData.AddHeroIcon> Global has no HeroIconPrefab");
    return nullptr;
  }
  engine::GameObject* tile = Global::LoadPrefab(prefab, layer);
  HeroScreens::SetTileHero(tile, heroId);
  // The listener captures the id by value, because it runs long after the reference passed in may
  // be gone.
  if (auto* button = tile->GetComponentInChildren<engine::ui::Button>(true))
    button->onClick.AddListener([heroId] { LoadHeroProfile(heroId); });
  return tile;
}

void HeroData::LoadHeroProfile(const std::string& heroId) {
  if (heroId.empty()) {
    engine::Log::Info("LoadHeroProfile HeroId 空的");
    return;
  }
  // Global sets this name when a load is requested, so the scene may not be there yet when a tile
  // is tapped.
  const std::string& sceneName = Global::State().LastOpenScene;
  engine::Log::Infof("LoadHeroProfile: {}", heroId);
  engine::Log::Infof("Global.LastOpenScene: {}", sceneName);
  engine::Scene* scene = engine::Runtime::Get().scenes().GetSceneByName(sceneName);
  std::vector<engine::GameObject*> roots = scene ? scene->GetRootGameObjects() : std::vector<engine::GameObject*>();
  // The scene's roots only decide whether the panel may open; the panel itself goes under the
  // lobby's top canvas. A scene that is not found or has no roots ends the call without an error
  // line.
  if (roots.empty()) return;
  engine::Log::Infof("物件名稱：{}", roots.front()->name);
  Global* global = Global::State().Instance.Get();
  engine::GameObject* prefab = global ? global->HeroProfilePrefab.Get() : nullptr;
  engine::GameObject* canvas = LobbyLink::CanvasTop();
  if (!prefab || !canvas) {
    engine::Log::Errorf("<HeroData.LoadHeroProfile> {}",
                        prefab ? "the lobby has no CanvasTop" : "Global has no HeroProfilePrefab");
    return;
  }
  HeroScreens::SetPanelHero(Global::LoadPrefab(prefab, canvas), heroId);
}

// Shares RarityCell with GetHeroRarityCoin; only the table differs. A result of 0 can mean a cost
// of 0 or a missing cell.
int HeroData::GetHeroRarityPart(std::string_view heroId, int lv) {
  return RarityCell("tbl_hero_rarity_part", heroId, lv);
}

int HeroData::GetHeroRarityCoin(std::string_view heroId, int lv) {
  return RarityCell("tbl_hero_rarity_coin", heroId, lv);
}

float HeroData::GetExtraValue(std::string_view heroId, int CurrentLvOutGame, int CurrentLvInGame, int CurrentMergeGame,
                              std::string_view ValueName) {
  JSONNode row = GameData::GetHeroDataJson(heroId);
  if (!row.is_object()) {
    engine::Log::Errorf("<HeroData.GetExtraValue> {} is no hero", heroId);
    return 0;
  }
  std::string rarity = Text(row, "rarity");
  std::string base = Text(row, std::string(ValueName).c_str());
  float b = 0;
  // The base value multiplies all three terms below, so a missing one makes the whole result 0.
  if (base.empty())
    engine::Log::Errorf("<HeroData.GetExtraValue> {} has no {}; it counts 0", heroId, ValueName);
  else
    b = static_cast<float>(gamedata::ParseDecimal(base, {GameData::kHeroTable, heroId}).value_or(0));
  // The row's list columns name the stats that grow in battle. A stat that is not listed keeps a
  // factor of 0 and its table is not read, so no missing-cell error is logged for it.
  auto grows = [&](const char* list) { return row.contains(list) && Global::JsonNodeHasValue(row[list], ValueName); };
  // The rarity is part of the table name, so rarity "R" reads "tbl_hero_levelup_R". The variable
  // is reused below, and the final log line names the last table read.
  std::string table = "tbl_hero_levelup_" + rarity;
  // The out-of-game factor is read for every stat, without asking the lists; a missing cell is
  // logged and counts 0.
  float a = TableNumber(table, "lv" + std::to_string(CurrentLvOutGame), ValueName);
  float inGame = 0, merge = 0;
  if (grows("ingame_levelup")) {
    table = "tbl_hero_ingame_levelup_" + rarity;
    inGame = TableNumber(table, "lv" + std::to_string(CurrentLvInGame), ValueName);
  }
  if (grows("ingame_merge")) {
    table = "tbl_hero_ingame_merge_" + rarity;
    merge = TableNumber(table, "lv" + std::to_string(CurrentMergeGame), ValueName);
  }
  // Each factor scales the base value on its own and the parts are added, not compounded. A base
  // of 100 with factors 1.5, 0.2 and 0.5 gives 150 + 20 + 50 = 220.
  float result = b * a + b * inGame + b * merge;
  engine::Log::Infof("三個數值相加 {} - {}, 數值 {} ", table, ValueName, result);
  return result;
}
