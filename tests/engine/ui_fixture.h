#pragma once
// A root canvas on a 1080 x 1920 screen, and helpers to build UI trees in tests.
#include "engine/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "tests/support/runtime_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace moxa::test {

class UiTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    engine::ui::SetScreenSize({1080, 1920});
    engine::ui::Pointer::Cancel();
    canvas_ = engine::ui::CreateUIObject("Canvas");
    canvas_->AddComponent<engine::ui::Canvas>();
  }
  void TearDown() override {
    engine::ui::Pointer::Cancel();
    RuntimeTest::TearDown();
  }

  // A child rectangle anchored at its parent's centre.
  static engine::GameObject* Box(const std::string& name, engine::GameObject* parent, engine::Vector2 size,
                                 engine::Vector2 position = {0, 0}) {
    auto* g = engine::ui::CreateUIObject(name, parent);
    auto* r = engine::ui::RectOf(g);
    r->SetSizeDelta(size);
    r->SetAnchoredPosition(position);
    return g;
  }
  // A box that takes touches.
  static engine::GameObject* Panel(const std::string& name, engine::GameObject* parent, engine::Vector2 size,
                                   engine::Vector2 position = {0, 0}) {
    auto* g = Box(name, parent, size, position);
    g->AddComponent<engine::ui::Image>();
    return g;
  }
  static engine::RectTransform* Rect(engine::GameObject* g) { return engine::ui::RectOf(g); }

  // World lower-left and upper-right corners.
  static std::pair<engine::Vector2, engine::Vector2> Corners(engine::GameObject* g) {
    engine::Vector3 c[4];
    Rect(g)->GetWorldCorners(c);
    return {{c[0].x, c[0].y}, {c[2].x, c[2].y}};
  }

  engine::GameObject* canvas_ = nullptr;
};

}  // namespace moxa::test
