#pragma once
// Small components the screen and scene templates put on their objects: animation and sound
// aids, and show, hide and lifetime aids. Each works alone with the values of its template;
// animation events and button bindings call their public operations by name. Timers run on
// game time unless a comment says real time.
#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/math.h"
#include "engine/reflection.h"
#include "engine/ui/graphic.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// ---- animation and sound ----

// Elements an animation shows and hides by index: ShowObj("2,show"), ShowObj("2,hide").
class AnimatorEvents : public engine::Component {
  ENGINE_COMPONENT(AnimatorEvents)
 public:
  static constexpr std::string_view kShowObjLog = "顯示物件 ShowObj: ";
  static constexpr std::string_view kHiddenLog = "關閉物件：";
  static constexpr std::string_view kBadAction = "<AnimatorEvents.ShowObj> Expected index,word but got ";
  static constexpr float kHideAfter = 1;

  std::vector<engine::Ref<engine::GameObject>> Pos;
  std::vector<bool> hasParticles;  // filled when created

  bool WantsUpdate() const override { return false; }
  // "show" activates the element; "hide" deactivates it at once, or when it has particle
  // systems stops the emission of every system under this object and deactivates it 1 s
  // later. Any other word does nothing; a text without a comma, an index that is no number
  // or out of range is logged and does nothing.
  void ShowObj(const std::string& actionType);

 protected:
  void Awake() override;
};

class AudioDelayPlayer : public engine::Component {
  ENGINE_COMPONENT(AudioDelayPlayer)
 public:
  engine::Ref<engine::AudioSource> audioSource;
  float Delay = 1;
  bool WantsUpdate() const override { return false; }

 protected:
  void Awake() override;
  void Start() override;
};

// A little variety for a one-shot sound: volume and pitch drawn once when created.
class AudioRandomVolumePitch : public engine::Component {
  ENGINE_COMPONENT(AudioRandomVolumePitch)
 public:
  bool WantsUpdate() const override { return false; }

 protected:
  void Awake() override;
};

// Keeps up to three objects attached to bones while the animation plays, and gives them
// back to their own parents when the death state starts.
class BoneAttachTo : public engine::Component {
  ENGINE_COMPONENT(BoneAttachTo)
 public:
  std::string DeathName = "death_begin";
  engine::Ref<engine::GameObject> gameobjectFrom1, gameobjectFrom2, gameobjectFrom3;
  engine::Ref<engine::GameObject> gameobjectTo1, gameobjectTo2, gameobjectTo3;
  engine::Vector3 Offset1{0}, Offset2{0}, Offset3{0};
  engine::Ref<engine::GameObject> gameobjectParent1, gameobjectParent2, gameobjectParent3;
  engine::Ref<engine::Animator> animator;
  std::shared_ptr<const engine::AnimatorController> runtimeAnimatorController;
  std::vector<engine::AnimatorClipInfo> animatorinfo;
  std::string current_animation;
  bool StopUpdate = false;

 protected:
  void Awake() override;
  void Update() override;

 private:
  struct Group {
    engine::Ref<engine::GameObject>& from;
    engine::Ref<engine::GameObject>& to;
    engine::Vector3& offset;
    engine::Ref<engine::GameObject>& parent;
  };
  std::vector<Group> Groups();
  bool attached_[3] = {false, false, false};
};

// Copies of one object don't move in step: the state starts at a random point.
class PlayRandomAnimationStartFrame : public engine::Component {
  ENGINE_COMPONENT(PlayRandomAnimationStartFrame)
 public:
  static constexpr std::string_view kNoTransform = "Transform is null!";
  static constexpr std::string_view kNoAnimator = "Animator component not found on the object!";
  std::string AnimName;
  bool WantsUpdate() const override { return false; }

 protected:
  void Awake() override;
};

// A flip-book on the object's image: the sprite advances once every `fps` rendered frames
// (frames per sprite, not sprites per second).
class UISpriteAnimation : public engine::Component {
  ENGINE_COMPONENT(UISpriteAnimation)
 public:
  static constexpr std::string_view kNoSprites = "<UISpriteAnimation> No sprites to play on ";

  std::vector<engine::AssetRef> sprites;  // type "sprite"
  int fps = 6;
  bool playOnAwake = true;
  bool loop = true;
  bool destroyOnEnd = false;
  engine::BoundEvent<> onAnimationComplete;
  bool m_Play = false;
  int m_Index = 0;
  engine::Ref<engine::ui::Image> m_Image;
  int m_Frame = 0;

  // From sprite 1 (sprite 0 is the image's starting sprite).
  void Play();
  void Stop();

 protected:
  void Awake() override;
  void Update() override;

 private:
  bool warned_ = false;
};

