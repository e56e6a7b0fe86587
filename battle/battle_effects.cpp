/*
 * Plays the battle's visual effects: speech boxes, the reward wheel, ragdoll hits, boss scenes and
 * time-scale holds. ShowGameObject creates a template named in JSON, puts it under the canvas and
 * hands the same JSON to the component that will set it up. The boss methods reach the ragdoll
 * through signals: BossHit, BossRagdollEnable and BossDie send them, and RagdollHit, connected
 * while enabled, turns them into a shot, a pose match or a free fall. Slow motion and hit stops
 * keep their hold ids in one shared set, which lets BossRagdollEnable end them before their timers
 * do.
 */
#include "battle/battle_effects.h"

#include "battle/game_start.h"
#include "core/engine_extensions.h"
#include "engine/game_object.h"
#include "engine/json_record.h"
#include "engine/log.h"
#include "engine/material.h"
#include "engine/physics/collider.h"
#include "engine/ragdoll.h"
#include "engine/random.h"
#include "engine/rendering.h"
#include "engine/resources.h"
#include "engine/routine.h"
#include "engine/runtime.h"
#include "engine/shapes.h"
#include "engine/template.h"
#include "engine/transform.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/time_scale.h"

#include <charconv>
#include <set>

namespace {

void SetActive(const engine::Ref<engine::GameObject>& obj, bool active) {
  if (obj) obj->SetActive(active);
}

// The battle's own holds (slow motion, hit stops), which the ragdoll's start ends early.
std::set<TimeScaleHolds::Id>& BattleHolds() {
  // Created at first use and kept until the program ends, so it is still there when a timer fires
  // after the battle scene has gone.
  static std::set<TimeScaleHolds::Id> holds;
  return holds;
}

// A hold ended early comes here again when its timer fires. Erasing an absent id does nothing, and
// the code relies on Release accepting the id a second time.
void ReleaseBattleHold(TimeScaleHolds::Id id) {
  BattleHolds().erase(id);
  TimeScaleHolds::Release(id);
}

// Holds the scale for `seconds` of real time; the release outlives the battle scene.
void HoldTimeScale(float scale, float seconds) {
  // Each call takes its own id, so overlapping holds, such as a hit stop during slow motion, end
  // independently.
  TimeScaleHolds::Id id = TimeScaleHolds::Take(scale);
  BattleHolds().insert(id);
  // Counted in scaled time, a hold would stretch itself: at a scale of 0.1, one second would last
  // ten.
  engine::Invoke(
      nullptr, seconds, [id] { ReleaseBattleHold(id); }, true);
}

engine::Transform* RectOf(const engine::Ref<engine::ui::Image>& image) {
  return image && image->gameObject() ? image->transform() : nullptr;
}

// Accepts null, so callers can pass an unset reference's Get() directly; a component without a
// RectTransform is left where it is.
void SetAnchored(engine::Component* c, engine::Vector2 at) {
  if (!c || !c->gameObject()) return;
  if (auto* rect = c->gameObject()->GetComponent<engine::RectTransform>()) rect->SetAnchoredPosition(at);
}

}  // namespace

// Turns the viewport fraction into an offset from the rectangle's pivot. With a pivot of 0.5 and a
// width of 1920, a point at viewport x 0.75 gives (0.75 - 0.5) * 1920 = 480. Without a main camera
// the result is the pivot itself, offset 0.
engine::Vector2 WorldToUI(const engine::RectTransform& canvasRect, const engine::Vector3& world) {
  engine::Camera* camera = engine::Camera::main();
  if (!camera) return engine::Vector2(0);
  engine::Vector3 v = camera->WorldToViewportPoint(world);
  engine::Rect r = canvasRect.rect();
  engine::Vector2 pivot = canvasRect.pivot();
  return {(v.x - pivot.x) * r.width, (v.y - pivot.y) * r.height};
}

// The search begins at obj itself, so an object with its own rectangle gets that one. Null means
// neither it nor any parent has one.
engine::RectTransform* NearestRect(engine::GameObject* obj) {
  for (engine::GameObject* g = obj; g; g = g->parent())
    if (auto* rect = g->GetComponent<engine::RectTransform>()) return rect;
  return nullptr;
}

