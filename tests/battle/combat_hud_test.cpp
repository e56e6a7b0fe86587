// The battle HUD over real actors made by the world: panels, their visibility, status icons,
// combat texts and the bars, with the content's templates.
#include "battle/progress_bar.h"
#include "engine/game_object.h"
#include "engine/ui/graphic.h"
#include "shell/widgets/image_widgets.h"
#include "tests/battle/hud_fixture.h"
#include "world/affix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace moxa::test {
namespace {

// Checks the battle HUD by making actors through the world, changing their properties and effects,
// and stepping a frame or two so that the panels can follow. An actor's creation gives it a panel
// under the HUD and its destruction takes the panel away; when the HUD itself goes, it has to let
// go of the signals it listens to. Combat texts are spawned under the same HUD object and end by
// themselves. The bars and the single-factory rule are tested on objects made by hand.
class CombatHUDTest : public HudTest {
 protected:
  // The affix goes into the sandbox first, because CreateAffix is given only its id. A null icon
  // is skipped, since std::string cannot be built from null. The result is what the actor's own
  // calls need later, such as DestroyAffix.
  AffixPtr Attach(Actor* actor, const char* id, const char* icon) {
    auto affix = std::make_shared<Affix>();
    affix->SetIdentifier(id);
    if (icon) affix->SetIcon(std::string(icon));
    Sandbox::Instance()->Insert(id, affix);
    return actor->CreateAffix(id, env().NewTable(), actor);
  }
};

TEST_F(CombatHUDTest, NewUnitsGetOnePanelAnchoredAtTheirHead) {
  Actor* a = Knight();
  ASSERT_NE(a, nullptr);
  // The test has not registered the knight: the HUD made this panel by itself when the world
  // created the actor.
  PrecisHUD* panel = hud_->PanelOf(a);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->gameObject()->parent(), hud_->gameObject());
  ASSERT_TRUE(panel->Anchor);
  // The anchor is the knight's p_top object. An actor without one, like the lone one below, still
  // gets a panel, but with an empty anchor.
  EXPECT_EQ(panel->Anchor->gameObject()->name, "p_top");
  // Registered already: the second time is refused and keeps one panel.
  EXPECT_FALSE(hud_->RegisterAgent(a));
  EXPECT_EQ(hud_->_actorHUDs.size(), 1u);
  EXPECT_EQ(hud_->gameObject()->childCount(), 1);
  // Not an actor.
  EXPECT_FALSE(hud_->RegisterAgent(nullptr));
  // The script's registration of an actor made before the HUD listened.
  env().SetGlobal("hud", hud_);
  engine::GameObject* lone = engine::GameObject::Create("Lone", root_->Actors.Get());
  env().SetGlobal("lone", lone->AddComponent<Actor>());
  EXPECT_EQ(Eval("return hud:RegisterAgent(lone), hud:RegisterAgent(lone)"), "true false");
  EXPECT_FALSE(hud_->PanelOf(lone->GetComponent<Actor>())->Anchor);
}

TEST_F(CombatHUDTest, VisibilityFollowsHealthGuardAndIcons) {
  struct Case {
    double hp, hpc, gp, gpc;
    bool icon;
    bool shown;
    int health;  // the health bar afterwards
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Health alone shows a panel only strictly between empty and full: 99 does, 100 and 0 do not,
  // and 250, -5 and NaN count as 100, 0 and 0. The fifth row has a full health bar and is shown
  // for its guard of 50 out of 100, the sixth for its icon.
  const Case cases[] = {
      {100, 100, 0, 0, false, false, 100}, {100, 99, 0, 0, false, true, 99},   {100, 0, 0, 0, false, false, 0},
      {100, 99.9, 0, 0, false, true, 99},  {0, 50, 100, 50, false, true, 100}, {100, 100, 0, 0, true, true, 100},
      {100, 250, 0, 0, false, false, 100}, {100, -5, 0, 0, false, false, 0},   {100, nan, 0, 0, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "HP " << c.hp << " HPc " << c.hpc << " GP " << c.gp << " icon " << c.icon);
    Actor* a = Knight();
    a->SetProperty("HP", TraitValue(c.hp));
    a->SetProperty("HPc", TraitValue(c.hpc));
    a->SetProperty("GP", TraitValue(c.gp));
    a->SetProperty("GPc", TraitValue(c.gpc));
    if (c.icon) Attach(a, "burn", "icon_burn");
    Frames(2);
    PrecisHUD* panel = hud_->PanelOf(a);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Visible(), c.shown);
    // The bar cuts off fractions: 99.9 gives 99. Rounding would draw a full bar for a unit that
    // has been hurt.
    EXPECT_EQ(panel->Health->Progress(), c.health);
    // Removed at once and not at the end of a frame, so the next row starts without this actor.
    engine::DestroyImmediate(a->gameObject());
  }
}

