/*
 * Drives labels and the elements around them from small, independent components. The two width
 * components wait on a timer and then measure the text once, while the grey-out and the countdown
 * poll in their updates and keep a flag that says whether there is work to do. The countdown
 * advances its own start date by timer and redraws from the remaining difference. The link and
 * version components act once per tap or at start.
 */
#include "shell/behaviours/text_behaviours.h"

#include "core/platform_utils.h"
#include "engine/application.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/platform/browser.h"
#include "engine/routine.h"
#include "engine/runtime.h"
#include "engine/ui/rect_transform.h"
#include "gamedata/game_data.h"
#include "gamedata/parse.h"

#include <algorithm>
#include <chrono>

namespace {
using engine::RectTransform;

// An object without a rectangle is left as it is.
void SetWidth(engine::GameObject* obj, float width) {
  if (RectTransform* r = engine::ui::RectOf(obj)) r->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, width);
}
}  // namespace

// ---- AutoWidthWithText ----

void AutoWidthWithText::Start() {
  engine::Invoke(this, kDelay, [this] {
    // The text is measured when the timer fires, not at start, so a label filled in during the
    // delay still gets the right width.
    if (auto* text = GetComponent<engine::ui::Text>()) SetWidth(gameObject(), text->preferredWidth() + ExtraWidth);
  });
}

// ---- ImageWidthFollowText ----

void ImageWidthFollowText::Start() {
  // The target is taken once here; setting FollowTextTarget afterwards has no effect on the
  // pending resize.
  textMeshPro = FollowTextTarget;
  if (!image) image = engine::Ref<engine::ui::Image>(GetComponent<engine::ui::Image>());
  engine::Invoke(this, kDelay, [this] {
    // Both references are looked up when the timer fires, since either object may be gone by then.
    engine::ui::Text* text = textMeshPro.Get();
    engine::ui::Image* target = image.Get();
    if (text && target) SetWidth(target->gameObject(), text->preferredWidth() + ExtraWidth);
  });
}

// ---- ImageToGray ----

void ImageToGray::Awake() {
  if (!thisImage) thisImage = engine::Ref<engine::ui::Image>(GetComponent<engine::ui::Image>());
}

void ImageToGray::Update() {
  if (engine::Time::frameCount() % kEveryFrames != 0) return;
  engine::ui::Selectable* button = TargetButton.Get();
  engine::ui::Image* image = thisImage.Get();
  if (!button || !image) return;
  // currentState holds the last state applied, so the colour is written only on a change and other
  // code may tint the image in between.
  if (button->interactable() && !currentState) {
    image->color = engine::Color::White();
    currentState = true;
  } else if (!button->interactable() && currentState) {
    image->color = DisabledColor;
    currentState = false;
  }
}

// ---- CountdownTxt ----

void CountdownTxt::Awake() {
  if (!CountdownText) CountdownText = engine::Ref<engine::ui::Text>(GetComponent<engine::ui::Text>());
  // Clears the template's placeholder, so the label stays empty if the dates do not parse.
  if (CountdownText) CountdownText->SetText("");
}

void CountdownTxt::Start() {
  d = GameData::GetTrans("days", GameData::kSystemTexts);
  h = GameData::GetTrans("hours", GameData::kSystemTexts);
  m = GameData::GetTrans("minutes", GameData::kSystemTexts);
  s = GameData::GetTrans("seconds", GameData::kSystemTexts);
  auto from = gamedata::ParseDate(From, {"CountdownTxt", "From"});
  auto to = gamedata::ParseDate(To, {"CountdownTxt", "To"});
  if (!from || !to) return;
  FromDateTime = *from;
  ToDateTime = *to;
  // Set only after both dates are stored; until then Update leaves the label alone.
  counting_ = true;
  engine::InvokeRepeating(this, 1, 1, [this] { FromDateTime += std::chrono::seconds(1); });
}

void CountdownTxt::Update() {
  if (!counting_ || !CountdownText) return;
  // Once From has passed To the difference turns negative; the clamp holds the display at zero
  // while the timer goes on.
  auto span = std::max(ToDateTime - FromDateTime, gamedata::DateTime::duration::zero());
  // Milliseconds times 10,000 gives units of 100 ns: 90 s is 90,000 ms and becomes 900,000,000.
  moxa::TimeSpan t{std::chrono::duration_cast<std::chrono::milliseconds>(span).count() * 10'000};
  CountdownText->SetText(GameData::GetCountDownString(t, DisplaySeconds, false));
}

// ---- LinkOpener ----

void LinkOpener::OnPointerClick(engine::ui::PointerEventData& e) {
  auto* text = GetComponent<engine::ui::Text>();
  if (!text) return;
  // A tap on the label beside any link gives no result and ends here.
  auto link = text->FindIntersectingLink(e.position);
  if (!link) return;
  engine::Log::Info(std::string(kOpenLog) + link->text);
  // A link's text is outside input: only web addresses go to the browser.
  if (!engine::platform::Browser::IsWebAddress(link->text)) {
    engine::Log::Warning("<LinkOpener> Not a web address: " + link->text);
    return;
  }
  engine::platform::Browser::Instance().OpenURL(link->text);
}

// ---- ShowVersionBuild ----

void ShowVersionBuild::Start() {
  if (auto* text = GetComponent<engine::ui::Text>()) text->SetText("v " + engine::Application::version());
}