// ---- FakeTalkingBox ----

void FakeTalkingBox::Init(const std::string& json) {
  canvasRect = NearestRect(gameObject());
  nlohmann::json j = engine::json_record::ParseObject(json);
  using engine::json_record::Read;
  Read(j, "Content", data.Content);
  Read(j, "OneWordDuration", data.OneWordDuration);
  Read(j, "DisplayTime", data.DisplayTime);
  Read(j, "TargetPosition", data.TargetPosition);
  Read(j, "Direction", data.Direction);
  // A half turn about the vertical axis mirrors the triangle. Any other direction keeps the
  // template's rotation.
  if (data.Direction == "left") {
    if (engine::Transform* t = RectOf(downTriangle)) t->localRotation = engine::math::Euler(0, 180, 0);
  }
  // Without a rectangle the box stays at its template position, but the text below is still set.
  if (canvasRect) SetAnchored(box.Get(), WorldToUI(*canvasRect, data.TargetPosition));
  if (content) content->SetText(data.Content);
}

// ---- Turntable ----

void Turntable::Init(const std::string& json) {
  canvasRect = NearestRect(gameObject());
  // Both wheel positions are converted through this rectangle, so nothing is read or played
  // without it.
  if (!canvasRect) {
    engine::Log::Error(kNoCanvas);
    return;
  }
  nlohmann::json j = engine::json_record::ParseObject(json);
  using engine::json_record::Read;
  TurntableDataTransformObject& d = turnTableData;
  Read(j, "EnemyDeadPosition", d.EnemyDeadPosition);
  Read(j, "EndPosition", d.EndPosition);
  Read(j, "Reward", d.Reward);
  Read(j, "RewardPosition", d.RewardPosition);
  Read(j, "Tbl", d.Tbl);
  Read(j, "ItemName", d.ItemName);
  Read(j, "ItemValue", d.ItemValue);
  if (finalRewardAmountDisplayText) finalRewardAmountDisplayText->SetText("x" + d.ItemValue);
  if (finalRewardImage) finalRewardImage->SetSprite(d.ItemName);
  if (rewardImage) rewardImage->SetSprite(d.ItemName);
  // The "index1" row serves as the test for the whole table: if it is missing, no label is
  // written, even if later rows exist.
  if (d.Tbl.empty() || !GameData::GetTableKeyValue(d.Tbl, "index1", "item_value")) {
    engine::Log::Errorf("<Turntable.Init> no table \"{}\" with the wheel's segments; the labels stay empty", d.Tbl);
  } else {
    for (int i = 1; i <= REGIONCOUNT; ++i) {
      // Rows count from 1 and labels from 0, so "index3" fills scaleNumbers[2]. A missing row
      // blanks its label, and rows beyond the label list are skipped.
      auto label = GameData::GetTableKeyValue(d.Tbl, "index" + std::to_string(i), "item_value");
      if (i - 1 < static_cast<int>(scaleNumbers.size()) && scaleNumbers[i - 1])
        scaleNumbers[i - 1]->SetText(label.value_or(""));
    }
  }
  // RewardPosition is not a place on screen: it goes in as the angle from which FinalAngle derives
  // the pointer's full turn.
  Run(WorldToUI(*canvasRect, d.EnemyDeadPosition), WorldToUI(*canvasRect, d.EndPosition), d.RewardPosition);
}

// Plays the wheel without JSON. The enemy's world x and y are used directly as the start, with no
// WorldToUI conversion.
void Turntable::Test() {
  canvasRect = NearestRect(gameObject());
  if (!canvasRect) {
    engine::Log::Error(kNoCanvas);
    return;
  }
  if (finalRewardAmountDisplayText) finalRewardAmountDisplayText->SetText("X5");
  engine::Vector3 from = testEnemyPos ? testEnemyPos->position() : engine::Vector3(0);
  Run({from.x, from.y}, {0.2f, -5.2f}, 135);
}

