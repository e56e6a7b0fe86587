/*
 * Keeps panels over the actors and puts floating texts on the canvas. CombatHUD hears of new
 * agents, makes a panel for those that are actors and, late in the frame, moves the visible ones;
 * PrecisHUD turns affix events into AffixIcon children and decides whether its panel shows. Change
 * events just set _requireRefresh and the next Update redraws, so several changes in one frame
 * cost one redraw. The copy constructors take settings but neither the watched object nor its
 * tokens: a copied token would let the copy cancel a subscription the original still relies on.
 */
#include "battle/combat_hud.h"

#include "battle/progress_bar.h"
#include "battle/ui_factory.h"
#include "core/engine_extensions.h"
#include "core/localizer.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/rendering.h"
#include "engine/transform.h"
#include "engine/tween/tween.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "world/actor.h"
#include "world/kosmos.h"

#include <cmath>
#include <string>

namespace {

// (int)(current / maximum x 100), clamped to 0..100 first; nothing to show counts as 0.
int Percent(double current, double maximum) {
  double p = current / maximum * 100;
  // 0 over 0 gives NaN, which fails both comparisons below and has no defined conversion to int,
  // so it must leave first.
  if (std::isnan(p)) return 0;
  if (p < 0) p = 0;
  if (p > 100) p = 100;
  // The cast drops the fraction: 299 of 300 is 99.67 and gives 99, so a slightly hurt actor does
  // not read as full.
  return static_cast<int>(p);
}

}  // namespace

bool PlaceOverWorldPoint(engine::Transform& placed, const engine::Vector3& world, const engine::Camera* camera,
                         const engine::ui::Canvas* canvas) {
  if (!camera || !canvas) return false;
  engine::RectTransform* rect = canvas->rectTransform();
  if (!rect) return false;
  engine::Vector3 screen = camera->WorldToScreenPoint(world);
  engine::Vector2 local;
  if (!rect->ScreenPointToLocalPoint({screen.x, screen.y}, local)) return false;
  // SetPosition takes a world position, so the local point is turned back into world space and
  // `placed` need not be a direct child of the canvas.
  placed.SetPosition(rect->TransformPoint({local.x, local.y, 0}));
  return true;
}

// ---- AffixIcon ----

AffixIcon::AffixIcon(const AffixIcon& o) : Component(o), Icon(o.Icon), Stacks(o.Stacks), DefaultIcon(o.DefaultIcon) {}

AffixIcon::~AffixIcon() { Unsubscribe(); }

// The token belongs to the current _affix, so this must run before _affix is replaced. Clearing it
// to 0 makes a second call harmless, as when the destructor follows OnDestroy.
void AffixIcon::Unsubscribe() {
  if (_affix && token_) _affix->OnPropertyChanged.Unsubscribe(token_);
  token_ = 0;
}

void AffixIcon::SetAffix(moxa::AffixPtr affix) {
  Unsubscribe();
  _affix = std::move(affix);
  if (_affix) {
    token_ = _affix->OnPropertyChanged.Subscribe([this](moxa::Trait*, const std::string&) { _requireRefresh = true; });
    // The picture is chosen once, here, with DefaultIcon when the affix names none; later property
    // changes redraw just the stack count.
    if (Icon) Icon->texture = engine::AssetRef{_affix->Icon().value_or(DefaultIcon), "texture"};
  }
  _requireRefresh = true;
}

void AffixIcon::Update() {
  if (_requireRefresh) Refresh();
}

void AffixIcon::Refresh() {
  _requireRefresh = false;
  if (!Stacks || !Stacks->gameObject()) return;
  // An icon without an affix counts as one stack. A count of 1 hides the number, 2 shows "2".
  int stacks = _affix ? _affix->Stacks() : 1;
  if (stacks < 2) {
    Stacks->gameObject()->SetActive(false);
    return;
  }
  Stacks->SetText(std::to_string(stacks));
  Stacks->gameObject()->SetActive(true);
}

