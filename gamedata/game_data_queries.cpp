// Item queries and bulk item operations of GameData: layered tables and their links, copies
// against level tables, the rarest and highest owned items, item values from the scripts,
// guardians in battle, and the refresh after a change.
#include "core/account.h"
#include "core/collection.h"
#include "core/lua/host.h"
#include "core/trait.h"
#include "engine/log.h"
#include "engine/ui/signals.h"
#include "gamedata/enums.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/hero_data.h"
#include "gamedata/lua_tables.h"
#include "gamedata/text.h"

#include <exception>

using moxa::JSONNode;

namespace {

// Answers questions about script table rows and owned items: layers, links, upgrades, the rarest
// or highest item, values computed by scripts, and guardians. Table rows arrive as JSON and are
// read through RowsOf and Column, while levels and quantities come from trait values.
// EachOwnedOfKind joins the two and feeds GetMaxRarityId, GetMaxLvId and SetAllItemWith.
// UpdateInfo passes a change on to the header, the red dots, the hero data and the published
// account.
constexpr std::string_view kHold = "Hold_";
using TraitPtr = std::shared_ptr<moxa::Trait>;

// The rows of an array or an object of rows, by position.
std::vector<const JSONNode*> RowsOf(const JSONNode& rows) {
  // The pointers lead into the rows passed in, so the caller must keep that JSON in a variable
  // while it uses them, as CheckLinkUnlock does.
  std::vector<const JSONNode*> out;
  if (rows.is_array() || rows.is_object())
    for (const auto& r : rows) out.push_back(&r);
  return out;
}

std::optional<std::string> Column(const JSONNode& row, std::string_view column) {
  if (!row.is_object()) return std::nullopt;
  auto it = row.find(column);
  return it == row.end() ? std::nullopt : gamedata::CellText(*it);
}

// A whole number from a text the caller needs as one; 0 with a log line when it is not.
int WholeOrZero(const std::optional<std::string>& text, std::string_view table, std::string_view key) {
  if (!text || text->empty()) return 0;
  return gamedata::ParseInt(*text, {table, key}).value_or(0);
}

// Walks the owned items of the kind, in view order, whose row in "tbl_<kind>_base" passes the
// column filter; f gets the trait, its template id and its row.
template <class F>
void EachOwnedOfKind(std::string_view kind, std::string_view column, std::string_view value, F&& f) {
  auto view = GameData::GetCollection(kind);
  JSONNode table = GameData::GetTableAll("tbl_" + std::string(kind) + "_base");
  // Stands in for an owned item without a base row: such an item is still visited when no column
  // is given, with an empty row.
  static const JSONNode kNoRow = JSONNode::object();
  for (int i = 0; i < view->Count(); ++i) {
    auto trait = std::dynamic_pointer_cast<moxa::Trait>(view->Item(i));
    if (!trait) continue;
    std::string id = GameData::TemplateId(*trait);
    const JSONNode* row = &kNoRow;
    if (table.is_object()) {
      auto it = table.find(id);
      if (it != table.end()) row = &*it;
    }
    // A missing cell is nullopt and differs from every value, even an empty one, so the item is
    // passed over.
    if (!column.empty() && Column(*row, column) != value) continue;
    f(trait, id, *row);
  }
}

}  // namespace

// Layers that are no whole numbers are ignored: "1", "3" and "x" give 3. Without a usable layer
// the result is 0.
int GameData::TotalLayers(const JSONNode& rows) {
  int highest = 0;
  for (const JSONNode* row : RowsOf(rows))
    if (auto layer = Column(*row, "layer"))
      if (auto n = gamedata::TryParseInt(*layer); n && *n > highest) highest = *n;
  return highest;
}

JSONNode GameData::GetLayerObj(const JSONNode& rows, int layer) {
  JSONNode out = JSONNode::array();
  // Compared as text, so a cell "02" does not belong to layer 2.
  std::string wanted = std::to_string(layer);
  for (const JSONNode* row : RowsOf(rows))
    if (Column(*row, "layer") == wanted) out.push_back(*row);
  return out;
}

bool GameData::CheckLinkCompleted(std::string_view table, std::string_view traitName, std::string_view itemId) {
  // The item id is first turned into its row's index, because maxlv is looked up by that key. The
  // level is kept in the named trait under the item id.
  std::string index = SelectValWhereColIsKey(table, "index", "id", itemId).value_or("");
  auto key = gamedata::TryParseInt64(index);
  if (index.empty() || !key) {
    engine::Log::Errorf("有錯誤。找不到 {}: {} 的 index. ", table, itemId);
    return false;
  }
  int level = WholeOrZero(GetTraitValue(traitName, itemId), traitName, itemId);
  int maxlv = WholeOrZero(GetTableKeyValue(table, *key, "maxlv"), table, "maxlv");
  // A level or maxlv that is absent or unreadable reads as 0, so an item never raised stands at 0.
  return level >= maxlv;
}

