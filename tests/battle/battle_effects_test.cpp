// The boss spectacle and the script-driven objects over a fake clock (0.02 s frames, real and
// game time alike at scale 1): time-scale holds of slow motion, hit stops and overlays, the
// boss's ragdoll answering the "Boss" signals, the reward wheel and the speech bubble.
#include "battle/battle_effects.h"
#include "battle/game_start.h"
#include "engine/log.h"
#include "engine/physics/collider.h"
#include "engine/ragdoll.h"
#include "engine/random.h"
#include "engine/runtime.h"
#include "engine/shapes.h"
#include "engine/ui/graphic.h"
#include "gamedata/global.h"
#include "gamedata/time_scale.h"
#include "tests/battle/hud_fixture.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

// Plays GameStart's boss effects, the objects it builds from JSON records and its material
// effects, stepping the clock by hand. GameStart sits on a root of its own with bare layers and
// the fixture's canvas; Boss adds a ragdoll and a hit receiver, which answer GameStart's calls
// although no test connects them to it. The time scale is global and made up of holds, so each
// effect has to give back its own hold and leave the others alone. Waits are counted in real
// seconds, because the effects under test change the game's speed.
class BattleEffectsTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    // Not landed: the controller neither sets the scene up nor starts the script.
    ::Global::State().isLandingLoaded = false;
    engine::GameObject* obj = root_->gameObject()->scene()->CreateRoot("GameStart");
    g_ = obj->AddComponent<::GameStart>();
    g_->LightLayer = engine::GameObject::Create("LightLayer", obj);
    g_->BossLayer = engine::GameObject::Create("BossLayer", obj);
    g_->BossWinLayer = engine::GameObject::Create("BossWinLayer", obj);
    // Both banners start hidden, so a test can tell when one is shown.
    g_->BossLayer->SetActive(false);
    g_->BossWinLayer->SetActive(false);
    g_->CanvasUI = canvas_->gameObject();
    // An empty object is enough, as the tests only count the copies under LightLayer.
    g_->Shockwave = engine::GameObject::Create("ShockwaveTemplate", obj);
    g_->CameraFeedback = obj->AddComponent<engine::CameraFeedback>();
    Frames(1);
  }
  void TearDown() override {
    // Holds are static: one still open here would slow down the next test.
    TimeScaleHolds::Clear();
    HudTest::TearDown();
  }
  static float Scale() { return engine::Time::timeScale(); }
  // Rounds to the nearest frame, because the quotient can come out just under a whole number and a
  // plain cast would lose a frame. 0.9 s makes 45 frames of 0.02 s.
  void Seconds(double s) { Frames(static_cast<int>(s / kFrame + 0.5)); }

  // A boss with a ragdoll, a hit receiver and three shoot points below it.
  RagdollHit* Boss() {
    engine::GameObject* boss = engine::GameObject::Create("Boss", root_->gameObject());
    boss->AddComponent<engine::RagdollAnimator>();
    engine::GameObject* body = engine::GameObject::Create("Body", boss);
    // p2 hangs below p1 and p3 beside it, so a depth-first walk gives p1, p2, p3 while a walk
    // level by level would give p1, p3, p2.
    engine::GameObject* p1 = engine::GameObject::Create("p1", body);
    engine::GameObject::Create("p2", p1)->transform()->localPosition = {0, 1, 0};
    engine::GameObject::Create("p3", body)->transform()->localPosition = {2, 0, 0};
    shotTemplate_ = engine::GameObject::CreateDetached("ShotTemplate");
    engine::GameObject* shot = shotTemplate_.get();
    shot->AddComponent<engine::physics::Rigidbody>();
    shot->AddComponent<BulletAddforceForward>();
    auto* hit = body->AddComponent<RagdollHit>();
    hit->BulletAddforceForward = shot;
    // Lets the receiver find its ragdoll, which is on its parent, and the shoot points below it;
    // nothing here assigns them.
    Frames(1);
    return hit;
  }

  ::GameStart* g_ = nullptr;
  // Filled by Boss() and kept by the fixture, so the template outlives that call and can be cloned
  // for later shots.
  std::unique_ptr<engine::GameObject> shotTemplate_;
};