// Builds the show as one sequence: the wheel moves and grows to half size, the pointer spins, then
// after a pause the wheel shrinks, the reward stays a while and the object is destroyed. Where the
// wheel image is missing, an interval of equal length takes its place, so the later steps keep
// their times.
void Turntable::Run(engine::Vector2 start, engine::Vector2 end, float angle) {
  finalPos = end;
  engine::Transform* wheel = RectOf(turnTable);
  engine::Transform* pointer = RectOf(sting);
  if (wheel) {
    // Starts from nothing, so the wheel appears to grow out of the start position while it moves.
    wheel->localScale = engine::Vector3(0);
    SetAnchored(turnTable.Get(), start);
  }
  if (pointer) pointer->localRotation = engine::math::Identity();
  SetAnchored(finalRewardAmountDisplayText.Get(), end + engine::Vector2(kRewardOffset, 0));
  SetAnchored(finalRewardImage.Get(), end - engine::Vector2(kRewardOffset, 0));

  engine::Sequence seq = engine::Tweens::NewSequence(this);
  if (wheel) {
    seq.Append(engine::Tweens::LocalMove(wheel, {end.x, end.y, 0}, moveToZeroTime));
    seq.Join(engine::Tweens::Scale(wheel, 0.5f, moveToZeroTime));
  } else {
    seq.AppendInterval(moveToZeroTime);
  }
  // The angle is tweened itself so the pointer turns the full way past 360.
  pointerAngle = 0;
  // A checked reference lets the spin go on harmlessly if the pointer is destroyed midway;
  // pointerAngle is still updated.
  engine::Ref<engine::Transform> pointerRef(pointer);
  seq.Append(engine::Tweens::Value(this, 0, FinalAngle(angle), spinTime, [this, pointerRef](float v) {
               pointerAngle = v;
               if (pointerRef) pointerRef->localRotation = engine::math::Euler(0, 0, v);
             }).SetEase(engine::Ease::OutQuart));
  seq.AppendInterval(kSpinPause);
  if (wheel) {
    seq.Append(engine::Tweens::Scale(wheel, 0.0f, popoutTime));
  } else {
    seq.AppendInterval(popoutTime);
  }
  // This is the moment the wheel begins to shrink. With 1 second of moving, 3 of spinning and a
  // pause of 0.5, the reward grows at 4.5.
  float shown = moveToZeroTime + spinTime + kSpinPause;
  if (engine::Transform* reward = RectOf(finalRewardImage))
    seq.Insert(shown, engine::Tweens::Scale(reward, 1.5f, 0.2f));
  if (finalRewardAmountDisplayText && finalRewardAmountDisplayText->gameObject())
    seq.Insert(shown, engine::Tweens::Scale(finalRewardAmountDisplayText->transform(), 1.5f, 0.25f));
  seq.AppendInterval(rewardDisplayTime);
  // The whole object goes at the end, not only the wheel. The reference is checked because the
  // object may already be gone by then.
  seq.OnComplete([self = engine::Ref<engine::GameObject>(gameObject())] {
    if (self) engine::Destroy(self.Get());
  });
}

// ---- RagdollHit ----

RagdollHit::RagdollHit(const RagdollHit& o)
    : Component(o),
      BulletAddforceForward(o.BulletAddforceForward),
      RagdollAnimator(o.RagdollAnimator),
      shootCooldown(o.shootCooldown) {}

RagdollHit::~RagdollHit() = default;

void RagdollHit::Awake() {
  // One receiver serves all three streams; OnSignal tells them apart by the signal's name.
  Receiver = std::make_unique<engine::ui::SignalReceiver>([this](const engine::ui::Signal& s) { OnSignal(s); });
  Stream1 = engine::ui::SignalStream::Get(kCategory, kHit);
  Stream2 = engine::ui::SignalStream::Get(kCategory, kEnable);
  Stream3 = engine::ui::SignalStream::Get(kCategory, kDie);
}

void RagdollHit::OnEnable() {
  if (!Receiver) return;
  for (auto* s : {&Stream1, &Stream2, &Stream3})
    if (*s) Receiver->Connect(**s);
}

