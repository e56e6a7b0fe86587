// The text and scrolling behaviours: the countdown label, the image greyed with its button,
// clouds and sprite bands that come round again, and an element kept turned to the camera.
#include "engine/application.h"
#include "engine/clock.h"
#include "engine/platform/browser.h"
#include "engine/sprite_renderer.h"
#include "engine/texture.h"
#include "engine/ui/selectable.h"
#include "shell/behaviours/scrolling.h"
#include "shell/behaviours/text_behaviours.h"
#include "tests/shell/widgets_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace moxa::test {
namespace {

using engine::GameObject;
using engine::LogCapture;
using engine::LogLevel;

// Tests behaviours driven by time or by the camera: a known number of frames runs at 60 to the
// second, and the result is compared with arithmetic on the values set. HalfView() comes to about
// 3.25 world units, which places the screen edges for the cloud and the band.
class TextScrollingTest : public WidgetTest {
 protected:
  void TearDown() override {
    // Sprites are registered by name outside the fixture, so they are cleared here or they would
    // outlast the test.
    engine::Sprite::ClearRegistry();
    WidgetTest::TearDown();
  }
  // A sprite of 200 x 100 pixels about its centre: 2 x 1 world units.
  static void RegisterSprite(const std::string& name) {
    auto texture = std::make_shared<engine::Texture2D>(200, 100);
    engine::Sprite::Register(name, engine::Sprite::Create(texture, {0, 0, 200, 100}, {0.5f, 0.5f}));
  }
  // Half the width the main camera at z = -10 sees at z = 0 (fov 60, a 1080 x 1920 screen).
  static float HalfView() { return 10 * std::tan(glm::radians(30.0f)) * 1080.0f / 1920.0f; }
};

TEST_F(TextScrollingTest, CountdownCountsItsOwnSecondsDownToZeroAndNoFurther) {
  GameObject* g = Box("Countdown", canvas_);
  auto* label = g->AddComponent<engine::ui::Text>();
  label->SetText("template");
  Make<CountdownTxt>(g, [](CountdownTxt& c) {
    // The two dates lie 3 s apart across midnight, so the day has to count in the difference.
    c.From = "2026-01-01 23:59:57";
    c.To = "2026-01-02 00:00:00";
    c.DisplaySeconds = true;
  });
  EXPECT_EQ(label->text(), "") << "emptied when created";
  std::vector<std::string> shown;
  // Six samples over a three-second span: three count down and three show that the label stays at
  // zero. Sampling in mid-second keeps clear of the moment the text changes.
  for (int second = 0; second < 6; ++second) {
    Frames(30);  // half way through each second
    shown.push_back(label->text());
    Frames(30);
  }
  // No hours part while there are none.
  EXPECT_EQ(shown, (std::vector<std::string>{"00:03", "00:02", "00:01", "00:00", "00:00", "00:00"}));

  LogCapture log;
  GameObject* bad = Box("Bad", canvas_);
  auto* badLabel = bad->AddComponent<engine::ui::Text>();
  Make<CountdownTxt>(bad, [](CountdownTxt& c) {
    c.From = "tomorrow";
    c.To = "2026-01-02 00:00:00";
  });
  // 70 frames are more than a second, long enough for a tick to have written something.
  Frames(70);
  EXPECT_EQ(badLabel->text(), "") << "a date that does not parse shows nothing";
  EXPECT_GE(log.Count(LogLevel::Error) + log.Count(LogLevel::Warning), 1u);
}

TEST_F(TextScrollingTest, ImageToGrayFollowsItsButtonOnlyOnEveryTenthFrame) {
  GameObject* buttonObj = Box("Button", canvas_);
  auto* button = buttonObj->AddComponent<engine::ui::Button>();
  button->SetInteractable(false);
  GameObject* g = Box("Icon", canvas_);
  auto* image = g->AddComponent<engine::ui::Image>();
  const engine::Color templateColour{0.2f, 0.4f, 0.6f, 1};
  image->color = templateColour;
  Make<ImageToGray>(g, [&](ImageToGray& c) { c.TargetButton = engine::Ref<engine::ui::Selectable>(button); });
  // 25 frames in a row hold at least two multiples of ten, so the button has been looked at and
  // its disabled state left the colour alone.
  Frames(25);
  EXPECT_EQ(image->color, templateColour) << "a button that starts disabled leaves the template colour";

  auto changeAndWatch = [&](bool interactable, engine::Color want) {
    button->SetInteractable(interactable);
    engine::Color before = image->color;
    // Any ten consecutive frames contain exactly one multiple of ten, so a change has to show
    // within this loop.
    for (int k = 0; k < 10; ++k) {
      Frames(1);
      bool checkFrame = engine::Time::frameCount() % 10 == 0;
      if (image->color != before) {
        EXPECT_TRUE(checkFrame) << "changed on frame " << engine::Time::frameCount();
        EXPECT_EQ(image->color, want);
        return;
      }
    }
    ADD_FAILURE() << "no change within 10 frames";
  };
  // Enabling comes first because the button is already disabled; asking for disabled again would
  // change nothing. The enabled colour is white, not the template's own.
  changeAndWatch(true, engine::Color::White());
  changeAndWatch(false, engine::Color(161 / 255.0f, 161 / 255.0f, 161 / 255.0f, 1));
}

TEST_F(TextScrollingTest, ACloudLeftBehindJumpsToTheCamerasRightEdge) {
  RegisterSprite("cloud");
  MainCamera({0, 0, -10});
  GameObject* cloud = GameObject::Create("Cloud");
  cloud->AddComponent<engine::SpriteRenderer>()->sprite = "cloud";
  // Starts just inside the jump limit of about -3.25 - 4 = -7.25, so the cloud has to drift a
  // little before it jumps.
  cloud->transform()->localPosition = {-7.0f, 1, 0};
  auto* mover = cloud->AddComponent<CloudMover>();
  Frames(1);
  EXPECT_FLOAT_EQ(mover->spriteWidth, 2);
  // Jumps once the left edge lies more than 2 / 2 + 3 to the right of it.
  const float jumpBelow = -HalfView() - 4;
  float last = cloud->transform()->localPosition.x;
  // The cloud drifts left, so a growing x is the jump; `last` keeps the position before it. The
  // limit of 120 frames ends the loop if no jump comes.
  for (int k = 0; k < 120 && cloud->transform()->localPosition.x <= last; ++k) {
    last = cloud->transform()->localPosition.x;
    Frames(1);
  }
  EXPECT_GT(last, jumpBelow - 0.05f) << "did not wait past the edge";
  // Half the sprite's width beyond the right edge, about 4.25, so the cloud's left side just
  // touches the edge of the view.
  EXPECT_NEAR(cloud->transform()->localPosition.x, HalfView() + 1, 1e-3);
  EXPECT_FLOAT_EQ(cloud->transform()->localPosition.y, 1) << "y kept";
}

TEST_F(TextScrollingTest, ABandMovingLeftPutsItsFirstSpriteBehindTheLastOnceItIsOffScreen) {
  for (const char* name : {"hill0", "hill1", "hill2"}) RegisterSprite(name);
  MainCamera({0, 0, -10});
  GameObject* band = GameObject::Create("Band");
  GameObject::Create("Stale", band);
  auto* scroll = Make<ScrollSpriteRender>(band, [](ScrollSpriteRender& s) {
    s.sprites = {"hill0", "hill1", "hill2"};
    s.speedX = -3;
  });
  Frames(1);
  ASSERT_EQ(band->childCount(), 3) << "its old children are gone";
  EXPECT_EQ(band->GetChild(0)->name, "hill0");
  // The sprites start side by side at 0, 2 and 4, and one frame at speed -3 moves them by 0.05, so
  // the third is at 3.95.
  EXPECT_NEAR(band->GetChild(2)->transform()->localPosition.x, 4 - 3.0f / 60, 1e-4);
  engine::Transform* first = band->GetChild(0)->transform();
  // Off screen once its right side (x + 1) passes the camera's left edge.
  bool wrapped = false;
  // The first sprite has to travel about 4.25 units at 0.05 a frame, some 85 frames, well within
  // the 200 allowed.
  for (int k = 0; k < 200 && !wrapped; ++k) {
    float before = first->localPosition.x;
    Frames(1);
    if (first->localPosition.x > before) {
      wrapped = true;
      // `before` is the position of the previous frame, so this frame's step is added to find
      // where the sprite stood when it was judged off screen.
      EXPECT_LT(before - 3.0f / 60 + 1, -HalfView());
      // Three sprites of width 2 make a band of 6. The shift is added to the position after the
      // step; leaving out the step would open a gap of 0.05.
      EXPECT_NEAR(first->localPosition.x, before - 3.0f / 60 + 6, 1e-4) << "moved on by the band's width";
    }
  }
  ASSERT_TRUE(wrapped);
  ASSERT_EQ(scroll->spriteRenderers.size(), 3u);
  // The list is kept in screen order, left to right, so the wrapped sprite moves from the front to
  // the back.
  EXPECT_EQ(scroll->spriteRenderers.back()->gameObject()->name, "hill0");
  EXPECT_EQ(scroll->spriteRenderers.front()->gameObject()->name, "hill1");
}

TEST_F(TextScrollingTest, FaceCameraPutsItsRotationBackOnlyWhenKeptFacing) {
  MainCamera({0, 0, -10});
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept facing" : "turned once");
    GameObject* g = GameObject::Create("Sign");
    Make<FaceCamera>(g, [&](FaceCamera& f) { f.KeepFacingCamera = keep; });
    Frames(1);
    engine::Quaternion facing = g->transform()->rotation();
    // A quaternion and its negative are the same rotation, so the absolute dot product is compared
    // with 1. The sign stands at the origin, which makes the camera's position the direction to
    // look in.
    EXPECT_NEAR(std::abs(glm::dot(facing, engine::math::LookRotation({0, 0, -10}, engine::math::kUp))), 1, 1e-5);
    engine::Quaternion turned = engine::math::Euler(0, 0, 45);
    g->transform()->SetRotation(turned);
    Frames(1);
    // After a frame the kept sign is back to `facing`, while the other still has the 45 degree
    // turn given to it.
    EXPECT_NEAR(std::abs(glm::dot(g->transform()->rotation(), keep ? facing : turned)), 1, 1e-5);
    engine::DestroyImmediate(g);
  }
}

