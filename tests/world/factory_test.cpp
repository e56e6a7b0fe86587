// The entity factory over templates: actors with their driver, steering and model, units sized
// by their definition, bare agents, statics, and the failures it reports.
#include "core/trait.h"
#include "engine/animator.h"
#include "engine/log.h"
#include "engine/navigation/steering.h"
#include "tests/world/factory_fixture.h"
#include "world/actor.h"
#include "engine/physics/collider.h"
#include "world/dynamo.h"
#include "world/layers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace moxa::test {
namespace {

// Builds entities from templates held in docs_ and from units put in the sandbox, then checks the
// objects that come out. A unit is found in the sandbox by its identifier, its Viz value names the
// model template, and Radius and Scale size the body and the model. CreateActor and CreateStatic
// skip the sandbox and take a template name directly. Sandbox and scene root last for the whole
// test, so a loop that reuses an identifier removes both the unit and its actor before the next
// case.
class EntityFactoryTest : public FactoryTest {
 protected:
  void SetUp() override {
    FactoryTest::SetUp();
    // The name and position here differ from what the actor test expects, which shows what the
    // factory replaces: the model comes out named Knight at local (0, 0, 0), yet keeps layer 3.
    docs_["Knight"] = R"({"root": {"name": "KnightModel", "layer": 3,
        "transform": {"localPosition": [4, 4, 4]}, "children": [{"name": "Sword"}]}})";
    // The offset (1, 0, 0) is replaced, not added: a rock created at (0, 5, 0) must stand exactly
    // there, not at (1, 5, 0).
    docs_["Rock"] = R"({"root": {"name": "Rock", "transform": {"localPosition": [1, 0, 0]}}})";
  }
  // A unit in the sandbox with these values.
  std::shared_ptr<Unit> AddUnit(const std::string& id, std::vector<std::pair<std::string, TraitValue>> values) {
    auto unit = std::make_shared<Unit>();
    unit->SetIdentifier(id);
    for (auto& [k, v] : values) unit->SetProperty(k, v);
    Sandbox::Instance()->Insert(id, unit);
    return unit;
  }
};

TEST_F(EntityFactoryTest, AnActorIsAHolderWithItsDriverSteeringAndModel) {
  Actor* actor = root_->CreateActor("Knight", engine::Vector3(1, 0, 2), engine::math::Euler(0, 90, 0), 1.5f, 0.4f,
                                    "MOXA.SimpleDynamo");
  ASSERT_NE(actor, nullptr);
  engine::GameObject* holder = actor->gameObject();
  EXPECT_EQ(holder->name, "Knight");
  EXPECT_EQ(holder->layer(), static_cast<int>(Layer::Actor));
  EXPECT_EQ(holder->transform()->parent(), root_->Actors->transform());
  EXPECT_NEAR(glm::distance(holder->transform()->position(), engine::Vector3(1, 0, 2)), 0, 1e-5f);
  engine::Transform* model = holder->transform()->GetChild(0);
  EXPECT_EQ(model->gameObject()->name, "Knight");
  EXPECT_EQ(model->gameObject()->layer(), 3);
  EXPECT_EQ(model->localPosition, engine::Vector3(0));
  // The scale 1.5 reaches the model, whereas the radius 0.4 goes to the steering agent unscaled;
  // multiplied, it would be 0.6.
  EXPECT_EQ(model->localScale, engine::Vector3(1.5f));
  ASSERT_NE(actor->GetDynamo(), nullptr);
  EXPECT_NE(holder->GetComponent<engine::navigation::PathSeeker>(), nullptr);
  auto* steering = actor->GetSteeringAgent();
  ASSERT_NE(steering, nullptr);
  EXPECT_FALSE(steering->canMove);
  EXPECT_FLOAT_EQ(steering->radius, 0.4f);
  EXPECT_FLOAT_EQ(steering->maxSpeed, 5);
  EXPECT_FLOAT_EQ(steering->maxAcceleration, 100);
  EXPECT_FLOAT_EQ(steering->slowdownTime, 0);
  EXPECT_FALSE(steering->slowWhenNotFacingTarget);
  // The scene has no avoidance simulator.
  EXPECT_EQ(actor->GetAvoidanceAgent(), nullptr);
}

