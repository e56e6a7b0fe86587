#pragma once
// Global: what must outlive a scene change (the language, the game mode, the dungeon and team
// choice, the merge-battle opponent, the due notification dots, the tutorial step, the time
// scale to restore, the sign-in information) and the shared operations every screen uses:
// the boot steps (resolution, screen sleep, device language), the sign-in preferences, the
// game clock, the clipboard, a cache of downloaded images, number and stage texts, random
// identifiers and small operations on JSON nodes.
//
// The cross-scene state lives in Global::State(), one context with GameData's and
// HeroData's (gamedata/context.h); GameContext::Reset() puts every value back to its start.
// The component itself holds the assets set in the scene (atlases, templates, rarity
// gradients); the one that woke last is State().Instance, and it publishes itself as the
// script global "Global" when it starts. Every static member is visible to the scripts under
// its own name (gamedata/lua_exports.cpp). Main thread only.
#include "core/json.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/reflection.h"
#include "gamedata/date.h"
#include "gamedata/enums.h"
#include "net/web_api.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Camera;
class GameObject;
class RectTransform;
class Routine;
class Sprite;
namespace ui {
class Canvas;
class Image;
class ScrollRect;
class Selectable;
}  // namespace ui
}  // namespace engine

namespace moxa {
class Profile;
}

class Global : public engine::Component {
  ENGINE_COMPONENT(Global)
 public:
  static constexpr const char* kScriptGlobal = "Global";
  static constexpr const char* kInitLog = "===================================== START GLOBAL INIT";
  static constexpr int kMaxScreenWidth = 720;
  static constexpr const char* kPrefEmail = "MyEmail";
  static constexpr const char* kPrefLoginApp = "MyLoginApp";
  static constexpr const char* kDownloadFolder = "Download";
  static constexpr const char* kMultiplierError = "Original JSON is not an array or object, or is null.";
  static constexpr const char* kRandomAlphabet = "abcdefghijkmnpqrstuvwxyz23456789";

  struct Statics {
    engine::Ref<Global> Instance;
    bool isLandingLoaded = false;
    std::string DomainURL = moxa::WebAPI::kDefaultDomainURL;
    std::string GoogleClientId;
    std::string Lang = "TW";
    std::string MyEmail;
    moxa::WebAPI::SignInProvider CurrentSignInProvider = moxa::WebAPI::SignInProvider::None;
    int NewAccountHerosCount = 0;
    std::string LastOpenScene;
    int LastSelectTeamNumber = 1;
    std::string LastOpponentUid;
    std::string LastOpponentPid;
    std::string LastOpponentName;
    moxa::JSONNode LastOpponentTeamJson = moxa::JSONNode::object();
    int LastOpponentRank = 0;
    int LastOpponentScore = 0;
    int LastMyRank = -1;
    int LastMyScore = 0;
    std::optional<std::string> LastSelectHeroId;
    int CurrentCycle = 0;
    gamedata::DateTime nextCycleTime = gamedata::ZeroDate();
    bool gamestart_startup_lua_loaded = false;
    bool gamestart_startup_lua_ready = false;
    std::vector<RedDot> RedDotList;
    std::int64_t LastLogoutTime = 0;
    int RewardGLD = 0;
    std::string ChestName;
    int TutorailCompleteStep = 1;
    int TutorailCompleteStepTotal = 1;
    int FinalScore = 0;
    int StartStage = 1;
    bool CoopShowCountdown = false;
    bool ShowReturnShop = true;
    gameStartType GameStartType = gameStartType::PVP;
    bool ShowNotice = true;
    bool ShowDailyReward = true;
    int TotalEnemyKill = 0;
    std::shared_ptr<moxa::Profile> profile;
    GameMode CurrentGameMode = GameMode::Normal;
    int CurrentDungeonSelectLevel = 1;
    int CurrentDungeonFinishedTier = 1;
    ElementalType CurrentDungeonElementalType = ElementalType::Fire;
    bool IsToturialShowing = false;
    bool isGameOver = false;
    bool IsDungeonStart = false;
    float LastUnloadUnusedAssetsTime = 0;
    // A reload of the stage battle is under way, until its scene is created.
    bool ReloadPending = false;
    float TimeScale = 1;
    bool isSetResolution = false;
    bool isInternet = false;
    bool isDownloadDB = false;
    // The magnitude letters: a blank, then A to Z.
    std::string _suffix = " ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The co-op tokens ("TOK") of the stages before the chosen start, paid once when the co-op
    // battle starts and then cleared; 0 = nothing pending.
    std::int64_t PendingCoopToken = 0;
  };
  static Statics& State();

