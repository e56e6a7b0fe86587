#pragma once
// The battle HUD: a panel over the head of every fighting actor (health bar, guard bar and
// status icons with their stacks) and the floating combat texts the battle script asks for.
// It only follows the world's events (new agents, property changes, status effects attached
// and ended, actors destroyed) and never changes the actors. Property changes are flagged and
// drawn once per frame; the panels are placed after every update of the frame.
//
// Every subscription is held as a token and given back when its holder goes, so a HUD that is
// gone is never called by a unit made later.
#include "engine/component.h"
#include "engine/event.h"
#include "engine/math.h"
#include "engine/object.h"
#include "world/affix.h"

#include <map>
#include <memory>
#include <string>

namespace engine {
class Camera;
class GameObject;
class Transform;
class RectTransform;
namespace ui {
class Canvas;
class RawImage;
class Text;
}  // namespace ui
}  // namespace engine
namespace moxa {
class Actor;
class Agent;
class Kosmos;
}  // namespace moxa

class ProgressBar;
class PrecisHUD;

// The local point of the canvas under a world point, seen by `camera`, as a world position
// (z 0 in the canvas); nothing without a camera or a canvas.
bool PlaceOverWorldPoint(engine::Transform& placed, const engine::Vector3& world, const engine::Camera* camera,
                         const engine::ui::Canvas* canvas);

class AffixIcon : public engine::Component {
  ENGINE_COMPONENT(AffixIcon)
 public:
  moxa::AffixPtr _affix;
  bool _requireRefresh = false;
  engine::Ref<engine::ui::RawImage> Icon;
  engine::Ref<engine::ui::Text> Stacks;
  std::string DefaultIcon;

  AffixIcon() = default;
  AffixIcon(const AffixIcon& o);
  ~AffixIcon() override;
  void SetAffix(moxa::AffixPtr affix);
  void Refresh();

 protected:
  void Update() override;
  void OnDestroy() override;

 private:
  void Unsubscribe();
  engine::EventToken token_ = 0;
};

class PrecisHUD : public engine::Component {
  ENGINE_COMPONENT(PrecisHUD)
 public:
  engine::Ref<moxa::Actor> _actor;
  std::map<moxa::AffixPtr, engine::Ref<engine::GameObject>> _affixUIs;
  bool _requireRefresh = false;
  engine::Ref<engine::GameObject> AffixIconPrefab;
  engine::Ref<engine::GameObject> UIRoot;
  engine::Ref<ProgressBar> Health, Guard;
  engine::Ref<engine::GameObject> Affixes;
  engine::Ref<engine::Transform> Anchor;

  PrecisHUD() = default;
  PrecisHUD(const PrecisHUD& o);
  ~PrecisHUD() override;
  void SetActor(moxa::Actor* actor);
  bool Visible() const;
  void Refresh();

 protected:
  void Update() override;
  void OnDestroy() override;

 private:
  void AffixCreated(const moxa::AffixPtr& affix);
  void AffixDestroyed(const moxa::AffixPtr& affix);
  void Unsubscribe();
  engine::EventToken created_ = 0, destroyed_ = 0, changed_ = 0;
};

class CombatText : public engine::Component {
  ENGINE_COMPONENT(CombatText)
 public:
  static constexpr float kScaleTime = 1;
  static constexpr float kRise = 0.5f;
  static constexpr float kRiseTime = 0.5f;

  engine::Ref<engine::RectTransform> EffectRectTransform;
  engine::Ref<engine::ui::Text> TextMesh;
  engine::Ref<engine::Component> TextAnimator, TextAnimatorPlayer;
  float DisappearDelay = 0.15f;
  engine::Ref<engine::Transform> Anchor;
  engine::Vector3 AnchorOffset{0};
  engine::Ref<engine::Camera> Camera;
  engine::Ref<engine::ui::Canvas> Canvas;

  // The text-animator look: the rectangle rises to (0, 120) while the text shows and fades.
  void Start2();
  void LateUpdate2();
  // Once at the anchor plus the offset, projected into the canvas.
  void Place();

 protected:
  void Start() override;
};

class CombatHUD : public engine::Component {
  ENGINE_COMPONENT(CombatHUD)
 public:
  enum class TextStyle {
    Default = 0,
    Critical = 1,
    Damage = 2,
    DOT = 3,
    Evade = 4,
    Heal = 5,
    Miss = 6,
    Poison = 7,
    Resist = 8
  };
  static constexpr const char* kAnchorName = "p_top";
  static constexpr float kTextOffset = 0.5f;
  static constexpr float kMissingLinkOffset = 2.5f;

  struct Entry {
    engine::Ref<PrecisHUD> hud;
    engine::Ref<moxa::Actor> actor;
    engine::EventToken destroyed = 0;
  };
  std::map<const moxa::Actor*, Entry> _actorHUDs;
  engine::Ref<engine::ui::Canvas> Canvas;
  engine::Ref<moxa::Kosmos> Kosmos;
  float DefaultHeight = 2;
  engine::Ref<engine::GameObject> DefaultTextPrefab, DamageTextPrefab, HealTextPrefab;

  CombatHUD() = default;
  CombatHUD(const CombatHUD& o);
  ~CombatHUD() override;

  bool RegisterAgent(moxa::Agent* agent);
  // The text's object, or null without a template for the style.
  engine::GameObject* InsertText(moxa::Agent* agent, const std::string& link, const std::string& text,
                                 TextStyle textStyle);
  void InsertNumber() {}
  engine::GameObject* TextPrefab(TextStyle style) const;
  PrecisHUD* PanelOf(const moxa::Actor* actor) const;

 protected:
  void Start() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  void ActorDestroyed(moxa::Actor* actor);
  void Release();
  engine::Ref<moxa::Kosmos> subscribed_;
  engine::EventToken created_ = 0;
};
