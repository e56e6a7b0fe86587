/*
 * Runs the lobby: it opens and closes screens under CanvasTop, swaps the additively loaded scene
 * and keeps three repeating checks going. Awake registers the lobby with the game data, and
 * OnStart hands it to the scripts and opens the main page. When the player's own profile arrives,
 * OnOwnProfile starts the timers, loads the game scene and goes on to the tutorial or the offline
 * reward. Open screens are found by object name, so loading, tabs and closing depend on a screen
 * bearing its template's name. Late profile replies are held off by the shared alive_ flag.
 */
#include "shell/lobby.h"

#include "core/account.h"
#include "core/asset_source.h"
#include "core/documents.h"
#include "core/nexus.h"
#include "core/lua/host.h"
#include "core/sandbox.h"
#include "engine/audio.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/routine.h"
#include "engine/runtime.h"
#include "engine/template.h"
#include "engine/ui/signals.h"
#include "engine/transform.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lobby_link.h"
#include "gamedata/tutorial_link.h"
#include "net/mail_hub.h"
#include "net/web_api.h"
#include "shell/header.h"
#include "shell/lua_exports.h"
#include "shell/msgbox_panel.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

// What the game data reaches of the running lobby.
class LobbyPresenter : public LobbyLink::Presenter {
 public:
  // The lobby is held by Ref, so once it is gone the getters below return null instead of a stale
  // pointer.
  explicit LobbyPresenter(Lobby* lobby) : lobby_(lobby) {}
  engine::GameObject* CanvasTop() override { return lobby_ ? lobby_->CanvasTop.Get() : nullptr; }
  engine::GameObject* CanvasTopDownFixed() override { return lobby_ ? lobby_->CanvasTopDownFixed.Get() : nullptr; }
  engine::AudioSource* BgAudio() override { return lobby_ ? lobby_->BgAudio.Get() : nullptr; }
  void UpdateHeaderNumber() override {
    if (auto* header = Header::Instance.Get()) header->UpdateHeaderNumber();
  }
  bool Owns(const Lobby* lobby) const { return lobby_.Get() == lobby; }

 private:
  engine::Ref<Lobby> lobby_;
};

// Keeps the registered presenter, so that OnDestroy can tell whether it belongs to the lobby being
// destroyed.
std::shared_ptr<LobbyPresenter>& Presented() {
  static auto* presented = new std::shared_ptr<LobbyPresenter>();  // lives for the whole process
  return *presented;
}

engine::SceneManager& Scenes() { return engine::Runtime::Get().scenes(); }

}  // namespace

Lobby::Lobby(const Lobby& o)
    : Kosmos(o),
      CanvasTop(o.CanvasTop),
      CanvasTopDownFixed(o.CanvasTopDownFixed),
      BlankLayer(o.BlankLayer),
      QuestNewbieIcon(o.QuestNewbieIcon),
      UITabHeroMenu(o.UITabHeroMenu),
      UITabGrowMenu(o.UITabGrowMenu),
      UITabDungeonMenu(o.UITabDungeonMenu),
      UITabSummonMenu(o.UITabSummonMenu),
      UITabShopMenu(o.UITabShopMenu),
      BgAudio(o.BgAudio),
      ConfigPrefab(o.ConfigPrefab),
      SideBarPrefab(o.SideBarPrefab),
      GuardianPrefab(o.GuardianPrefab),
      MagicPrefab(o.MagicPrefab),
      DailyRewardPrefab(o.DailyRewardPrefab),
      FreeGiftPrefab(o.FreeGiftPrefab),
      MailPrefab(o.MailPrefab),
      NoticePrefab(o.NoticePrefab),
      QuestMainPrefab(o.QuestMainPrefab),
      AlbumPrefab(o.AlbumPrefab),
      PassPrefab(o.PassPrefab),
      ProfilePrefab(o.ProfilePrefab),
      CurrencyOverviewPrefab(o.CurrencyOverviewPrefab),
      QuestNewbiePrefab(o.QuestNewbiePrefab),
      RankPrefab(o.RankPrefab),
      OfflineRewardPrefab(o.OfflineRewardPrefab),
      LoseAdvisePrefab(o.LoseAdvisePrefab),
      DeathRewardPrefab(o.DeathRewardPrefab),
      UiFxUpgrade(o.UiFxUpgrade),
      MainMenuPrefab(o.MainMenuPrefab),
      HeroMenuPrefab(o.HeroMenuPrefab),
      GrowMenuPrefab(o.GrowMenuPrefab),
      DungeonMenuPrefab(o.DungeonMenuPrefab),
      SummonMenuPrefab(o.SummonMenuPrefab),
      ShopMenuPrefab(o.ShopMenuPrefab) {}