void AffixIcon::OnDestroy() { Unsubscribe(); }

// ---- PrecisHUD ----

PrecisHUD::PrecisHUD(const PrecisHUD& o)
    : Component(o),
      AffixIconPrefab(o.AffixIconPrefab),
      UIRoot(o.UIRoot),
      Health(o.Health),
      Guard(o.Guard),
      Affixes(o.Affixes),
      Anchor(o.Anchor) {}

PrecisHUD::~PrecisHUD() { Unsubscribe(); }

void PrecisHUD::Unsubscribe() {
  if (moxa::Actor* a = _actor.Get()) {
    a->OnAffixCreated.Unsubscribe(created_);
    a->OnAffixDestroyed.Unsubscribe(destroyed_);
    a->OnPropertyChanged.Unsubscribe(changed_);
  }
  created_ = destroyed_ = changed_ = 0;
}

// The old actor's tokens go back before _actor changes, or Unsubscribe would offer them to the
// wrong actor. Null detaches the panel; Refresh then returns early and leaves UIRoot as it was.
void PrecisHUD::SetActor(moxa::Actor* actor) {
  Unsubscribe();
  _actor = actor;
  if (actor) {
    created_ = actor->OnAffixCreated.Subscribe([this](const moxa::AffixPtr& a) { AffixCreated(a); });
    destroyed_ = actor->OnAffixDestroyed.Subscribe([this](const moxa::AffixPtr& a) { AffixDestroyed(a); });
    changed_ = actor->OnPropertyChanged.Subscribe([this](const std::string&) { _requireRefresh = true; });
  }
  Refresh();
}

bool PrecisHUD::Visible() const { return UIRoot && UIRoot->activeSelf(); }

void PrecisHUD::AffixCreated(const moxa::AffixPtr& affix) {
  // An affix without an icon gets no entry, so it does not hold the panel open by itself. A
  // repeated event for a known affix makes no second icon.
  if (affix && !_affixUIs.count(affix) && affix->Icon() && AffixIconPrefab) {
    engine::GameObject* icon = engine::Instantiate(*AffixIconPrefab, Affixes ? Affixes.Get() : gameObject());
    if (auto* ui = icon->GetComponent<AffixIcon>()) ui->SetAffix(affix);
    _affixUIs[affix] = engine::Ref<engine::GameObject>(icon);
  }
  _requireRefresh = true;
}

void PrecisHUD::AffixDestroyed(const moxa::AffixPtr& affix) {
  auto it = _affixUIs.find(affix);
  if (it == _affixUIs.end()) return;
  if (it->second) engine::Destroy(it->second.Get());
  _affixUIs.erase(it);
  _requireRefresh = true;
}

void PrecisHUD::Update() {
  if (_requireRefresh) Refresh();
}

void PrecisHUD::Refresh() {
  _requireRefresh = false;
  moxa::Actor* actor = _actor.Get();
  if (!actor) return;
  bool partial = false;
  double hp = actor->GetProperty<double>("HP");
  // A maximum of 0 or less leaves the bar untouched and gives it no say in whether the panel
  // shows.
  if (hp > 0) {
    int percent = Percent(actor->GetProperty<double>("HPc"), hp);
    if (Health) Health->SetProgress(percent);
    // Full and empty both count as not partial: 50 of 200 gives 25 and shows the panel, 200 of 200
    // gives 100 and leaves the choice to the other bar and the affixes.
    partial = partial || (percent > 0 && percent < 100);
  }
  double gp = actor->GetProperty<double>("GP");
  if (gp > 0) {
    int percent = Percent(actor->GetProperty<double>("GPc"), gp);
    if (Guard) Guard->SetProgress(percent);
    partial = partial || (percent > 0 && percent < 100);
  }
  bool show = actor->isActiveAndEnabled() && (!_affixUIs.empty() || partial);
  if (UIRoot && UIRoot->activeSelf() != show) UIRoot->SetActive(show);
}