TEST_F(BattleEffectsTest, SlowMotionAndHitStopHoldTheTimeScaleForTheirRealTime) {
  g_->SlowMotion();
  EXPECT_FLOAT_EQ(Scale(), 0.2f);
  // The slow motion lasts 1 s of real time: on at 0.9 s, over at 1.1 s. Counted in game time at
  // scale 0.2 it would last five times as long.
  Seconds(0.9);
  EXPECT_FLOAT_EQ(Scale(), 0.2f);
  Seconds(0.2);
  EXPECT_FLOAT_EQ(Scale(), 1);

  g_->BossAttackHit(1);
  EXPECT_EQ(g_->CameraFeedback->plays, 1);
  // The stop comes with a delay and is short: not yet there 0.18 s after the hit, on at 0.24 s,
  // over at 0.34 s.
  Seconds(0.18);
  EXPECT_FLOAT_EQ(Scale(), 1);
  Seconds(0.06);
  EXPECT_FLOAT_EQ(Scale(), 0.01f);
  Seconds(0.1);
  EXPECT_FLOAT_EQ(Scale(), 1);

  // Overlapping: the hit stop inside the slow motion ends back in the slow motion.
  g_->SlowMotion();
  g_->BossAttackHit(1);
  // At 0.24 s both holds are open and 0.01 rules; at 0.34 s the slow motion's 0.2 is back, and at
  // 1.14 s both are gone.
  Seconds(0.24);
  EXPECT_FLOAT_EQ(Scale(), 0.01f);
  Seconds(0.1);
  EXPECT_FLOAT_EQ(Scale(), 0.2f);
  Seconds(0.8);
  EXPECT_FLOAT_EQ(Scale(), 1);

  // The ragdoll's start gives the speed back at once.
  g_->SlowMotion();
  g_->BossRagdollEnable();
  EXPECT_FLOAT_EQ(Scale(), 1);
  // Waits past the second the slow motion would have taken, so that its late end cannot disturb a
  // scale already given back.
  Seconds(1.1);
  EXPECT_FLOAT_EQ(Scale(), 1);
}

TEST_F(BattleEffectsTest, AHitStopEndingUnderAnOverlayLeavesTheGamePaused) {
  // This hold belongs to the test and not to GameStart. A hit stop that ended by setting the scale
  // to 1, instead of releasing its own hold, would show up here.
  TimeScaleHolds::Id overlay = TimeScaleHolds::Take(0.01f);
  g_->BossAttackHit(1);
  Seconds(0.5);
  EXPECT_FLOAT_EQ(Scale(), 0.01f);
  // The ragdoll's start ends GameStart's own holds only; the overlay's lasts until its Id is
  // released.
  g_->BossRagdollEnable();
  EXPECT_FLOAT_EQ(Scale(), 0.01f);
  TimeScaleHolds::Release(overlay);
  EXPECT_FLOAT_EQ(Scale(), 1);
}

TEST_F(BattleEffectsTest, TheShockwaveComesOnHighGraphicsForSkillsOtherThanTheFirst) {
  struct Case {
    int skill;
    const char* graphics;
    int shockwaves;
  };
  for (const Case& c : {Case{1, "high", 0}, Case{2, "high", 1}, Case{2, "low", 0}}) {
    g_->Graphics = c.graphics;
    // No frame passes between the cases and earlier copies may still be there, so only the growth
    // counts.
    int before = g_->LightLayer->childCount();
    g_->BossAttackHit(c.skill);
    EXPECT_EQ(g_->LightLayer->childCount() - before, c.shockwaves) << c.skill << " " << c.graphics;
  }
}

TEST_F(BattleEffectsTest, BossHitFiresFromTheNamedOrARandomPoint) {
  RagdollHit* hit = Boss();
  ASSERT_EQ(hit->ShootPoints.size(), 3u);
  EXPECT_EQ(hit->ShootPoints[2]->gameObject()->name, "p2");  // hierarchy order
  EXPECT_EQ(hit->ShootPoints[3]->gameObject()->name, "p3");
  g_->BossHit(3);
  engine::Transform* p3 = hit->ShootPoints[3].Get();
  ASSERT_EQ(p3->childCount(), 1);
  engine::Transform* shot = p3->GetChild(0);
  Frames(1);
  // The shot sits one unit behind its point, facing along the point's forward axis with a speed of
  // 20.
  EXPECT_NEAR(glm::distance(shot->position(), p3->position() - p3->forward()), 0, 1e-5f);
  EXPECT_EQ(shot->gameObject()->GetComponent<engine::physics::Rigidbody>()->velocity, p3->forward() * 20.0f);

  // Seeding twice with the same number makes this draw equal to the one inside BossHit(0). That
  // holds only while BossHit draws from the same range and uses no other random number before it.
  engine::Random::InitState(7);
  int expected = engine::Random::Range(1, 4);
  engine::Random::InitState(7);
  g_->BossHit(0);
  int fired = 0;
  // Point 3 still holds the shot from BossHit(3), so it, like p1, may have one child before it
  // counts as having fired.
  for (auto& [k, point] : hit->ShootPoints)
    if (point->childCount() > (k == 3 ? 1 : 0) + (k == 1 ? 1 : 0)) fired = k;  // p1 holds p2
  EXPECT_EQ(fired, expected);

  engine::LogCapture log;
  EXPECT_EQ(hit->Shoot(9), nullptr);
  EXPECT_TRUE(log.Contains("no shoot point 9"));
}

