// The show, hide and lifetime aids: hiding with and without particles, timed hiding and scene
// unloading, objects moved out of sight or destroyed, the navigation parts taken off dead
// characters, one event system, masks enabled and transforms reset.
#include "engine/navigation/steering.h"
#include "engine/particles.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/ui/event_system.h"
#include "shell/behaviours/scene_behaviours.h"
#include "tests/shell/widgets_fixture.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

using engine::GameObject;
using engine::LogCapture;
using engine::LogLevel;

using engine::navigation::PathSeeker;
using engine::navigation::SteeringAgent;

// Checks components that hide, move, reset or destroy objects, by building small object trees in
// code and looking at the state they leave. A test creates its objects, adds the component under
// test, moves the runtime's time forward with Seconds or Frames, and then reads active flags,
// transforms, component presence or captured log lines. Delays are bracketed by one check shortly
// before the deadline and one shortly after, so changing a delay in a component means changing the
// matching pair of waits. Checks with no wait before them require the effect to happen while the
// component is being added.
class LifetimeBehavioursTest : public WidgetTest {
 protected:
  void Seconds(double s) { rt().RunSeconds(s); }
};

TEST_F(LifetimeBehavioursTest, HideWaitsForParticlesToFinishAndHideNowAndShowDoNot) {
  GameObject* owner = GameObject::Create("Owner");
  auto* onOff = owner->AddComponent<ObjOnOff>();
  GameObject* plain = GameObject::Create("Plain", owner);
  GameObject* smoke = GameObject::Create("Smoke", owner);
  auto* ps = GameObject::Create("Puff", smoke)->AddComponent<engine::ParticleSystem>();
  Frames(1);
  ASSERT_TRUE(ps->isEmitting());

  LogCapture log;
  onOff->Hide(plain);
  EXPECT_FALSE(plain->activeSelf());
  // The particle system sits on the child "Puff", so Hide has to search below the object it is
  // given. It stops emission at once but leaves the object active, so particles already in the air
  // can fade out.
  onOff->Hide(smoke);
  EXPECT_TRUE(smoke->activeSelf());
  EXPECT_FALSE(ps->isEmitting());
  EXPECT_TRUE(log.Contains(LogLevel::Info, "分子縮小: Puff"));
  // The object must still be active at 0.9 s and inactive at 1.1 s, which places the delayed
  // switch-off between the two.
  Seconds(0.9);
  EXPECT_TRUE(smoke->activeSelf());
  Seconds(0.2);
  EXPECT_FALSE(smoke->activeSelf());
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Hide 關閉: Smoke"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "關閉物件：Smoke"));

  onOff->Show(smoke);
  EXPECT_TRUE(smoke->activeSelf());
  onOff->HideNow(smoke);
  EXPECT_FALSE(smoke->activeSelf());
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Show 顯示: Smoke"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "HideNow 立即關閉: Smoke"));
  onOff->Hide(nullptr);  // a binding without a target does nothing
}

TEST_F(LifetimeBehavioursTest, HideThisTimedRestartsItsTimeOnEveryEnabling) {
  GameObject* g = GameObject::Create("Tip");
  Make<HideThisTimed>(g, [](HideThisTimed& h) { h.hideInTime = 0.5f; });
  Seconds(0.4);
  EXPECT_TRUE(g->activeSelf());
  // Switching off and on must discard the 0.4 s already counted. A timer that carried on would
  // fire 0.1 s into the next wait, while a restarted one fires between 0.4 s and 0.55 s.
  g->SetActive(false);
  g->SetActive(true);
  Seconds(0.4);
  EXPECT_TRUE(g->activeSelf()) << "0.8 s after it came, 0.4 s after it came again";
  Seconds(0.15);
  EXPECT_FALSE(g->activeSelf());

  GameObject* at0 = GameObject::Create("Gone");
  Make<HideThisTimed>(at0, [](HideThisTimed& h) { h.hideInTime = 0; });
  // No frame runs in between, so a time of zero has to hide the object during its creation.
  EXPECT_FALSE(at0->activeSelf());
}

