/*
 * Pays out defeat rewards through popups and lets the advice popup lead to a tutorial. Offer puts
 * a row into a new popup or into the queue; Start grants what the row holds; _BtnClick destroys
 * the popup, may open a follow-up and hands one queued row back to Offer. The queue is static, so
 * it outlives the single popups. As the grant happens in Start and not at the tap, a queued row
 * has paid nothing yet.
 */
#include "battle/defeat_advice.h"

#include "core/lua/host.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/template.h"
#include "engine/ui/graphic.h"
#include "gamedata/enums.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lobby_link.h"
#include "shell/header.h"
#include "shell/lobby.h"

#include <array>
#include <optional>
#include <string>

namespace {

constexpr const char* kTrainItem = "train";

// Compares the names of the values from 0 up to Normal_ATK, so a value placed after Normal_ATK
// would not be found. An unknown name gives nullopt, which Train takes as having no cap.
std::optional<TrainType> ParseTrain(std::string_view name) {
  for (int i = 0; i <= static_cast<int>(TrainType::Normal_ATK); ++i)
    if (Name(static_cast<TrainType>(i)) == name) return static_cast<TrainType>(i);
  return std::nullopt;
}

// A missing key and a value that is not a string both give an empty text, which the callers below
// use as "not set".
std::string Text(const moxa::JSONNode& row, const char* key) {
  auto it = row.find(key);
  return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

engine::GameObject* DeathReward::Offer(const moxa::JSONNode& row) {
  engine::GameObject* top = LobbyLink::CanvasTop();
  if (top) {
    for (int i = 0; i < top->childCount(); ++i) {
      engine::GameObject* child = top->GetChild(i);
      // The name marks an open popup. One already being destroyed does not count, so a closing
      // popup does not hold up the next row.
      if (child->name == kName && !child->IsDestroying()) {
        pending_.push_back(row);
        return nullptr;
      }
    }
  }
  Lobby* lobby = Lobby::Instance.Get();
  // Without a canvas, lobby or template the row is dropped, not queued.
  if (!top || !lobby || !lobby->DeathRewardPrefab) {
    engine::Log::Warning("<DeathReward.Offer> no lobby template for DeathReward; skipped");
    return nullptr;
  }
  engine::GameObject* popup = Global::LoadPrefab(lobby->DeathRewardPrefab.Get(), top);
  if (!popup) return nullptr;
  popup->name = kName;
  popup->SetSiblingIndex(0);
  // Start reads DataJson, so the row has to be stored before Start runs.
  if (auto* reward = popup->GetComponent<DeathReward>()) reward->DataJson = row;
  return popup;
}

void DeathReward::Awake() {
  if (Content) Content->SetText("");
}

// Probes the cap one level at a time. With level 8, amount 5 and a cap reached at 10, levels 8 and
// 9 pass, 10 stops the loop, 10 is stored and 2 is returned. A missing trait counts as level 0,
// and an amount of 0 or less writes nothing.
int DeathReward::Train(const std::string& type, int amount) {
  auto current = GameData::GetTraitValue(kTrainItem, type);
  int level = current ? std::atoi(current->c_str()) : 0;
  int added = 0;
  std::optional<TrainType> kind = ParseTrain(type);
  // Training stops at its highest level; the rest of the grant is dropped.
  while (added < amount && !(kind && GameData::TrainIsMaxLv(level + added, *kind))) ++added;
  if (added > 0) GameData::UpdateTrait(kTrainItem, type, static_cast<std::int64_t>(level + added));
  return added;
}

void DeathReward::Start() {
  if (DataJson.is_object()) {
    if (auto it = DataJson.find("payload"); it != DataJson.end() && !it->is_null()) {
      lua::Table payload = moxa::Lua::Instance().FromJSON(*it);
      GameData::GrandPayload(payload);
    }
    if (auto it = DataJson.find("upgrade_value"); it != DataJson.end() && it->is_array()) {
      for (const auto& entry : *it) {
        if (!entry.is_object()) continue;
        std::string type = Text(entry, "TrainType");
        auto value = entry.find("Value");
        if (type.empty() || value == entry.end() || !value->is_number()) continue;
        int added = Train(type, value->get<int>());
        // The quests advance by the levels really added, so a grant at the cap adds 0 to them.
        if (type == "ATK") {
          GameData::AddQuestAmount("quest_1001", added);
          GameData::AddQuestAmount("quest_1003", added);
        } else if (type == "HP") {
          GameData::AddQuestAmount("quest_1002", added);
          GameData::AddQuestAmount("quest_1004", added);
        }
      }
    }
  }
  if (Header* header = Header::Instance.Get()) header->UpdateHeaderNumber();
  if (Content) Content->SetText(GameData::GetTrans(Text(DataJson, "keystr"), GameData::kSystemTexts));
}

void DeathReward::_BtnClick() {
  // A second tap would open the follow-up again and take another row from the queue.
  if (closed_) return;
  closed_ = true;
  Global::ButtonClick();
  std::string next = Text(DataJson, "show_prefab");
  Global::DestroyMe(gameObject());
  engine::GameObject* top = LobbyLink::CanvasTop();
  if (!next.empty() && top) {
    if (engine::GameObject* prefab = engine::Templates::Load(next)) {
      if (engine::GameObject* shown = Global::LoadPrefab(prefab, top)) shown->name = next;
    } else {
      engine::Log::Warningf("<DeathReward._BtnClick> no template {}; nothing opened", next);
    }
  }
  if (!pending_.empty()) {
    // The row leaves the queue before Offer runs, because Offer may append it again when it finds
    // another open popup.
    moxa::JSONNode row = std::move(pending_.front());
    pending_.pop_front();
    gameObject()->name.clear();  // closing: the waiting row's popup takes the name
    Offer(row);
  }
}

void LoseAdvise::CloseAndOpen(const engine::Ref<engine::GameObject>& overlay) {
  Global::ButtonClose();
  Global::DestroyMe(gameObject());
  engine::GameObject* top = LobbyLink::CanvasTop();
  if (overlay && top) {
    if (engine::GameObject* shown = Global::LoadPrefab(overlay.Get(), top)) {
      // The overlay is named after its template where that name is known, otherwise after the
      // referenced object.
      std::string name = engine::Templates::PrototypeName(*overlay);
      shown->name = name.empty() ? overlay->name : name;
    }
  }
}

void LoseAdvise::_BtnTrain() { CloseAndOpen(TutorialTrain); }
void LoseAdvise::_BtnTalent() { CloseAndOpen(TutorialTalent); }
void LoseAdvise::_BtnSummon() { CloseAndOpen(TutorialSummon); }

void LoseAdvise::_BtnCloseMe() {
  Global::ButtonClose();
  Global::DestroyMe(gameObject());
}