TEST_F(BattleEffectsTest, TheRagdollSwitchesOffStartsAgainOnTheSignalAndFallsFreeAtTheEnd) {
  RagdollHit* hit = Boss();
  engine::RagdollAnimator* ragdoll = hit->RagdollAnimator.Get();
  ASSERT_NE(ragdoll, nullptr);
  // Nothing in the test switches the ragdoll off; it does so by itself within this time.
  Seconds(0.6);
  EXPECT_FALSE(ragdoll->enabled());
  g_->BossRagdollEnable();
  Seconds(0.6);
  EXPECT_TRUE(ragdoll->enabled());
  EXPECT_TRUE(ragdoll->poseMatched);

  g_->BossDie();
  // Read with no frame in between, so the fall has to begin inside BossDie. With spring and forces
  // at 0 nothing pulls the body back towards its animated pose.
  EXPECT_EQ(ragdoll->mode, engine::RagdollAnimator::Mode::FreeFall);
  EXPECT_EQ(ragdoll->spring, 0);
  EXPECT_EQ(ragdoll->headForce + ragdoll->spineForce + ragdoll->rightArmForce + ragdoll->leftArmForce, 0);
  EXPECT_FALSE(g_->BossWinLayer->activeSelf());
  Seconds(0.04);
  EXPECT_TRUE(g_->BossWinLayer->activeSelf());

  g_->BossShow();
  EXPECT_TRUE(g_->BossLayer->activeSelf());
  Seconds(2.1);
  EXPECT_FALSE(g_->BossLayer->activeSelf());

  // After the end of the battle neither banner comes.
  g_->BossWinLayer->SetActive(false);
  g_->isGameOver = true;
  g_->BossShow();
  g_->BossDie();
  // The win banner took no more than 0.04 s above, so its absence after 0.1 s is not mere delay.
  Seconds(0.1);
  EXPECT_FALSE(g_->BossLayer->activeSelf());
  EXPECT_FALSE(g_->BossWinLayer->activeSelf());
}

TEST_F(BattleEffectsTest, TheWheelSpinsToItsAngleShowsTheTableAndGoes) {
  // The wheel's record names this table, and each label takes the item_value of one row, index1 to
  // index8.
  env().DoString(R"(
    tbl_turntable = {}
    for i = 1, 8 do tbl_turntable["index" .. i] = {item_value = tostring(i * 10)} end
  )");
  engine::GameObject* wheel = g_->ShowGameObject(
      R"({"PrefabName": "Turntable", "EnemyDeadPosition": {"x": 1, "y": 0, "z": 0}, "EndPosition": {"x": 0, "y": 2,
          "z": 0}, "RewardPosition": 135, "Tbl": "tbl_turntable", "ItemName": "icon_gold", "ItemValue": "500"})");
  ASSERT_NE(wheel, nullptr);
  EXPECT_EQ(wheel->parent(), canvas_->gameObject());
  auto* t = wheel->GetComponent<Turntable>();
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->scaleNumbers.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(t->scaleNumbers[i]->text(), std::to_string((i + 1) * 10));
  EXPECT_EQ(t->finalRewardAmountDisplayText->text(), "x500");
  EXPECT_EQ(t->rewardImage->spriteName(), "icon_gold");
  // The wheel destroys itself, after which the raw pointer must not be used; the Ref turns empty
  // and can still be asked.
  engine::Ref<engine::GameObject> ref(wheel);
  // The stages are summed from the wheel's own fields, so the test follows changes to their
  // lengths. It looks 0.1 s before the end and 0.1 s after it.
  float total = t->moveToZeroTime + t->spinTime + Turntable::kSpinPause + t->popoutTime + t->rewardDisplayTime;
  Seconds(total - 0.1);
  ASSERT_TRUE(ref);
  // Five full turns plus the reward's angle, run backwards: -(5 * 360 + 135) = -1935.
  EXPECT_FLOAT_EQ(t->pointerAngle, -1935);
  Seconds(0.2);
  EXPECT_FALSE(ref);

  // A missing table leaves the labels empty; bad documents show nothing.
  engine::LogCapture log;
  engine::GameObject* bare = g_->ShowGameObject(R"({"PrefabName": "Turntable", "Tbl": "tbl_nothing"})");
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->GetComponent<Turntable>()->scaleNumbers[0]->text(), "");
  EXPECT_TRUE(log.Contains("tbl_nothing"));
  // Three kinds of refusal: broken syntax, an object without PrefabName, and valid JSON that is
  // not an object.
  EXPECT_EQ(g_->ShowGameObject("{not json"), nullptr);
  EXPECT_EQ(g_->ShowGameObject(R"({"Content": "hi"})"), nullptr);
  EXPECT_EQ(g_->ShowGameObject(R"(["PrefabName"])"), nullptr);
}