TEST_F(EntityFactoryTest, UnitsAreSizedByTheirRadiusAndScale) {
  struct Case {
    TraitValue radius, scale;
    float height, bodyRadius, modelScale;
  };
  // The body is 2 high unless twice its radius is more: 0.3 needs only 0.6 and stays at 2, while
  // 1.5 gives 3. A radius that is zero, negative or text falls back to 1, as does a scale that is
  // absent, negative or text; the integer 3 is taken as a number.
  for (const Case& c : std::vector<Case>{{TraitValue(0.3), TraitValue(), 2, 0.3f, 1},
                                         {TraitValue(1.5), TraitValue(2.0), 3, 1.5f, 2},
                                         {TraitValue(0.0), TraitValue(-1.0), 2, 1, 1},
                                         {TraitValue(-1.0), TraitValue("big"), 2, 1, 1},
                                         {TraitValue("wide"), TraitValue(std::int64_t{3}), 2, 1, 3}}) {
    auto unit = AddUnit("hero_probe", {{"Viz", TraitValue("Knight")}, {"Radius", c.radius}, {"Scale", c.scale}});
    Actor* actor = root_->InstantiateUnit("hero_probe", engine::Vector3(0), engine::Quaternion(1, 0, 0, 0));
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->Trait(), unit);
    auto* kcc = dynamic_cast<KCCDynamo*>(actor->GetDynamo());
    ASSERT_NE(kcc, nullptr);
    EXPECT_FLOAT_EQ(kcc->Radius(), c.bodyRadius);
    EXPECT_FLOAT_EQ(kcc->motor()->capsule()->height(), c.height);
    EXPECT_FLOAT_EQ(actor->GetSteeringAgent()->radius, c.bodyRadius);
    EXPECT_EQ(actor->transform()->GetChild(0)->localScale, engine::Vector3(c.modelScale));
    Sandbox::Instance()->Delete(unit);
    engine::DestroyImmediate(actor->gameObject());
  }
}

// The content's units: every hero and enemy instantiates its animated model, sized by its row.
TEST_F(EntityFactoryTest, EveryContentUnitBecomesAnAnimatedActor) {
  UseContent();
  // The units must be registered before the tables are walked, because InstantiateUnit looks them
  // up by identifier: a row keyed enemy_slime is asked for as unit_enemy_slime.
  env().DoString("require('units'); Units.Register()");
  int units = 0;
  for (const char* table : {"tbl_hero_base", "tbl_enemy_base"}) {
    env().GetGlobal(table).AsTable().ForEach([&](const lua::Value& id, const lua::Value&) {
      ++units;
      Actor* actor = root_->InstantiateUnit("unit_" + id.AsString(), engine::Vector3(0), engine::math::Identity());
      // A failed ASSERT returns from the lambda only, so the walk goes on and the remaining rows
      // are still tried; the streamed id tells which one failed.
      ASSERT_NE(actor, nullptr) << id.AsString();
      ASSERT_NE(actor->GetAnimator(), nullptr) << id.AsString();
      EXPECT_TRUE(actor->GetAnimator()->HasParameter(Actor::kImmobile)) << id.AsString();
      engine::DestroyImmediate(actor->gameObject());
    });
  }
  // Without a lower bound the test would pass on empty tables, since the checks above run once per
  // row.
  EXPECT_GE(units, 19);
  // A small enemy and a boss: radius 0.3 keeps the body 2 high, 1.5 makes it 3.
  struct Case {
    const char* unit;
    float height, radius, scale;
  };
  // The scale does not enter the body's height: the dragon's 3 is twice its radius of 1.5,
  // although its model is scaled by 2.5.
  for (const Case& c : {Case{"unit_enemy_slime", 2, 0.3f, 0.8f}, Case{"unit_boss_dragon", 3, 1.5f, 2.5f}}) {
    Actor* actor = root_->InstantiateUnit(c.unit, engine::Vector3(0), engine::math::Identity());
    ASSERT_NE(actor, nullptr) << c.unit;
    auto* kcc = dynamic_cast<KCCDynamo*>(actor->GetDynamo());
    ASSERT_NE(kcc, nullptr) << c.unit;
    EXPECT_FLOAT_EQ(kcc->motor()->capsule()->height(), c.height) << c.unit;
    EXPECT_FLOAT_EQ(kcc->Radius(), c.radius) << c.unit;
    EXPECT_EQ(actor->transform()->GetChild(0)->localScale, engine::Vector3(c.scale)) << c.unit;
  }

  // The model's attack is a toss: the actor is busy from its start to its end (0.6 s).
  Actor* slime = root_->InstantiateUnit("unit_enemy_slime", engine::Vector3(0), engine::math::Identity());
  Frames(2);
  EXPECT_FALSE(slime->IsAnimatorBusy());
  slime->GetAnimator()->Play("Attack");
  Frames(2);
  EXPECT_TRUE(slime->IsAnimatorBusy());
  // FX_Hit, a 2 s effect, lasts about 100 frames in the effect tests on this same base, so a frame
  // is about 0.02 s; 40 of them make 0.8 s, past the toss's 0.6 s.
  Frames(40);
  EXPECT_FALSE(slime->IsAnimatorBusy());
}

