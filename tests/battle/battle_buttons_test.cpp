// The battle button panel for a signed-in player over the bundled content, with a battle
// script stand-in that records its calls and starts an 8 s cooldown for every skill used.
#include "app/component_registry.h"
#include "battle/battle_buttons.h"
#include "battle/game_start.h"
#include "battle/lua_exports.h"
#include "engine/game_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "tests/shell/lobby_fixture.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

// Drives the battle panel and its skill, hero-change and guardian buttons by calling their click
// handlers directly and stepping the runtime. Setup loads Lua functions that record each call,
// builds the panel by hand and activates it last; the tests read the record back through Eval.
// Panel and script meet in the Lua state: Build fills the skill lists there, clicks go out to it,
// and Skill_Used writes the SkillCd entry that a button later finds by polling. A test therefore
// has to step frames between a click and what it expects of the cooldown.
class BattleButtonsTest : public LobbyTest {
 protected:
  void SetUp() override {
    LobbyTest::SetUp();
    app::RegisterEveryComponentType();
    RegisterBattleLuaExports();
    Returning();
    // AutoAttackControl and cooldown are looked up when the functions are called, so the chunk can
    // run before the panel exists. cooldown is nil until a test sets it, which gives 8; since 0
    // counts as true in Lua, cooldown = 0 really yields 0 and not the default.
    Lua::Instance().env.DoString(R"(
      used, autos, focus, guardian = {}, {}, 0, 0
      function Skill_Used(id) used[#used + 1] = id; AutoAttackControl.SkillCd[id] = cooldown or 8 end
      function ingame_skill_auto_change(on) autos[#autos + 1] = tostring(on) end
      function Change_Focus_Hero() focus = focus + 1 end
      function Skill_Guardian() guardian = guardian + 1 end
    )",
                                 "battle stand-in");
    engine::GameObject* root = engine::ui::CreateUIObject("Panel");
    // With no parent given, an object goes under the panel's root; that is also where
    // mask(nullptr) and text(nullptr) put theirs.
    auto ui = [root](const std::string& name, engine::GameObject* parent = nullptr) {
      return engine::ui::CreateUIObject(name, parent ? parent : root);
    };
    auto mask = [&](engine::GameObject* parent) { return ui("CdMask", parent)->AddComponent<engine::ui::Image>(); };
    auto text = [&](engine::GameObject* parent) { return ui("Cd", parent)->AddComponent<engine::ui::Text>(); };
    // The skill button template: detached, cloned into the rows.
    skillTemplate_ = engine::GameObject::CreateDetached("SkillBtn", std::make_unique<engine::RectTransform>());
    {
      engine::GameObject* t = skillTemplate_.get();
      auto* b = t->AddComponent<SkillBtn>();
      b->Icon = t->AddComponent<engine::ui::Image>();
      b->CdMask = mask(nullptr);
      b->Cd = text(nullptr);
      b->Bg4 = ui("Bg4");
      // The parts were made under the panel's root. Moving them below the template makes them part
      // of it, so each clone gets its own mask, text and Bg4.
      for (auto* child : {b->CdMask->gameObject(), b->Cd->gameObject(), b->Bg4.Get()}) child->SetParent(t, false);
    }
    root->SetActive(false);  // awakes once its fields are set
    panel_ = root->AddComponent<AutoAttackControl>();
    panel_->SkillBtn = skillTemplate_.get();
    panel_->AutoAttackUsed = ui("AutoAttackUsed");
    panel_->GuardianAttackBtn = ui("GuardianBtn");
    panel_->CurrentHeroIcon = ui("HeroIcon")->AddComponent<engine::ui::Image>();
    panel_->SkillBtnLayer1 = ui("Row1");
    panel_->SkillBtnLayer2 = ui("Row2");
    panel_->SkillBtnLayer3 = ui("Row3");
    auto* group = ui("Tabs")->AddComponent<engine::ui::ToggleGroup>();
    // Pointers to the three toggle fields, so that the loop can fill them by index.
    engine::Ref<engine::ui::Toggle>* tabs[] = {&panel_->SkillBtnTab1, &panel_->SkillBtnTab2, &panel_->SkillBtnTab3};
    for (int i = 0; i < 3; ++i) {
      auto* tab = ui("Tab" + std::to_string(i + 1), group->gameObject())->AddComponent<engine::ui::Toggle>();
      tab->SetIsOnWithoutNotify(i == 0);
      tab->SetGroup(group);
      *tabs[i] = tab;
    }
    engine::GameObject* change = ui("ChangeHero");
    change_ = change->AddComponent<ChangeHeroBtn>();
    change_->CdMask = mask(change);
    change_->Cd = text(change);
    engine::GameObject* g = panel_->GuardianAttackBtn.Get();
    guardian_ = g->AddComponent<GuardianAttackBtn>();
    guardian_->CdMask = mask(g);
    guardian_->Cd = text(g);
    root->SetActive(true);
    // Gives the components activated just above time to start before a test touches them.
    Frames(2);
  }
  // The static GameStart pointer outlives a test, so it is cleared before the next one can see it.
  // The panel is destroyed at once, while the base fixture still stands.
  void TearDown() override {
    ::GameStart::Instance = nullptr;
    engine::DestroyImmediate(panel_->gameObject());
    LobbyTest::TearDown();
  }
  // Steps whole frames until the time is reached, so a run can overshoot by up to a frame;
  // expected values need room for that.
  void RunSeconds(double seconds) {
    for (double t = 0; t < seconds; t += rt().virtualFrame()) rt().Step();
  }
  // Takes the first result as a string. The chunks convert with tostring, so an absent table entry
  // reads as "nil".
  static std::string Eval(const char* code) { return Lua::Instance().env.DoString(code, "test").at(0).AsString(); }
  // Rows count from 1. A button is found by its object's name, so this relies on BuildSkillBtn
  // naming each clone after its skill id; an id without a button gives null.
  SkillBtn* Button(int row, const std::string& id) {
    engine::GameObject* layer = panel_->AllSkillBtnLayer.at(row).Get();
    engine::GameObject* obj = layer->Find(id);
    return obj ? obj->GetComponent<SkillBtn>() : nullptr;
  }
  // Fills the panel's own id lists slot by slot instead of replacing them, then builds. Row 1
  // names skills in slots 1 and 2, row 2 in slots 1 and 4, row 3 in none.
  void Build() {
    Lua::Instance().env.DoString(R"(
      local p = AutoAttackControl
      local lists = {{"sk_a", "sk_b", "", ""}, {"sk_c", "", "", "sk_d"}, {"", "", "", ""}}
      for h = 1, 3 do
        local ids = p["HeroSkillId" .. h]
        for k = 1, 4 do ids[k] = lists[h][k] end
      end
      p:BuildSkillBtn()
    )",
                                 "test");
  }

