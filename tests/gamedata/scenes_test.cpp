// Global's scene, popup, button and interface operations on real headless scenes, clocks and
// UI; the weighted pick and the Trans text component.
#include "engine/application.h"
#include "engine/audio.h"
#include "engine/auto_destroy.h"
#include "engine/camera_shaker.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/pool.h"
#include "engine/rendering.h"
#include "engine/resources.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/sprite_atlas.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/view.h"
#include "gamedata/global.h"
#include "gamedata/lobby_link.h"
#include "gamedata/probability_random.h"
#include "gamedata/trans.h"
#include "gamedata/tutorial_link.h"
#include "tests/gamedata/gamedata_fixture.h"
#include "tests/gamedata/link_recorders.h"

#include <gtest/gtest.h>

#include <map>

namespace moxa::test {
namespace {

using engine::GameObject;
using engine::LogCapture;
using engine::LogLevel;
using engine::Ref;
using engine::Vector2;
using engine::Vector3;

using Lobby = RecordingLobby;

// Drives Global's static operations on a headless runtime and checks the scenes, objects and UI
// they leave behind. Most tests build a few objects, call one operation, step frames and then look
// at what still exists, often through a Ref, which turns false when its object is destroyed. Many
// stop scaled time first, to show that a wait runs on real time. The fixture registers a lobby
// with two canvases and a music source, and a test may unregister it to check the path without a
// lobby. The weighted pick needs no runtime and is tested without the fixture.
class ScenesTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    global_ = GameObject::Create("Global")->AddComponent<Global>();
    lobby_->top = engine::ui::CreateUIObject("CanvasTop");
    lobby_->fixed = engine::ui::CreateUIObject("CanvasTopDownFixed");
    lobby_->music = GameObject::Create("BgAudio")->AddComponent<engine::AudioSource>();
    LobbyLink::Register(lobby_);
  }
  void TearDown() override {
    // The links and the resource root are set through static calls, so they are put back here for
    // every test, including those that never changed them.
    LobbyLink::Register(nullptr);
    TutorialLayers::Register(nullptr);
    engine::Resources::SetRoot({});
    GameDataTest::TearDown();
  }
  // A root of the active scene with the name and tag.
  GameObject* Make(const char* name, const char* tag = "Untagged") {
    GameObject* g = GameObject::Create(name);
    g->tag = tag;
    return g;
  }
  // A detached template.
  std::unique_ptr<GameObject> Template(const char* name) { return GameObject::CreateDetached(name); }
  // A resource folder of this test with the files given (path -> text).
  void Resources(const std::map<std::string, std::string>& files) {
    auto root = dataDir_ / "Resources";
    for (const auto& [path, text] : files) {
      std::filesystem::create_directories((root / path).parent_path());
      // A failed write leaves this helper before the root is set, but the test that called it goes
      // on.
      ASSERT_TRUE(engine::files::WriteAtomic(root / path, text));
    }
    engine::Resources::SetRoot(root);
  }
  // Steps whole frames until their real length adds up to the time asked for. The time scale plays
  // no part, so it works while the game is paused, and it may run over by part of a frame.
  void RunRealSeconds(double seconds) {
    for (double t = 0; t < seconds; t += rt().virtualFrame()) rt().Step();
  }

  Global* global_ = nullptr;
  std::shared_ptr<Lobby> lobby_ = std::make_shared<Lobby>();
};