// Links point from a prerequisite to what it opens: if row A lists B in "link", B stays locked
// until A reaches its maxlv. An item that several rows link to needs all of them completed, and
// one that no row links to is unlocked.
bool GameData::CheckLinkUnlock(std::string_view table, std::string_view traitName, std::string_view itemId) {
  JSONNode all = GetTableAll(table);
  for (const JSONNode* row : RowsOf(all)) {
    if (!row->is_object()) continue;
    auto link = row->find("link");
    if (link == row->end() || !link->is_array()) continue;
    for (const auto& element : *link)
      if (gamedata::CellText(element) == itemId &&
          !CheckLinkCompleted(table, traitName, Column(*row, "id").value_or("")))
        return false;
  }
  return true;
}

// Looks a key up by its value: {"1": "fire", "2": "ice"} with "ice" gives 2. The first match
// decides, and a key that is no whole number gives -1.
int GameData::GetIndexFromJson(const JSONNode& object, std::string_view text) {
  if (!object.is_object()) return -1;
  for (auto it = object.begin(); it != object.end(); ++it)
    if (it.value().is_string() && it.value().get_ref<const std::string&>() == text)
      return gamedata::TryParseInt(it.key()).value_or(-1);
  return -1;
}

JSONNode GameData::GetItemTwoValue(std::string_view kind, std::string_view id) {
  engine::Log::Infof("===從 LUA 抓取目前物品等級數值: {}, {}", kind, id);
  JSONNode values;
  lua::Function fn = moxa::Lua::Instance().env.GetFunction("Get_Item_Data");
  if (fn) {
    try {
      lua::Value result = fn.Call<lua::Value>(std::string(kind), std::string(id));
      if (result.IsTable()) values = moxa::Lua::Instance().ToJSON(result.AsTable());
    } catch (const std::exception& e) {
      engine::Log::Errorf("<GameData.GetItemTwoValue> Get_Item_Data failed: {}", e.what());
    }
  }
  // A missing function, a script error, a result that is no table and an empty table all end here
  // and give null, the one failure value callers have to test.
  if (!values.is_object() || values.empty()) {
    engine::Log::Errorf("呼叫LUA Get_Item_Data 無資料回傳，type:{}, Id:{}", kind, id);
    return nullptr;
  }
  JSONNode sorted = Global::SortJsonByKey(values);
  engine::Log::Infof("===從 LUA 抓取目前物品等級的 穿戴、持有數值: {}",
                     sorted.dump(-1, ' ', false, JSONNode::error_handler_t::replace));
  return sorted;
}

std::pair<GameData::ValueDict, GameData::ValueDict> GameData::GetItemTwoValueDict(std::string_view kind,
                                                                                  std::string_view id) {
  JSONNode values = GetItemTwoValue(kind, id);
  if (values.is_null()) return {std::nullopt, std::nullopt};
  std::map<std::string, std::string> wearing, holding;
  for (auto it = values.begin(); it != values.end(); ++it) {
    std::string text = gamedata::CellText(it.value()).value_or("");
    // Values for holding an item are marked in the key and lose the mark here: "ATK" and
    // "Hold_ATK" become ATK in the first map and ATK in the second. Without the split one would
    // overwrite the other.
    if (it.key().find(kHold) != std::string::npos)
      holding[gamedata::ReplaceAll(it.key(), kHold, "")] = text;
    else
      wearing[it.key()] = text;
  }
  return {std::move(wearing), std::move(holding)};
}

bool GameData::IsQtyUpgradeable(std::string_view levelTable, std::string_view levelKey, std::string_view identifier,
                                int MaxLv) {
  // An item that never rose has no level key yet: it stands at level 1.
  std::optional<std::string> level = GetTraitValue(identifier, levelKey);
  int lv = level && !level->empty() ? WholeOrZero(level, identifier, levelKey) : 1;
  if (lv >= MaxLv) return false;
  int qty = WholeOrZero(GetTraitValue(identifier, "QTY"), identifier, "QTY");
  // The price of a rise stands in the row of the level to be reached: at level 3 the "Token" of
  // level 4 is read.
  std::optional<std::string> need = SelectValWhereColIsKey(levelTable, "Token", "Level", std::to_string(lv + 1));
  if (!need || need->empty()) {
    engine::Log::Errorf("<GameData.IsQtyUpgradeable> {} has no \"Token\" for level {}", levelTable, lv + 1);
    return false;
  }
  auto token = gamedata::ParseInt(*need, {levelTable, std::to_string(lv + 1)});
  // Owning exactly the price is enough: 10 owned for a token of 10 passes, 9 does not.
  return token && qty >= *token;
}