TEST_F(TextScrollingTest, LinkOpenerOpensOnlyWebAddressesOfTheLinkUnderTheTap) {
  auto browser = std::make_shared<engine::platform::LocalBrowser>();
  engine::platform::Browser::SetInstance(browser);
  for (const char* address : {"https://127.0.0.1/news", "file:///etc/passwd", "javascript:alert(1)"}) {
    SCOPED_TRACE(address);
    LogCapture log;
    GameObject* g = Box("Links", canvas_, {800, 100});
    auto* text = g->AddComponent<engine::ui::Text>();
    // The link's id is "news" and its visible text is the address; what gets opened is the text,
    // not the id.
    text->SetText(std::string("<link=\"news\">") + address + "</link>");
    text->SetFontSize(20);
    text->alignment = engine::ui::TextAnchor::MiddleCenter;
    auto* opener = g->AddComponent<LinkOpener>();
    engine::ui::PointerEventData tap;
    // The centre of the 1080 x 1920 screen, where the centred text puts the link.
    tap.position = {540, 960};
    opener->OnPointerClick(tap);
    // The log line is written for all three addresses, including the two that are not opened.
    EXPECT_TRUE(log.Contains(std::string("開啟連結: ") + address));
    engine::DestroyImmediate(g);
  }
  // One browser serves the whole loop, so this list shows that of the three only the https address
  // was passed on.
  EXPECT_EQ(browser->Opened(), std::vector<std::string>{"https://127.0.0.1/news"});
  engine::platform::Browser::SetInstance(nullptr);
}