TEST_F(ScenesTest, ASingleLoadIsRecordedAtOnceAndHappensAfterItsRealTimeWait) {
  rt().scenes().Register("Lobby", [](engine::Scene& s) { s.CreateRoot("LobbyRoot"); });
  engine::Time::SetTimeScale(0);
  // An empty name is ignored and leaves the record of the last scene as it was.
  Global::LoadSceneSingle("");
  EXPECT_EQ(Global::State().LastOpenScene, "");
  Global::LoadSceneSingle("Lobby");
  EXPECT_EQ(Global::State().LastOpenScene, "Lobby");
  // The scene is absent after 0.25 seconds and present after about 0.35, so the wait ends between
  // the two even with scaled time stopped.
  RunRealSeconds(0.25);
  EXPECT_EQ(rt().scenes().GetSceneByName("Lobby"), nullptr);
  RunRealSeconds(0.1);
  ASSERT_NE(rt().scenes().GetSceneByName("Lobby"), nullptr);
  EXPECT_EQ(rt().scenes().GetActiveScene()->name(), "Lobby");

  Global::LoadSceneAdditive("");
  EXPECT_EQ(Global::State().LastOpenScene, "Lobby");
  Global::UnLoadScene("NotLoaded");  // nothing to do
  Frames(1);
}

TEST_F(ScenesTest, TheBattleReloadClosesTheDungeonPanelAndSweepsAtMostEveryFiveMinutes) {
  // Counts how often the scene is built, which tells a real reload from a scene that simply stayed
  // loaded.
  int builds = 0;
  rt().scenes().Register(Global::kGameStartScene, [&](engine::Scene& s) {
    ++builds;
    s.CreateRoot("Battle");
  });
  Global::LoadSceneAdditive(Global::kGameStartScene);
  Frames(1);
  GameObject* panel = engine::ui::CreateUIObject(Global::kDungeonLevel, lobby_->top);
  GameObject* other = engine::ui::CreateUIObject("Shop", lobby_->top);
  Ref<GameObject> panelRef(panel), otherRef(other);
  // Only the stored scale is changed here. The reload is expected to apply it to the engine, which
  // is checked right after the call.
  Global::State().TimeScale = 0.5f;
  // Puts the last sweep far enough back for the five minutes to have passed, so the first reload
  // sweeps.
  Global::State().LastUnloadUnusedAssetsTime = -1000;
  // The counter is not reset for the test, so the checks compare against its value at this point.
  int sweeps = engine::Resources::unloadCount();

  Global::ReloadGameStart();
  EXPECT_FALSE(panelRef);  // at once
  EXPECT_TRUE(otherRef);
  EXPECT_EQ(engine::Time::timeScale(), 0.5f);
  Frames(1);
  // The old scene is gone after one frame and the new one comes only after a wait, so for a while
  // no battle scene is loaded.
  EXPECT_EQ(rt().scenes().GetSceneByName(Global::kGameStartScene), nullptr);
  RunRealSeconds(0.55);
  EXPECT_NE(rt().scenes().GetSceneByName(Global::kGameStartScene), nullptr);
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(Global::State().LastOpenScene, Global::kGameStartScene);
  EXPECT_EQ(engine::Resources::unloadCount(), sweeps + 1);

  // This reload follows within the five minutes, so the battle is built a third time but the sweep
  // count stays the same.
  Global::ReloadGameStart();
  RunRealSeconds(0.55);
  EXPECT_EQ(builds, 3);
  EXPECT_EQ(engine::Resources::unloadCount(), sweeps + 1);

  // Without a lobby the battle still reloads.
  LobbyLink::Register(nullptr);
  Global::State().LastUnloadUnusedAssetsTime = -1000;
  Global::ReloadGameStart();
  RunRealSeconds(0.55);
  EXPECT_EQ(builds, 4);
  EXPECT_EQ(engine::Resources::unloadCount(), sweeps + 2);
}