TEST_F(LifetimeBehavioursTest, DestroySceneThisTimedUnloadsOnRealTimeAlsoWhenPaused) {
  rt().scenes().Register("Extra", [](engine::Scene& s) { s.CreateRoot("Thing"); });
  rt().scenes().LoadScene("Extra", engine::LoadSceneMode::Additive);
  Frames(1);
  ASSERT_NE(rt().scenes().GetSceneByName("Extra"), nullptr);
  // Scaled time now stands still, so a countdown based on it would never reach 0.5 s and the scene
  // would stay loaded.
  engine::Time::SetTimeScale(0);
  Make<DestroySceneThisTimed>(GameObject::Create("Timer"), [](DestroySceneThisTimed& d) {
    d.sceneName = "Extra";
    d.destroyTime = 0.5f;
  });
  // Still loaded at 0.45 s, gone by 0.55 s.
  Seconds(0.45);
  EXPECT_NE(rt().scenes().GetSceneByName("Extra"), nullptr);
  Seconds(0.1);
  EXPECT_EQ(rt().scenes().GetSceneByName("Extra"), nullptr);

  LogCapture log;
  Make<DestroySceneThisTimed>(GameObject::Create("Unnamed"), [](DestroySceneThisTimed&) {});
  EXPECT_TRUE(log.Contains(LogLevel::Error, DestroySceneThisTimed::kNoSceneName));
  // The registration made at the top of the test still holds, so the scene can be loaded a second
  // time under the same name.
  rt().scenes().LoadScene("Extra", engine::LoadSceneMode::Additive);
  Frames(1);
  Make<DestroySceneThisTimed>(GameObject::Create("Now"), [](DestroySceneThisTimed& d) {
    d.sceneName = "Extra";
    d.destroyTime = 0;
  });
  Frames(1);
  EXPECT_EQ(rt().scenes().GetSceneByName("Extra"), nullptr) << "0 unloads when created";
}

TEST_F(LifetimeBehavioursTest, DeadCharactersLoseTheirNavigationPartsHalfASecondAfterTheyStart) {
  struct Case {
    bool enemy, agent, seeker;
    bool agentLeft, seekerLeft;  // after 0.5 s
  };
  // An enemy with both parts loses both, but an enemy with only a seeker keeps it: the enemy
  // version acts on the seeker only when an agent is present. The hero version removes either part
  // when it is alone.
  for (const Case& c : {Case{true, true, true, false, false}, Case{true, false, true, false, true},
                        Case{false, false, true, false, false}, Case{false, true, false, false, false}}) {
    SCOPED_TRACE(std::string(c.enemy ? "enemy" : "hero") + (c.agent ? " agent" : "") + (c.seeker ? " seeker" : ""));
    GameObject* body = GameObject::Create("Body");
    if (c.agent) body->AddComponent<SteeringAgent>();
    if (c.seeker) body->AddComponent<PathSeeker>();
    // The removing component goes on a child, while the navigation parts are on the parent, so it
    // has to look upwards from its own object.
    GameObject* marker = GameObject::Create("Dead", body);
    if (c.enemy)
      marker->AddComponent<RemoveEnemyCharacterPro>();
    else
      marker->AddComponent<RemoveHeroCharacterPro>();
    Seconds(0.4);
    // At 0.4 s the parts must be exactly those added above; the expected removals apply only at
    // 0.6 s.
    EXPECT_EQ(body->GetComponent<SteeringAgent>() != nullptr, c.agent);
    EXPECT_EQ(body->GetComponent<PathSeeker>() != nullptr, c.seeker);
    Seconds(0.2);
    EXPECT_EQ(body->GetComponent<SteeringAgent>() != nullptr, c.agentLeft);
    EXPECT_EQ(body->GetComponent<PathSeeker>() != nullptr, c.seekerLeft);
    engine::DestroyImmediate(body);
  }
  GameObject::Create("Orphan")->AddComponent<RemoveHeroCharacterPro>();
  Seconds(1);  // nothing to remove, nothing fails
}