  // Owns the template, which is in no scene. The panel only points to it, so it has to outlive the
  // panel; as a fixture member it does, because TearDown destroys the panel first.
  std::unique_ptr<engine::GameObject> skillTemplate_;
  // This and the two pointers below are not owned: the components live under the panel's root and
  // go with it.
  AutoAttackControl* panel_ = nullptr;
  ChangeHeroBtn* change_ = nullptr;
  GuardianAttackBtn* guardian_ = nullptr;
};

TEST_F(BattleButtonsTest, TheScriptsListsBuildOneButtonPerSkill) {
  // The script must see this very panel, because Build works through the global.
  EXPECT_EQ(Lua::Instance().env.GetGlobal("AutoAttackControl").As<AutoAttackControl*>(), panel_);
  Build();
  // The order is the slot in the script's list, not the position among the buttons built: sk_d is
  // the second button of row 2 but has order 4.
  struct Case {
    int row;
    const char* id;
    int order;
    bool bg4;
  };
  for (const Case& c :
       {Case{1, "sk_a", 1, false}, Case{1, "sk_b", 2, false}, Case{2, "sk_c", 1, false}, Case{2, "sk_d", 4, true}}) {
    SkillBtn* b = Button(c.row, c.id);
    ASSERT_NE(b, nullptr) << c.id;
    EXPECT_EQ(b->SkillOrder, c.order) << c.id;
    EXPECT_EQ(b->Bg4->activeSelf(), c.bg4) << c.id;
    EXPECT_EQ(b->Icon->spriteName(), c.id);
    EXPECT_FALSE(b->CdMask->gameObject()->activeSelf());
  }
  EXPECT_EQ(panel_->SkillBtnLayer1->childCount(), 2);
  EXPECT_EQ(panel_->SkillBtnLayer2->childCount(), 2);
  EXPECT_EQ(panel_->SkillBtnLayer3->childCount(), 0);
  Build();  // again: the rows are rebuilt, not added to
  EXPECT_EQ(panel_->SkillBtnLayer1->childCount(), 2);
}