TEST_F(ScenesTest, AScenesViewHidesBeforeTheSceneGoesAndTheBootSceneGuardsTheRest) {
  rt().scenes().Register("Popup", [](engine::Scene& s) {
    GameObject* root = s.CreateRoot("Root");
    auto* view = engine::ui::CreateUIObject("Panel", root)->AddComponent<engine::ui::UIView>();
    // The view has to be fully shown before it can hide, so it skips its show animation and the
    // two frames below are enough.
    view->instantOnStart = true;
    view->hideAnimation.move = {{true, 0.3f}, {0, -1000}};
    view->ignoreTimeScale = true;
  });
  // A view that never showed (its scene goes in the frame it came) does not hold the scene.
  rt().scenes().Register("Unshown", [](engine::Scene& s) {
    engine::ui::CreateUIObject("Panel", s.CreateRoot("Root"))->AddComponent<engine::ui::UIView>()->showOnStart = false;
  });
  rt().scenes().Register("Plain", [](engine::Scene& s) { s.CreateRoot("Root"); });
  rt().scenes().Register(Global::kLaunchScene, [](engine::Scene& s) { s.CreateRoot("Boot"); });
  Global::LoadSceneAdditive("Popup");
  Global::LoadSceneAdditive("Plain");
  Global::LoadSceneAdditive("Unshown");
  Frames(2);
  Global::RemoveSceneByView("Popup");
  Global::RemoveSceneByView("Plain");
  Global::RemoveSceneByView("Unshown");
  // 0.2 seconds falls inside the hide of 0.3, so Popup must still be there. Another 0.2 takes it
  // past the end. Unshown has no hide to wait for and is already gone.
  RunRealSeconds(0.2);
  EXPECT_NE(rt().scenes().GetSceneByName("Popup"), nullptr);
  EXPECT_EQ(rt().scenes().GetSceneByName("Unshown"), nullptr);
  RunRealSeconds(0.2);
  EXPECT_EQ(rt().scenes().GetSceneByName("Popup"), nullptr);
  // Plain has no view at all, and removal by view leaves such a scene loaded.
  EXPECT_NE(rt().scenes().GetSceneByName("Plain"), nullptr);

  // Until the landing has loaded, the check returns false and brings up the launch scene, so a
  // caller should stop there. Once the flag is set it returns true.
  EXPECT_FALSE(Global::checkLaunchSaveSceneName(nullptr));
  Frames(1);
  EXPECT_EQ(rt().scenes().GetActiveScene()->name(), Global::kLaunchScene);
  Global::State().isLandingLoaded = true;
  EXPECT_TRUE(Global::checkLaunchSaveSceneName(nullptr));
}

TEST_F(ScenesTest, LobbyCanvasesAndTheLoadingOverlay) {
  // The test owns the template and global_ only refers to it, so it has to live as long as the
  // overlays are being made.
  auto loading = Template("Loading");
  global_->LoadingPrefab = Ref<GameObject>(loading.get());
  Global::HideLobby();
  EXPECT_FALSE(lobby_->top->activeSelf());
  EXPECT_FALSE(lobby_->fixed->activeSelf());
  Global::ShowLobby();
  EXPECT_TRUE(lobby_->top->activeSelf());
  EXPECT_TRUE(lobby_->fixed->activeSelf());

  Global::ShowLoading(1.5f);
  // A time of 0 means the overlay stays until something else removes it, while the one above
  // removes itself after 1.5 seconds.
  Global::ShowLoading(0);
  ASSERT_EQ(lobby_->top->childCount(), 2);
  Ref<GameObject> timed(lobby_->top->GetChild(0)), kept(lobby_->top->GetChild(1));
  rt().RunSeconds(1.6);
  EXPECT_FALSE(timed);
  EXPECT_TRUE(kept);

  LobbyLink::Register(nullptr);
  LogCapture log;
  Global::ShowLobby();
  Global::HideLobby();
  Global::ShowLoading(1);
  // Each of the three calls warns once and returns when there is no lobby.
  EXPECT_EQ(log.Count(LogLevel::Warning), 3u);
}