// OnDestroy clears the flag too; this covers a lobby deleted without that call.
Lobby::~Lobby() { *alive_ = false; }

void Lobby::Awake() {
  // A lobby stopped here sets no Instance and registers no presenter, and OnStart returns early as
  // well.
  if (!Global::State().isLandingLoaded) {
    stopped_ = true;
    return;
  }
  Instance = engine::Ref<Lobby>(this);
  // Whatever lies under CanvasTop now belongs to the scene, and CloseScreens spares it. This must
  // run before any screen is opened, or that screen would count as the lobby's own.
  if (CanvasTop)
    for (int i = 0; i < CanvasTop->childCount(); ++i) own_.emplace_back(CanvasTop->GetChild(i));
  engine::Runtime::Get().SetTargetFrameRate(kFrameRate);
  auto presenter = std::make_shared<LobbyPresenter>(this);
  Presented() = presenter;
  LobbyLink::Register(presenter);
  CheckNewbie();
}

void Lobby::OnStart() {
  if (stopped_ || !Global::State().isLandingLoaded) return;
  Kosmos::OnStart();
  engine::Time::SetTimeScale(1);
  if (BlankLayer) BlankLayer->SetActive(true);
  RegisterShellLuaExports();
  moxa::Lua::Instance().env.SetGlobal(kScriptGlobal, this);
  account = GameData::PlayerAccount();
  ProfileInit();
  // The tutorial's total and this player's step, which nothing else loads.
  GameData::InitTutorialStep();
  if (MainMenuPrefab && CanvasTop) {
    // Under the lobby's own buttons, over the blank cover.
    engine::GameObject* page = Btn___LoadPrefab(MainMenuPrefab.Get());
    // The new page is moved to just after the cover: with the cover at index 3 it goes to 4.
    // Without a cover directly under CanvasTop the -1 puts it at 0, behind all its siblings.
    int cover = BlankLayer && BlankLayer->transform()->parent() == CanvasTop->transform()
                    ? BlankLayer->transform()->GetSiblingIndex()
                    : -1;
    if (page) page->transform()->SetSiblingIndex(cover + 1);
    // Remembered so that CloseScreens leaves the main page standing.
    mainPage_ = engine::Ref<engine::GameObject>(page);
  }
}

// The flag is cleared first, so a profile reply that arrives between this call and the deletion is
// dropped.
void Lobby::OnDestroy() {
  *alive_ = false;
  CancelTimers();
  // Another lobby may have registered its own presenter by now, and that one must stay.
  if (Presented() && Presented()->Owns(this)) {
    LobbyLink::Register(nullptr);
    Presented().reset();
  }
  Kosmos::OnDestroy();
}

// ---- panel openers ----

void Lobby::Open(const engine::Ref<engine::GameObject>& prefab, std::string_view opener) {
  // An unset template only logs a warning. The opened object keeps the name Global::LoadPrefab
  // gave it, unlike in Btn___LoadPrefab.
  if (!prefab) {
    engine::Log::Warningf("<Lobby> no template for {}", opener);
    return;
  }
  Global::ButtonClick();
  Global::LoadPrefab(prefab.Get(), CanvasTop.Get());
}