// Mirrors OnEnable, so a disabled object takes no shots and no death signal.
void RagdollHit::OnDisable() {
  if (!Receiver) return;
  for (auto* s : {&Stream1, &Stream2, &Stream3})
    if (*s) Receiver->Disconnect(**s);
}

void RagdollHit::Start() {
  RagdollAnimator = gameObject()->GetComponentInParent<engine::RagdollAnimator>();
  ShootPoints.clear();
  int k = 0;
  // Numbers every descendant from 1, a child before its own children and before its next sibling.
  // If A holds B and C follows A, then A is 1, B is 2 and C is 3. The object itself gets no
  // number. Reordering the hierarchy therefore changes which point a given number hits.
  std::function<void(engine::Transform*)> number = [&](engine::Transform* t) {
    for (int i = 0; i < t->childCount(); ++i) {
      ShootPoints[++k] = t->GetChild(i);
      number(t->GetChild(i));
    }
  };
  number(transform());
  nextShootTime = static_cast<float>(engine::Time::time());
  // The ragdoll runs for this delay at the start and is then switched off until the kEnable signal
  // turns it on again.
  engine::Invoke(this, kRagdollDelay, [this] { DisableRagdollAnimator(); });
}

void RagdollHit::OnSignal(const engine::ui::Signal& signal) {
  int pos = 0;
  // Text that does not begin with a number leaves pos at 0, which Shoot takes as a request for a
  // random point.
  std::from_chars(signal.text.data(), signal.text.data() + signal.text.size(), pos);
  if (signal.name == kEnable) {
    engine::Invoke(this, kRagdollDelay, [this] {
      EnableRagdollAnimator();
      // The ragdoll has been off while the animation moved on, so its pose is matched right after
      // it is enabled.
      if (RagdollAnimator) RagdollAnimator->MatchAnimatedPose();
    });
  } else if (signal.name == kHit) {
    Shoot(pos);
  } else if (signal.name == kDie) {
    Die();
  }
}

engine::GameObject* RagdollHit::Shoot(int Pos) {
  nextShootTime = static_cast<float>(engine::Time::time()) + shootCooldown;
  int count = static_cast<int>(ShootPoints.size());
  // The upper bound is one past the last point: with 6 points the call is Range(1, 7), for numbers
  // 1 to 6. With no points Pos stays 0 and the lookup below fails with a warning.
  if (Pos == 0 && count > 0) Pos = engine::Random::Range(1, count + 1);
  auto it = ShootPoints.find(Pos);
  if (it == ShootPoints.end() || !it->second) {
    engine::Log::Warningf("<RagdollHit.Shoot> no shoot point {} of {}; nothing fired", Pos, count);
    return nullptr;
  }
  if (!BulletAddforceForward) {
    engine::Log::Warning("<RagdollHit.Shoot> no projectile template; nothing fired");
    return nullptr;
  }
  // The shot appears one unit behind the point and faces the same way, so its forward push in
  // Start carries it through the point. It then becomes a child of the point with its world
  // placement kept.
  engine::Transform* point = it->second.Get();
  engine::GameObject* shot =
      engine::Instantiate(*BulletAddforceForward, point->position() - point->forward(), point->rotation());
  shot->transform()->SetParent(point, true);
  return shot;
}

void RagdollHit::Die() {
  engine::Log::Info("===死亡 RagdollHit Die");
  if (engine::RagdollAnimator* r = RagdollAnimator.Get()) {
    r->FreeFall();
    // With the spring and the four forces at 0, none of these settings acts on the body during the
    // fall.
    r->spring = 0;
    r->headForce = r->spineForce = r->rightArmForce = r->leftArmForce = 0;
  }
}

void RagdollHit::EnableRagdollAnimator() {
  if (RagdollAnimator) RagdollAnimator->SetEnabled(true);
}

void RagdollHit::DisableRagdollAnimator() {
  if (RagdollAnimator) RagdollAnimator->SetEnabled(false);
}

// ---- BulletAddforceForward ----

