#pragma once
// The lobby scene's controller, a world root (world/kosmos.h) whose frame pump is the game's
// main loop while the player is signed in. When the scene is created it brings a new account
// its starting state (CheckNewbie); on its first frame it fills profile defaults, publishes
// itself to the scripts as "Lobby" and asks for the player's own public profile. Once that
// arrives it starts its three timers (dots, magic buffs, mail), redraws the header, loads the
// battle scene beside itself and shows a new player the newbie tutorial, a returning one the
// newbie quests and the offline reward.
//
// Every popup screen of the game is created under CanvasTop. The timers run in scaled game
// time and stop with the lobby or its _Restart, so none runs without an account.
#include "engine/scheduler.h"
#include "engine/ui/selectable.h"
#include "gamedata/date.h"
#include "world/kosmos.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class AudioSource;
}
namespace moxa {
class Account;
}
namespace moxa::webapi {
struct Profile;
}

class Lobby : public moxa::Kosmos {
  ENGINE_COMPONENT(Lobby)
 public:
  static constexpr const char* kScriptGlobal = "Lobby";
  static constexpr const char* kLobbyScene = "Lobby";
  static constexpr const char* kLoginScene = "Login";
  static constexpr const char* kGameStartScene = "GameStart";
  static constexpr const char* kNewbieTutorial = "Newbie";
  static constexpr const char* kTutorialPrefix = "Tutorial_";
  static constexpr const char* kNewbieQuestCollected = "quest_accumulated_newbie_101_collected";
  static constexpr const char* kPlayingTime = "CurrentPlayingTime";
  static constexpr const char* kTotalMinutes = "TotalMinutes";
  static constexpr const char* kNetworkError = "network_error";
  static constexpr float kRestartDelay = 0.1f;   // real seconds
  static constexpr float kTutorialDelay = 0.5f;  // real seconds
  static constexpr float kRedDotFirst = 0.5f, kRedDotEvery = 10;
  static constexpr float kMagicFirst = 5, kMagicEvery = 5;
  static constexpr float kMailFirst = 60, kMailEvery = 60;
  static constexpr int kFrameRate = 60;
  static constexpr const char* kDefaultPortrait = "hero_1_1_01_sword_male_n";
  // The starting state's configuration rows.
  static constexpr const char* kNewAccountToken = "NewAccountToken";
  static constexpr const char* kNewAccountHero = "NewAccountHero";
  static constexpr const char* kNewAccountHeroPos = "NewAccountHeroPos";
  static constexpr const char* kNewAccountWeapon = "NewAccountWeapon";
  static constexpr const char* kNewAccountWeaponExt = "NewAccountWeaponExt";
  static constexpr const char* kNewAccountTower = "NewAccountTower";
  static constexpr const char* kPlayerPerServer = "PlayerPerServer";
  static constexpr const char* kGuardianTable = "tbl_guardian_base";

  static inline engine::Ref<Lobby> Instance;

  Lobby() = default;
  // A copy has the scene fields only.
  Lobby(const Lobby& o);
  ~Lobby() override;

  // ---- set in the scene ----
  engine::Ref<engine::GameObject> CanvasTop, CanvasTopDownFixed, BlankLayer, QuestNewbieIcon;
  engine::Ref<engine::ui::Toggle> UITabHeroMenu, UITabGrowMenu, UITabDungeonMenu, UITabSummonMenu, UITabShopMenu;
  engine::Ref<engine::AudioSource> BgAudio;
  engine::Ref<engine::GameObject> ConfigPrefab, SideBarPrefab, GuardianPrefab, MagicPrefab, DailyRewardPrefab,
      FreeGiftPrefab, MailPrefab, NoticePrefab, QuestMainPrefab, AlbumPrefab, PassPrefab, ProfilePrefab,
      CurrencyOverviewPrefab, QuestNewbiePrefab, RankPrefab, OfflineRewardPrefab, LoseAdvisePrefab, DeathRewardPrefab,
      UiFxUpgrade;
  // The main page, made under CanvasTop when the lobby starts, and the pages of the five tabs.
  engine::Ref<engine::GameObject> MainMenuPrefab, HeroMenuPrefab, GrowMenuPrefab, DungeonMenuPrefab, SummonMenuPrefab,
      ShopMenuPrefab;

  std::shared_ptr<moxa::Account> account;
  bool IsNewbie = false;

  // ---- panel openers ----
  void Btn___Sidebar();
  void Btn___Config();
  void Btn___Guardian();
  void Btn___Magic();
  void Btn___DailyReward();
  void Btn___FreeGift();
  void Btn___Mail();
  void Btn___Notice();
  void Btn___QuestMain();
  void Btn___Album();
  void Btn___Pass();
  void Btn___Profile();
  void Btn___CurrencyOverview();
  void Btn___QuestNewbie();
  void Btn___Rank();

  // ---- generic operations ----
  engine::GameObject* Btn___LoadPrefab(engine::GameObject* prefab);
  void Btn___RemovePrefab(engine::GameObject* prefab);
  void Btn___SetSpeed(int speed);
  void _LoadSceneAdditive(const std::string& sceneName);
  void _UnloadScene(const std::string& sceneName);
  void _Restart();

  // ---- the bottom menu's tabs (bound to each tab's value change) ----
  // On: the tab's page on CanvasTop, named after its template (once). Off: the page closes,
  // with the screen it opened (the hero screen "HeroMain", the table shop "Shop").
  void _TabHeroMenu(bool on);
  void _TabGrowMenu(bool on);
  void _TabDungeonMenu(bool on);
  void _TabSummonMenu(bool on);
  void _TabShopMenu(bool on);
  // Closes every screen open on CanvasTop: all but the lobby's own objects and `keep`.
  void CloseScreens(const engine::GameObject* keep = nullptr);
  // A screen a tab opened closes by switching the running lobby's tab off (its handler runs).
  // False when that did not close `screen`: the tab was off, or the screen is not the one open.
  static bool CloseThroughTab(engine::Ref<engine::ui::Toggle> Lobby::*tab, engine::GameObject* screen);
  // The open screen of that name on CanvasTop, not closing; null when there is none.
  engine::GameObject* OpenScreen(std::string_view name) const;

  // ---- timer targets ----
  void RedDotCheck();
  void MagicCheck();
  void CheckMail();
  // The three repeating timers, while they run.
  bool TimersRunning() const;

  // ---- account start-up ----
  void CheckNewbie();
  void NewbieInit();
  void ProfileInit();
  void CheckOfflineReward();
  // The activated-player count's answer becomes profile value "Server".
  static int ServerNumber(double activatedPlayers, int playerPerServer);

 protected:
  void Awake() override;
  void OnStart() override;
  void OnDestroy() override;

 private:
  void Open(const engine::Ref<engine::GameObject>& prefab, std::string_view opener);
  void ToggleMenu(const engine::Ref<engine::GameObject>& prefab, bool on, std::string_view tab,
                  std::string_view openedScreen);
  void RequestOwnProfile();
  void OnOwnProfile(const moxa::webapi::Profile& profile);
  void StartTimers();
  void CancelTimers();
  void ShowTutorial(const std::string& name);
  static bool SceneAvailable(const std::string& sceneName);

  std::array<engine::TimerId, 3> timers_{};
  std::vector<engine::Ref<engine::GameObject>> own_;  // CanvasTop's children in the scene
  engine::Ref<engine::GameObject> mainPage_;
  bool stopped_ = false;
  // Answers that come after the lobby went find it gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