TEST_F(EntityFactoryTest, TheCallersFunctionSeesTheUnitBeforeTheSubscribers) {
  AddUnit("hero_probe", {{"Viz", TraitValue("Knight")}});
  env().DoString(R"(
    seen = {}
    root:OnAgentCreated('+', function(a) seen[#seen + 1] = 'event ' .. a.Trait.Identifier end))");
  std::vector<std::string> host;
  root_->OnAgentCreated.Subscribe([&](Agent* a) { host.push_back(*a->Trait()->Identifier()); });
  // The function reads Viz through the agent, so the trait must be attached before it is called.
  // It writes to the same list as the event handler, which makes the order of the two visible.
  env().DoString(R"(
    local actor = root:InstantiateUnit('hero_probe', CS.Engine.Vector3(0, 0, 0), CS.Engine.Quaternion.identity,
                                       function(a) seen[#seen + 1] = 'made ' .. a:GetString('Viz') end)
    assert(actor ~= nil)
    bare = root:InstantiateAgent(CS.MOXA.Unit()))");
  EXPECT_EQ(Eval("return table.concat(seen, ', ')"), "made Knight, event hero_probe");
  // A trait without an identifier names its agent "Agent", and no event is raised for it.
  Agent* bare = env().GetGlobal("bare").As<Agent*>();
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->gameObject()->name, "Agent");
  EXPECT_EQ(bare->transform()->parent(), root_->Agents->transform());
  EXPECT_EQ(host, (std::vector<std::string>{"hero_probe"}));
  // A null trait gives no agent and must leave nothing behind: the bare agent stays the only child
  // under Agents.
  EXPECT_EQ(root_->InstantiateAgent(nullptr), nullptr);
  EXPECT_EQ(root_->Agents->transform()->childCount(), 1);
}

TEST_F(EntityFactoryTest, FailuresAreLoggedAndGiveNull) {
  AddUnit("no_viz", {{"Radius", TraitValue(1.0)}});
  AddUnit("ghost", {{"Viz", TraitValue("Nothing")}});
  Sandbox::Instance()->Insert("not_a_unit", std::make_shared<Item>());
  struct Case {
    std::function<void*()> make;
    const char* logged;  // null: nothing
  };
  const engine::Vector3 o(0);
  const engine::Quaternion r(1, 0, 0, 0);
  // Unit failures log an error, while CreateStatic and CreateDrone return null without one, so
  // their callers learn of the failure from the result alone.
  for (const Case& c : std::vector<Case>{
           {[&] { return root_->InstantiateUnit("nobody", o, r); },
            "<Kosmos.InstantiateUnit> Unit identifier nobody does not exist."},
           {[&] { return root_->InstantiateUnit("not_a_unit", o, r); },
            "<Kosmos.InstantiateUnit> Unit identifier not_a_unit does not exist."},
           {[&] { return root_->InstantiateUnit("no_viz", o, r); },
            "<Kosmos.InstantiateUnit> Unit identifier no_viz does not define a VIZ object."},
           {[&] { return root_->InstantiateUnit("ghost", o, r); }, "Nothing"},
           {[&] { return root_->CreateStatic("Nothing", o, r); }, nullptr},
           {[&] { return root_->CreateDrone("Nothing", o, r); }, nullptr},
       }) {
    // A new capture per case keeps an earlier error from satisfying a later one, and lets the
    // quiet cases demand a count of zero.
    engine::LogCapture log;
    EXPECT_EQ(c.make(), nullptr) << (c.logged ? c.logged : "");
    if (c.logged)
      EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.logged)) << c.logged;
    else
      EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
  }

  // A driver name that is none of the three: logged, and the actor comes without a driver.
  engine::LogCapture log;
  Actor* actor = root_->CreateActor("Knight", o, r, 1, 0.5f, "Engine.Camera");
  ASSERT_NE(actor, nullptr);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "<Fabrik.CreateActor> Invalid dynamo type Engine.Camera."));
  EXPECT_EQ(actor->GetDynamo(), nullptr);
  EXPECT_EQ(actor->gameObject()->components().size(), 4u);  // transform, seeker, steering, actor
}

TEST_F(EntityFactoryTest, StaticsGoUnderTheirRootAndAsyncLoadsAreCounted) {
  engine::GameObject* rock = root_->CreateStatic("Rock", engine::Vector3(0, 5, 0), engine::Quaternion(1, 0, 0, 0));
  ASSERT_NE(rock, nullptr);
  EXPECT_EQ(rock->transform()->parent(), root_->Statics->transform());
  EXPECT_EQ(rock->transform()->position(), engine::Vector3(0, 5, 0));

  // The archives have no such asset: the callback gets null and the counter is back at 0.
  engine::LogCapture log;
  // The variable starts as the text none, so reading nil afterwards proves that the callback ran
  // with null and not that it was never called.
  env().DoString(R"(
    got = 'none'
    root:CreateStaticAsync('Nowhere', CS.Engine.Vector3(0, 0, 0), CS.Engine.Quaternion.identity,
                           function(obj) got = tostring(obj) end))");
  Frames(2);
  EXPECT_EQ(Eval("return got"), "nil");
  EXPECT_EQ(root_->AsyncRequestCount(), 0);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Unable to create static specified by path Nowhere"));
}

}  // namespace
}  // namespace moxa::test