void BulletAddforceForward::Start() {
  // The push follows the rotation that Shoot copied from the point. A projectile without a rigid
  // body gets no push.
  if (auto* body = gameObject()->GetComponent<engine::physics::Rigidbody>())
    body->AddForce(transform()->forward() * Power, engine::physics::Rigidbody::ForceMode::VelocityChange);
}

// ---- GameStart: boss spectacle and effects ----

void GameStart::BossShow() {
  if (isGameOver) return;
  SetActive(BossLayer, true);
  UpdateEnemyDie();
  // Tied to this object, unlike the time-scale timers, since it touches a member of it.
  engine::Invoke(this, kBossShowTime, [this] { SetActive(BossLayer, false); });
}

void GameStart::BossEnter() { Global::LoadBgMusic("Battle", true); }

void GameStart::BossExit() { Global::LoadBgMusic("Normal", true); }

void GameStart::BossAttackHit(int SkillNumber) {
  PlayFeedbacks();
  // Skill 1 only shakes the camera and stops time. The shockwave needs another skill number,
  // "high" graphics and a template.
  if (SkillNumber != 1 && Graphics == "high" && Shockwave) engine::Instantiate(*Shockwave, LightLayer.Get());
  engine::Invoke(
      nullptr, kHitStopDelay, [] { HoldTimeScale(kHitStopScale, kHitStopTime); }, true);
}

void GameStart::BossRagdollEnable() {
  // Back to the player's speed, unless an overlay holds the game.
  for (TimeScaleHolds::Id id : std::set<TimeScaleHolds::Id>(BattleHolds())) ReleaseBattleHold(id);
  engine::ui::Signals::Send(RagdollHit::kCategory, RagdollHit::kEnable);
}

void GameStart::BossHit(int Pos) {
  // The number travels as text and is parsed back in RagdollHit::OnSignal; 0 asks for a random
  // point.
  engine::ui::Signals::Send(RagdollHit::kCategory, RagdollHit::kHit, std::to_string(Pos));
}

void GameStart::BossDie() {
  if (isGameOver) return;
  engine::ui::Signals::Send(RagdollHit::kCategory, RagdollHit::kDie);
  // The delay runs in real time, so a slow motion still in force does not put off the win layer.
  engine::Invoke(
      this, kBossWinDelay, [this] { SetActive(BossWinLayer, true); }, true);
}

void GameStart::PlayFeedbacks() {
  if (CameraFeedback) CameraFeedback->Play();
}

void GameStart::SlowMotion() {
  engine::Log::Infof("===慢動作開始 {}", engine::Time::unscaledTime());
  HoldTimeScale(kSlowMotionScale, kSlowMotionTime);
  // This timer only logs. If BossRagdollEnable ends the hold early, the line still appears after
  // the full time.
  engine::Invoke(
      nullptr, kSlowMotionTime, [] { engine::Log::Infof("===慢動作結束 {}", engine::Time::unscaledTime()); }, true);
}

void GameStart::ScaleGameobject(engine::GameObject* obj, float endValue, float Duration) {
  if (!obj) return;
  // OutBack goes a little past endValue before settling on it.
  engine::Tweens::Scale(obj->transform(), engine::Vector3(endValue), Duration).SetEase(engine::Ease::OutBack);
}

void GameStart::MaterialFlash(const std::shared_ptr<engine::Material>& material) {
  if (!material) return;
  // Components of 2 are brighter than white, which makes the flash; the tween below brings the
  // colour back to white, not to the colour the material had before.
  material->SetColor("_Color", engine::Color(2, 2, 2, 1));
  // The delayed call and the tween hold only a weak pointer, so they neither keep the material
  // alive nor touch it once it is gone.
  std::weak_ptr<engine::Material> weak = material;
  engine::Invoke(this, 0.001f, [this, weak] {
    if (!weak.lock()) return;
    engine::Tweens::To(
        this,
        [weak] {
          auto m = weak.lock();
          return m ? m->GetColor("_Color") : engine::Color::White();
        },
        [weak](engine::Color c) {
          if (auto m = weak.lock()) m->SetColor("_Color", c);
        },
        engine::Color::White(), 0.01f);
  });
}

