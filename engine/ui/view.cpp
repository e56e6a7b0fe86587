/*
 * Moves, fades and scales an object between its rest pose and a hidden pose, and reads and writes
 * the settings for this as JSON. Show and Hide lead to Animate, which picks a start and an end
 * pose and gives one tween a callback that blends them through Apply; Finish then sets the final
 * state and raises the event. The rest pose must be taken first, because the hidden pose is
 * derived from it.
 */
#include "engine/ui/view.h"

#include "engine/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

#include <algorithm>

namespace engine::ui {

namespace {

float PartEnd(const ViewPart& p) { return p.enabled ? std::max(0.0f, p.delay) + std::max(0.0f, p.duration) : 0.0f; }

// How far along its own delay and duration a part is at `elapsed` seconds, eased.
float PartProgress(const ViewPart& p, float elapsed) {
  // Negative delays count as 0. With delay 0.1 and duration 0.3, an elapsed time of 0.25 is 0.15
  // into the part, so the ease gets 0.5.
  float into = elapsed - std::max(0.0f, p.delay);
  if (into <= 0) return 0;
  // Also keeps a zero duration out of the division below; such a part jumps to its end once its
  // delay has passed.
  if (p.duration <= 0 || into >= p.duration) return 1;
  return Evaluate(p.ease, into / p.duration);
}

}  // namespace

float ViewAnimation::Duration() const { return std::max({PartEnd(move), PartEnd(fade), PartEnd(scale)}); }

// The rest pose, state, tween and event subscribers start at their defaults, so the copy takes a
// rest pose of its own.
UIView::UIView(const UIView& o)
    : Component(o),
      showAnimation(o.showAnimation),
      hideAnimation(o.hideAnimation),
      showOnStart(o.showOnStart),
      instantOnStart(o.instantOnStart),
      ignoreTimeScale(o.ignoreTimeScale) {}

void UIView::Awake() {
  rest_ = Current();
  restTaken_ = true;
}

void UIView::Start() {
  if (showOnStart) Show(instantOnStart);
}

// The tween's callbacks hold a pointer to this view, so they must not outlive it.
void UIView::OnDestroy() { tween_.Kill(); }

UIView::Pose UIView::Current() const {
  Pose p;
  GameObject* g = gameObject();
  if (!g) return p;
  if (auto* rt = RectOf(g))
    p.position = rt->anchoredPosition();
  else
    p.position = Vector2(g->transform()->localPosition);
  // Without a canvas group the alpha stays at the default of 1; reading a pose adds no component.
  if (auto* group = g->GetComponent<CanvasGroup>()) p.alpha = group->alpha;
  p.scale = g->transform()->localScale;
  return p;
}

UIView::Pose UIView::Hidden(const ViewAnimation& a) const {
  // The offset is relative to rest, while alpha and scale replace the rest values: rest (100, 50)
  // with offset (0, -300) hides at (100, -250).
  Pose p = rest_;
  if (a.move.enabled) p.position += a.move.offset;
  if (a.fade.enabled) p.alpha = a.fade.alpha;
  if (a.scale.enabled) p.scale = a.scale.scale;
  return p;
}

void UIView::Apply(const Pose& pose, bool moved, bool faded, bool scaled) {
  GameObject* g = gameObject();
  if (!g) return;
  if (moved) {
    if (auto* rt = RectOf(g))
      rt->SetAnchoredPosition(pose.position);
    else
      g->transform()->localPosition = Vector3(pose.position, g->transform()->localPosition.z);
  }
  if (faded) g->GetOrAddComponent<CanvasGroup>()->alpha = pose.alpha;
  if (scaled) g->transform()->localScale = pose.scale;
}

void UIView::Show(bool instant) {
  if (visibility_ == Visibility::Showing || visibility_ == Visibility::Visible) return;
  Animate(true, instant);
}

void UIView::Hide(bool instant) {
  if (visibility_ == Visibility::Hiding || visibility_ == Visibility::Hidden) return;
  Animate(false, instant);
}

void UIView::Animate(bool show, bool instant) {
  // Covers a Show or Hide that comes before Awake has run, since both end poses depend on rest_.
  if (!restTaken_) Awake();
  tween_.Kill();
  const ViewAnimation& a = show ? showAnimation : hideAnimation;
  // A view that was hidden starts its show from the hidden pose; a reversal from where it is.
  if (show && visibility_ == Visibility::Hidden) Apply(Hidden(a), a.move.enabled, a.fade.enabled, a.scale.enabled);
  const Pose from = Current();
  const Pose to = show ? rest_ : Hidden(a);
  visibility_ = show ? Visibility::Showing : Visibility::Hiding;
  const float total = instant ? 0.0f : a.Duration();
  // The value runs from 0 to total over total seconds, so with the linear ease set below it is the
  // elapsed time, and each part applies its own delay and ease. The settings are captured by copy,
  // so later edits affect the next run only. An instant run has total 0, where PartProgress would
  // return 0, hence the forced 1.
  tween_ = Tweens::Value(gameObject(), 0, total, total, [this, a, from, to, instant](float elapsed) {
    float tm = instant ? 1 : PartProgress(a.move, elapsed);
    float tf = instant ? 1 : PartProgress(a.fade, elapsed);
    float ts = instant ? 1 : PartProgress(a.scale, elapsed);
    Pose now;
    now.position = from.position + (to.position - from.position) * tm;
    now.alpha = from.alpha + (to.alpha - from.alpha) * tf;
    now.scale = from.scale + (to.scale - from.scale) * ts;
    Apply(now, a.move.enabled, a.fade.enabled, a.scale.enabled);
  });
  tween_.SetEase(Ease::Linear).SetIgnoreTimeScale(ignoreTimeScale).OnComplete([this, show] { Finish(show); });
}

void UIView::Finish(bool show) {
  // Set before the event, so a handler sees the final state and can call the opposite method.
  visibility_ = show ? Visibility::Visible : Visibility::Hidden;
  if (show)
    OnVisible.Invoke();
  else
    OnHidden.Invoke();
}

}  // namespace engine::ui