TEST_F(BattleButtonsTest, ASkillCooldownCountsDownThenTheButtonTakesClicksAgain) {
  Build();
  // Gets past the first poll, which comes 1 s after the build. From then on 0.15 s after a click
  // is enough for the button to notice its cooldown.
  RunSeconds(1.1);
  SkillBtn* b = Button(1, "sk_a");
  b->_BtnSkillClick();
  EXPECT_EQ(Eval("return table.concat(used, ',')"), "sk_a");
  RunSeconds(0.15);
  ASSERT_TRUE(b->isCounting);
  EXPECT_EQ(b->CdMax, 8);
  EXPECT_TRUE(b->CdMask->gameObject()->activeSelf());
  // At most a little over 0.15 s of the 8 s is gone, so the text starts with 7 whatever its tenth.
  EXPECT_EQ(b->Cd->text().substr(0, 2), "7.");
  b->_BtnSkillClick();  // counting: not passed on
  EXPECT_EQ(Eval("return table.concat(used, ',')"), "sk_a");
  RunSeconds(4);
  // About 4 of the 8 seconds are over, so half the mask is left. The tolerance of 0.02 equals 0.16
  // s of cooldown and leaves room for the delay before the poll.
  EXPECT_NEAR(b->CdMask->fillAmount(), 0.5f, 0.02f);
  RunSeconds(4);
  EXPECT_FALSE(b->isCounting);
  EXPECT_EQ(b->Cd->text(), "");
  EXPECT_FALSE(b->CdMask->gameObject()->activeSelf());
  // The entry must be gone once the count ends; if it stayed, a later poll could find it and start
  // counting again.
  EXPECT_EQ(Eval("return tostring(AutoAttackControl.SkillCd.sk_a)"), "nil");
  b->_BtnSkillClick();
  EXPECT_EQ(Eval("return table.concat(used, ',')"), "sk_a,sk_a");

  // A cooldown of 0 or less ends at once.
  Lua::Instance().env.DoString("cooldown = 0", "test");
  SkillBtn* c = Button(2, "sk_c");
  c->_BtnSkillClick();
  RunSeconds(0.15);
  EXPECT_FALSE(c->isCounting);
  EXPECT_EQ(Eval("return tostring(AutoAttackControl.SkillCd.sk_c)"), "nil");
}

TEST_F(BattleButtonsTest, TheCooldownTextReadsEightThenZero) {
  Build();
  SkillBtn* b = Button(1, "sk_b");
  // Writing the entry without a click lets the count begin at a poll with the full 8 s.
  Lua::Instance().env.DoString("AutoAttackControl.SkillCd.sk_b = 8", "test");
  for (int f = 0; f < 100 && !b->isCounting; ++f) rt().Step();  // the first poll, 1 s after the build
  ASSERT_TRUE(b->isCounting);
  EXPECT_EQ(b->Cd->text(), "8.0");
  std::vector<std::string> seen;
  // Each text is stored before its step, so the last one is from the final counting frame. The
  // empty text set at the end stays out of the list, where std::stod would throw on it.
  for (int f = 0; f < 600 && b->isCounting; ++f) {
    seen.push_back(b->Cd->text());
    rt().Step();
  }
  ASSERT_FALSE(b->isCounting);
  ASSERT_GT(seen.size(), 10u);
  EXPECT_EQ(seen.back(), "0.0");
  EXPECT_EQ(b->Cd->text(), "");
  // The text shows tenths and may repeat over several frames, but it must not rise.
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LE(std::stod(seen[i]), std::stod(seen[i - 1]));
}