// In these openers the second argument serves only the warning about an unset template.
void Lobby::Btn___Sidebar() { Open(SideBarPrefab, "Btn___Sidebar"); }
void Lobby::Btn___Config() { Open(ConfigPrefab, "Btn___Config"); }
void Lobby::Btn___Guardian() { Open(GuardianPrefab, "Btn___Guardian"); }
void Lobby::Btn___Magic() { Open(MagicPrefab, "Btn___Magic"); }
void Lobby::Btn___DailyReward() { Open(DailyRewardPrefab, "Btn___DailyReward"); }
void Lobby::Btn___FreeGift() { Open(FreeGiftPrefab, "Btn___FreeGift"); }
void Lobby::Btn___Mail() { Open(MailPrefab, "Btn___Mail"); }
void Lobby::Btn___Notice() { Open(NoticePrefab, "Btn___Notice"); }
void Lobby::Btn___QuestMain() { Open(QuestMainPrefab, "Btn___QuestMain"); }
void Lobby::Btn___Album() { Open(AlbumPrefab, "Btn___Album"); }
void Lobby::Btn___Pass() { Open(PassPrefab, "Btn___Pass"); }
void Lobby::Btn___Profile() { Open(ProfilePrefab, "Btn___Profile"); }
void Lobby::Btn___CurrencyOverview() { Open(CurrencyOverviewPrefab, "Btn___CurrencyOverview"); }
void Lobby::Btn___QuestNewbie() { Open(QuestNewbiePrefab, "Btn___QuestNewbie"); }
void Lobby::Btn___Rank() { Open(RankPrefab, "Btn___Rank"); }

// ---- the bottom menu's tabs ----

void Lobby::ToggleMenu(const engine::Ref<engine::GameObject>& prefab, bool on, std::string_view tab,
                       std::string_view openedScreen) {
  if (!prefab) {
    if (on) engine::Log::Warningf("<Lobby.{}> the tab has no page yet", tab);
    return;
  }
  if (on) {
    // A page that is already open is left alone, so a repeated "on" does not stack a second copy.
    if (!OpenScreen(prefab->name)) Btn___LoadPrefab(prefab.Get());
    return;
  }
  // Switching off closes the tab's page and also the screen opened from it: _TabHeroMenu(false)
  // removes the hero page and "HeroMain". An empty name is skipped, so tabs that pass "" close
  // just their page.
  for (std::string_view name : {std::string_view(prefab->name), openedScreen}) {
    if (engine::GameObject* open = name.empty() ? nullptr : OpenScreen(name)) Global::DestroyMe(open);
  }
}

void Lobby::_TabHeroMenu(bool on) { ToggleMenu(HeroMenuPrefab, on, "_TabHeroMenu", "HeroMain"); }
void Lobby::_TabGrowMenu(bool on) { ToggleMenu(GrowMenuPrefab, on, "_TabGrowMenu", ""); }
void Lobby::_TabDungeonMenu(bool on) { ToggleMenu(DungeonMenuPrefab, on, "_TabDungeonMenu", ""); }
void Lobby::_TabSummonMenu(bool on) { ToggleMenu(SummonMenuPrefab, on, "_TabSummonMenu", ""); }
void Lobby::_TabShopMenu(bool on) { ToggleMenu(ShopMenuPrefab, on, "_TabShopMenu", "Shop"); }

// The tab is named by a pointer to member and resolved on the current Instance, so the caller
// needs no lobby of its own.
bool Lobby::CloseThroughTab(engine::Ref<engine::ui::Toggle> Lobby::*tab, engine::GameObject* screen) {
  Lobby* lobby = Instance.Get();
  engine::ui::Toggle* toggle = lobby ? (lobby->*tab).Get() : nullptr;
  if (!toggle || !toggle->isOn() || !screen) return false;
  toggle->SetIsOn(false);
  return lobby->OpenScreen(screen->name) == screen;
}

// Looks at direct children only and takes the first exact match. A screen already being destroyed
// counts as closed, so its page can be opened again at once.
engine::GameObject* Lobby::OpenScreen(std::string_view name) const {
  if (!CanvasTop) return nullptr;
  for (int i = 0; i < CanvasTop->childCount(); ++i) {
    engine::GameObject* child = CanvasTop->GetChild(i);
    if (child && child->name == name && !child->IsDestroying()) return child;
  }
  return nullptr;
}