std::string GameData::GetMaxRarityId(std::string_view kind, std::string_view column, std::string_view value) {
  std::string best;
  int bestRank = 0;
  EachOwnedOfKind(kind, column, value, [&](const TraitPtr&, const std::string& id, const JSONNode& row) {
    std::string rarity = Column(row, "rarity").value_or("");
    auto grade = ParseNormalRarity(rarity);
    if (!grade) engine::Log::Errorf("<GameData.GetMaxRarityId> {}: \"{}\" is no rarity; it ranks 0", id, rarity);
    int rank = grade ? static_cast<int>(*grade) : 0;
    // Strictly greater, so of equally rare items the first in view order wins, and rank 0 is never
    // chosen. With nothing above 0 the result is an empty id.
    if (rank > bestRank) {
      bestRank = rank;
      best = id;
    }
  });
  return best;
}

std::string GameData::GetMaxLvId(std::string_view kind, std::string_view column, std::string_view value) {
  std::string best;
  int bestLv = 0;
  EachOwnedOfKind(kind, column, value, [&](const TraitPtr& t, const std::string& id, const JSONNode&) {
    std::string identifier = t->Identifier().value_or("");
    std::optional<std::string> text = GetTraitValue(identifier, "LV");
    engine::Log::Infof("=== 找出等級最高的 {}: {}, Lv:{}", kind, id, text.value_or(""));
    if (!text || text->empty()) engine::Log::Errorf("<GameData.GetMaxLvId> {} has no \"LV\"; it counts 0", identifier);
    int lv = WholeOrZero(text, identifier, "LV");
    // Ties keep the first item, and level 0 never wins. The level is read by the item's own
    // identifier, but the template id is returned.
    if (lv > bestLv) {
      bestLv = lv;
      best = id;
    }
  });
  return best;
}

void GameData::SetAllItemWith(std::string_view kind, const std::string& key, int value, std::string_view column,
                              std::string_view columnValue) {
  // Collected first and changed afterwards, so setting a property cannot disturb the view while it
  // is being walked.
  std::vector<TraitPtr> passing;
  EachOwnedOfKind(kind, column, columnValue,
                  [&](const TraitPtr& t, const std::string&, const JSONNode&) { passing.push_back(t); });
  for (const auto& t : passing) t->SetProperty(key, static_cast<double>(value));
}

bool GameData::CheckGuardianExist() {
  GameMode mode = Global::State().CurrentGameMode;
  // Outside the normal mode the team is a trait named after the mode, and its "Guardian" property
  // must be filled. In the normal mode one item of the guardian collection with "USE" equal to 1
  // is enough.
  if (mode != GameMode::Normal) {
    std::string name(Name(mode));
    // Asked before GetTrait, so a mode whose team does not exist yet simply has no guardian.
    if (!CheckExistingFromId(name)) return false;
    auto team = GetTrait(name, false);
    return team && !team->GetProperty<std::string>("Guardian").empty();
  }
  const auto& guardians = State().guardianCollection;
  if (!guardians) return false;
  for (int i = 0; i < guardians->Count(); ++i)
    if (auto t = std::dynamic_pointer_cast<moxa::Trait>(guardians->Item(i)))
      if (gamedata::TryParseInt(t->GetProperty<std::string>("USE")) == 1) return true;
  return false;
}

void GameData::UpdateInfo() {
  engine::Log::Info("數值變更、英雄變更，全部更新----");
  engine::ui::Signals::Send(kHeaderSignal, kReloadSignal);
  RedDotCheck();
  HeroData::GetOwnedHero();
  // The upload is answered later, and with no callback its result goes nowhere; callers of
  // UpdateInfo cannot tell whether it was published.
  Export(nullptr);
}

namespace gamedata {

// Unlike Column, this has no nullopt: a row that is no object, an absent column and a null cell
// all read as an empty text.
std::string Cell(const moxa::JSONNode& row, std::string_view column) {
  if (!row.is_object()) return {};
  auto it = row.find(std::string(column));
  if (it == row.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
  // What is neither text nor whole number comes out as JSON text, such as true or 1.5.
  return it->dump();
}

// The fallback covers an empty identifier, a missing or empty value and one that is no whole
// number, so a caller cannot tell these apart from a stored value equal to it.
int TraitInt(std::string_view identifier, std::string_view key, int fallback) {
  if (identifier.empty()) return fallback;
  auto text = GameData::GetTraitValue(identifier, key);
  if (!text || text->empty()) return fallback;
  return ParseInt(*text, {identifier, key}).value_or(fallback);
}

}  // namespace gamedata
