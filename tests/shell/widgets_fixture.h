#pragma once
// A fresh runtime and interpreter per test with the widget and behaviour component types and
// their script exports, a root canvas on a 1080 x 1920 screen, and a camera tagged as the
// main camera where a test asks for one.
#include "core/kortex.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/rendering.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "shell/lua_exports_widgets.h"
#include "shell/widget_types.h"
#include "tests/support/lua_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace moxa::test {

class WidgetTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    RegisterWidgetComponentTypes();
    RegisterWidgetLuaExports();
    Kortex::Instance().ClearHandlersForTests();
    engine::ui::SetScreenSize({1080, 1920});
    engine::ui::Pointer::Cancel();
    canvas_ = engine::ui::CreateUIObject("Canvas");
    canvas_->AddComponent<engine::ui::Canvas>();
  }
  void TearDown() override {
    engine::ui::Pointer::Cancel();
    Kortex::Instance().ClearHandlersForTests();
    LuaTest::TearDown();
  }

  // A child rectangle anchored at its parent's centre.
  static engine::GameObject* Box(const std::string& name, engine::GameObject* parent, engine::Vector2 size = {100, 100},
                                 engine::Vector2 position = {0, 0}) {
    auto* g = engine::ui::CreateUIObject(name, parent);
    auto* r = engine::ui::RectOf(g);
    r->SetSizeDelta(size);
    r->SetAnchoredPosition(position);
    return g;
  }
  // Creates the component on an inactive object, lets `setup` fill its fields as a template
  // would, then activates the object (so it wakes with them).
  template <typename T, typename F>
  T* Make(engine::GameObject* g, F setup) {
    bool active = g->activeSelf();
    g->SetActive(false);
    T* c = g->AddComponent<T>();
    setup(*c);
    g->SetActive(active);
    return c;
  }
  static engine::RectTransform* Rect(engine::GameObject* g) { return engine::ui::RectOf(g); }

  // A perspective camera tagged "MainCamera" at the position, looking along +z.
  static engine::Camera* MainCamera(engine::Vector3 position = {0, 0, -10}) {
    auto* g = engine::GameObject::Create("Main Camera");
    g->tag = std::string(engine::Camera::kMainCameraTag);
    g->transform()->localPosition = position;
    return g->AddComponent<engine::Camera>();
  }

  engine::GameObject* canvas_ = nullptr;
};

}  // namespace moxa::test
