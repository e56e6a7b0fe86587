// The newbie tutorial's step and its overlays on the lobby's top canvas.
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/template.h"
#include "engine/transform.h"
#include "engine/tween/tween.h"
#include "engine/ui/rect_transform.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lobby_link.h"
#include "gamedata/tutorial_link.h"

#include <fmt/format.h>

#include <string>
#include <vector>

using moxa::JSONNode;

namespace {

// The objects of that name under the root, without looking inside one found (it goes whole).
void CollectNamed(engine::GameObject* root, std::string_view name, std::vector<engine::GameObject*>& out) {
  for (const auto& child : root->children()) {
    if (child->name == name)
      out.push_back(child.get());
    else
      CollectNamed(child.get(), name, out);
  }
}

engine::Vector3 CentreOf(const engine::GameObject& object) {
  if (const engine::RectTransform* rect = object.transform()->AsRect()) return rect->WorldCenter();
  return object.transform()->position();
}

}  // namespace

bool GameData::IsTutorailComplete() {
  const auto& g = Global::State();
  return g.TutorailCompleteStepTotal < g.TutorailCompleteStep;
}

void GameData::SetTutorailStep(int step) {
  if (IsTutorailComplete()) return;
  SetProfile(kTutorialStepKey, std::int64_t{step});
  Global::State().TutorailCompleteStep = step;
}

int GameData::GetToturialStepTotal() {
  auto text = GetConfig(kTutorialConfig);
  std::optional<JSONNode> steps;
  if (text) steps = gamedata::ParseJson(*text, {kConfigTable, kTutorialConfig});
  if (!steps || !steps->is_object()) {
    engine::Log::Errorf("<GameData.GetToturialStepTotal> {} has no object {}; no steps", kConfigTable, kTutorialConfig);
    return 0;
  }
  int total = static_cast<int>(steps->size());
  engine::Log::Infof("教學步驟 Total: {}", total);
  return total;
}

void GameData::InitTutorialStep() {
  auto& g = Global::State();
  g.TutorailCompleteStepTotal = GetToturialStepTotal();
  auto stored = GetProfile<std::optional<std::string>>(kTutorialStepKey);
  std::optional<int> step;
  if (stored) step = gamedata::ParseInt(*stored, {"Profile", kTutorialStepKey});
  g.TutorailCompleteStep = step.value_or(1);
}

engine::GameObject* GameData::ShowTutorial(std::string_view index) {
  const std::string name = index.find("Newbie") != std::string_view::npos ? std::string(kNewbieTutorial)
                                                                          : kTutorialPrefix + std::string(index);
  engine::GameObject* top = LobbyLink::CanvasTop();
  if (!top) {
    engine::Log::Warningf("<GameData.ShowTutorial> the lobby has no top canvas; {} is not shown", name);
    return nullptr;
  }
  engine::GameObject* prototype = engine::Templates::Load(name);
  if (!prototype) {
    engine::Log::Errorf("<GameData.ShowTutorial> no template {}", name);
    return nullptr;
  }
  engine::GameObject* overlay = Global::LoadPrefab(prototype, top);
  if (overlay) TutorialLayers::SetIndexId(overlay, name);
  return overlay;
}

void GameData::MoveTutorialToTop(engine::GameObject* overlay, int step) {
  if (!overlay) return;
  overlay->transform()->SetAsLastSibling();
  engine::Ref<engine::GameObject> target(overlay);
  engine::Tweens::DelayedCall(
      overlay, kTutorialMoveDelay,
      [target, step] {
        if (target) SetTutorialPos(target.Get(), step);
      },
      true);
}

void GameData::SetTutorialPos(engine::GameObject* overlay, int step) {
  if (!overlay) return;
  auto area = GetTutorialPosWidthHeight(step);
  if (!area) return;
  engine::GameObject* focus = overlay->FindDeep(kTutorialFocus);
  engine::RectTransform* rect = focus ? focus->transform()->AsRect() : nullptr;
  if (!rect) {
    engine::Log::Warningf("<GameData.SetTutorialPos> {} has no {} to place", overlay->name, kTutorialFocus);
    return;
  }
  rect->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Horizontal, area->size.x);
  rect->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Vertical, area->size.y);
  // The area's centre is in the top canvas's space; the focus moves so its own centre is there.
  engine::Vector3 wanted = LobbyLink::CanvasTop()->transform()->TransformPoint({area->position, 0});
  rect->SetPosition(rect->position() + (wanted - rect->WorldCenter()));
}

std::optional<GameData::TutorialArea> GameData::GetTutorialPosWidthHeight(int step) {
  const std::string key = std::to_string(step);
  auto text = GetConfig(kTutorialConfig);
  std::optional<JSONNode> steps;
  if (text) steps = gamedata::ParseJson(*text, {kConfigTable, kTutorialConfig});
  const JSONNode* entry = steps && steps->is_object() && steps->contains(key) ? &(*steps)[key] : nullptr;
  if (!entry || !entry->is_object() || !(*entry)["width"].is_number() || !(*entry)["height"].is_number()) {
    engine::Log::Errorf("<GameData.GetTutorialPosWidthHeight> {} {} has no width and height of step {}", kConfigTable,
                        kTutorialConfig, step);
    return std::nullopt;
  }
  const std::string anchorName = kTutorialObject + key;
  engine::GameObject* anchor = engine::GameObject::FindActive(anchorName);
  engine::GameObject* top = LobbyLink::CanvasTop();
  if (!anchor || !top) {
    engine::Log::Errorf("<GameData.GetTutorialPosWidthHeight> {}; step {} is not placed",
                        anchor ? "the lobby has no top canvas" : "no active " + anchorName, step);
    return std::nullopt;
  }
  engine::Vector3 local = top->transform()->InverseTransformPoint(CentreOf(*anchor));
  TutorialArea area{{local.x, local.y}, {(*entry)["width"].get<float>(), (*entry)["height"].get<float>()}};
  engine::Log::Infof("教學圖層 {} 資料: pos: {}, {}, widthHeight: {}, {}", step, area.position.x, area.position.y,
                     area.size.x, area.size.y);
  return area;
}

void GameData::DestroyTutorial() {
  engine::GameObject* top = LobbyLink::CanvasTop();
  if (!top) return;
  std::vector<engine::GameObject*> found;
  CollectNamed(top, kTutorialObject, found);
  for (engine::GameObject* object : found) engine::Destroy(object);
}