void Lobby::CloseScreens(const engine::GameObject* keep) {
  if (!CanvasTop) return;
  // Runs backwards because DestroyImmediate takes the child out of the list at once: removing
  // index 3 leaves 0 to 2 where they were, while a forward loop would skip the next child.
  for (int i = CanvasTop->childCount() - 1; i >= 0; --i) {
    engine::GameObject* child = CanvasTop->GetChild(i);
    if (!child || child == keep || child == mainPage_.Get()) continue;
    bool own = std::any_of(own_.begin(), own_.end(), [child](const auto& ref) { return ref.Get() == child; });
    if (!own) engine::DestroyImmediate(child);
  }
}

// ---- generic operations ----

engine::GameObject* Lobby::Btn___LoadPrefab(engine::GameObject* prefab) {
  engine::GameObject* shown = Global::LoadPrefab(prefab, CanvasTop.Get());
  // OpenScreen searches by the template's name. Without this the tabs would not find their page,
  // and would open it twice and fail to close it.
  if (shown) shown->name = prefab->name;
  Global::DestroyCompletedTutorialLayer();
  return shown;
}

void Lobby::Btn___RemovePrefab(engine::GameObject* prefab) {
  // The argument is the template, not the open object; the screen to close is found by the
  // template's name.
  if (!prefab || prefab->name.empty() || !CanvasTop) return;
  if (engine::GameObject* open = OpenScreen(prefab->name)) Global::DestroyMe(open);
  Global::DestroyCompletedTutorialLayer();
}

void Lobby::Btn___SetSpeed(int speed) {
  engine::Time::SetTimeScale(static_cast<float>(speed));
  // Kept in the global state as well; the reset to 1 in OnStart changes the engine's scale but not
  // this value.
  Global::State().TimeScale = static_cast<float>(speed);
}

bool Lobby::SceneAvailable(const std::string& sceneName) {
  // The registered scenes are asked first, since that needs no document to be loaded. The two
  // later lookups only test for presence and drop what they load.
  if (Scenes().IsRegistered(sceneName)) return true;
  auto* source = moxa::AssetSource::Current();
  if (source && source->LoadBytes(sceneName, engine::Templates::kScene).has_value()) return true;
  // Scene archives are not searched as assets: their documents come through the archives' own source.
  return moxa::ArchiveDocuments(moxa::Nexus::Instance())(sceneName, engine::Templates::kScene).has_value();
}

void Lobby::_LoadSceneAdditive(const std::string& sceneName) {
  auto& state = Global::State();
  engine::Scene* loaded = Scenes().GetSceneByName(sceneName);
  if ((loaded && loaded->isLoaded()) || state.LastOpenScene == sceneName) return;
  // Tested before anything is unloaded, so a missing scene leaves the current one in place.
  if (!SceneAvailable(sceneName)) {
    engine::Log::Warningf("<Lobby._LoadSceneAdditive> scene {} is not in the archives", sceneName);
    return;
  }
  // The lobby's own scene is not unloaded: the new scene is added beside it. Any other last scene
  // is replaced.
  if (state.LastOpenScene != kLobbyScene) {
    Global::ButtonClick();
    Global::UnLoadScene(state.LastOpenScene);
  }
  Global::LoadSceneAdditive(sceneName);
}

void Lobby::_UnloadScene(const std::string& sceneName) {
  engine::Scene* loaded = Scenes().GetSceneByName(sceneName);
  if (loaded && loaded->isLoaded()) Scenes().UnloadScene(sceneName);
}

void Lobby::_Restart() {
  // Timers stop first, so that no check runs against the account data cleared below.
  CancelTimers();
  Global::State().LastOpenScene.clear();
  moxa::MailHub::Instance().Clear();
  GameData::AccountProfiles().clear();
  auto sandbox = moxa::Sandbox::Instance();
  // The account is removed from the sandbox and then from this lobby, so neither holds the old one
  // when the login scene loads.
  if (auto held = sandbox->Get(moxa::Sandbox::kAccount)) sandbox->Delete(held);
  account.reset();
  Global::State().profile.reset();
  Global::UnLoadScene(kGameStartScene);
  // Real time, so a changed game speed does not stretch the wait.
  engine::Invoke(
      this, kRestartDelay, [] { Scenes().LoadScene(kLoginScene); }, true);
}