void GameStart::MoveCameraToPos(const engine::Vector3& pos, float duration) {
  if (!VirtualCamera) return;
  engine::Tweens::Move(VirtualCamera->transform(), pos, duration).SetEase(engine::Ease::OutQuint);
}

void GameStart::ShowFxAtPos(engine::GameObject* obj, const std::string& FxName, const std::string& PosName) {
  engine::Log::Infof("<GameStart.ShowFxAtPos> {} {} {}", obj ? obj->name : "null", FxName, PosName);
  if (!obj) return;
  if (!FxName.empty()) {
    // When no child has that name, the effect is still created but stays without a parent.
    engine::Transform* at = moxa::TransformExtension::FindChildByRecursion(obj->transform(), PosName);
    if (engine::GameObject* fx = engine::Templates::Instantiate(FxName)) {
      // The local position is zeroed first and kept when the parent is set, so the effect sits
      // exactly on the found child.
      fx->transform()->localPosition = engine::Vector3(0);
      if (at) fx->transform()->SetParent(at, false);
    } else {
      engine::Log::Warningf("<GameStart.ShowFxAtPos> no effect {}", FxName);
    }
  }
  // Runs even when FxName is empty, so such a call only adds the material.
  auto* skinned = obj->GetComponentInChildren<engine::SkinnedMeshRenderer>(true);
  auto material = engine::Material::Find(EliteMaterial);
  // Adds a copy, so later colour changes on this object do not reach the shared material.
  if (skinned && material) skinned->materials.push_back(std::make_shared<engine::Material>(*material));
}

engine::GameObject* GameStart::ShowGameObject(const std::string& jsonData) {
  nlohmann::json j = engine::json_record::ParseObject(jsonData);
  std::string prefab;
  engine::json_record::Read(j, "PrefabName", prefab);
  if (prefab.empty()) {
    engine::Log::Errorf("<GameStart.ShowGameObject> no \"PrefabName\" in the display object; nothing shown");
    return nullptr;
  }
  engine::GameObject* obj = engine::Templates::Instantiate(prefab);
  if (!obj) {
    engine::Log::Errorf("<GameStart.ShowGameObject> no template {}; nothing shown", prefab);
    return nullptr;
  }
  obj->transform()->localPosition = engine::Vector3(0);
  // The parent is set before Init because the setups above search upwards for a rectangle to place
  // themselves in.
  if (CanvasUI) obj->transform()->SetParent(CanvasUI->transform(), false);
  for (auto& c : obj->components())
    if (auto* target = dynamic_cast<LuaCalledInstantiatePrefab*>(c.get())) {
      // Init gets the whole text, "PrefabName" included, and only the first matching component
      // receives it.
      target->Init(jsonData);
      break;
    }
  return obj;
}

engine::GameObject* GameStart::DrawSphere(const engine::Vector3& position, float radius) {
  engine::GameObject* sphere = engine::GameObject::Create("Sphere");
  sphere->AddComponent<engine::Sphere>();
  sphere->transform()->SetPosition(position);
  sphere->transform()->localScale = engine::Vector3(radius);
  auto* renderer = sphere->AddComponent<engine::MeshRenderer>();
  // An unknown material name leaves the renderer without one instead of failing.
  if (auto material = engine::Material::Find(wireframeMaterial))
    renderer->materials.push_back(std::make_shared<engine::Material>(*material));
  return sphere;
}

void GameStart::_BtnTestClick() { engine::Log::Infof("============>>> {}", CurrentNowTimestamp()); }

void GameStart::testFunc() { engine::Log::Info("測試 testFunc"); }

void GameStart::testStaticFunc() { engine::Log::Info("測試 testStaticFunc"); }

void GameStart::PrintNumber(std::int64_t number) {
  // A double holds whole numbers exactly up to 2^53 = 9007199254740992; larger values may be
  // rounded before they are formatted.
  engine::Log::Infof("測試 PrintNumber: {}", Global::ConvertToCustomFormat(static_cast<double>(number)));
}
