/*
 * Builds tweens that fade a component through its reflected fields, and runs one tween described
 * by the settings of a TweenAnimation component. Play calls Create, which picks a tween factory by
 * type, applies the settings and keeps the handle in tween_. The other controls work through that
 * handle, so they do nothing until a tween exists, except Restart, which then plays from scratch.
 * Kill empties the handle, and only after that, or once the tween has died, are changed settings
 * read again.
 */
#include "engine/tween/tween_animation.h"

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/reflection.h"
#include "engine/transform.h"

#include <utility>

namespace engine {

// ---- Fades through reflected fields ----

namespace {

// Gives null for an unregistered type, a missing field, another kind or a read-only field, so
// callers need just one test before they build a setter.
const FieldInfo* FieldOf(const Component& c, const char* name, FieldKind kind) {
  const TypeInfo* t = TypeRegistry::Get().Of(c);
  const FieldInfo* f = t ? t->FindField(name) : nullptr;
  return f && f->kind() == kind && !f->readOnly() ? f : nullptr;
}

// Reads and writes one reflected field of a component as a tween's getter and setter.
template <typename V>
std::pair<Tweens::Getter<V>, Tweens::Setter<V>> Accessors(Component* target, const FieldInfo* f) {
  // Both lambdas keep the raw component and field pointers, so they must not run once the
  // component is gone.
  return {[target, f] {
            V v{};
            f->Get(*target, v);
            return v;
          },
          [target, f](const V& v) { f->Set(*target, v); }};
}

}  // namespace

Tween Tweens::Fade(Component* target, float endAlpha, float duration) {
  if (!target) return {};
  // The exact type is tested besides the kind because the accessors read and write a plain float.
  // A component with both fields fades by "alpha", and its "color" stays untouched.
  if (const FieldInfo* f = FieldOf(*target, "alpha", FieldKind::Float); f && f->valueType() == typeid(float)) {
    auto [get, set] = Accessors<float>(target, f);
    return To(target, get, set, endAlpha, duration);
  }
  if (const FieldInfo* f = FieldOf(*target, "color", FieldKind::Color)) {
    auto [get, set] = Accessors<Color>(target, f);
    return ToAlpha(target, get, set, endAlpha, duration);
  }
  Log::Warningf("<Tweens.Fade> \"{}\" ({}) has no alpha or color to fade.", target->GetName(), target->TypeName());
  return {};
}

Tween Tweens::FadeColor(Component* target, Color end, float duration) {
  if (!target) return {};
  if (const FieldInfo* f = FieldOf(*target, "color", FieldKind::Color)) {
    auto [get, set] = Accessors<Color>(target, f);
    return To(target, get, set, end, duration);
  }
  Log::Warningf("<Tweens.FadeColor> \"{}\" ({}) has no color.", target->GetName(), target->TypeName());
  return {};
}

// ---- TweenAnimation ----

TweenAnimation::TweenAnimation(const TweenAnimation& o)
    : Component(o),
      type(o.type),
      endValue(o.endValue),
      endAlpha(o.endAlpha),
      endColor(o.endColor),
      duration(o.duration),
      delay(o.delay),
      ease(o.ease),
      loops(o.loops),
      loopType(o.loopType),
      rotateMode(o.rotateMode),
      relative(o.relative),
      ignoreTimeScale(o.ignoreTimeScale),
      autoPlay(o.autoPlay),
      id(o.id) {}

TweenAnimation::~TweenAnimation() = default;

bool TweenAnimation::Create() {
  // A finished tween still counts as active because auto-kill is off, so it is reused here too.
  if (tween_.IsActive()) return true;
  Transform* tr = transform();
  if (!tr) return false;
  // The first other component that has something to fade.
  auto fadeTarget = [this]() -> Component* {
    for (auto& c : gameObject()->components()) {
      // Passes over this animation and the transform; the first match in component order wins,
      // even if a later one would also fit.
      if (c.get() == this || dynamic_cast<Transform*>(c.get())) continue;
      const TypeInfo* t = TypeRegistry::Get().Of(*c);
      if (t && (t->FindField("alpha") || t->FindField("color"))) return c.get();
    }
    return nullptr;
  };
  switch (type) {
    case TweenAnimationType::Move: tween_ = Tweens::Move(tr, endValue, duration); break;
    case TweenAnimationType::LocalMove: tween_ = Tweens::LocalMove(tr, endValue, duration); break;
    case TweenAnimationType::Scale: tween_ = Tweens::Scale(tr, endValue, duration); break;
    case TweenAnimationType::Rotate: tween_ = Tweens::Rotate(tr, endValue, duration, rotateMode); break;
    case TweenAnimationType::LocalRotate: tween_ = Tweens::LocalRotate(tr, endValue, duration, rotateMode); break;
    case TweenAnimationType::Fade:
    case TweenAnimationType::Color: {
      Component* c = fadeTarget();
      if (!c) {
        Log::Warningf("<TweenAnimation.Play> \"{}\" has nothing to fade.", GetName());
        return false;
      }
      tween_ = type == TweenAnimationType::Fade ? Tweens::Fade(c, endAlpha, duration)
                                                : Tweens::FadeColor(c, endColor, duration);
      break;
    }
  }
  // Fade and FadeColor hand back an empty tween when the component lacks a usable field.
  if (!tween_.IsActive()) return false;
  // Settings must be applied before the tween starts. The owner becomes this component, so the
  // tween ends with it, and auto-kill is off so that Restart can replay a completed tween.
  tween_.SetTarget(this)
      .SetEase(ease)
      .SetDelay(delay)
      .SetLoops(loops, loopType)
      .SetRelative(relative)
      .SetIgnoreTimeScale(ignoreTimeScale)
      .SetAutoKill(false)
      .SetId(id);
  return true;
}

void TweenAnimation::Start() {
  if (autoPlay) Play();
}

void TweenAnimation::Play() {
  if (Create()) tween_.Play();
}

void TweenAnimation::Pause() { tween_.Pause(); }

void TweenAnimation::Restart() {
  if (!tween_.IsActive()) {
    Play();
    return;
  }
  tween_.Restart(true);
}

void TweenAnimation::Complete() { tween_.Complete(); }

// Stops without jumping to the end, so the animated value stays where it was.
void TweenAnimation::Kill() {
  tween_.Kill();
  tween_ = Tween();
}

void TweenAnimation::OnDestroy() { Kill(); }

}  // namespace engine