TEST_F(ScenesTest, APopupWithAViewSlidesOutInRealTimeAndOneWithoutGoesAtOnce) {
  GameObject* popup = engine::ui::CreateUIObject("Popup", lobby_->top);
  // The view sits on a child of the popup. DestroyMe has to find it there, play its hide and then
  // destroy the whole popup, not just the child.
  auto* view = engine::ui::CreateUIObject("Container", popup)->AddComponent<engine::ui::UIView>();
  view->instantOnStart = true;
  // The duration of 1 second is there to be replaced: DestroyMe sets its own duration and ease, as
  // checked below.
  view->hideAnimation.move = {{true, 1.0f}, {0, -1000}};
  GameObject* bare = engine::ui::CreateUIObject("Bare", lobby_->top);
  bare->AddComponent<engine::ui::UIView>()->hideAnimation.fade.enabled = true;  // fades, does not move
  GameObject* fresh = engine::ui::CreateUIObject("Fresh", lobby_->top);
  auto* unshown = fresh->AddComponent<engine::ui::UIView>();  // never shown: no hide to wait for
  unshown->showOnStart = false;
  unshown->hideAnimation.move.enabled = true;
  GameObject* plain = engine::ui::CreateUIObject("Plain", lobby_->top);
  // The views need these frames to start and become shown, since a view that was never shown has
  // no hide to play.
  Frames(2);
  Ref<GameObject> popupRef(popup), bareRef(bare), plainRef(plain), freshRef(fresh);
  engine::Time::SetTimeScale(0);

  // A null object is accepted and ignored.
  Global::DestroyMe(nullptr);
  Global::DestroyMe(popup);
  Global::DestroyMe(bare);
  Global::DestroyMe(plain);
  Global::DestroyMe(fresh);
  EXPECT_EQ(view->hideAnimation.move.duration, Global::kPopupHideSeconds);
  EXPECT_EQ(view->hideAnimation.move.ease, engine::Ease::InExpo);
  Frames(1);
  EXPECT_FALSE(bareRef);
  EXPECT_FALSE(plainRef);
  EXPECT_FALSE(freshRef);
  // The popup is still sliding after about 0.1 seconds and gone after about 0.25, far sooner than
  // the 1 second it was built with. Scaled time is stopped throughout.
  RunRealSeconds(0.1);
  EXPECT_TRUE(popupRef);
  EXPECT_EQ(view->visibility(), engine::ui::UIView::Visibility::Hiding);
  RunRealSeconds(0.15);
  EXPECT_FALSE(popupRef);
}

TEST_F(ScenesTest, TaggedPanelsCloseEachOtherAndAPressEndsTheOverlaysThatMayEnd) {
  GameObject* shop = Make("Shop", "Lobby");
  GameObject* heroes = Make("Heroes", "Lobby");
  Ref<GameObject> shopRef(shop), heroesRef(heroes), summonRef(Make("Summon", "Lobby"));
  // The second argument is the name of the one to keep. Every other object with the tag goes.
  Global::DestroyGameObjectWithTag("Lobby", "Heroes");
  Frames(1);
  EXPECT_FALSE(shopRef);
  EXPECT_FALSE(summonRef);
  EXPECT_TRUE(heroesRef);

  // Answers with the flags set for an object's name and only notes the names it is told to end.
  // The objects stay in the scene, so a second press finds them again. An object without flags
  // gives nullopt, as one without the component would.
  class Layers : public TutorialLayers::Presenter {
   public:
    std::optional<TutorialLayers::Flags> FlagsOf(GameObject* o) override {
      auto it = flags.find(o->name);
      return it == flags.end() ? std::nullopt : std::optional<TutorialLayers::Flags>(it->second);
    }
    void DestroyMe(GameObject* o) override { ended.push_back(o->name); }
    void SetIndexId(GameObject*, const std::string&) override {}
    std::map<std::string, TutorialLayers::Flags> flags;
    std::vector<std::string> ended;
  };
  auto layers = std::make_shared<Layers>();
  TutorialLayers::Register(layers);
  struct Case {
    const char* name;
    TutorialLayers::Flags flags;
    bool ends;
  };
  // An overlay ends only when its first flag is set and both others are clear. Each of the other
  // cases breaks that rule in a different way.
  const std::vector<Case> cases = {
      {"Ready", {true, false, false}, true},       {"TapToClose", {true, true, false}, false},
      {"Marked", {true, false, true}, false},      {"NotYet", {false, false, false}, false},
      {"TapAndMarked", {true, true, true}, false},
  };
  for (const Case& c : cases) {
    Make(c.name, Global::kTutorialLayerTag);
    layers->flags[c.name] = c.flags;
  }
  // This object has the tag but no flags. The next one has flags that would end it but a different
  // tag. Neither may appear among the ended names.
  Make("NoComponent", Global::kTutorialLayerTag);
  Make("Untagged")->tag = "Other";
  layers->flags["Untagged"] = {true, false, false};

  auto click = Template("ClickAudio");
  click->AddComponent<engine::AutoDestroy>()->delay = 0.5f;
  global_->ClickAudioPrefab = Ref<GameObject>(click.get());
  Global::ButtonClick();
  EXPECT_EQ(layers->ended, std::vector<std::string>{"Ready"});
  Ref<GameObject> sound(GameObject::FindActive("ClickAudio"));
  ASSERT_TRUE(sound);
  // The sound is a root object, so closing the panel whose button was pressed does not cut it off.
  EXPECT_EQ(sound->parent(), nullptr);
  // The sound still goes after its 0.5 seconds with scaled time stopped, so a click in a paused
  // game leaves nothing behind.
  engine::Time::SetTimeScale(0);
  RunRealSeconds(0.6);
  EXPECT_FALSE(sound);
  Global::ButtonClose();  // no close sound set: the overlays are still looked at
  // The recorder never destroyed "Ready", so the second press notes it again and the count becomes
  // 2.
  EXPECT_EQ(layers->ended.size(), 2u);
}

