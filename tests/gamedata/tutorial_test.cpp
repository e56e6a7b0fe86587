// The tutorial's step and its overlays on a recorded lobby's top canvas: templates served by
// name from documents, anchors placed in the canvas, and the real-time wait before an overlay
// is placed.
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/template.h"
#include "engine/ui/rect_transform.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lobby_link.h"
#include "gamedata/tutorial_link.h"
#include "tests/gamedata/gamedata_fixture.h"
#include "tests/gamedata/link_recorders.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>

namespace moxa::test {
namespace {

using engine::GameObject;
using engine::LogCapture;
using engine::LogLevel;
using engine::Ref;
using engine::Vector2;
using engine::Vector3;

// Exercises GameData's tutorial functions against a recorded lobby and a presenter that only notes
// the identifiers given to overlays. SetUp puts configuration, canvas, presenter and template
// source into global registries, so the tests reach them only through GameData, and TearDown
// clears the lobby, presenter and source again. ShowTutorial loads an overlay by name and parents
// it to the top canvas; the move then waits before laying the overlay's Focus over an anchor
// object that the test has placed there.
class RecordingLayers : public TutorialLayers::Presenter {
 public:
  std::optional<TutorialLayers::Flags> FlagsOf(GameObject*) override { return std::nullopt; }
  void DestroyMe(GameObject*) override {}
  void SetIndexId(GameObject* overlay, const std::string& id) override { named.emplace_back(overlay, id); }
  // Holds bare pointers in call order without owning them, so an entry may outlive its overlay;
  // clear it before counting the calls of another overlay.
  std::vector<std::pair<GameObject*, std::string>> named;
};

// An overlay document: full screen, with a "Focus" child unless told otherwise.
std::string Overlay(const std::string& name, bool focus = true) {
  // The fragment brings its own leading comma, so leaving it empty still gives valid JSON. Focus
  // starts at 10 by 10, unlike any configured size, which makes a later resize visible.
  std::string child = focus ? R"(, "children": [{"name": "Focus", "rectTransform": {"sizeDelta": [10, 10]}}])" : "";
  // Doubled braces come out as single ones; the two placeholders take the name and the child
  // fragment. Anchors from 0 to 1 with a zero sizeDelta stretch the root over its whole parent.
  return fmt::format(R"({{"root": {{"name": "{}", "tag": "TutorialLayer",
    "rectTransform": {{"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}}{}}}}})",
                     name, child);
}

class TutorialTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    // The value is JSON text keyed by step number. Its three entries give the total of 3 that
    // InitTutorialStep reads, and entry 2 gives the 200 by 100 focus.
    Define(R"(
      tbl_config.Tutorial = { value = '{"1":{"width":320,"height":140},"2":{"width":200,"height":100},"3":{"width":60,"height":60}}' }
    )");
    lobby_->top = engine::ui::CreateUIObject("CanvasTop");
    lobby_->top->transform()->AsRect()->SetSizeDelta({720, 1280});
    LobbyLink::Register(lobby_);
    TutorialLayers::Register(layers_);
    documents_ = {{"Tutorial_Newbie", Overlay("Tutorial_Newbie")},
                  {"Tutorial_3", Overlay("Tutorial_3")},
                  {"Tutorial_Bare", Overlay("Tutorial_Bare", false)}};
    // The name is noted before the lookup, so asked_ also holds requests that are refused. The
    // lambda captures this, so the source must not outlive the fixture.
    engine::Templates::SetSource([this](std::string_view name, std::string_view type) -> std::optional<std::string> {
      asked_.emplace_back(name);
      auto it = documents_.find(std::string(name));
      if (type != engine::Templates::kPrefab || it == documents_.end()) return std::nullopt;
      return it->second;
    });
  }
  void TearDown() override {
    // Cleared while the fixture's members still exist, and before the base class takes down what
    // it set up first.
    engine::Templates::SetSource(nullptr);
    TutorialLayers::Register(nullptr);
    LobbyLink::Register(nullptr);
    AccountTest::TearDown();
  }
  // A UI object under the top canvas at that anchored position and size.
  GameObject* Place(const char* name, Vector2 at, Vector2 size, GameObject* parent = nullptr) {
    // The position is relative to the parent, so the offsets of nested objects add up.
    GameObject* g = engine::ui::CreateUIObject(name, parent ? parent : lobby_->top);
    g->transform()->AsRect()->SetSizeDelta(size);
    g->transform()->AsRect()->SetAnchoredPosition(at);
    return g;
  }
  // World space makes objects under different parents comparable.
  static Vector3 Centre(GameObject* g) { return g->transform()->AsRect()->WorldCenter(); }

  std::shared_ptr<RecordingLobby> lobby_ = std::make_shared<RecordingLobby>();
  std::shared_ptr<RecordingLayers> layers_ = std::make_shared<RecordingLayers>();
  std::map<std::string, std::string> documents_;
  std::vector<std::string> asked_;
};

TEST_F(TutorialTest, TheStepRisesUntilItPassesTheTotalAndThenStays) {
  auto& g = Global::State();
  // Complete means the step is greater than the total, so step 1 of 1 is still open and step 2
  // closes it.
  EXPECT_FALSE(GameData::IsTutorailComplete());  // step 1 of 1
  GameData::SetTutorailStep(2);
  EXPECT_TRUE(GameData::IsTutorailComplete());
  EXPECT_EQ(g.TutorailCompleteStep, 2);
  EXPECT_EQ(GameData::GetProfile<int>(GameData::kTutorialStepKey), 2);
  // Once the step has passed the total, a further rise changes neither the state nor the profile.
  GameData::SetTutorailStep(3);
  EXPECT_EQ(g.TutorailCompleteStep, 2);
  EXPECT_EQ(GameData::GetProfile<int>(GameData::kTutorialStepKey), 2);

  // The lobby's start: the total from the configuration, the step from the profile.
  LogCapture log;
  // The total goes from 1 to 3 while the stored step stays 2, so the tutorial counts as open
  // again.
  GameData::InitTutorialStep();
  EXPECT_EQ(g.TutorailCompleteStepTotal, 3);
  EXPECT_EQ(g.TutorailCompleteStep, 2);
  EXPECT_TRUE(log.Contains("教學步驟 Total: 3"));
  EXPECT_FALSE(GameData::IsTutorailComplete());
  // A missing key falls back to step 1 without an error: the single error counted at the end
  // belongs to the unreadable text "two".
  GameData::GetTrait("Profile", false)->DeleteProperty(GameData::kTutorialStepKey);
  GameData::InitTutorialStep();
  EXPECT_EQ(g.TutorailCompleteStep, 1);
  GameData::SetProfile(GameData::kTutorialStepKey, std::string_view("two"));
  GameData::InitTutorialStep();
  EXPECT_EQ(g.TutorailCompleteStep, 1);
  EXPECT_EQ(log.Count(LogLevel::Error), 1u);
}

TEST_F(TutorialTest, AnOverlayIsTheNewbieOneOrTheMissionsAndIsNamedAfterIt) {
  struct Case {
    const char* argument;
    const char* name;
  };
  for (const Case& c :
       {Case{"Newbie", "Tutorial_Newbie"}, Case{"Tutorial_Newbie", "Tutorial_Newbie"}, Case{"3", "Tutorial_3"}}) {
    // The first two cases share a template. With a warm cache the second might never reach the
    // source, and asked_ would have no front element.
    engine::Templates::ClearCache();
    asked_.clear();
    layers_->named.clear();
    GameObject* overlay = GameData::ShowTutorial(c.argument);
    ASSERT_NE(overlay, nullptr) << c.argument;
    // The first name asked for is already the full one: "3" gains the prefix, while
    // "Tutorial_Newbie" does not get it twice.
    EXPECT_EQ(asked_.front(), c.name) << c.argument;
    EXPECT_EQ(overlay->parent(), lobby_->top);
    ASSERT_EQ(layers_->named.size(), 1u);
    EXPECT_EQ(layers_->named[0], std::make_pair(overlay, std::string(c.name)));
  }

  LogCapture log;
  EXPECT_EQ(GameData::ShowTutorial("9"), nullptr);  // no such template
  EXPECT_GE(log.Count(LogLevel::Error), 1u);
  // The template for "3" exists, so the null result comes from having no canvas to put it on.
  LobbyLink::Register(nullptr);
  EXPECT_EQ(GameData::ShowTutorial("3"), nullptr);
}

TEST_F(TutorialTest, TheFocusIsPlacedOnTheStepsAnchorAfterTheWait) {
  GameObject* panel = Place("Panel", {100, -200}, {400, 400});
  // The anchor is found by the step number even below another object. The overlay is the one of
  // mission 3, so it is the step argument that picks the anchor, not the overlay's name.
  GameObject* anchor = Place("Tutorial2", {-50, 30}, {80, 40}, panel);
  GameObject* other = Place("Other", {0, 0}, {10, 10});
  GameObject* overlay = GameData::ShowTutorial("3");
  ASSERT_NE(overlay, nullptr);
  // Sent to the back first, so that ending up as the last sibling proves the move and not just the
  // order of creation.
  overlay->transform()->SetSiblingIndex(0);
  GameObject* focus = overlay->Find("Focus");
  ASSERT_NE(focus, nullptr);
  const Vector3 before = Centre(focus);

  GameData::MoveTutorialToTop(overlay, 2);
  EXPECT_EQ(overlay->GetSiblingIndex(), lobby_->top->childCount() - 1);
  EXPECT_LT(other->GetSiblingIndex(), overlay->GetSiblingIndex());
  engine::Time::SetTimeScale(0);  // the wait is in real time
  // After about 0.25 seconds the focus has not moved; another 0.1 must be enough. The wait
  // therefore ends between roughly 0.25 and 0.35 seconds, even with scaled time stopped.
  for (double t = 0; t < 0.25; t += rt().virtualFrame()) rt().Step();
  EXPECT_EQ(Centre(focus), before);
  for (double t = 0; t < 0.1; t += rt().virtualFrame()) rt().Step();
  EXPECT_NEAR(glm::distance(Centre(focus), Centre(anchor)), 0.0f, 1e-3f);
  // The size comes from the configuration, not from the anchor, which is 80 by 40.
  EXPECT_EQ(focus->transform()->AsRect()->rect().width, 200);
  EXPECT_EQ(focus->transform()->AsRect()->rect().height, 100);

  auto area = GameData::GetTutorialPosWidthHeight(2);
  ASSERT_TRUE(area);
  EXPECT_NEAR(area->position.x, 50, 1e-3f);  // 100 - 50 in the canvas
  // Panel and anchor offsets add up: -200 + 30 = -170.
  EXPECT_NEAR(area->position.y, -170, 1e-3f);
  EXPECT_EQ(area->size, Vector2(200, 100));

  // No configuration entry, an inactive anchor, an overlay without a focus: nothing moves.
  LogCapture log;
  EXPECT_FALSE(GameData::GetTutorialPosWidthHeight(7));
  anchor->SetActive(false);
  EXPECT_FALSE(GameData::GetTutorialPosWidthHeight(2));
  // One error for the step without an entry and one for the inactive anchor.
  EXPECT_EQ(log.Count(LogLevel::Error), 2u);
  anchor->SetActive(true);
  GameObject* bare = GameData::ShowTutorial("Bare");
  ASSERT_NE(bare, nullptr);
  GameData::SetTutorialPos(bare, 2);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "has no Focus"));
  // Step 7 yields no area, so the focus keeps the place it got for step 2.
  GameData::SetTutorialPos(overlay, 7);
  EXPECT_NEAR(glm::distance(Centre(focus), Centre(anchor)), 0.0f, 1e-3f);
}