TEST_F(CombatHUDTest, StatusIconsShowStacksAndGoWithTheirEffect) {
  Actor* a = Knight();
  PrecisHUD* panel = hud_->PanelOf(a);
  AffixPtr plain = Attach(a, "plain", nullptr);
  Frames(1);
  EXPECT_TRUE(panel->_affixUIs.empty());  // no icon named: nothing to show
  EXPECT_FALSE(panel->Visible());
  AffixPtr burn = Attach(a, "burn", "icon_burn");
  Frames(2);
  ASSERT_EQ(panel->_affixUIs.size(), 1u);
  EXPECT_TRUE(panel->Visible());
  AffixIcon* icon = panel->_affixUIs.begin()->second->GetComponent<AffixIcon>();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->gameObject()->parent(), panel->Affixes.Get());
  EXPECT_EQ(icon->Icon->texture.name, "icon_burn");
  EXPECT_FALSE(icon->Stacks->gameObject()->activeSelf());  // one stack shows no number
  burn->SetStacks(2);
  Frames(1);
  EXPECT_TRUE(icon->Stacks->gameObject()->activeSelf());
  EXPECT_EQ(icon->Stacks->text(), "2");
  // The icon has to leave both the panel's map and the object tree. With no icon left and health
  // still full, the panel hides again.
  a->DestroyAffix(burn);
  Frames(2);
  EXPECT_TRUE(panel->_affixUIs.empty());
  EXPECT_FALSE(panel->Visible());
  EXPECT_EQ(panel->Affixes->childCount(), 0);
}

TEST_F(CombatHUDTest, DestroyedActorsAndADestroyedHudLeaveNothingBehind) {
  Actor* a = Knight();
  // A Ref turns empty when its object is destroyed, so it can still be asked after the panel has
  // gone.
  engine::Ref<PrecisHUD> panel(hud_->PanelOf(a));
  engine::Destroy(a->gameObject());
  Frames(2);
  EXPECT_FALSE(panel);
  EXPECT_TRUE(hud_->_actorHUDs.empty());

  Actor* b = Knight();
  engine::Ref<PrecisHUD> other(hud_->PanelOf(b));
  ASSERT_TRUE(other);
  engine::Destroy(hud_->gameObject());
  Frames(2);
  EXPECT_FALSE(other);
  // The HUD must have left the world's signal and the one of each actor it had registered. A
  // handler left behind would be called on a destroyed HUD by the two events that follow, creating
  // c and destroying b; they carry no expectation about the HUD and only have to run through.
  EXPECT_EQ(root_->OnAgentCreated.Count(), 0u);
  EXPECT_EQ(b->OnDestroyed.Count(), 0u);
  // A unit made after the HUD went, and the end of one registered with it.
  Actor* c = Knight();
  ASSERT_NE(c, nullptr);
  engine::Destroy(b->gameObject());
  Frames(2);
}

TEST_F(CombatHUDTest, PanelsArePlacedOverTheirAnchorAfterTheUpdates) {
  Actor* a = Knight({3, 0, 0});
  // Half health makes the panel visible, which the placement check requires.
  a->SetProperty("HPc", TraitValue(50.0));
  Frames(2);
  PrecisHUD* panel = hud_->PanelOf(a);
  ASSERT_TRUE(panel->Visible());
  // The probe is placed by the shared function from where the anchor stands after the frames, so
  // the test needs no screen coordinates of its own.
  auto probe = engine::GameObject::CreateDetached("probe");
  engine::Vector3 head = panel->Anchor->position();
  ASSERT_TRUE(PlaceOverWorldPoint(*probe->transform(), head, engine::Camera::main(), canvas_));
  EXPECT_NEAR(glm::distance(panel->transform()->position(), probe->transform()->position()), 0, 1e-3f);
  // Right of the camera's axis in the world is right of the canvas centre.
  EXPECT_GT(panel->transform()->position().x, canvas_->transform()->position().x);
}

