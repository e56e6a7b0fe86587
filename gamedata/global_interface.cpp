// Global's operations on interface elements, the camera, object pools and the music.
#include "engine/audio.h"
#include "engine/camera_shaker.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/pool.h"
#include "engine/rendering.h"
#include "engine/resources.h"
#include "engine/sprite_atlas.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "gamedata/global.h"
#include "gamedata/lobby_link.h"

#include <glm/geometric.hpp>

namespace {
// Joined to the folder by plain concatenation, so the slash must stay: "Battle" becomes
// "Music/Battle".
constexpr const char* kMusicFolder = "Music/";
constexpr const char* kNoClips = "===No audio clips found in folder: ";
constexpr float kShakeRoughness = 1000;
constexpr float kShakeFade = 0.1f;
}  // namespace

// Empty text hides the whole object and leaves the label's old text in place; the next non-empty
// text shows the object again. The object is activated even when it turns out to have no text
// component.
void Global::SetText(engine::GameObject* object, const std::string& text) {
  if (!object) return;
  if (text.empty()) {
    object->SetActive(false);
    return;
  }
  object->SetActive(true);
  if (auto* label = object->GetComponent<engine::ui::Text>())
    label->SetText(text);
  else
    engine::Log::Warningf("<Global.SetText> {} has no text component", object->name);
}

void Global::UpdateSprite(std::string_view spriteName, engine::ui::Image* image, std::string_view atlas) {
  if (!image) return;
  // A name that is empty or that the atlas does not hold reaches SetSprite as an empty string;
  // nothing is logged for it here.
  bool held = !spriteName.empty() && engine::SpriteAtlases::Has(atlas, spriteName);
  image->SetSprite(held ? std::string(spriteName) : std::string());
}

void Global::RectTransformSetWidth(engine::RectTransform* rect, float width) {
  if (rect) rect->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Horizontal, width);
}

void Global::RectTransformSetHeight(engine::RectTransform* rect, float height) {
  if (rect) rect->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Vertical, height);
}

void Global::ScrollSnapTo(engine::ui::ScrollRect* scrollView, engine::RectTransform* content,
                          engine::RectTransform* target) {
  if (!scrollView || !content || !target) return;
  // The positions read below depend on layout, so pending layout is applied first; otherwise a row
  // added this frame could be measured at its old place.
  engine::ui::Canvas::ForceUpdateCanvases();
  engine::Transform* view = scrollView->transform();
  engine::Vector3 from = view->InverseTransformPoint(content->position());
  engine::Vector3 to = view->InverseTransformPoint(target->position());
  // Both points are in the scroll view's local space, and their difference replaces the anchored
  // position instead of adding to it. With the content at y 50 and the target at y -250, the
  // content is set to y 300.
  content->SetAnchoredPosition(engine::Vector2(from.x - to.x, from.y - to.y));
}

engine::Vector3 Global::WorldPositionToScreenSpaceCameraPosition(const engine::Camera* uiCamera,
                                                                 const engine::ui::Canvas* canvas,
                                                                 engine::Vector3 worldPoint) {
  const engine::Camera* main = engine::Camera::main();
  if (!main || !uiCamera || !canvas) {
    engine::Log::Warning("<Global.WorldPositionToScreenSpaceCameraPosition> a camera or the canvas is missing");
    // The caller gets its own point back unchanged, so only the log line tells this case from a
    // converted one.
    return worldPoint;
  }
  engine::Vector3 screen = main->WorldToScreenPoint(worldPoint);
  // The main camera's depth is dropped. The distance from the UI camera to the canvas takes its
  // place, so that the point lands at the canvas's depth and not at the object's.
  float depth = glm::distance(canvas->transform()->position(), uiCamera->transform()->position());
  return uiCamera->ScreenToWorldPoint(engine::Vector3(screen.x, screen.y, depth));
}

void Global::ShakeCamera(float strength) {
  if (auto* shaker = engine::CameraShaker::Instance())
    shaker->ShakeOnce(strength, kShakeRoughness, kShakeFade, kShakeFade);
  else
    engine::Log::Warning("<Global.ShakeCamera> no camera shaker is enabled");
}

void Global::CheckPool(std::string_view poolName, std::string_view itemName, std::string_view resourcePath) {
  engine::ObjectPool* pool = engine::ObjectPools::Find(poolName);
  if (!pool) {
    engine::Log::Errorf("<Global.CheckPool> there is no object pool {}", poolName);
    return;
  }
  // Asked before loading, so repeated calls for an item the pool already holds load nothing.
  if (pool->HasItem(itemName)) return;
  if (const engine::GameObject* original = engine::Resources::Load(resourcePath))
    pool->AddItem(std::string(itemName), *original, 1);
}

void Global::LoadBgMusic(std::string_view folder, bool loop) {
  if (folder.empty()) return;
  engine::AudioSource* music = LobbyLink::BgAudio();
  if (!music) {
    engine::Log::Warning("<Global.LoadBgMusic> the lobby has no music source; skipped");
    return;
  }
  // Set before the clips are looked up, so the source's loop flag changes even when the folder
  // turns out to be empty and the old clip stays.
  music->loop = loop;
  std::string path = kMusicFolder + std::string(folder);
  auto clips = engine::Resources::LoadAllAudioClips(path);
  if (clips.empty()) {
    engine::Log::Warning(kNoClips + path);
    return;
  }
  // Only the first clip found is used; others in the folder are ignored.
  music->clip = clips.front();
  music->Play();
}