TEST_F(TutorialTest, DestroyTutorialTakesEveryTutorialObjectOfTheTopCanvas) {
  GameObject* panel = Place("Panel", {0, 0}, {10, 10});
  // A Ref turns false once its object is destroyed, which a bare pointer could not show.
  Ref<GameObject> active(Place("Tutorial", {0, 0}, {1, 1}));
  GameObject* hidden = Place("Tutorial", {0, 0}, {1, 1}, panel);
  hidden->SetActive(false);
  Ref<GameObject> hiddenRef(hidden);
  // Lies inside another match, so destroying the outer object takes this one along too.
  Ref<GameObject> nested(Place("Tutorial", {0, 0}, {1, 1}, active.Get()));
  // The name must match exactly: a step's anchor survives, and so does a "Tutorial" outside the
  // top canvas.
  Ref<GameObject> step(Place("Tutorial3", {0, 0}, {1, 1}));
  Ref<GameObject> elsewhere(engine::ui::CreateUIObject("Tutorial"));
  GameData::DestroyTutorial();
  // A frame passes before the checks, to let deferred destruction finish.
  Frames(1);
  EXPECT_FALSE(active);
  EXPECT_FALSE(hiddenRef);
  EXPECT_FALSE(nested);
  EXPECT_TRUE(step);
  EXPECT_TRUE(elsewhere);
  EXPECT_TRUE(Ref<GameObject>(panel));

  LobbyLink::Register(nullptr);
  GameData::DestroyTutorial();  // no lobby: nothing to do
}

}  // namespace
}  // namespace moxa::test
