#pragma once
// A battle world (a MOXA.Kosmos scene, 0.02 s frames) over this build's content package, with
// a main camera, a canvas and the content's HUD templates: the UIFactory started with the
// "PrecisHUD" panel and a CombatHUD over the world. Units are "knight" (model with a "p_top"
// child 2 above its origin) with "HP" and "HPc" 100 from the definition.
#include "app/component_registry.h"
#include "battle/combat_hud.h"
#include "battle/lua_exports.h"
#include "battle/ui_factory.h"
#include "core/trait.h"
#include "engine/rendering.h"
#include "engine/scene.h"
#include "engine/template.h"
#include "engine/transform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "tests/world/factory_fixture.h"
#include "world/actor.h"

#include <memory>
#include <string>

namespace moxa::test {

class HudTest : public FactoryTest {
 protected:
  void SetUp() override {
    FactoryTest::SetUp();
    app::RegisterEveryComponentType();
    RegisterBattleLuaExports();
    UseContent();
    docs_["KnightModel"] = R"({"root": {"name": "KnightModel", "children": [
        {"name": "Body", "children": [{"name": "p_top", "transform": {"localPosition": [0, 2, 0]}}]},
        {"name": "hand", "transform": {"localPosition": [1, 1, 0]}}]}})";
    auto unit = std::make_shared<Unit>();
    unit->SetIdentifier("knight");
    unit->SetProperty("Viz", TraitValue("KnightModel"));
    unit->SetProperty("HP", TraitValue(100.0));
    unit->SetProperty("HPc", TraitValue(100.0));
    Sandbox::Instance()->Insert("knight", unit);

    engine::GameObject* root = root_->gameObject();
    engine::GameObject* cam = engine::GameObject::Create("Main Camera", root);
    cam->tag = std::string(engine::Camera::kMainCameraTag);
    cam->AddComponent<engine::Camera>();
    cam->transform()->SetPosition({0, 1, -10});
    engine::GameObject* canvasObj = engine::ui::CreateUIObject("Canvas", root);
    canvas_ = canvasObj->AddComponent<engine::ui::Canvas>();
    factory_ = root->scene()->CreateRoot("UIFactory")->AddComponent<UIFactory>();
    factory_->PrecisHUD = engine::Templates::Load("PrecisHUD");
    ASSERT_TRUE(factory_->PrecisHUD);
    hud_ = engine::ui::CreateUIObject("CombatHUD", canvasObj)->AddComponent<CombatHUD>();
    hud_->Kosmos = root_;
    hud_->Canvas = canvas_;
    hud_->DefaultTextPrefab = engine::Templates::Load("CombatText_Default");
    hud_->DamageTextPrefab = engine::Templates::Load("CombatText_Damage");
    hud_->HealTextPrefab = engine::Templates::Load("CombatText_Heal");
    Frames(1);
    ASSERT_EQ(UIFactory::Instance.Get(), factory_);
  }
  void TearDown() override {
    UIFactory::Instance = nullptr;
    FactoryTest::TearDown();
  }
  Actor* Knight(engine::Vector3 at = engine::Vector3(0)) {
    return root_->InstantiateUnit("knight", at, engine::Quaternion(1, 0, 0, 0));
  }

  engine::ui::Canvas* canvas_ = nullptr;
  UIFactory* factory_ = nullptr;
  CombatHUD* hud_ = nullptr;
};

}  // namespace moxa::test
