#include "engine/ui/view.h"

#include "engine/game_object.h"
#include "engine/reflection.h"
#include "engine/type_registrations.h"
#include "engine/ui/rect_transform.h"

#include <utility>

namespace engine::ui {

void ContainerAnimator::PlayShow(std::function<void()> done) { Play(showMove, false, std::move(done)); }
void ContainerAnimator::PlayHide(std::function<void()> done) { Play(hideMove, true, std::move(done)); }

void ContainerAnimator::Play(const Move& move, bool hide, std::function<void()> done) {
  tween_.Kill();
  RectTransform* rect = RectOf(gameObject());
  if (rect && !rested_) {
    rest_ = rect->anchoredPosition();
    rested_ = true;
  }
  Vector2 end = hide ? rest_ + move.offset : rest_;
  if (!rect || !move.enabled || move.duration <= 0) {
    if (rect && move.enabled) rect->SetAnchoredPosition(end);
    if (done) done();
    return;
  }
  if (!hide && !tween_.IsActive() && rect->anchoredPosition() == rest_) rect->SetAnchoredPosition(rest_ + move.offset);
  Ref<RectTransform> target(rect);
  tween_ = Tweens::To(
               this, [target] { return target ? target->anchoredPosition() : Vector2(0); },
               [target](const Vector2& v) {
                 if (target) target->SetAnchoredPosition(v);
               },
               end, move.duration)
               .SetEase(move.ease)
               .SetIgnoreTimeScale(true)
               .OnComplete([done = std::move(done)] {
                 if (done) done();
               });
}

ContainerAnimator* View::animator() const {
  return gameObject() ? gameObject()->GetComponentInChildren<ContainerAnimator>(true) : nullptr;
}

void View::Show() {
  if (visibility_ == Visibility::Visible || visibility_ == Visibility::Showing) return;
  visibility_ = Visibility::Showing;
  if (gameObject() && !gameObject()->activeSelf()) gameObject()->SetActive(true);
  Ref<View> self(this);
  if (ContainerAnimator* a = animator())
    a->PlayShow([self] {
      if (self) self->Finish(false);
    });
  else
    Finish(false);
}

void View::Hide() {
  if (visibility_ == Visibility::Hidden || visibility_ == Visibility::Hiding) return;
  visibility_ = Visibility::Hiding;
  Ref<View> self(this);
  if (ContainerAnimator* a = animator())
    a->PlayHide([self] {
      if (self) self->Finish(true);
    });
  else
    Finish(true);
}

void View::Finish(bool hide) {
  visibility_ = hide ? Visibility::Hidden : Visibility::Visible;
  if (hide && gameObject()) gameObject()->SetActive(false);
  (hide ? hidden : shown).Invoke();
}

}  // namespace engine::ui

namespace engine {

void RegisterViewTypes(TypeRegistry& r) {
  using namespace ui;
  r.Register<View>();
  r.Register<ContainerAnimator>()
      .Property(
          "hideDuration", [](const ContainerAnimator& a) { return a.hideMove.duration; },
          [](ContainerAnimator& a, float v) { a.hideMove.duration = v; })
      .Property(
          "hideOffset", [](const ContainerAnimator& a) { return a.hideMove.offset; },
          [](ContainerAnimator& a, const Vector2& v) { a.hideMove.offset = v; })
      .Property(
          "showDuration", [](const ContainerAnimator& a) { return a.showMove.duration; },
          [](ContainerAnimator& a, float v) { a.showMove.duration = v; })
      .Property(
          "showOffset", [](const ContainerAnimator& a) { return a.showMove.offset; },
          [](ContainerAnimator& a, const Vector2& v) { a.showMove.offset = v; });
}

}  // namespace engine
