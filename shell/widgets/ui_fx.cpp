/*
 * Plays fades, ghost trails and curved flights on a UI element. A Cue does nothing for a null
 * target; otherwise it prepares the target and starts tweens or routines. A ghost routine waits
 * its turn, copies the target under the nearest canvas above, and has its tween sequence destroy
 * the copy at the end. Only the last ghost carries the completion, so the loop count and the index
 * test must use the same constant. Routines look the target up again after a wait, since it can be
 * gone by then.
 */
#include "shell/widgets/ui_fx.h"

#include "core/engine_extensions.h"
#include "core/ui_extensions.h"
#include "engine/runtime.h"
#include "engine/tween/tween.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "shell/widgets/bezier.h"

#include <algorithm>
#include <utility>

namespace moxa {

namespace {

using engine::GameObject;
using engine::Ref;
using engine::ui::CanvasGroup;

void Run(const Action& action) {
  if (action) action();
}

CanvasGroup* GroupOf(GameObject& obj) { return obj.GetOrAddComponent<CanvasGroup>(); }

engine::Tween FadeGroup(CanvasGroup* group, float alpha, float duration) {
  return engine::Tweens::To(
      group, [group] { return group->alpha; }, [group](const float& a) { group->alpha = a; }, alpha, duration);
}

// Scaling works around the pivot, so a centred one makes the element grow and shrink in place.
void CentrePivot(GameObject& target) {
  if (engine::RectTransform* r = engine::ui::RectOf(&target)) RectTransformExtension::SetPivot(*r, {0.5f, 0.5f});
}

// A copy of the target under the canvas at the same place on screen that takes no touches.
GameObject* MakeGhost(GameObject& target, engine::ui::Canvas& canvas) {
  GameObject* ghost = engine::Instantiate(target, canvas.gameObject(), true);
  GroupOf(*ghost);
  for (auto* graphic : ghost->GetComponents<engine::ui::Graphic>()) graphic->raycastTarget = false;
  return ghost;
}

engine::ui::Canvas* CanvasAbove(GameObject& target) { return target.GetComponentInParent<engine::ui::Canvas>(); }

// A ghost of the target under the canvas above it; without a canvas none, and the last ghost
// runs the completion in its place.
GameObject* GhostOf(const Ref<GameObject>& target, bool last, const Action& action) {
  GameObject* t = target.Get();
  // With the target gone the completion is dropped, even on the last ghost's turn.
  if (!t) return nullptr;
  engine::ui::Canvas* canvas = CanvasAbove(*t);
  if (!canvas) {
    if (last) Run(action);
    return nullptr;
  }
  return MakeGhost(*t, *canvas);
}

engine::Routine LiftGhost(Ref<GameObject> target, int index, Action action) {
  co_await engine::Seconds(FadeUIFX::kGhostGap * static_cast<float>(index));
  bool last = index == GhostLiftUIFX::kGhosts - 1;
  GameObject* ghost = GhostOf(target, last, action);
  if (!ghost) co_return;
  CanvasGroup* group = GroupOf(*ghost);
  ghost->transform()->localScale = engine::Vector3(1.5f);
  group->alpha = 0;
  auto seq = engine::Tweens::NewSequence(ghost);
  seq.Append(engine::Tweens::Scale(ghost->transform(), 1.0f, 0.3f).SetEase(engine::Ease::OutQuad));
  seq.Join(FadeGroup(group, 1, 0.3f).SetEase(engine::Ease::OutQuad));
  seq.OnComplete([ghostRef = Ref<GameObject>(ghost), target, last, action] {
    if (last) {
      // The ghost hangs under the canvas, not under the target, so it can outlast the target.
      if (GameObject* t = target.Get()) {
        // The bounce starts from exactly 1, whatever scale the target had, and leaves the target
        // at 1.5.
        t->transform()->localScale = engine::Vector3(1);
        auto grow = engine::Tweens::NewSequence(t);
        grow.Append(engine::Tweens::Scale(t->transform(), 1.5f, 0.5f).SetEase(engine::Ease::OutBounce));
        grow.AppendInterval(0.5f);
        grow.AppendCallback(action);
      }
    }
    engine::Destroy(ghostRef.Get());
  });
}

engine::Routine SlamGhost(Ref<GameObject> target, int index, Action action) {
  co_await engine::Seconds(FadeUIFX::kGhostGap * static_cast<float>(index));
  bool last = index == GhostSlamUIFX::kGhosts - 1;
  GameObject* ghost = GhostOf(target, last, action);
  if (!ghost) co_return;
  CanvasGroup* group = GroupOf(*ghost);
  // Later copies are taken while the target is still bouncing, so the copied scale is replaced.
  ghost->transform()->localScale = engine::Vector3(1);
  auto seq = engine::Tweens::NewSequence(ghost);
  seq.Append(engine::Tweens::Scale(ghost->transform(), 1.5f, 1.0f).SetEase(engine::Ease::OutBounce));
  // The fade ends halfway through the 1 s scaling, which sets the sequence's length: the last
  // ghost starts at 0.3 s and completes at about 1.3 s.
  seq.Join(FadeGroup(group, 0, 0.5f).SetEase(engine::Ease::OutQuad));
  seq.OnComplete([ghostRef = Ref<GameObject>(ghost), last, action] {
    if (last) Run(action);
    engine::Destroy(ghostRef.Get());
  });
}

engine::Routine Flight(Ref<GameObject> target, engine::Vector2 destination, float deviation, float duration,
                       Action action) {
  GameObject* t = target.Get();
  engine::Vector2 p0(t->transform()->localPosition);
  engine::Vector2 towards = destination - p0;
  float distance = glm::length(towards);
  // A target already at its destination has no direction; the zero vector avoids a division by
  // zero and also cancels the bend.
  engine::Vector2 direction = distance > 0.00001f ? towards / distance : engine::Vector2(0);
  engine::Vector2 side = Vector2Extension::Rotate(direction, 90);
  // From (0, 0) to (100, 0) with deviation 40 the control point is (50, 40), and the curve passes
  // through (50, 20) halfway: the path bends by half the deviation.
  QuadraticBezier2 curve(p0, (p0 + destination) * 0.5f + side * deviation, destination);
  float time = 0;
  while (true) {
    // A duration of zero or less finishes in a single step.
    float dt = duration > 0 ? engine::Time::deltaTime() / duration : 1;
    // Capped because the curve extrapolates beyond 1, so a long frame would overshoot the
    // destination.
    time = std::min(time + dt, 1.0f);
    engine::Vector2 p = curve.Evaluate(time);
    if (GameObject* now = target.Get()) now->transform()->localPosition = {p.x, p.y, 0};
    co_await engine::NextFrame();
    // Tested after the wait, so the final position lasts a frame before the action runs.
    if (time >= 1) break;
  }
  Run(action);
}

}  // namespace

void FadeUIFX::Cue(GameObject* target, float duration, float alpha, Action action) {
  if (!target) return;
  FadeGroup(GroupOf(*target), alpha, duration).SetEase(engine::Ease::OutQuad).OnComplete(std::move(action));
}

void FadeUIFX::Cue(GameObject* target, float duration, bool fadeOut, Action action) {
  if (!target) return;
  // Set first, because the overload called next fades from the current alpha. Its float argument
  // is what selects that overload over this one.
  GroupOf(*target)->alpha = fadeOut ? 1.0f : 0.0f;
  Cue(target, duration, fadeOut ? 0.0f : 1.0f, std::move(action));
}

void GhostLiftUIFX::Cue(GameObject* target, Action action) {
  if (!target) return;
  // Done before the ghosts are made, so the copies inherit the centred pivot.
  CentrePivot(*target);
  target->transform()->SetAsLastSibling();
  for (int i = 0; i < kGhosts; ++i) engine::StartRoutine(target, LiftGhost(target, i, action));
}

void GhostSlamUIFX::Cue(GameObject* target, Action action) {
  if (!target) return;
  CentrePivot(*target);
  for (int i = 0; i < kGhosts; ++i) engine::StartRoutine(target, SlamGhost(target, i, action));
  target->transform()->localScale = engine::Vector3(1.5f);
  engine::Tweens::Scale(target->transform(), 1.0f, 0.5f).SetEase(engine::Ease::OutBounce);
}

void MotionUIFX::Cue(GameObject* target, engine::Vector2 destination, float deviation, float duration, Action action) {
  if (!target) return;
  engine::StartRoutine(target, Flight(target, destination, deviation, duration, std::move(action)));
}

}  // namespace moxa