namespace engine {

namespace {

template <class Part>
bool ReadPart(const Json& j, Part& part, CodecContext& ctx, const char* valueKey,
              bool (*readValue)(const Json&, Part&, CodecContext&)) {
  if (!j.is_object()) return ctx.Fail("expected an object, got " + detail::JsonTypeName(j));
  // Set before the keys are read, so an explicit "enabled": false wins wherever it stands in the
  // object.
  part.enabled = true;
  for (auto& [key, value] : j.items()) {
    bool ok = key == "enabled"    ? FieldCodec<bool>::Read(value, part.enabled, ctx)
              : key == "duration" ? FieldCodec<float>::Read(value, part.duration, ctx)
              : key == "delay"    ? FieldCodec<float>::Read(value, part.delay, ctx)
              : key == "ease"     ? FieldCodec<Ease>::Read(value, part.ease, ctx)
              : key == valueKey   ? readValue(value, part, ctx)
                                  : ctx.Fail("unknown key '" + key + "'");
    if (!ok) return ctx.Fail(key + ": " + ctx.error);
  }
  return true;
}

template <class Part>
Json WritePart(const Part& part, const char* valueKey, Json value, CodecContext& ctx) {
  // The enabled flag is written even when false, because naming a part is enough to turn it on
  // when read back.
  Json out{{"enabled", part.enabled},
           {"duration", part.duration},
           {"delay", part.delay},
           {"ease", FieldCodec<Ease>::Write(part.ease, ctx)}};
  out[valueKey] = std::move(value);
  return out;
}

}  // namespace

bool FieldCodec<ui::ViewAnimation>::Read(const Json& j, ui::ViewAnimation& a, CodecContext& ctx) {
  if (!j.is_object()) return ctx.Fail("expected {\"move\", \"fade\", \"scale\"}, got " + detail::JsonTypeName(j));
  // Filled separately, so a failed read leaves the target untouched; on success, parts not named
  // go back to their defaults.
  ui::ViewAnimation out;
  for (auto& [key, value] : j.items()) {
    bool ok;
    if (key == "move")
      ok = ReadPart<ui::ViewMove>(value, out.move, ctx, "offset", [](const Json& v, ui::ViewMove& p, CodecContext& c) {
        return FieldCodec<Vector2>::Read(v, p.offset, c);
      });
    else if (key == "fade")
      ok = ReadPart<ui::ViewFade>(value, out.fade, ctx, "alpha", [](const Json& v, ui::ViewFade& p, CodecContext& c) {
        return FieldCodec<float>::Read(v, p.alpha, c);
      });
    else if (key == "scale")
      ok = ReadPart<ui::ViewScale>(
          value, out.scale, ctx, "scale",
          [](const Json& v, ui::ViewScale& p, CodecContext& c) { return FieldCodec<Vector3>::Read(v, p.scale, c); });
    else
      return ctx.Fail("unknown part '" + key + "' (move, fade, scale)");
    if (!ok) return ctx.Fail(key + ": " + ctx.error);
  }
  a = out;
  return true;
}

Json FieldCodec<ui::ViewAnimation>::Write(const ui::ViewAnimation& a, CodecContext& ctx) {
  return Json{{"move", WritePart(a.move, "offset", FieldCodec<Vector2>::Write(a.move.offset, ctx), ctx)},
              {"fade", WritePart(a.fade, "alpha", a.fade.alpha, ctx)},
              {"scale", WritePart(a.scale, "scale", FieldCodec<Vector3>::Write(a.scale.scale, ctx), ctx)}};
}

}  // namespace engine
