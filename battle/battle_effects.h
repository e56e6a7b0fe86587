#pragma once
// Script-driven objects of the stage battle: display objects described by JSON (a speech
// bubble and a reward wheel, placed on the battle canvas by GameStart::ShowGameObject), the
// boss's ragdoll that answers the "Boss" signals by firing projectiles, and the projectile.
#include "engine/component.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/ui/signals.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class GameObject;
class RagdollAnimator;
class RectTransform;
class Transform;
namespace ui {
class Image;
class Text;
}  // namespace ui
}  // namespace engine

// A display object the battle script makes from JSON: Init gets the whole document.
class LuaCalledInstantiatePrefab {
 public:
  virtual ~LuaCalledInstantiatePrefab() = default;
  virtual void Init(const std::string& json) = 0;
};

// The anchored position on the canvas rectangle of the main camera's view of a world point.
engine::Vector2 WorldToUI(const engine::RectTransform& canvasRect, const engine::Vector3& world);
// The rectangle of the object itself, else of its nearest parent; null without one.
engine::RectTransform* NearestRect(engine::GameObject* obj);

struct FakeTalkingBoxData {
  std::string Content;
  float OneWordDuration = 0;
  float DisplayTime = 0;
  engine::Vector3 TargetPosition{0};
  std::string Direction;
};

class FakeTalkingBox : public engine::Component, public LuaCalledInstantiatePrefab {
  ENGINE_COMPONENT(FakeTalkingBox)
 public:
  engine::Ref<engine::ui::Image> box, downTriangle;
  engine::Ref<engine::ui::Text> content;
  float boxPopOutTime = 0;
  FakeTalkingBoxData data;
  engine::Ref<engine::RectTransform> canvasRect;

  void Init(const std::string& json) override;
};

struct TurntableDataTransformObject {
  engine::Vector3 EnemyDeadPosition{0};
  engine::Vector3 EndPosition{0};
  std::string Reward;
  float RewardPosition = 0;
  std::string Tbl;
  std::string ItemName;
  std::string ItemValue;
};

class Turntable : public engine::Component, public LuaCalledInstantiatePrefab {
  ENGINE_COMPONENT(Turntable)
 public:
  static constexpr int REGIONCOUNT = 8;
  static constexpr const char* kNoCanvas = "turntable can not catch canvas rect";
  static constexpr float kSpinPause = 0.25f;
  static constexpr float kRewardOffset = 80;

  engine::Ref<engine::RectTransform> canvasRect;
  TurntableDataTransformObject turnTableData;
  engine::Vector2 finalPos{0};
  engine::Ref<engine::ui::Image> sting, turnTable, rewardImage, finalRewardImage;
  engine::Ref<engine::ui::Text> finalRewardAmountDisplayText;
  float moveToZeroTime = 0.3f, spinTime = 2, popoutTime = 0.2f, rewardDisplayTime = 1;
  int round = 5;
  std::vector<engine::Ref<engine::ui::Text>> scaleNumbers;
  engine::Ref<engine::Transform> testEnemyPos;
  float pointerAngle = 0;  // the pointer's turn so far, in degrees

  void Init(const std::string& json) override;
  void Test();
  // The pointer's final angle: a full `round` turns and then `angle` further.
  float FinalAngle(float angle) const { return -(static_cast<float>(round) * 360 + angle); }

 private:
  void Run(engine::Vector2 start, engine::Vector2 end, float angle);
};

class RagdollHit : public engine::Component {
  ENGINE_COMPONENT(RagdollHit)
 public:
  static constexpr const char* kCategory = "Boss";
  static constexpr const char* kHit = "Hit";
  static constexpr const char* kEnable = "BossRagdollEnable";
  static constexpr const char* kDie = "Die";
  static constexpr float kRagdollDelay = 0.5f;

  engine::Ref<engine::GameObject> BulletAddforceForward;
  std::map<int, engine::Ref<engine::Transform>> ShootPoints;
  std::optional<engine::ui::SignalStream> Stream1, Stream2, Stream3;
  engine::Ref<engine::RagdollAnimator> RagdollAnimator;
  float shootCooldown = 0.1f;
  float nextShootTime = 0;

  RagdollHit() = default;
  RagdollHit(const RagdollHit& o);
  ~RagdollHit() override;

  // The projectile made, or null (logged) for a point that is not there.
  engine::GameObject* Shoot(int Pos);
  void Die();
  void EnableRagdollAnimator();
  void DisableRagdollAnimator();
  void OnSignal(const engine::ui::Signal& signal);

 protected:
  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  std::unique_ptr<engine::ui::SignalReceiver> Receiver;
};

class BulletAddforceForward : public engine::Component {
  ENGINE_COMPONENT(BulletAddforceForward)
 public:
  float Power = 20;

 protected:
  void Start() override;
};