TEST_F(BattleButtonsTest, TheGuardianFillsWithItsChargeAndFiresOnceAtFull) {
  guardian_->_BtnClick();  // no battle: nothing
  EXPECT_EQ(Eval("return tostring(guardian)"), "0");
  panel_->GuardianAttackBtn->SetActive(true);  // the battle has a guardian
  Frames(1);
  engine::GameObject* obj = engine::GameObject::Create("Battle");
  // Kept inactive so that GameStart does not awake; the test needs just the instance and its
  // charge.
  obj->SetActive(false);
  ::GameStart::Instance = obj->AddComponent<::GameStart>();
  ::GameStart::Instance->GuardianAttackPowerTotal = 40;
  RunSeconds(2.3);  // a refresh on a 60th frame, and its 1 s tween
  // The mask covers the missing charge: 1 - 40 / 100 = 0.6.
  EXPECT_NEAR(guardian_->CdMask->fillAmount(), 0.6f, 1e-4f);
  guardian_->_BtnClick();
  EXPECT_EQ(Eval("return tostring(guardian)"), "0");
  ::GameStart::Instance->GuardianAttackPowerTotal = 100;
  // No frame passes after the charge is raised, so the click has to go by GameStart's value and
  // not by the drawn mask. The first click sets the charge back to 0, which is why the second one
  // fires nothing.
  guardian_->_BtnClick();
  guardian_->_BtnClick();
  EXPECT_EQ(Eval("return tostring(guardian)"), "1");
  EXPECT_EQ(::GameStart::Instance->GuardianAttackPowerTotal, 0);
}

TEST_F(BattleButtonsTest, AutoAttackTogglesTwiceBackToTheFirstProfileValue) {
  int first = GameData::GetProfile<int>(AutoAttackControl::kProfileKey);
  // The panel may start on or off, so what follows is stated relative to this value.
  bool on = panel_->IsAutoAttack;
  panel_->_AutoAttack();
  EXPECT_EQ(panel_->IsAutoAttack, !on);
  EXPECT_EQ(panel_->AutoAttackUsed->activeSelf(), !on);
  panel_->_AutoAttack();
  EXPECT_EQ(GameData::GetProfile<int>(AutoAttackControl::kProfileKey), first);
  EXPECT_EQ(Eval("return table.concat(autos, ',')"), on ? "false,true" : "true,false");
}

TEST_F(BattleButtonsTest, ChangingHeroSwitchesTheTabAndBlocksTheHeroButtonForFiveSeconds) {
  panel_->ChangeHero(2);
  EXPECT_EQ(panel_->CurrentHeroPos, 2);
  EXPECT_TRUE(panel_->SkillBtnTab2->isOn());
  EXPECT_FALSE(panel_->SkillBtnTab1->isOn());
  // Changing the hero starts the hero button's count by itself, without a click on that button.
  EXPECT_TRUE(change_->isCounting);
  change_->_BtnClick();
  EXPECT_EQ(Eval("return tostring(focus)"), "0");
  RunSeconds(5.1);
  EXPECT_FALSE(change_->isCounting);
  change_->_BtnClick();
  EXPECT_EQ(Eval("return tostring(focus)"), "1");
  // An accepted click starts the count too: Change_Focus_Hero only counts here and never calls
  // ChangeHero.
  EXPECT_TRUE(change_->isCounting);
  // Outside 1..3: logged, nothing changes.
  panel_->ChangeHero(4);
  panel_->ChangeHero(0);
  EXPECT_EQ(panel_->CurrentHeroPos, 2);
  EXPECT_TRUE(Logged("no hero position 4"));
}

}  // namespace
}  // namespace moxa::test
