// The reward family of GameData: payloads resolved and granted through the rule hooks, the
// defaults of newly acquired items, payloads kept in rule tables, and the reward page and
// icons that show them.
#include "core/lua/error.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/tween/tween.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lobby_link.h"
#include "gamedata/lua_json_value.h"
#include "gamedata/lua_tables.h"
#include "gamedata/reward_screens.h"
#include "net/payload.h"
#include "net/rule_hooks.h"

#include <cmath>
#include <exception>

using moxa::JSONNode;

namespace {

std::string Text(const JSONNode& node) { return node.dump(-1, ' ', false, JSONNode::error_handler_t::replace); }

// The payload's JSON text for the traces; a table of no JSON form says so.
std::string PayloadText(const lua::Table& payload) {
  try {
    return Text(gamedata::FromScript(lua::Value(payload)));
  } catch (const std::exception& e) {
    return std::string("<no JSON form: ") + e.what() + ">";
  }
}

// Every element under a whole-number key must be an entry table, or the grant would stop
// halfway at the first that is not.
bool WellShaped(const lua::Table& payload) {
  if (!payload) return false;
  for (const auto& [key, value] : payload.Pairs())
    if (key.IsInteger() && !value.IsTable()) return false;
  return true;
}

// The kind of an item: its template id up to the first "_" (hero_205 gives hero).
std::string KindOf(std::string_view id) { return std::string(id.substr(0, id.find('_'))); }

int WholeAmount(const JSONNode& entry) {
  auto it = entry.find(game::Payload::kAmount);
  if (it == entry.end()) return 0;
  if (it->is_number()) {
    double v = std::nearbyint(it->get<double>());
    return std::isfinite(v) && std::fabs(v) < 2147483647.0 ? static_cast<int>(v) : 0;
  }
  if (it->is_string()) return gamedata::TryParseInt(it->get_ref<const std::string&>()).value_or(0);
  return 0;
}

}  // namespace

JSONNode GameData::GrandPayload(const lua::Table& payload, std::string_view /*chestName*/) {
  if (!WellShaped(payload)) {
    engine::Log::Errorf("<GameData.GrandPayload> the payload is not an array of entry tables; nothing granted: {}",
                        payload ? PayloadText(payload) : std::string("nil"));
    return nullptr;
  }
  try {
    game::Call(game::Payload::Resolve, "Payload.Resolve", payload, lua::Table(), false);
    engine::Log::Info("Resolve後：" + PayloadText(payload));
    // The scripts fold the payload in place; what the hook hands back is not used.
    game::Call(game::Payload::Aggregate, "Payload.Aggregate", payload);
    engine::Log::Info("Aggregate後：" + PayloadText(payload));
    int count = 0;
    lua::Table granted = game::Payload::Grant(payload, &count);
    JSONNode json = granted ? gamedata::FromScript(lua::Value(granted)) : JSONNode();
    if (count > 0 && json.is_array() && !json.empty()) {
      engine::Log::Info("Grant給予後：" + Text(json));
      CheckPayloadJson(json);
      return json;
    }
    engine::Log::Info("Grant 給予後為空: " + Text(json));
    engine::Log::Info("錯誤！GrandPayload 內容為空: " + Text(json));
    return nullptr;
  } catch (const std::exception& e) {
    // What was granted before the failure stays granted.
    engine::Log::Errorf("<GameData.GrandPayload> the grant failed: {}", e.what());
    return nullptr;
  }
}

void GameData::CheckPayloadJson(const JSONNode& granted) {
  if (!granted.is_array()) return;
  for (const auto& record : granted) {
    engine::Log::Info("===檢查 Grant 之後的 payload 裡面的物品: " + Text(record));
    if (!record.is_object() || !record.contains(game::Payload::kItem)) continue;
    std::string id = gamedata::CellText(record[game::Payload::kItem]).value_or("");
    // A non-stackable item's record names the instance, which no template id matches.
    std::optional<std::string> identifier = GetIdentifierFromId(id);
    if (!identifier) continue;
    if (!GetTraitValue(*identifier, "TYPE").value_or("").empty()) continue;
    std::string kind = KindOf(id);
    UpdateTrait(*identifier, "TYPE", std::string_view(kind));
    UpdateTrait(*identifier, "LV", std::int64_t{1});
    UpdateTrait(*identifier, "USE", std::int64_t{0});
    UpdateTrait(*identifier, "POS", std::int64_t{0});
    if (kind == "hero") UpdateTrait(*identifier, "SKILL_LV", std::int64_t{1});
  }
}

JSONNode GameData::ProcessReward(std::string_view table, std::string_view key, std::string_view column) {
  lua::Table payload = GetTableKeyValueLut(table, key, column);
  if (!payload) {
    engine::Log::Infof("<GameData.ProcessReward> {}[{}][{}] holds no payload; nothing granted", table, key, column);
    return nullptr;
  }
  engine::Log::Infof("給予獎勵 Grant payload: {}, {}, {}, 內容： {}", table, key, column, PayloadText(payload));
  return GrandPayload(payload);
}

void GameData::ShowRewardPage(const JSONNode& payload, float Autoclose) {
  engine::GameObject* top = LobbyLink::CanvasTop();
  Global* global = Global::State().Instance.Get();
  if (!top || !global) {
    engine::Log::Warningf("<GameData.ShowRewardPage> {}; no page is shown",
                          top ? "no Global holds the reward page" : "the lobby has no top canvas");
    return;
  }
  UpdateCollection();
  engine::GameObject* page = Global::LoadPrefab(global->ShowRewardPrefab.Get(), top);
  if (page) {
    RewardScreens::SetPageData(page, payload);
    if (Autoclose > 0) {
      // The delay belongs to the page: a page the player closed first takes it along.
      engine::Ref<engine::GameObject> target(page);
      engine::Tweens::DelayedCall(
          page, Autoclose,
          [target] {
            if (target) engine::Destroy(target.Get());
          },
          true);
    }
  }
  LobbyLink::UpdateHeaderNumber();
}

void GameData::BuildRewardIcon(std::optional<std::string_view> payload, const engine::GameObject* prefab,
                               engine::GameObject* parent) {
  if (!payload || payload->empty()) return;
  auto parsed = gamedata::TryParseJson(*payload);
  if (!parsed) {
    engine::Log::Errorf("<GameData.BuildRewardIcon> the payload is not JSON; no icon: {}", *payload);
    return;
  }
  JSONNode entries = parsed->is_array() ? std::move(*parsed) : JSONNode::array({std::string(*payload)});
  for (const auto& element : entries) {
    JSONNode entry = element;
    if (!entry.is_object()) {
      auto inner = element.is_string() ? gamedata::TryParseJson(element.get_ref<const std::string&>()) : std::nullopt;
      if (!inner || !inner->is_object()) {
        engine::Log::Errorf("<GameData.BuildRewardIcon> an entry is not an object; no icon: {}", Text(element));
        continue;
      }
      entry = std::move(*inner);
    }
    engine::GameObject* icon = Global::LoadPrefab(prefab, parent);
    if (!icon) {
      engine::Log::Error("<GameData.BuildRewardIcon> no icon template");
      return;
    }
    std::string type, content;
    for (const char* field : {game::Payload::kItem, game::Payload::kCurrency, game::Payload::kDrop}) {
      auto it = entry.find(field);
      if (it == entry.end()) continue;
      type = field;
      content = gamedata::CellText(*it).value_or("");
      break;
    }
    RewardScreens::SetIcon(icon, type, content, WholeAmount(entry));
  }
}