TEST_F(ScenesTest, TextsButtonsSpritesAndSizes) {
  GameObject* label = engine::ui::CreateUIObject("Label");
  auto* text = label->AddComponent<engine::ui::Text>();
  // An empty text hides the whole object, and the next text that is not empty shows it again.
  Global::SetText(label, "");
  EXPECT_FALSE(label->activeSelf());
  Global::SetText(label, "Gold x2");
  EXPECT_TRUE(label->activeSelf());
  EXPECT_EQ(text->text(), "Gold x2");

  auto* button = engine::ui::CreateUIObject("Button")->AddComponent<engine::ui::Button>();
  auto* toggle = engine::ui::CreateUIObject("Toggle")->AddComponent<engine::ui::Toggle>();
  using S = engine::ui::Selectable::SelectionState;
  // Both controls are handled through their common base. The selection state is checked along with
  // the flag because it decides how the control is drawn.
  for (engine::ui::Selectable* s : std::vector<engine::ui::Selectable*>{button, toggle}) {
    Global::SetBtnState(s, BtnState::Disable);
    EXPECT_FALSE(s->interactable());
    EXPECT_EQ(s->currentSelectionState(), S::Disabled);
    Global::SetBtnState(s, BtnState::Enable);
    EXPECT_TRUE(s->interactable());
    EXPECT_EQ(s->currentSelectionState(), S::Normal);
  }

  engine::SpriteAtlases::Register("UiAtlas", {"icon_gold"});
  auto* image = engine::ui::CreateUIObject("Icon")->AddComponent<engine::ui::Image>();
  Global::UpdateSprite("icon_gold", image, "UiAtlas");
  EXPECT_EQ(image->spriteName(), "icon_gold");
  // A name the atlas does not have clears the image, so it does not keep showing the previous
  // sprite.
  Global::UpdateSprite("icon_none", image, "UiAtlas");
  EXPECT_EQ(image->spriteName(), "");
  // The atlas registry is static, so it is emptied for the tests that follow.
  engine::SpriteAtlases::Clear();

  engine::RectTransform* rect = engine::ui::RectOf(label);
  Global::RectTransformSetWidth(rect, 300);
  Global::RectTransformSetHeight(rect, 40);
  EXPECT_EQ(rect->rect().width, 300);
  EXPECT_EQ(rect->rect().height, 40);
}