TEST_F(CombatHUDTest, CombatTextsAnchorByLinkAndPickTheStyleTemplate) {
  Actor* a = Knight();
  struct Case {
    const char* link;
    const char* anchor;
    float offset;
  };
  // Without a link the text hangs 0.5 above the actor, and with a known one 0.5 above that part.
  // "wing" names nothing on the knight, so the text falls back to the actor itself, but 2.5 up.
  for (const Case& c : {Case{"", "Knight", 0.5f}, Case{"hand", "hand", 0.5f}, Case{"wing", "Knight", 2.5f}}) {
    SCOPED_TRACE(c.link);
    engine::GameObject* obj = hud_->InsertText(a, c.link, "-42", CombatHUD::TextStyle::Damage);
    ASSERT_NE(obj, nullptr);
    auto* text = obj->GetComponent<CombatText>();
    ASSERT_TRUE(text->Anchor);
    EXPECT_EQ(text->Anchor.Get(), c.anchor == std::string("Knight")
                                      ? a->transform()
                                      : a->transform()->gameObject()->FindDeep(c.anchor)->transform());
    EXPECT_EQ(text->AnchorOffset, engine::Vector3(0, c.offset, 0));
    EXPECT_EQ(text->Canvas.Get(), canvas_);
    EXPECT_EQ(obj->GetComponentInChildren<engine::ui::Text>()->text(), "-42");
  }
  using S = CombatHUD::TextStyle;
  // DOT and Poison go with the default template and not with the damage one.
  for (S s : {S::Default, S::Critical, S::Damage, S::DOT, S::Evade, S::Heal, S::Miss, S::Poison, S::Resist}) {
    engine::GameObject* expected = s == S::Critical || s == S::Damage ? hud_->DamageTextPrefab.Get()
                                   : s == S::Heal                     ? hud_->HealTextPrefab.Get()
                                                                      : hud_->DefaultTextPrefab.Get();
    EXPECT_EQ(hud_->TextPrefab(s), expected) << static_cast<int>(s);
  }
  // From the script; the text shrinks away and destroys itself after its second.
  env().SetGlobal("hud", hud_);
  env().SetGlobal("knight", a);
  int before = hud_->gameObject()->childCount();
  env().DoString("hud:InsertText(knight, '', 'Miss', CS.CombatHUD.TextStyle.Miss)");
  ASSERT_EQ(hud_->gameObject()->childCount(), before + 1);
  // A new text becomes the last child, so its index is the count taken before the call.
  engine::Ref<engine::GameObject> last(hud_->gameObject()->GetChild(before));
  // 60 frames of 0.02 s are 1.2 s, a little more than the text's life.
  Frames(60);
  EXPECT_FALSE(last);
}

