#pragma once
// Animated views: a View shows and hides a popup or a panel; how it comes and goes is the
// ContainerAnimator among its object's descendants (the view's container), whose move part
// slides the container's rectangle out by an offset over a duration, in real time, so a
// paused game still closes its popups. A view without an animator shows and hides at once.
//
//   view->hidden.Subscribe([obj] { engine::Destroy(obj); });
//   if (auto* a = obj->GetComponentInChildren<engine::ui::ContainerAnimator>(true)) a->hideMove.duration = 0.2f;
//   view->Hide();
//
// A hidden view's object is deactivated; Show activates it again.
#include "engine/component.h"
#include "engine/event.h"
#include "engine/math.h"
#include "engine/tween/tween.h"

namespace engine::ui {

class ContainerAnimator : public Component {
  ENGINE_COMPONENT(ContainerAnimator)
 public:
  // One way in or out: the container moves between its resting place and `offset` from it.
  struct Move {
    bool enabled = true;
    float duration = 0.5f;
    Ease ease = Ease::OutQuad;
    Vector2 offset{0, -1000};
  };
  ContainerAnimator() = default;
  // A copy has the settings and nothing running.
  ContainerAnimator(const ContainerAnimator& o) : Component(o), showMove(o.showMove), hideMove(o.hideMove) {}

  Move showMove;
  Move hideMove;

  bool WantsUpdate() const override { return false; }
  // Plays the part and then calls done (at once for a part that is off or takes no time).
  // A part started while the other runs takes over from where the container is.
  void PlayShow(std::function<void()> done);
  void PlayHide(std::function<void()> done);
  bool IsPlaying() const { return tween_.IsPlaying(); }

 protected:
  void OnDestroy() override { tween_.Kill(); }

 private:
  void Play(const Move& move, bool hide, std::function<void()> done);
  Tween tween_;
  bool rested_ = false;
  Vector2 rest_{0};
};

class View : public Component {
  ENGINE_COMPONENT(View)
 public:
  View() = default;
  View(const View& o) : Component(o) {}

  bool WantsUpdate() const override { return false; }
  void Show();
  // Nothing when it is hidden or hiding already.
  void Hide();
  bool isVisible() const { return visibility_ == Visibility::Visible; }
  bool isHiding() const { return visibility_ == Visibility::Hiding; }
  bool isHidden() const { return visibility_ == Visibility::Hidden; }
  // The animator that moves this view: the first among its object's descendants, inactive
  // ones included; null when there is none.
  ContainerAnimator* animator() const;

  // Raised once each time the view has finished hiding (or showing).
  Event<> hidden{"View.hidden"};
  Event<> shown{"View.shown"};

 private:
  enum class Visibility { Visible, Showing, Hiding, Hidden };
  void Finish(bool hide);
  Visibility visibility_ = Visibility::Visible;
};

}  // namespace engine::ui