  // ---- set in the scene ----
  engine::AssetRef UiAtlas;        // type "spriteatlas"
  engine::AssetRef HeroIconAtlas;  // type "spriteatlas"
  engine::Ref<engine::GameObject> MsgboxPrefab, ShowRewardPrefab, ToastPrefab, HeroIconPrefab, HeroProfilePrefab,
      ChestOpenPrefab, LoadingPrefab, ClickAudioPrefab, CloseAudioPrefab, TutorialPrefab;
  // Rarity colour gradients (type "colorgradient").
  engine::AssetRef A, B, C, N, S, SS, SSS;
  int defaultHeroTypeSelected = 0;
  int defaultWeaponTypeSelected = 0;
  int defaultGearTypeSelected = 0;

  // The gradient of a grade ("N", "C", "B", "A", "S", "SS", "SSS"); null for another name.
  const engine::AssetRef* Gradient(std::string_view grade) const;

  // ---- boot, sign-in, clock, clipboard, images ----
  // The boot scene's start: logs kInitLog, sets isLandingLoaded, then SetResolution.
  static void Init();
  // A screen wider than 720 pixels gets 720 by the height scaled alike (full screen); the
  // screen never sleeps.
  static void SetResolution();
  // "TW" for a Chinese system language, "EN" for every other.
  static void InitDeviceLanguage();
  static void SaveLoginInfo(const std::string& email, moxa::WebAPI::SignInProvider provider);
  static void ClearLoginInfo();
  // The game clock: now in UTC (the engine clock's wall clock).
  static gamedata::DateTime GetTodayDate();
  static void CopyToClipboard(const std::string& text);
  // Hands the callback a sprite of the image at the address: from the cache folder
  // "Download" when it was fetched before, else after an HTTP GET that stores it there as
  // PNG. A failed download or an image that does not decode is logged and calls nothing.
  using SpriteCallback = std::function<void(std::shared_ptr<engine::Sprite>)>;
  static void GetImageFromUrl(const std::string& url, SpriteCallback callback);
  // Where GetImageFromUrl keeps the image of an address.
  static std::string ImageCachePath(std::string_view url);

  // ---- scenes, popups and tutorial overlays (global_scenes.cpp) ----
  static constexpr const char* kLaunchScene = "Launch";
  static constexpr const char* kGameStartScene = "GameStart";
  static constexpr const char* kDungeonLevel = "DungeonLevel";
  static constexpr const char* kTutorialLayerTag = "TutorialLayer";
  static constexpr float kLoadSceneDelay = 0.3f;  // real seconds
  static constexpr float kReloadDelay = 0.5f;     // real seconds
  static constexpr float kSweepInterval = 300;    // real seconds between two sweeps of unused assets
  static constexpr float kPopupHideSeconds = 0.2f;

  // Records the name in LastOpenScene at once and loads the scene alone 0.3 s of real time
  // later; nothing for an empty name.
  static void LoadSceneSingle(const std::string& sceneName);
  // The wait and the load of LoadSceneSingle.
  static engine::Routine _loadScene(std::string sceneName);
  // Records the name, then loads the scene beside the others (done at the end of the frame).
  static void LoadSceneAdditive(const std::string& sceneName);
  // Unloads the scene when one of that name is loaded.
  static void UnLoadScene(const std::string& sceneName);
  // Hides the first view among the scene's roots and unloads the scene once it is hidden; a
  // scene without a view stays.
  static void RemoveSceneByView(const std::string& sceneName);
  // The stage battle again: the time scale back to TimeScale, "GameStart" unloaded, the
  // lobby's dungeon-level panel gone, and 0.5 s of real time later "GameStart" loaded again,
  // sweeping unused assets first when the last sweep is more than 300 s ago.
  static void ReloadGameStart();
  // True once the boot scene ran; otherwise "Launch" is loaded at once and false comes back.
  static bool checkLaunchSaveSceneName(engine::GameObject* scene);