TEST_F(ScenesTest, ScrollSnapPutsTheTargetAtTheViewsOrigin) {
  GameObject* canvas = engine::ui::CreateUIObject("Canvas");
  canvas->AddComponent<engine::ui::Canvas>();
  GameObject* view = engine::ui::CreateUIObject("View", canvas);
  engine::ui::RectOf(view)->SetSizeDelta({600, 800});
  auto* scroll = view->AddComponent<engine::ui::ScrollRect>();
  GameObject* content = engine::ui::CreateUIObject("Content", view);
  engine::ui::RectOf(content)->SetSizeDelta({600, 2000});
  GameObject* item = engine::ui::CreateUIObject("Item", content);
  // To bring an item at (100, -300) to the view's origin, the content has to move by the opposite
  // amount, to (-100, 300).
  engine::ui::RectOf(item)->SetAnchoredPosition({100, -300});

  // Without a content rect the call does nothing, and the content stays at (0, 0).
  Global::ScrollSnapTo(scroll, nullptr, engine::ui::RectOf(item));
  EXPECT_EQ(engine::ui::RectOf(content)->anchoredPosition(), Vector2(0, 0));
  Global::ScrollSnapTo(scroll, engine::ui::RectOf(content), engine::ui::RectOf(item));
  Vector2 snapped = engine::ui::RectOf(content)->anchoredPosition();
  EXPECT_NEAR(snapped.x, -100, 1e-3);
  EXPECT_NEAR(snapped.y, 300, 1e-3);
  // Brings the layout up to date before world positions are read. The last check then measures the
  // item in the view's own space, independent of the anchored position above.
  engine::ui::Canvas::ForceUpdateCanvases();
  Vector3 at = view->transform()->InverseTransformPoint(item->transform()->position());
  EXPECT_NEAR(at.x, 0, 1e-3);
  EXPECT_NEAR(at.y, 0, 1e-3);
}

TEST_F(ScenesTest, AWorldPointLandsWhereTheInterfaceCameraShowsIt) {
  engine::Application::SetResolution(1080, 1920, true);
  GameObject* mainObj = Make("Main", "MainCamera");
  auto* mainCamera = mainObj->AddComponent<engine::Camera>();
  mainCamera->fieldOfView = 60;
  auto* canvas = engine::ui::CreateUIObject("Canvas")->AddComponent<engine::ui::Canvas>();
  engine::ui::Canvas::ForceUpdateCanvases();
  // Read after the canvases are updated, because that is what places the canvas. All the expected
  // points are relative to it.
  Vector3 plane = canvas->transform()->position();  // a screen canvas sits over the screen
  GameObject* uiObj = Make("UiCamera");
  uiObj->transform()->localPosition = plane + Vector3(0, 0, -100);
  auto* uiCamera = uiObj->AddComponent<engine::Camera>();
  uiCamera->orthographic = true;
  // The orthographic size is half the visible height, so 960 covers the 1920 pixels.
  uiCamera->orthographicSize = 960;  // one world unit per pixel

  // Straight ahead of the main camera: the middle of the screen, on the canvas plane.
  Vector3 centre = Global::WorldPositionToScreenSpaceCameraPosition(uiCamera, canvas, Vector3(0, 0, 10));
  EXPECT_NEAR(centre.x, plane.x, 1e-2);
  EXPECT_NEAR(centre.y, plane.y, 1e-2);
  EXPECT_NEAR(centre.z, plane.z, 1e-2);
  // At the right edge of what the main camera sees: half the screen's width to the right.
  float edge = 10 * std::tan(glm::radians(30.0f)) * 1080.0f / 1920.0f;
  // Half of the 60 degree field of view is 30. At distance 10 the visible half height is 10 *
  // tan(30°), about 5.77, and the aspect 1080/1920 = 0.5625 makes the half width about 3.25. That
  // point must fall on the last pixel column, which checks the setup before the conversion is
  // tested.
  EXPECT_NEAR(mainCamera->WorldToScreenPoint(Vector3(edge, 0, 10)).x, 1080, 1e-2);
  Vector3 right = Global::WorldPositionToScreenSpaceCameraPosition(uiCamera, canvas, Vector3(edge, 0, 10));
  // Half the screen's width is 1080 / 2 = 540 pixels, which is 540 world units at one unit per
  // pixel.
  EXPECT_NEAR(right.x, plane.x + 540, 1e-2);
  EXPECT_NEAR(right.y, plane.y, 1e-2);
  // Without an interface camera the point comes back as it was.
  EXPECT_EQ(Global::WorldPositionToScreenSpaceCameraPosition(nullptr, canvas, Vector3(1, 2, 3)), Vector3(1, 2, 3));
}