TEST_F(TextScrollingTest, WidthsFollowTheTextAsMeasuredATenthOfASecondAfterStartAndTheVersionShows) {
  engine::Application::SetVersion("2.3.4");
  GameObject* g = Box("Title", canvas_, {10, 40});
  auto* text = g->AddComponent<engine::ui::Text>();
  text->SetFontSize(20);
  g->AddComponent<ShowVersionBuild>();
  Make<AutoWidthWithText>(g, [](AutoWidthWithText& a) { a.ExtraWidth = 30; });
  Frames(1);
  EXPECT_EQ(text->text(), "v 2.3.4");
  // Measured once the version text is in place, since that is the text the width has to fit.
  float measured = text->preferredWidth();
  EXPECT_GT(measured, 0);
  EXPECT_FLOAT_EQ(Rect(g)->rect().width, 10) << "not before 0.1 s";
  // With the frame already run this makes about 0.17 s, past the 0.1 s delay.
  rt().RunSeconds(0.15);
  EXPECT_FLOAT_EQ(Rect(g)->rect().width, measured + 30);
  text->SetText("a much longer title than before");
  rt().RunSeconds(1);
  EXPECT_FLOAT_EQ(Rect(g)->rect().width, measured + 30) << "measured once";
}

}  // namespace
}  // namespace moxa::test