TEST_F(CombatHUDTest, ProgressBarClampsFillsAndCuesEachLaterTierOnce) {
  engine::GameObject* obj = engine::ui::CreateUIObject("Bar", canvas_->gameObject());
  // The width decides where the badges go: on a bar of 0 to 100, a tier at 50 lands at 50 / 100 *
  // 200 = 100.
  obj->GetComponent<engine::RectTransform>()->SetSizeDelta({200, 10});
  auto* bar = obj->AddComponent<ProgressBar>();
  bar->Mask = engine::ui::CreateUIObject("Fill", obj)->AddComponent<engine::ui::Image>();
  bar->TierBadgePrefab = engine::Templates::Load("TierBadge");
  ASSERT_TRUE(bar->TierBadgePrefab);
  bar->AppendTier(0, "I");
  bar->AppendTier(50, "II");
  bar->AppendTier(80, "III");
  ASSERT_EQ(bar->_tiers.size(), 3u);
  // Tiers are keyed by their threshold, so a lookup needs the exact number passed to AppendTier.
  auto badge = [&](double v) { return bar->_tiers.at(v).Get(); };
  EXPECT_EQ(badge(50)->GetComponent<engine::RectTransform>()->anchoredPosition(), engine::Vector2(100, 0));
  EXPECT_EQ(badge(80)->GetComponentInChildren<engine::ui::Text>()->text(), "III");
  struct Step {
    double set;
    double progress;
    float fill;
    int cues;
  };
  // Reaching 60 passes tier 50, the first cue; 70 passes nothing new; 150 is clamped to 100 and
  // passes tier 80, the second cue. Dropping to 0 and climbing back adds none, since a tier cues
  // once. The tier at 0 does not count.
  for (const Step& s :
       {Step{60, 60, 0.6f, 1}, Step{70, 70, 0.7f, 1}, Step{150, 100, 1, 2}, Step{-5, 0, 0, 2}, Step{100, 100, 1, 2}}) {
    bar->SetProgress(s.set);
    Frames(1);
    EXPECT_EQ(bar->Progress(), s.progress) << s.set;
    EXPECT_FLOAT_EQ(bar->Mask->fillAmount(), s.fill) << s.set;
    EXPECT_EQ(bar->TierCues(), s.cues) << s.set;
  }
  EXPECT_FLOAT_EQ(badge(80)->GetComponent<ReImage>()->Saturation(), 1);
  // Unlike the cue, the colour follows the present value: at 60 the badge of tier 80 turns grey
  // again although it has cued, while tier 0 keeps its colour.
  bar->SetProgress(60);
  Frames(1);
  EXPECT_FLOAT_EQ(badge(80)->GetComponent<ReImage>()->Saturation(), 0);
  EXPECT_FLOAT_EQ(badge(0)->GetComponent<ReImage>()->Saturation(), 1);
  // Cleared, the tiers cue again.
  bar->ClearTiers();
  EXPECT_TRUE(bar->_tiers.empty());
  bar->AppendTier(0, "I");
  bar->AppendTier(50, "II");
  Frames(1);
  // Progress is still 60, so the new tier at 50 is passed straight away and the count goes from 2
  // to 3. ClearTiers forgets which tiers have cued but keeps the total.
  EXPECT_EQ(bar->TierCues(), 3);
  // An empty span fills nothing; a zero maximum puts badges at the start.
  bar->SetMaximum(0);
  bar->SetMinimum(0);
  bar->SetProgress(0);
  Frames(1);
  // With minimum and maximum both 0 the share would be 0 / 0; the fill has to come out as 0 and
  // not as NaN.
  EXPECT_FLOAT_EQ(bar->Mask->fillAmount(), 0);
  bar->AppendTier(30, "x");
  EXPECT_EQ(badge(30)->GetComponent<engine::RectTransform>()->anchoredPosition(), engine::Vector2(0, 0));
}

TEST_F(CombatHUDTest, DominationBarSplitsTheBalanceBetweenItsHalves) {
  engine::GameObject* obj = engine::ui::CreateUIObject("Domination", canvas_->gameObject());
  auto* d = obj->AddComponent<DominationBar>();
  d->NegativeProgressBar = engine::ui::CreateUIObject("Neg", obj)->AddComponent<ProgressBar>();
  d->PositiveProgressBar = engine::ui::CreateUIObject("Pos", obj)->AddComponent<ProgressBar>();
  d->WinningBadge = engine::ui::CreateUIObject("Win", obj);
  d->LosingBadge = engine::ui::CreateUIObject("Lose", obj);
  // One number sets both ends: the balance runs from -100 to 100, and each half shows the size of
  // its own side.
  d->SetRange(100);
  struct Case {
    double set, progress, negative, positive;
    bool winning;
  };
  // -200 is clamped to -100, which fills the negative half with 100 and leaves the positive one at
  // 0. An even balance of 0 counts as winning, so one of the two badges is always up in these
  // cases.
  for (const Case& c : {Case{-200, -100, 100, 0, false}, Case{0, 0, 0, 0, true}, Case{50, 50, 0, 50, true}}) {
    d->SetProgress(c.set);
    Frames(1);
    EXPECT_EQ(d->Progress(), c.progress) << c.set;
    EXPECT_EQ(d->NegativeProgressBar->Progress(), c.negative) << c.set;
    EXPECT_EQ(d->PositiveProgressBar->Progress(), c.positive) << c.set;
    EXPECT_EQ(d->WinningBadge->activeSelf(), c.winning) << c.set;
    EXPECT_EQ(d->LosingBadge->activeSelf(), !c.winning) << c.set;
  }
}

TEST_F(CombatHUDTest, OnlyTheFirstFactoryBecomesTheInstance) {
  // Made while the fixture's factory holds the instance, so it must not take over.
  auto* second = root_->gameObject()->scene()->CreateRoot("UIFactory2")->AddComponent<UIFactory>();
  Frames(1);
  EXPECT_EQ(UIFactory::Instance.Get(), factory_);
  // Once the first factory is gone the instance stays empty: the second one does not move up into
  // its place.
  engine::Destroy(factory_->gameObject());
  Frames(1);
  EXPECT_FALSE(UIFactory::Instance);
  EXPECT_NE(second, nullptr);
}

}  // namespace
}  // namespace moxa::test