TEST_F(ScenesTest, CameraShakesFadeAndPoolsAndMusicComeFromTheBuiltInResources) {
  GameObject* cam = Make("Camera");
  // A position away from the origin shows that the camera returns to where it was and not to zero.
  cam->transform()->localPosition = Vector3(1, 2, 3);
  auto* shaker = cam->AddComponent<engine::CameraShaker>();
  // The argument is the magnitude. The roughness of 1000 is set by ShakeCamera itself.
  Global::ShakeCamera(2);
  ASSERT_EQ(shaker->shakes().size(), 1u);
  EXPECT_EQ(shaker->shakes()[0].magnitude, 2);
  EXPECT_EQ(shaker->shakes()[0].roughness, 1000);
  Frames(4);
  // Checked in the middle of the shake. Without it, a shake that never moved the camera would pass
  // the final check too.
  EXPECT_NE(cam->transform()->localPosition, Vector3(1, 2, 3));
  rt().RunSeconds(0.3);
  EXPECT_TRUE(shaker->shakes().empty());
  EXPECT_EQ(cam->transform()->localPosition, Vector3(1, 2, 3));

  Resources({{"FX/Hit.json", R"({"root": {"name": "Hit"}})"},
             {"Music/Lobby/b_theme.clip", R"({"length": 60})"},
             {"Music/Lobby/a_theme.clip", R"({"length": 90})"},
             {"Music/Empty/readme.txt", "no clips here"}});
  auto* pool = engine::ObjectPools::Create("FX", Make("Pools"));
  LogCapture log;
  Global::CheckPool("FX", "Hit", "FX/Hit");
  EXPECT_TRUE(pool->HasItem("Hit"));
  // One instance is already waiting in the pool, made when the item was added.
  EXPECT_EQ(pool->IdleCount("Hit"), 1);
  // The same item with another path returns before anything is loaded. No such resource exists
  // here, so an attempt to load it would show up in the log.
  Global::CheckPool("FX", "Hit", "FX/Other");  // the item is there already
  EXPECT_FALSE(log.Contains("FX/Other"));
  // Paths that climb out of the resource folder, an absolute path and an empty one. The path also
  // serves as the item's name, except that the empty one is called "None".
  for (const char* refused : {"../Hit", "FX/../../Hit", "/etc/passwd", ""}) {
    Global::CheckPool("FX", refused[0] ? refused : "None", refused);
    EXPECT_FALSE(pool->HasItem(refused[0] ? refused : "None")) << refused;
  }
  // One error for each refused path, and none from the two calls before them.
  EXPECT_EQ(log.Count(LogLevel::Error), 4u);
  Global::CheckPool("NoPool", "Hit", "FX/Hit");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "there is no object pool NoPool"));

  Global::LoadBgMusic("Lobby", true);
  ASSERT_TRUE(lobby_->music->clip);
  // The folder holds two clips and the one whose name sorts first is used.
  EXPECT_EQ(lobby_->music->clipName(), "Music/Lobby/a_theme");
  EXPECT_TRUE(lobby_->music->loop);
  // The recorder is read after one frame, which gives the source time to start playing.
  Frames(1);
  EXPECT_EQ(engine::Audio::Recorder()->StartCount("Music/Lobby/a_theme"), 1);
  log.Clear();
  // The folder exists but holds no clips, which is a warning. A path that leaves the music folder
  // is refused as an error below.
  Global::LoadBgMusic("Empty", false);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "===No audio clips found in folder: Music/Empty"));
  Global::LoadBgMusic("../../etc", false);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "refused"));
  Global::LoadBgMusic("", false);
  // None of the three calls above touched the source, so the first clip is still set.
  EXPECT_EQ(lobby_->music->clipName(), "Music/Lobby/a_theme");
}

