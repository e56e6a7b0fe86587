// Tutorial overlays and stage locks on the lobby of the bundled content.
#include "engine/game_object.h"
#include "engine/runtime.h"
#include "engine/template.h"
#include "engine/ui/selectable.h"
#include "gamedata/tutorial_link.h"
#include "shell/tutorial_layer.h"
#include "tests/shell/lobby_fixture.h"

#include <string>

namespace moxa::test {
namespace {

// Drives tutorial overlays and stage locks in a running lobby and reads back what they do to the
// game's speed and its controls. The fixture waits for the lobby's timers and picks speed 2, so a
// speed given back is told apart from a plain reset to 1. Show puts an overlay on the lobby's top
// canvas, frames carry it past its delay, a press closes it, and Find tells which overlay is up
// afterwards. The lock test uses LobbyTest directly and opens its own lobby.
class OverlayTest : public LobbyTest {
 protected:
  void SetUp() override {
    LobbyTest::SetUp();
    Returning();
    lobby_ = OpenLobby();
    // A failed wait leaves SetUp at once, and gtest then skips the test body, so no test runs on a
    // half-started lobby.
    ASSERT_TRUE(Drive([&] { return lobby_->TimersRunning(); }));
    lobby_->Btn___SetSpeed(2);
  }
  TutorialLayer* Show(const char* name) {
    engine::GameObject* overlay = ::Global::LoadPrefab(engine::Templates::Load(name), lobby_->CanvasTop.Get());
    TutorialLayers::SetIndexId(overlay, name);
    return overlay->GetComponent<TutorialLayer>();
  }
  static TutorialLayer* Find(const char* name) {
    // An overlay counts as gone from the moment its destruction is requested, so a test can look
    // right after a press without stepping a frame.
    for (auto* o : engine::GameObject::FindGameObjectsWithTag(::Global::kTutorialLayerTag))
      if (o->name == name && !o->IsDestroying()) return o->GetComponent<TutorialLayer>();
    return nullptr;
  }
  Lobby* lobby_ = nullptr;
};

TEST_F(OverlayTest, APointingOverlayClosesAtTheFirstPressAfterItsDelayAndShowsItsFollowUp) {
  TutorialLayer* layer = Show("Tutorial_Newbie_2");
  ASSERT_TRUE(layer);
  EXPECT_TRUE(layer->gameObject()->GetComponent<TutorialCutout>()->enabled());
  EXPECT_FALSE(layer->button->interactable());
  EXPECT_FLOAT_EQ(layer->DelayShowThisTimed, 1.0f);  // the template's 0.5 s and 0.5 s more
  Frames(1);
  // During the delay a press changes nothing, whatever the game's speed.
  engine::Time::SetTimeScale(0);
  ::Global::ButtonClick();
  EXPECT_TRUE(Find("Tutorial_Newbie_2"));
  // With the press frame before it this makes 56 frames, about 0.93 s at 60 a second, just short
  // of the 1 s delay; ten more reach 1.1 s. The time scale is 0 throughout, so the delay must run
  // on unscaled time.
  Frames(55);
  EXPECT_FALSE(layer->CanDestroy);
  Frames(10);
  EXPECT_TRUE(layer->CanDestroy);
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), TutorialLayer::kSlowTimeScale);
  EXPECT_TRUE(layer->MaskStart->activeSelf());
  EXPECT_TRUE(::Global::State().IsToturialShowing);

  ::Global::ButtonClick();
  EXPECT_FALSE(Find("Tutorial_Newbie_2"));  // gone at once, not at the end of the frame
  // The speed chosen in SetUp comes back, not the 0 that was in force when the delay ran out.
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 2);
  TutorialLayer* next = Find("Tutorial_Newbie_3");
  ASSERT_TRUE(next);
  // Only Show fills the id here; the follow-up was opened by the closing overlay.
  EXPECT_EQ(next->IndexId, "");
  EXPECT_EQ(next->gameObject()->parent(), lobby_->CanvasTop.Get());
}

TEST_F(OverlayTest, ATapToCloseOverlaySurvivesPressesElsewhere) {
  TutorialLayer* layer = Show("Tutorial_Newbie");
  ASSERT_TRUE(layer);
  EXPECT_FALSE(layer->gameObject()->GetComponent<TutorialCutout>()->enabled());
  EXPECT_TRUE(layer->TapClick->activeSelf());
  Frames(70);
  // Has to hold first: presses during the delay change nothing anyway, so surviving them would
  // prove nothing.
  ASSERT_TRUE(layer->CanDestroy);
  ::Global::ButtonClick();
  ::Global::ButtonClose();
  EXPECT_TRUE(Find("Tutorial_Newbie"));
  layer->button->onClick.Invoke();  // a tap on the overlay itself
  EXPECT_FALSE(Find("Tutorial_Newbie"));
  EXPECT_TRUE(Find("Tutorial_Newbie_2"));
}

TEST_F(OverlayTest, AnOverlayGoneWithItsSceneGivesTheSpeedBack) {
  TutorialLayer* started = Show("Tutorial_Newbie_3");
  Frames(70);
  ASSERT_TRUE(started->CanDestroy);
  Show("Tutorial_Newbie_2");  // still waiting: its start dies with it
  Frames(1);
  rt().scenes().UnloadScene(::Lobby::kLobbyScene);
  Frames(2);
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 2);
  EXPECT_FALSE(::Global::State().IsToturialShowing);
  // Longer than the waiting overlay's 1 s delay, so a start that outlived its object would have
  // slowed the game by now.
  Frames(70);
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 2);
}

TEST_F(LobbyTest, StageLocksOpenWithinSixtyFramesOnceTheStageIsPassed) {
  Returning();
  Lobby* lobby = OpenLobby();
  // The lobby's own locked tab.
  EXPECT_FALSE(lobby->UITabDungeonMenu->interactable());
  // The stage must lie beyond the lock's: 1-5 at 1-5 stays shut, while 1-6 and 2-1 open it. A lock
  // text that does not read as two numbers around a dash stays shut even at 9-9.
  struct Row {
    const char* unlockAfter;
    const char* stage;
    bool open;
  } rows[] = {
      {"1-5", "1-5", false}, {"1-5", "1-6", true}, {"1-5", "2-1", true}, {"1-a", "9-9", false}, {"15", "9-9", false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.unlockAfter) + " at " + r.stage);
    // Each row starts from a locked stage; otherwise the third would begin at the 1-6 left by the
    // second.
    GameData::SetProfile(GameData::kStageKey, std::string_view("1-1"));
    auto* control = engine::GameObject::Create("Control", lobby->CanvasTop.Get());
    auto* button = control->AddComponent<engine::ui::Button>();
    auto* toggle = control->AddComponent<engine::ui::Toggle>();
    auto* lockObject = engine::GameObject::Create("Lock", control);
    // The lock sits on a child and governs the Button and Toggle of its parent. The Ref turns
    // empty when the component is destroyed, which is how opening shows below.
    engine::Ref<UnlockByStage> lock(lockObject->AddComponent<UnlockByStage>());
    lock->UnlockAfterStage = r.unlockAfter;
    Frames(1);
    EXPECT_FALSE(button->interactable());
    EXPECT_FALSE(toggle->interactable());
    GameData::SetProfile(GameData::kStageKey, std::string_view(r.stage));
    Frames(UnlockByStage::kCheckFrames);
    EXPECT_EQ(button->interactable(), r.open);
    EXPECT_EQ(toggle->interactable(), r.open);
    EXPECT_EQ(!lock, r.open);
    engine::Destroy(control);
    Frames(1);
  }
}

}  // namespace
}  // namespace moxa::test