// ---- timers ----

void Lobby::RedDotCheck() { GameData::RedDotCheck(); }

void Lobby::MagicCheck() { GameData::CheckMagic(); }

void Lobby::CheckMail() { moxa::MailHub::Instance().Fetch(); }

void Lobby::StartTimers() {
  // A second call replaces the running timers instead of doubling them.
  CancelTimers();
  timers_[0] = engine::InvokeRepeating(this, kRedDotFirst, kRedDotEvery, [this] { RedDotCheck(); });
  timers_[1] = engine::InvokeRepeating(this, kMagicFirst, kMagicEvery, [this] { MagicCheck(); });
  timers_[2] = engine::InvokeRepeating(this, kMailFirst, kMailEvery, [this] { CheckMail(); });
}

void Lobby::CancelTimers() {
  for (auto& id : timers_) {
    if (id) engine::CancelInvoke(id);
    // An id of 0 means no timer, which TimersRunning relies on.
    id = 0;
  }
}

bool Lobby::TimersRunning() const {
  for (auto id : timers_)
    if (!id) return false;
  return true;
}

// ---- the own public profile ----

void Lobby::RequestOwnProfile() {
  const auto& pid = moxa::WebAPI::Instance().PID();
  // The reply may outlive the lobby. An expired pointer means the object is deleted, a false value
  // that OnDestroy has run; the callbacks test both before they touch this.
  std::weak_ptr<bool> alive = alive_;
  auto failed = [this, alive] {
    if (alive.expired() || !*alive.lock()) return;
    // Asked again from the box, so the lobby never stays without its timers and battle.
    MsgboxPanel::Show(
        [this, alive] {
          if (!alive.expired() && *alive.lock()) RequestOwnProfile();
        },
        GameData::GetTrans(kNetworkError, GameData::kSystemTexts));
  };
  // A missing player id is handled like a failed request: the same box appears, and its button
  // tries again.
  if (!pid) return failed();
  GameData::GetAccountProfile(
      *pid,
      [this, alive](const GameData::Profile& profile) {
        if (!alive.expired() && *alive.lock()) OnOwnProfile(profile);
      },
      false, failed);
}

void Lobby::OnOwnProfile(const moxa::webapi::Profile& profile) {
  auto& state = Global::State();
  state.LastLogoutTime = profile.LastLogoutTime;
  // Read through GetProfile, while the logout time above comes from the reply.
  state.TotalEnemyKill = GameData::GetProfile<int>("TotalEnemyKill");
  GameData::AddQuestAmount("quest_101", 1);
  StartTimers();
  if (auto* header = Header::Instance.Get()) header->UpdateHeaderNumber();
  _LoadSceneAdditive(kGameStartScene);
  // A new player gets the tutorial after a delay and leaves here, so neither the newbie quest icon
  // nor the offline reward is handled for them.
  if (IsNewbie) {
    engine::Invoke(
        this, kTutorialDelay, [this] { ShowTutorial(kNewbieTutorial); }, true);
    return;
  }
  // A value of 1 hides the icon. Any other value shows it and fires its button's click handlers
  // from code, as if the player had pressed it.
  if (GameData::GetProfile<int>(kNewbieQuestCollected) == 1) {
    if (QuestNewbieIcon) QuestNewbieIcon->SetActive(false);
  } else if (QuestNewbieIcon) {
    QuestNewbieIcon->SetActive(true);
    if (auto* button = QuestNewbieIcon->GetComponent<engine::ui::Button>()) button->onClick.Invoke();
  }
  CheckOfflineReward();
}

void Lobby::ShowTutorial(const std::string& name) { GameData::ShowTutorial(name); }