TEST(ProbabilityBasedRandomTest, KeysComeWithTheirShareOfTheWeights) {
  ProbabilityBasedRandom blessing({{1, 700}, {2, 200}, {3, 75}, {4, 15}, {5, 9}, {6, 1}});
  EXPECT_EQ(blessing.total(), 1000);
  // The running totals are 700, 900, 975, 990, 999 and 1000, and a key is picked while r is below
  // its total. So 699 still gives 1, 700 gives 2, 998 gives 5 and only 999 gives 6.
  for (auto [r, key] : {std::pair{0, 1}, {699, 1}, {700, 2}, {899, 2}, {900, 3}, {998, 5}, {999, 6}})
    EXPECT_EQ(blessing.KeyFor(r), key) << r;
  // The draws are random, so only their range is checked. The exact shares are covered by KeyFor
  // above.
  for (int i = 0; i < 200; ++i) {
    int drawn = blessing.GetRandomNumber();
    EXPECT_TRUE(drawn >= 1 && drawn <= 6) << drawn;
  }
  // With no weights, or only zero weights, there is nothing to draw from and the result is -1. A
  // caller has to expect that value.
  EXPECT_EQ(ProbabilityBasedRandom({}).GetRandomNumber(), -1);
  EXPECT_EQ(ProbabilityBasedRandom({{3, 0}, {4, 0}}).GetRandomNumber(), -1);
  // The picker keeps a copy: the caller's map may change afterwards.
  ProbabilityBasedRandom::Weights weights{{7, 1}};
  ProbabilityBasedRandom one(weights);
  weights[0].first = 8;
  EXPECT_EQ(one.GetRandomNumber(), 7);
}

TEST_F(ScenesTest, TransShowsTheTranslationWithItsSuffixOnceItsDelayHasRun) {
  Define(R"(loca_test = { gold = { TW = "金幣", EN = "Gold" }, title = { TW = "標題", EN = "Title" } })");
  Global::State().Lang = "EN";
  struct Case {
    const char* key;
    const char* text;
    // Trans rewrites its own Key, so the key is checked afterwards as well as the text.
    const char* keyAfter;
  };
  // The part before "[" is the key and the part inside the brackets is added to the translation,
  // so "gold[ x2]" looks up "gold" and shows "Gold x2". Spaces around a key are dropped. Without a
  // closing bracket there is no suffix. An empty or unknown key leaves the text alone.
  const std::vector<Case> cases = {
      {"gold[ x2]", "Gold x2", "gold"}, {" title ", "Title", "title"}, {"", "old", ""},
      {"missing", "old", "missing"},    {"gold[", "Gold", "gold"},
  };
  std::vector<std::pair<Trans*, engine::ui::Text*>> made;
  for (const Case& c : cases) {
    GameObject* obj = engine::ui::CreateUIObject(c.key);
    auto* text = obj->AddComponent<engine::ui::Text>();
    // A known starting text makes it visible when a case leaves the label unchanged.
    text->SetText("old");
    auto* trans = obj->AddComponent<Trans>();
    trans->Table = "loca_test";
    trans->Key = c.key;
    made.emplace_back(trans, text);
  }
  // The delay has to run on real time, so labels are translated even while the game is paused.
  engine::Time::SetTimeScale(0);
  LogCapture log;
  Frames(1);
  EXPECT_EQ(made[0].second->text(), "old");  // the delay has not run yet
  RunRealSeconds(0.05);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(made[i].second->text(), cases[i].text) << cases[i].key;
    EXPECT_EQ(made[i].first->Key, cases[i].keyAfter) << cases[i].key;
  }
  // Only the log tells an unknown key from an untouched label, since the text stays "old" in both
  // cases.
  EXPECT_TRUE(log.Contains("===找不到翻譯字串：missing"));
}

}  // namespace
}  // namespace moxa::test
