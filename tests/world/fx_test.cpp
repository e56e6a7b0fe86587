// Effects made by the scene root from templates: how long they live, where they go, and the
// lifetime a pooled effect works out from its particle systems.
#include "engine/log.h"
#include "engine/particles.h"
#include "engine/pool.h"
#include "tests/world/factory_fixture.h"
#include "world/fx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace moxa::test {
namespace {

std::string Effect(const std::string& name, const std::string& fx, const std::string& more = "") {
  return R"({"root": {"name": ")" + name + R"(", "components": [{"type": "FX", "fields": )" + fx + "}" + more + "]}}";
}

class FxTest : public FactoryTest {
 protected:
  // The content's effects: FX_Hit lasts 2 s; FX_Aura loops with AutoDestroy after 1 s; FX_Burst
  // ends with its animator, FX_Shield idles; FX_HandGlow attaches at the anchor's "Hand";
  // FX_Smash (particles of 1.5 and 2.5 s) is for the pool. The rest are written here.
  void SetUp() override {
    FactoryTest::SetUp();
    UseContent();
    docs_["Ember"] = Effect("Ember", R"({"Duration": 1, "AutoDestroy": true})");
    docs_["Unlinked"] = Effect("Unlinked", R"({"Attach": true, "Link": "Nope", "Loop": true})");
    docs_["Placed"] = Effect("Placed", R"({"Offset": [0, 0, 1], "Loop": true})");
  }
  FX* Make(const std::string& name, engine::Transform* anchor = nullptr) {
    return root_->CreateFX(name, anchor, engine::Vector3(0), engine::Quaternion(1, 0, 0, 0));
  }
};

TEST_F(FxTest, EachEffectEndsAsItsTemplateSays) {
  engine::LogCapture log;
  struct Case {
    const char* name;
    float playback;  // 0: not set
    int frames;      // -1: stays
  };
  for (const Case& c : std::vector<Case>{{"FX_Hit", 0, 100},
                                         {"FX_Hit", 1, 50},  // twice as fast
                                         {"FX_Hit", -1, 100},
                                         {"FX_Hit", 0.0001f, 1},
                                         {"Ember", 0, 50},     // not looping: the expiry destroys it
                                         {"FX_Aura", 0, 200},  // looping: stopped at 1 s, gone 3 s later
                                         {"FX_Burst", 0, 50},  // when "FX Active" falls
                                         {"FX_Shield", 0, -1},
                                         {"FX_Smash", 0, -1}}) {
    FX* fx = Make(c.name);
    ASSERT_NE(fx, nullptr) << c.name;
    if (c.playback != 0) root_->SetFXPlaybackDuration(fx, c.playback);
    int gone = FramesUntilGone(fx->gameObject(), c.frames < 0 ? 300 : c.frames + 3);
    if (c.frames < 0) {
      EXPECT_EQ(gone, -1) << c.name;
      engine::Destroy(fx->gameObject());
      Frames(1);
    } else {
      EXPECT_NEAR(gone, c.frames, 2) << c.name << " " << c.playback;
    }
  }
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Non-terminable FX FX_Smash being instantiated."));
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
  EXPECT_EQ(root_->CreateFX("Nothing", nullptr, engine::Vector3(0), engine::Quaternion(1, 0, 0, 0)), nullptr);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);  // a missing template says nothing
}

TEST_F(FxTest, AutoDestroyStopsTheParticlesAtExpiry) {
  FX* fx = Make("FX_Aura");
  auto* sparks = fx->gameObject()->GetComponentInChildren<engine::ParticleSystem>();
  Frames(45);
  EXPECT_TRUE(sparks->isEmitting());
  Frames(10);
  EXPECT_FALSE(sparks->isEmitting());
  EXPECT_NEAR(FramesUntilGone(fx->gameObject(), 200), 145, 2);
}

TEST_F(FxTest, EffectsGoOnTheirAnchorOrWhereItWas) {
  engine::GameObject* hero = engine::GameObject::Create("Hero");
  hero->transform()->SetPosition(engine::Vector3(5, 0, 0));
  hero->transform()->SetRotation(engine::math::Euler(0, 90, 0));
  engine::GameObject* hand = engine::GameObject::Create("Hand", engine::GameObject::Create("Arm", hero));
  hand->transform()->localPosition = engine::Vector3(0, 1, 0);

  FX* attached = Make("FX_HandGlow", hero->transform());
  EXPECT_EQ(attached->transform()->parent(), hand->transform());
  EXPECT_EQ(attached->transform()->localPosition, engine::Vector3(0, 0.5f, 0));
  FX* unlinked = Make("Unlinked", hero->transform());
  EXPECT_EQ(unlinked->transform()->parent(), hero->transform());
  FX* placed = Make("Placed", hero->transform());
  EXPECT_EQ(placed->transform()->parent(), root_->FX->transform());
  EXPECT_NEAR(glm::distance(placed->transform()->position(), engine::Vector3(6, 0, 0)), 0, 1e-4f);
  FX* free = root_->CreateFX("Placed", nullptr, engine::Vector3(1, 2, 3), engine::Quaternion(1, 0, 0, 0));
  EXPECT_NEAR(glm::distance(free->transform()->position(), engine::Vector3(1, 2, 4)), 0, 1e-4f);
  EXPECT_EQ(free->transform()->parent(), root_->FX->transform());

  // The attached one follows the hero; the placed one stays.
  hero->transform()->SetPosition(engine::Vector3(0, 0, 0));
  EXPECT_NEAR(glm::distance(attached->transform()->position(), engine::Vector3(0, 1.5f, 0)), 0, 1e-4f);
  EXPECT_NEAR(glm::distance(placed->transform()->position(), engine::Vector3(6, 0, 0)), 0, 1e-4f);
}

TEST_F(FxTest, APooledEffectTakesItsLongestParticleSystemAsItsDuration) {
  engine::ObjectPool* pool = engine::ObjectPools::Find(Fabrik::kFxPool);
  ASSERT_NE(pool, nullptr);
  pool->AddItem("FX_Smash", *engine::Templates::Load("FX_Smash"));
  engine::GameObject* first = pool->Spawn("FX_Smash", engine::Vector3(0), engine::Quaternion(1, 0, 0, 0));
  auto* fx = first->GetComponent<FX>();
  EXPECT_FLOAT_EQ(fx->Duration, 2.5f);
  EXPECT_FLOAT_EQ(fx->Age(), 0);
}

}  // namespace
}  // namespace moxa::test