  // The lobby's two top canvases on or off; without a lobby nothing happens (logged).
  static void ShowLobby();
  static void HideLobby();
  // LoadingPrefab on the lobby's top canvas, removed after that many seconds when above 0.
  static void ShowLoading(float seconds);
  // A copy of the template at local position 0, scale 1 and no rotation, under the parent
  // when one is given (keeping those local values), else at the top of the active scene.
  // Null for no template.
  static engine::GameObject* LoadPrefab(const engine::GameObject* prefab, engine::GameObject* parent);
  // Closes a popup: one whose view slides out does so in 0.2 s, in real time, and is destroyed
  // once hidden; one without a view, or whose view does not move out, is destroyed at once. Either
  // way it takes no more taps from this call on.
  static void DestroyMe(engine::GameObject* popup);
  // Destroys (at the end of the frame) every active object with the tag but the one named.
  static void DestroyGameObjectWithTag(std::string_view tag, std::string_view nameToSkip);
  static void ShowLayer(engine::GameObject* layer, bool resetPosition);
  static void HideLayer(engine::GameObject* layer);

  // The click or close sound, then DestroyCompletedTutorialLayer.
  static void ButtonClick();
  static void ButtonClose();
  // Ends every tutorial overlay that may be ended (CanDestroy, neither TapToClose nor
  // MarkDestroy).
  static void DestroyCompletedTutorialLayer();
  // Disable: looks disabled and ignores the pointer; Enable: normal and interactable.
  static void SetBtnState(engine::ui::Selectable* button, BtnState state);

  // ---- interface elements, sound and effects (global_interface.cpp) ----
  // An empty text hides the object; any other is shown by its text component.
  static void SetText(engine::GameObject* object, const std::string& text);
  // The atlas's sprite of that name, or none when the atlas has no such sprite.
  static void UpdateSprite(std::string_view spriteName, engine::ui::Image* image, std::string_view atlas);
  static void RectTransformSetWidth(engine::RectTransform* rect, float width);
  static void RectTransformSetHeight(engine::RectTransform* rect, float height);
  // Scrolls the content so that the target sits at the scroll view's origin.
  static void ScrollSnapTo(engine::ui::ScrollRect* scrollView, engine::RectTransform* content,
                           engine::RectTransform* target);
  // A world point seen by the main camera, as the point of the interface camera that shows
  // it, as far in front of that camera as the canvas is; the point itself without a main
  // camera or an interface camera (logged).
  static engine::Vector3 WorldPositionToScreenSpaceCameraPosition(const engine::Camera* uiCamera,
                                                                  const engine::ui::Canvas* canvas,
                                                                  engine::Vector3 worldPoint);
  // One shake of the camera shaker: the strength as magnitude, roughness 1000, 0.1 s in and out.
  static void ShakeCamera(float strength);
  // Adds the built-in template at the resource path to the named pool (one preloaded copy),
  // unless the pool has the item already.
  static void CheckPool(std::string_view poolName, std::string_view itemName, std::string_view resourcePath);
  // The first clip of the built-in folder "Music/" + folder on the lobby's music source.
  static void LoadBgMusic(std::string_view folder, bool loop);

  // ---- numbers, stages, random identifiers, JSON (global_values.cpp) ----
  // Below 1000 at most one decimal ("12", "999.96" -> "1000"); otherwise thousands with two
  // decimals and a magnitude letter ("1.50A", "2.50C"). Halves round away from zero on the
  // shortest decimal text of the number (1125 -> "1.13A").
  static std::string ConvertToCustomFormat(double number);
  // True when both are "c-s" stages (trimmed, two whole-number parts) and stage1 is later.
  static bool StageCompare(std::optional<std::string_view> stage1, std::optional<std::string_view> stage2);
  // c * 100 + s; 0, logged, for a text that is no stage.
  static int ConvertStageToScore(std::string_view stage);
  static std::string ConvertScoreToStage(int score);
  // count characters of kRandomAlphabet; nothing for a count below 1.
  static std::optional<std::string> GenerateString(int count);
  // A number of `length` decimal digits, the first not 0; 0, logged, for a length below 1.
  static double GenerateInt(int length);
  static std::optional<moxa::JSONNode> isValidJSON(std::string_view text);
  // Each element of an array n times in a row, or an object n times; a copy. Anything else
  // logs kMultiplierError; both give an empty array for n below 1.
  static moxa::JSONNode JSONMultiplier(const moxa::JSONNode& node, int n);
  static moxa::JSONNode DictionaryToJson(const std::map<int, moxa::JSONNode>& map);
  // The object's members in bytewise order of their names; null for anything else.
  static moxa::JSONNode SortJsonByKey(const moxa::JSONNode& node);
  // True when some element (or member value), by position, has exactly that text.
  static bool JsonNodeHasValue(const moxa::JSONNode& node, std::string_view text);

 protected:
  void Awake() override;
  void Start() override;
};