// A click sound for any touch that lands on the interface.
class ClickEvent : public engine::Component {
  ENGINE_COMPONENT(ClickEvent)
 public:
  static constexpr std::string_view kClickedLog = "Clicked on: ";
  static constexpr std::string_view kViewport = "Viewport";
  engine::Ref<engine::AudioSource> ClickAudioSource;

 protected:
  void Start() override;
  void Update() override;
};

// ---- show, hide and lifetime ----

class ObjOnOff : public engine::Component {
  ENGINE_COMPONENT(ObjOnOff)
 public:
  static constexpr std::string_view kShowLog = "Show 顯示: ";
  static constexpr std::string_view kHideNowLog = "HideNow 立即關閉: ";
  static constexpr std::string_view kHideLog = "Hide 關閉: ";
  static constexpr std::string_view kShrinkLog = "分子縮小: ";
  static constexpr std::string_view kHiddenLog = "關閉物件：";
  static constexpr float kHideAfter = 1;

  bool WantsUpdate() const override { return false; }
  void Show(engine::Ref<engine::GameObject> obj);
  void HideNow(engine::Ref<engine::GameObject> obj);
  // At once without particle systems on the object; otherwise the systems under this
  // component's object stop emitting and the object goes 1 s later.
  void Hide(engine::Ref<engine::GameObject> obj);
};

// Deactivates its object hideInTime seconds after each enabling (at once when created with 0).
class HideThisTimed : public engine::Component {
  ENGINE_COMPONENT(HideThisTimed)
 public:
  float hideInTime = 5;
  double DestoryTime = 0;

 protected:
  void Awake() override;
  void OnEnable() override;
  void Update() override;
};

// Moves its object far out of sight when created.
class HideGameobject : public engine::Component {
  ENGINE_COMPONENT(HideGameobject)
 public:
  static constexpr float kFar = 99999;
  static constexpr std::string_view kRectLog = "************************";
  bool WantsUpdate() const override { return false; }

 protected:
  void Awake() override;
};

class DestroyObject : public engine::Component {
  ENGINE_COMPONENT(DestroyObject)
 public:
  bool WantsUpdate() const override { return false; }
  // At the end of the frame.
  void DestroyThis(engine::Ref<engine::GameObject> obj);
};

// A close button's handler: the close sound, then its object goes.
class BtnCloseMe : public engine::Component {
  ENGINE_COMPONENT(BtnCloseMe)
 public:
  bool WantsUpdate() const override { return false; }
  void _BtnCloseMe();
};

// Unloads a loaded scene destroyTime seconds of real time after it starts, once.
class DestroySceneThisTimed : public engine::Component {
  ENGINE_COMPONENT(DestroySceneThisTimed)
 public:
  static constexpr std::string_view kNoSceneName = "===場景名稱不可為空";
  float destroyTime = 5;
  std::string sceneName;
  double DestoryTime = 0;  // real seconds since start-up
  bool WantsUpdate() const override { return false; }

 protected:
  void Awake() override;
  void Start() override;

 private:
  void Unload() const;
  bool named_ = false;
};

// 0.5 s after it starts, takes the path-following agent and the path seeker off an enemy
// (its parent), so a dead one stops walking. Without them nothing happens.
class RemoveEnemyCharacterPro : public engine::Component {
  ENGINE_COMPONENT(RemoveEnemyCharacterPro)
 public:
  static constexpr float kDelay = 0.5f;
  bool WantsUpdate() const override { return false; }

 protected:
  void Start() override;
};

// The same for a hero: each of the two that its parent carries.
class RemoveHeroCharacterPro : public engine::Component {
  ENGINE_COMPONENT(RemoveHeroCharacterPro)
 public:
  static constexpr float kDelay = 0.5f;
  bool WantsUpdate() const override { return false; }

 protected:
  void Start() override;
};

// One UI event system in the loaded scenes: the first found stays, the others go.
class EnsureEventSystem : public engine::Component {
  ENGINE_COMPONENT(EnsureEventSystem)
 public:
  bool WantsUpdate() const override { return false; }

 protected:
  void Awake() override;
};

class EnableRectMaskAtRuntime : public engine::Component {
  ENGINE_COMPONENT(EnableRectMaskAtRuntime)
 public:
  engine::Ref<engine::ui::RectMask2D> RectMask2D;
  bool WantsUpdate() const override { return false; }

 protected:
  void Awake() override;
};

class ResetPositionRotationScale : public engine::Component {
  ENGINE_COMPONENT(ResetPositionRotationScale)
 public:
  bool ResetPosition = true;
  bool ResetRotation = true;
  bool ResetScale = true;
  bool WantsUpdate() const override { return false; }

 protected:
  void Awake() override;
};
