#pragma once
// An animated container of the UI (UIView): it shows and hides its object with a move, a fade
// and a scale, each optional, and tells when it has become visible and when it has become
// hidden. The pose it was made with is its visible pose; the hidden pose is that pose moved
// by `offset`, faded to `alpha` (through a canvas group on the object) and scaled to `scale`.
//
// A view shows itself when it starts (showOnStart), with its show animation, or at once with
// instantOnStart. Show while showing or visible and Hide while hiding or hidden do nothing; a
// reversal starts from where the object is. The end of an animation is reported at the
// earliest in the next frame, so a handler subscribed in the same frame hears it.
//
//   {"type": "UIView", "fields": {"show": {"move": {"offset": [0, -300], "ease": "OutBack"}},
//                                 "hide": {"fade": {"alpha": 0, "duration": 0.2}}}}
//   view->hideAnimation.move.duration = 0.2f;   // the parts can be changed before a hide
//   view->OnHidden.Subscribe([&] { engine::Destroy(obj); });
//   view->Hide();
#include "engine/component.h"
#include "engine/event.h"
#include "engine/math.h"
#include "engine/reflection.h"
#include "engine/tween/ease.h"
#include "engine/tween/tween.h"

namespace engine::ui {

// One part of an animation; a part the template does not name stays off.
struct ViewPart {
  bool enabled = false;
  float duration = 0.3f;
  float delay = 0;
  Ease ease = Ease::OutQuad;
};
struct ViewMove : ViewPart {
  Vector2 offset{0, 0};  // of the anchored (or local) position
};
struct ViewFade : ViewPart {
  float alpha = 0;
};
struct ViewScale : ViewPart {
  Vector3 scale{0, 0, 0};
};
struct ViewAnimation {
  ViewMove move;
  ViewFade fade;
  ViewScale scale;
  // The end of the last enabled part (delay and duration); 0 when none is enabled.
  float Duration() const;
};

class UIView : public Component {
  ENGINE_COMPONENT(UIView)
 public:
  enum class Visibility { Hidden, Showing, Visible, Hiding };

  UIView() = default;
  // A copy has the settings and starts hidden, with no animation running.
  UIView(const UIView& o);

  ViewAnimation showAnimation;
  ViewAnimation hideAnimation;
  bool showOnStart = true;
  bool instantOnStart = false;
  bool ignoreTimeScale = false;

  Event<> OnVisible{"UIView.OnVisible"};
  Event<> OnHidden{"UIView.OnHidden"};

  void Show(bool instant = false);
  void Hide(bool instant = false);
  Visibility visibility() const { return visibility_; }
  bool IsVisible() const { return visibility_ == Visibility::Visible; }
  bool IsHidden() const { return visibility_ == Visibility::Hidden; }

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  struct Pose {
    Vector2 position;
    float alpha = 1;
    Vector3 scale{1, 1, 1};
  };
  void Animate(bool show, bool instant);
  Pose Current() const;
  Pose Hidden(const ViewAnimation& a) const;
  void Apply(const Pose& pose, bool moved, bool faded, bool scaled);
  void Finish(bool show);

  Pose rest_;
  bool restTaken_ = false;
  Visibility visibility_ = Visibility::Hidden;
  Tween tween_;
};

}  // namespace engine::ui

namespace engine {

// {"move": {"offset": [x, y], "duration", "delay", "ease"}, "fade": {"alpha", ...},
//  "scale": {"scale": [x, y, z], ...}}: each part named is on unless it says "enabled": false.
template <>
struct FieldCodec<ui::ViewAnimation> {
  static constexpr FieldKind kKind = FieldKind::Other;
  static constexpr bool kHasRefs = false;
  static std::string Name() { return "ViewAnimation"; }
  static bool Read(const Json& j, ui::ViewAnimation& a, CodecContext& ctx);
  static Json Write(const ui::ViewAnimation& a, CodecContext& ctx);
  static void Remap(ui::ViewAnimation&, const CloneMap&) {}
};

}  // namespace engine
