#pragma once
// Components that size an element to its text, grey out an image with its button, count
// down between two dates, open the links of a text and show the version. Timers run on
// game time.
#include "engine/component.h"
#include "engine/math.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "gamedata/date.h"

#include <string>
#include <string_view>

// 0.1 s after it starts, its own width becomes its label's preferred width + ExtraWidth;
// later text changes keep that width.
class AutoWidthWithText : public engine::Component {
  ENGINE_COMPONENT(AutoWidthWithText)
 public:
  static constexpr float kDelay = 0.1f;
  float ExtraWidth = 20;
  bool WantsUpdate() const override { return false; }

 protected:
  void Start() override;
};

// 0.1 s after it starts, its image is as wide as the followed label's preferred width +
// ExtraWidth.
class ImageWidthFollowText : public engine::Component {
  ENGINE_COMPONENT(ImageWidthFollowText)
 public:
  static constexpr float kDelay = 0.1f;
  engine::Ref<engine::ui::Text> FollowTextTarget;
  float ExtraWidth = 50;
  engine::Ref<engine::ui::Text> textMeshPro;
  engine::Ref<engine::ui::Image> image;
  bool WantsUpdate() const override { return false; }

 protected:
  void Start() override;
};

// Its image white while the button is interactable and DisabledColor while it is not,
// checked every 10th frame. A button that starts non-interactable leaves the template's
// colour until it has once been interactable.
class ImageToGray : public engine::Component {
  ENGINE_COMPONENT(ImageToGray)
 public:
  static constexpr int kEveryFrames = 10;
  engine::Ref<engine::ui::Selectable> TargetButton;
  engine::Color DisabledColor{161.0f / 255, 161.0f / 255, 161.0f / 255, 1};
  engine::Ref<engine::ui::Image> thisImage;
  bool currentState = false;

 protected:
  void Awake() override;
  void Update() override;
};

// The time from From to To ("yyyy-MM-dd HH:mm:ss"), From moving on a second every second of
// game time; the component never reads the clock. A span below zero shows as zero; a date
// that does not parse is logged and nothing is shown.
class CountdownTxt : public engine::Component {
  ENGINE_COMPONENT(CountdownTxt)
 public:
  bool DisplaySeconds = false;
  std::string From;
  std::string To;
  engine::Ref<engine::ui::Text> CountdownText;
  gamedata::DateTime FromDateTime{};
  gamedata::DateTime ToDateTime{};
  std::string d, h, m, s;  // unit words, read at start

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  bool counting_ = false;
};

// A tap on a link of its label opens the link's shown text in the system browser (web
// addresses only).
class LinkOpener : public engine::Component, public engine::ui::IPointerClickHandler {
  ENGINE_COMPONENT(LinkOpener)
 public:
  static constexpr std::string_view kOpenLog = "開啟連結: ";
  bool WantsUpdate() const override { return false; }
  void OnPointerClick(engine::ui::PointerEventData& e) override;
};

class ShowVersionBuild : public engine::Component {
  ENGINE_COMPONENT(ShowVersionBuild)
 public:
  bool WantsUpdate() const override { return false; }

 protected:
  void Start() override;
};