void PrecisHUD::OnDestroy() { Unsubscribe(); }

// ---- CombatText ----

void CombatText::Place() {
  if (!Anchor) return;
  PlaceOverWorldPoint(*transform(), Anchor->position() + AnchorOffset, Camera.Get(), Canvas.Get());
}

void CombatText::Start() {
  // Placing comes first because the move below works out its end point from the current position.
  Place();
  engine::GameObject* self = gameObject();
  // The quintic ease keeps the text near full size while it rises: at 0.5 s, half of kScaleTime,
  // only 0.5^5, about 3%, of the shrinking is done. The end of the scaling, at 1 s, also ends the
  // object.
  engine::Tweens::Scale(transform(), 0.0f, kScaleTime)
      .SetEase(engine::Ease::InQuint)
      .OnComplete([ref = engine::Ref<engine::GameObject>(self)] {
        if (ref) engine::Destroy(ref.Get());
      });
  engine::Tweens::Move(transform(), transform()->position() + engine::Vector3(0, kRise, 0), kRiseTime);
}

void CombatText::Start2() {
  EffectRectTransform = gameObject()->GetComponent<engine::RectTransform>();
  if (!EffectRectTransform) return;
  // The lambdas hold their own Ref and test it on each call, as the rectangle may go before the
  // tween ends.
  engine::Ref<engine::RectTransform> rect = EffectRectTransform;
  engine::Tweens::To(
      this, [rect] { return rect ? rect->anchoredPosition() : engine::Vector2(0); },
      [rect](engine::Vector2 v) {
        if (rect) rect->SetAnchoredPosition(v);
      },
      engine::Vector2(0, 120), kRiseTime)
      .SetEase(engine::Ease::OutQuad);
  // Without an animator to report the text shown and gone, it goes after the delay.
  engine::Destroy(gameObject(), DisappearDelay + kRiseTime);
}

void CombatText::LateUpdate2() { Place(); }

// ---- CombatHUD ----

CombatHUD::CombatHUD(const CombatHUD& o)
    : Component(o),
      Canvas(o.Canvas),
      Kosmos(o.Kosmos),
      DefaultHeight(o.DefaultHeight),
      DefaultTextPrefab(o.DefaultTextPrefab),
      DamageTextPrefab(o.DamageTextPrefab),
      HealTextPrefab(o.HealTextPrefab) {}

CombatHUD::~CombatHUD() { Release(); }

void CombatHUD::Start() {
  if (moxa::Kosmos* k = Kosmos.Get()) {
    // Remembers where the token came from, since the public Kosmos field can be reassigned before
    // Release.
    subscribed_ = k;
    created_ = k->OnAgentCreated.Subscribe([this](moxa::Agent* a) { RegisterAgent(a); });
  }
}

bool CombatHUD::RegisterAgent(moxa::Agent* agent) {
  auto* actor = dynamic_cast<moxa::Actor*>(agent);
  if (!actor || _actorHUDs.count(actor)) return false;
  UIFactory* factory = UIFactory::Instance.Get();
  if (!factory || !factory->PrecisHUD) {
    engine::Log::Error("<CombatHUD.RegisterAgent> no UIFactory with a PrecisHUD template; the actor gets no panel");
    return false;
  }
  Entry entry;
  entry.actor = actor;
  entry.destroyed = actor->OnDestroyed.Subscribe([this](moxa::Actor* a) { ActorDestroyed(a); });
  engine::GameObject* obj = engine::Instantiate(*factory->PrecisHUD, gameObject());
  if (auto* hud = obj->GetComponent<PrecisHUD>()) {
    hud->Anchor = moxa::TransformExtension::FindChildByRecursion(actor->transform(), kAnchorName);
    // A search result that is the actor itself counts as no anchor, and LateUpdate then uses
    // DefaultHeight above the actor's position.
    if (hud->Anchor.Get() == actor->transform()) hud->Anchor = nullptr;
    hud->SetActor(actor);
    entry.hud = hud;
  }
  // Stored even when the template has no PrecisHUD component, so that the OnDestroyed token is
  // kept for Release.
  _actorHUDs[actor] = std::move(entry);
  return true;
}