TEST_F(LifetimeBehavioursTest, MovedOutOfSightDestroyedAndResetObjects) {
  GameObject* panel = Box("Panel", canvas_, {100, 100}, {10, 10});
  LogCapture log;
  panel->AddComponent<HideGameobject>();
  // An object with a rect is moved by its anchored position, whereas the plain "Prop" below is
  // moved by its world position on all three axes.
  EXPECT_EQ(Rect(panel)->anchoredPosition(), engine::Vector2(99999, 99999));
  EXPECT_TRUE(log.Contains(LogLevel::Info, HideGameobject::kRectLog));
  GameObject* prop = GameObject::Create("Prop");
  prop->AddComponent<HideGameobject>();
  EXPECT_EQ(prop->transform()->position(), engine::Vector3(99999, 99999, 99999));

  auto* destroyer = GameObject::Create("Destroyer")->AddComponent<DestroyObject>();
  // The Ref turns false once the object is destroyed, so it can be tested after the frame, when a
  // raw pointer would dangle.
  engine::Ref<GameObject> victim(GameObject::Create("Victim"));
  destroyer->DestroyThis(victim);
  EXPECT_TRUE(victim) << "at the end of the frame";
  Frames(1);
  EXPECT_FALSE(victim);

  GameObject* row = Box("Row", canvas_, {50, 50}, {30, 40});
  // With anchors stretched from corner to corner, zero offsets mean that the row fills its parent
  // exactly. The anchors are set before the component is added because the reset happens on
  // adding.
  Rect(row)->SetAnchorMin({0, 0});
  Rect(row)->SetAnchorMax({1, 1});
  row->transform()->localRotation = engine::math::Euler(0, 0, 30);
  row->transform()->localScale = engine::Vector3(2);
  row->AddComponent<ResetPositionRotationScale>();
  EXPECT_EQ(Rect(row)->anchoredPosition(), engine::Vector2(0, 0));
  EXPECT_EQ(Rect(row)->offsetMin(), engine::Vector2(0, 0));
  EXPECT_EQ(Rect(row)->offsetMax(), engine::Vector2(0, 0));
  EXPECT_EQ(row->transform()->localScale, engine::Vector3(1));
  // This compares world rotation, so it also relies on the parent canvas being unrotated.
  EXPECT_NEAR(engine::math::Angle(row->transform()->rotation(), engine::math::Identity()), 0, 1e-3);

  GameObject* kept = GameObject::Create("Kept");
  kept->transform()->localPosition = {1, 2, 3};
  // The flag has to be set before the component starts, since the reset would otherwise already
  // have cleared the position.
  Make<ResetPositionRotationScale>(kept, [](ResetPositionRotationScale& r) { r.ResetPosition = false; });
  EXPECT_EQ(kept->transform()->localPosition, engine::Vector3(1, 2, 3));
}

TEST_F(LifetimeBehavioursTest, OneEventSystemStaysAndRectMasksAreEnabled) {
  GameObject* first = GameObject::Create("EventSystem");
  first->AddComponent<engine::ui::EventSystem>();
  GameObject* second = GameObject::Create("EventSystem (1)");
  second->AddComponent<engine::ui::EventSystem>();
  // Both objects are held by Ref because one of them is destroyed during the next frame; the one
  // created first must survive.
  engine::Ref<GameObject> firstRef(first), secondRef(second);
  GameObject::Create("Guard")->AddComponent<EnsureEventSystem>();
  Frames(1);
  EXPECT_TRUE(firstRef);
  EXPECT_FALSE(secondRef);

  GameObject* view = Box("View", canvas_);
  auto* mask = view->AddComponent<engine::ui::RectMask2D>();
  // The mask starts disabled, so the final check can pass only if the component enabled it, and
  // that without a frame passing.
  mask->SetEnabled(false);
  Make<EnableRectMaskAtRuntime>(GameObject::Create("Enabler"),
                                [&](EnableRectMaskAtRuntime& e) { e.RectMask2D = mask; });
  EXPECT_TRUE(mask->enabled());
}

}  // namespace
}  // namespace moxa::test
