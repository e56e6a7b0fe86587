#pragma once
// The pages of the lobby's bottom menu and the arena introduction.
//
// MainMenu is the main page: the portrait, the arena rank and score with the bar to the next
// reward threshold, the arena and co-op entries with the co-op tries left today, the daily VIP
// chest, and the once-per-process openings of the notice board and the daily reward. On its
// first frame it hands out what the last merge-defense battle left in Global (gold, a chest,
// stars). HeroMenu is the hero page the hero tab opens: it closes the screens on the lobby's
// top canvas, builds the team slots and the owned and unowned hero tiles, and opens the hero
// screen "HeroMain" over itself. SocialMenu, EventMenu and ClanMenu carry no logic. TutorialStart
// is the controller of scene "TutorialStart": four instruction videos and the way on to the
// opponent search.
//
// A screen template a page names but the content lacks stays unset; its button logs and does
// nothing.
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/ui/signals.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class VideoPlayer;
}
namespace engine::ui {
class Button;
class Image;
class Slider;
class Text;
class Toggle;
}  // namespace engine::ui

class MainMenu : public engine::Component {
  ENGINE_COMPONENT(MainMenu)
 public:
  static constexpr const char* kSearchScene = "SearchOpponent";
  static constexpr const char* kTutorialScene = "TutorialStart";
  static constexpr const char* kDontShowTutorial = "DontShowTutorial";
  static constexpr const char* kArenaBoard = "Arena";
  static constexpr const char* kChestSignal = "Chest";
  static constexpr const char* kCoopTimesKey = "CoopTimesPerDay";
  static constexpr const char* kCoopTimesVipKey = "CoopTimesPerDayVip";
  static constexpr const char* kCoopCheckDateKey = "CoopTimesCheckDate";
  static constexpr const char* kVipChestDateKey = "DailyVipChestCollectedDate";
  static constexpr const char* kVipChestConfig = "DailyVipChest";
  static constexpr const char* kPortraitKey = "PORTRAIT";
  static constexpr const char* kArtSuffix = "_art";
  static constexpr int kTutorialStepFrom = 8, kTutorialStepTo = 9;
  static constexpr float kRedDotFirst = 0.5f, kRedDotEvery = 10;
  static constexpr float kChestChecks[] = {1, 5, 10};
  static constexpr float kInitDelay = 0.5f;
  static constexpr float kHeaderDelay = 0.1f;       // real seconds
  static constexpr float kDailyRewardDelay = 0.2f;  // real seconds
  static constexpr float kNoticeDelay = 0.5f;       // real seconds

  static inline engine::Ref<MainMenu> Instance;

  MainMenu() = default;
  // A copy has the template fields only.
  MainMenu(const MainMenu& o);
  ~MainMenu() override;

  // ---- set in the template ----
  engine::Ref<engine::GameObject> SideBarPrefab, ProfilePrefab, RankPrefab, ArenaRewardPrefab, DailyRewardPrefab,
      NoticePrefab, StageSelectPrefab, QuestPrefab, AdCollectPrefab;
  engine::Ref<engine::ui::Button> CoopBtn;
  engine::Ref<engine::GameObject> CoopTimesPerDayLayer, CoopTimesPrefab, CoopCountdownTxtLayer, CoopCountdownTxtPrefab;
  engine::Ref<engine::ui::Image> Portrait, PortraitIcon;
  engine::Ref<engine::ui::Text> RankTxt, ScoreTxt;
  engine::Ref<engine::ui::Slider> ArenaRewardProgressBar;
  engine::Ref<engine::GameObject> VipChestLayer, UiViewLayer;

  // ---- buttons ----
  void _BtnPlayPVP();
  void _BtnPlayCoop();
  void _BtnProfile();
  void _BtnRank();
  void _BtnArenaReward();
  void _BtnDailyReward();
  void _BtnNotice();
  void _BtnQuest();
  void _BtnAdCollect();
  void _BtnConfig();
  void _BtnVipChest();

  // ---- other operations ----
  void UpdateRankScore(const std::string& board);
  void RedDotCheck();
  void ChestCheck();
  void Init();
  void CheckRewardGld();
  void CheckDailyCoopTimes();
  void CheckDailyReward();
  void ProcessSignal(const engine::ui::Signal& signal);

  // Whether the news receiver is connected (the page is active).
  bool Listening() const;

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void OnDestroy() override;

 private:
  void Open(const engine::Ref<engine::GameObject>& prefab, std::string_view opener);

  std::unique_ptr<engine::ui::SignalReceiver> Receiver;
  std::optional<engine::ui::SignalStream> Stream1, Stream2;
  bool stopped_ = false;
};

class HeroMenu : public engine::Component {
  ENGINE_COMPONENT(HeroMenu)
 public:
  static constexpr const char* kHeroScreen = "HeroMain";
  static constexpr const char* kInTeamMark = "InTeam";

  static inline engine::Ref<HeroMenu> Instance;

  HeroMenu() = default;
  HeroMenu(const HeroMenu& o)
      : Component(o),
        TeamGroupLayer(o.TeamGroupLayer),
        TeamGroupPrefab(o.TeamGroupPrefab),
        OwnedLayer(o.OwnedLayer),
        UnownedLayer(o.UnownedLayer),
        UiViewLayer(o.UiViewLayer) {}

  engine::Ref<engine::GameObject> TeamGroupLayer, TeamGroupPrefab, OwnedLayer, UnownedLayer, UiViewLayer;

  void LoadOwnedHeros();
  void LoadUnownedHeros();
  bool WantsUpdate() const override { return false; }

 protected:
  void Awake() override;
  void Start() override;

 private:
  bool stopped_ = false;
};

// The pages without logic of their own: only the check that the process came through "Launch".
#define MOXA_PLAIN_MENU(T)                              \
  class T : public engine::Component {                  \
    ENGINE_COMPONENT(T)                                 \
   public:                                              \
    bool WantsUpdate() const override { return false; } \
                                                        \
   protected:                                           \
    void Awake() override;                              \
  };
MOXA_PLAIN_MENU(SocialMenu)
MOXA_PLAIN_MENU(EventMenu)
MOXA_PLAIN_MENU(ClanMenu)
#undef MOXA_PLAIN_MENU

// A button of a screen template that opens another screen through the running lobby
// (Lobby.Btn___LoadPrefab): the template cannot name the lobby's object itself.
class LobbyPrefabButton : public engine::Component {
  ENGINE_COMPONENT(LobbyPrefabButton)
 public:
  LobbyPrefabButton() = default;
  LobbyPrefabButton(const LobbyPrefabButton& o) : Component(o), Prefab(o.Prefab) {}
  engine::Ref<engine::GameObject> Prefab;
  void _BtnLoadPrefab();
  bool WantsUpdate() const override { return false; }
};

class TutorialStart : public engine::Component {
  ENGINE_COMPONENT(TutorialStart)
 public:
  TutorialStart() = default;
  TutorialStart(const TutorialStart& o)
      : Component(o),
        videoPlayer1(o.videoPlayer1),
        videoPlayer2(o.videoPlayer2),
        videoPlayer3(o.videoPlayer3),
        videoPlayer4(o.videoPlayer4),
        uiToggle(o.uiToggle) {}

  engine::Ref<engine::VideoPlayer> videoPlayer1, videoPlayer2, videoPlayer3, videoPlayer4;
  engine::Ref<engine::ui::Toggle> uiToggle;

  // Stops the four videos and plays the one of index 1 to 4; another index plays none.
  void _BtnLoadVideo(int index);
  void _BtnStart();
  bool WantsUpdate() const override { return false; }

 protected:
  void Start() override;
};