PrecisHUD* CombatHUD::PanelOf(const moxa::Actor* actor) const {
  auto it = _actorHUDs.find(actor);
  return it == _actorHUDs.end() ? nullptr : it->second.hud.Get();
}

void CombatHUD::ActorDestroyed(moxa::Actor* actor) {
  auto it = _actorHUDs.find(actor);
  if (it == _actorHUDs.end()) return;
  if (PrecisHUD* hud = it->second.hud.Get()) engine::Destroy(hud->gameObject());
  // The key is a raw pointer, so the entry must go with the actor: a later actor at the same
  // address would otherwise be refused as already registered.
  _actorHUDs.erase(it);
}

void CombatHUD::LateUpdate() {
  engine::Camera* camera = engine::Camera::main();
  if (!camera) return;
  for (auto& [key, entry] : _actorHUDs) {
    PrecisHUD* hud = entry.hud.Get();
    moxa::Actor* actor = entry.actor.Get();
    if (!hud || !actor || !hud->Visible()) continue;
    engine::Vector3 world =
        hud->Anchor ? hud->Anchor->position() : actor->transform()->position() + engine::Vector3(0, DefaultHeight, 0);
    PlaceOverWorldPoint(*hud->transform(), world, camera, Canvas.Get());
  }
}

engine::GameObject* CombatHUD::TextPrefab(TextStyle style) const {
  switch (style) {
    case TextStyle::Critical:
    case TextStyle::Damage: return DamageTextPrefab.Get();
    case TextStyle::Heal: return HealTextPrefab.Get();
    default: return DefaultTextPrefab.Get();
  }
}

engine::GameObject* CombatHUD::InsertText(moxa::Agent* agent, const std::string& link, const std::string& text,
                                          TextStyle textStyle) {
  engine::GameObject* prefab = TextPrefab(textStyle);
  if (!agent || !prefab) return nullptr;
  engine::GameObject* obj = engine::Instantiate(*prefab, gameObject());
  if (auto* ct = obj->GetComponent<CombatText>()) {
    ct->Camera = engine::Camera::main();
    ct->Canvas = Canvas;
    engine::Transform* anchor = agent->transform();
    float offset = kTextOffset;
    if (!link.empty()) {
      engine::Transform* found = moxa::TransformExtension::FindChildByRecursion(agent->transform(), link);
      if (found && found != agent->transform()) {
        anchor = found;
      } else {
        // A named child that is not found leaves the anchor at the agent's own transform, so the
        // text is lifted by 2.5 instead of 0.5.
        offset = kMissingLinkOffset;
      }
    }
    ct->Anchor = anchor;
    ct->AnchorOffset = engine::Vector3(0, offset, 0);
  }
  moxa::Localizer::Attach(obj, text);
  return obj;
}

// Runs from both OnDestroy and the destructor; the first pass clears subscribed_ and the map, so
// the second finds nothing to do.
void CombatHUD::Release() {
  if (moxa::Kosmos* k = subscribed_.Get()) k->OnAgentCreated.Unsubscribe(created_);
  subscribed_ = nullptr;
  created_ = 0;
  for (auto& [key, entry] : _actorHUDs) {
    if (moxa::Actor* a = entry.actor.Get()) a->OnDestroyed.Unsubscribe(entry.destroyed);
    if (PrecisHUD* hud = entry.hud.Get()) engine::Destroy(hud->gameObject());
  }
  _actorHUDs.clear();
}

void CombatHUD::OnDestroy() { Release(); }