TEST_F(BattleEffectsTest, TheBubbleTakesItsTextAndPointerFromTheRecord) {
  struct Case {
    const char* json;
    const char* text;
    bool mirrored;
  };
  for (const Case& c :
       {Case{R"({"PrefabName": "FakeTalkingBox", "Content": "Run!", "Direction": "left",
                                 "TargetPosition": {"x": 0, "y": 1, "z": 0}})",
             "Run!", true},
        Case{R"({"PrefabName": "FakeTalkingBox", "Content": "Hi", "TargetPosition": [1, 2, 3]})", "Hi", false}}) {
    engine::GameObject* obj = g_->ShowGameObject(c.json);
    ASSERT_NE(obj, nullptr);
    auto* box = obj->GetComponent<FakeTalkingBox>();
    EXPECT_EQ(box->content->text(), c.text);
    EXPECT_EQ(box->data.TargetPosition,
              c.mirrored ? engine::Vector3(0, 1, 0) : engine::Vector3(0));  // wrong shape: default
    float yaw = engine::math::EulerAngles(box->downTriangle->transform()->localRotation).y;
    // A "left" record turns the triangle half way round its y axis. The sign is dropped because
    // 180 and -180 degrees are the same turn.
    EXPECT_NEAR(std::abs(yaw), c.mirrored ? 180 : 0, 0.01f);
  }
}

TEST_F(BattleEffectsTest, EffectsOnAnActorAppendTheEliteMaterialEachCall) {
  auto elite = std::make_shared<engine::Material>("Elite");
  engine::Material::Register("EliteMat", elite);
  g_->EliteMaterial = "EliteMat";
  // Gives the fixture a template document under this name for ShowFxAtPos to load.
  docs_["FX_Test"] = R"({"root": {"name": "FX_Test"}})";
  Actor* a = Knight();
  auto* skin = engine::GameObject::Create("Skin", a->gameObject())->AddComponent<engine::SkinnedMeshRenderer>();
  skin->materials.push_back(std::make_shared<engine::Material>("Body"));
  g_->ShowFxAtPos(a->gameObject(), "FX_Test", "hand");
  g_->ShowFxAtPos(a->gameObject(), "", "hand");
  // The body's own material plus one elite material per call: 1 + 2 = 3. The second call names no
  // effect, so it adds a material but leaves the hand with a single child.
  EXPECT_EQ(skin->materials.size(), 3u);
  engine::GameObject* hand = a->gameObject()->FindDeep("hand");
  ASSERT_EQ(hand->childCount(), 1);
  EXPECT_EQ(hand->GetChild(0)->transform()->localPosition, engine::Vector3(0));

  auto flash = std::make_shared<engine::Material>("Flash");
  g_->MaterialFlash(flash);
  // The flash colour is set within the call; three frames later it is back to white.
  EXPECT_EQ(flash->GetColor("_Color"), engine::Color(2, 2, 2, 1));
  Frames(3);
  EXPECT_EQ(flash->GetColor("_Color"), engine::Color::White());

  engine::GameObject* sphere = g_->DrawSphere({1, 2, 3}, 0.5f);
  EXPECT_NE(sphere->GetComponent<engine::Sphere>(), nullptr);
  // The sphere is only drawn: with a collider it would take part in the physics.
  EXPECT_EQ(sphere->GetComponent<engine::physics::Collider>(), nullptr);
  EXPECT_EQ(sphere->transform()->localScale, engine::Vector3(0.5f));
}

}  // namespace
}  // namespace moxa::test
