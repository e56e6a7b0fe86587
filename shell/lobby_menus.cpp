/*
 * Runs the main page, the hero page, the logic-free pages and the arena introduction. The main
 * page works in stages: waking checks the launch path and builds the news receiver, enabling
 * connects it, the first frame draws the portrait and hands out battle rewards, and a timer then
 * fills in rank, score and co-op tries. What must outlive a scene change, such as pending rewards,
 * the game mode and the show-once flags, passes through Global's state, while lasting values go
 * through GameData's profile. Screens are opened from templates on the running lobby's top canvas.
 */
#include "shell/lobby_menus.h"

#include "core/asset_source.h"
#include "core/lua/host.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/platform/video_player.h"
#include "engine/resources.h"
#include "engine/routine.h"
#include "engine/template.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/view.h"
#include "gamedata/date.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/hero_data.h"
#include "gamedata/parse.h"
#include "gamedata/text.h"
#include "shell/behaviours/text_behaviours.h"
#include "shell/common_widgets.h"
#include "shell/header.h"
#include "shell/lobby.h"

#include <algorithm>
#include <chrono>

namespace {

engine::GameObject* TopCanvas() {
  Lobby* lobby = Lobby::Instance.Get();
  return lobby ? lobby->CanvasTop.Get() : nullptr;
}

// While the newbie tutorial runs, a page shows at once when it starts.
void ShowAtOnceDuringTutorial(engine::GameObject* viewLayer) {
  // Called from Awake, so the flag is set before the page's first frame; once the tutorial is
  // complete the view keeps its template setting.
  if (GameData::IsTutorailComplete() || !viewLayer) return;
  if (auto* view = viewLayer->GetComponent<engine::ui::UIView>()) view->instantOnStart = true;
}

}  // namespace

// ---- MainMenu ----

MainMenu::MainMenu(const MainMenu& o)
    : Component(o),
      SideBarPrefab(o.SideBarPrefab),
      ProfilePrefab(o.ProfilePrefab),
      RankPrefab(o.RankPrefab),
      ArenaRewardPrefab(o.ArenaRewardPrefab),
      DailyRewardPrefab(o.DailyRewardPrefab),
      NoticePrefab(o.NoticePrefab),
      StageSelectPrefab(o.StageSelectPrefab),
      QuestPrefab(o.QuestPrefab),
      AdCollectPrefab(o.AdCollectPrefab),
      CoopBtn(o.CoopBtn),
      CoopTimesPerDayLayer(o.CoopTimesPerDayLayer),
      CoopTimesPrefab(o.CoopTimesPrefab),
      CoopCountdownTxtLayer(o.CoopCountdownTxtLayer),
      CoopCountdownTxtPrefab(o.CoopCountdownTxtPrefab),
      Portrait(o.Portrait),
      PortraitIcon(o.PortraitIcon),
      RankTxt(o.RankTxt),
      ScoreTxt(o.ScoreTxt),
      ArenaRewardProgressBar(o.ArenaRewardProgressBar),
      VipChestLayer(o.VipChestLayer),
      UiViewLayer(o.UiViewLayer) {}

MainMenu::~MainMenu() = default;

// A page that fails the launch check gets no Receiver and has stopped_ set, which turns OnEnable,
// OnDisable, OnDestroy and Start into no-ops. The receiver has to be built here because OnEnable
// connects it.
void MainMenu::Awake() {
  if (!Global::checkLaunchSaveSceneName(gameObject())) {
    stopped_ = true;
    return;
  }
  Instance = engine::Ref<MainMenu>(this);
  Receiver = std::make_unique<engine::ui::SignalReceiver>([this](const engine::ui::Signal& s) { ProcessSignal(s); });
  Stream1 = engine::ui::SignalStream::Get(GameData::kNewsSignal, GameData::kNewsReady);
  Stream2 = engine::ui::SignalStream::Get(GameData::kNewsSignal, GameData::kNoticeReady);
  ShowAtOnceDuringTutorial(UiViewLayer.Get());
}

// Pairs with OnDisable, so the page hears news only while it is active. Keep both stream lists the
// same, or a stream stays connected on a hidden page.
void MainMenu::OnEnable() {
  if (!Receiver) return;
  for (auto* stream : {&Stream1, &Stream2})
    if (*stream) Receiver->Connect(**stream);
}

void MainMenu::OnDisable() {
  if (!Receiver) return;
  for (auto* stream : {&Stream1, &Stream2})
    if (*stream) Receiver->Disconnect(**stream);
}

void MainMenu::OnDestroy() {
  if (Receiver) Receiver->DisconnectAll();
}

// Testing Stream1 is enough, since both streams are connected and disconnected together.
bool MainMenu::Listening() const { return Receiver && Stream1 && Receiver->IsConnected(*Stream1); }

void MainMenu::Start() {
  if (stopped_) return;
  std::string portrait = GameData::GetProfile<std::string>(kPortraitKey);
  if (Portrait && !portrait.empty()) {
    std::string art = portrait + kArtSuffix;
    // The bytes are loaded only to learn whether the art exists; if not, the template's own image
    // stays. Portrait "hero_1_1_01_sword_male_n" looks for "hero_1_1_01_sword_male_n_art".
    moxa::AssetSource* source = moxa::AssetSource::Current();
    if (source && source->LoadBytes(art, moxa::asset_type::kSprite))
      Portrait->SetSprite(art);
    else
      engine::Log::Warningf("<MainMenu> the archives have no sprite \"{}\"", art);
  }
  // Unlike the large portrait, the icon is updated even when the profile has no portrait, and with
  // an empty atlas name when no Global object is alive.
  if (PortraitIcon) {
    const Global* global = Global::State().Instance.Get();
    Global::UpdateSprite(portrait, PortraitIcon.Get(), global ? global->HeroIconAtlas.name : "");
  }
  // The header asks for the same news on its first frame; a second answer would process the
  // server mails again while the first batch is still on its way.
  if (!Header::Instance) GameData::GetNewsList();
  if (VipChestLayer) VipChestLayer->SetActive(GameData::VipChestCheck());
  CheckRewardGld();
  // Moves the tutorial on only from step 8 exactly, to step 9; at another step, opening the page
  // changes nothing.
  if (!GameData::IsTutorailComplete() && Global::State().TutorailCompleteStep == kTutorialStepFrom)
    GameData::SetTutorailStep(kTutorialStepTo);
  engine::InvokeRepeating(this, kRedDotFirst, kRedDotEvery, [this] { RedDotCheck(); });
  // Three single checks, 1, 5 and 10 seconds after the first frame, rather than a repeating timer.
  for (float at : kChestChecks) engine::Invoke(this, at, [this] { ChestCheck(); });
  engine::Invoke(this, kInitDelay, [this] { Init(); });
}

// The click is reported before the template is checked, so a button without a screen still
// responds to the tap.
void MainMenu::Open(const engine::Ref<engine::GameObject>& prefab, std::string_view opener) {
  Global::ButtonClick();
  if (!prefab) {
    engine::Log::Warningf("<MainMenu.{}> there is no screen for it yet", opener);
    return;
  }
  Global::LoadPrefab(prefab.Get(), TopCanvas());
}

void MainMenu::_BtnPlayPVP() {
  Global::ButtonClick();
  // The mode is kept in Global because this page's scene is about to be replaced. A profile value
  // of 1, saved by TutorialStart::_BtnStart, skips the introduction and goes straight to the
  // opponent search.
  Global::State().GameStartType = gameStartType::PVP;
  Global::LoadSceneSingle(GameData::GetProfile<int>(kDontShowTutorial) == 1 ? kSearchScene : kTutorialScene);
}

void MainMenu::_BtnPlayCoop() {
  Global::State().GameStartType = gameStartType::COOP;
  Open(StageSelectPrefab, "_BtnPlayCoop");
}

void MainMenu::_BtnProfile() { Open(ProfilePrefab, "_BtnProfile"); }
void MainMenu::_BtnRank() { Open(RankPrefab, "_BtnRank"); }
void MainMenu::_BtnArenaReward() { Open(ArenaRewardPrefab, "_BtnArenaReward"); }
void MainMenu::_BtnDailyReward() { Open(DailyRewardPrefab, "_BtnDailyReward"); }
void MainMenu::_BtnNotice() { Open(NoticePrefab, "_BtnNotice"); }
void MainMenu::_BtnQuest() { Open(QuestPrefab, "_BtnQuest"); }
void MainMenu::_BtnAdCollect() { Open(AdCollectPrefab, "_BtnAdCollect"); }
void MainMenu::_BtnConfig() { Open(SideBarPrefab, "_BtnConfig"); }

void MainMenu::_BtnVipChest() {
  Global::ButtonClick();
  // A tap that got through after the chest was taken, or before it is due, gives nothing.
  if (!GameData::VipChestCheck()) {
    if (VipChestLayer) VipChestLayer->SetActive(false);
    return;
  }
  // The chest is hidden and today's date stored before the reward is processed, so the claim is
  // already recorded when the reward is handed out.
  if (VipChestLayer) VipChestLayer->SetActive(false);
  GameData::SetProfile(kVipChestDateKey, gamedata::FormatDate(Global::GetTodayDate()));
  GameData::ProcessReward(GameData::kConfigTable, kVipChestConfig, "value");
}

// Each pending reward is cleared from Global as it is handed out, so opening the page again grants
// nothing twice. The gold amount is copied into the payload before it is zeroed: 250 gold becomes
// one entry with Currency "GLD" and Amount 250.
void MainMenu::CheckRewardGld() {
  auto& state = Global::State();
  if (state.RewardGLD > 0) {
    moxa::JSONNode payload = moxa::JSONNode::array();
    payload.push_back({{"Currency", "GLD"}, {"Amount", state.RewardGLD}});
    state.RewardGLD = 0;
    GameData::GrandPayload(moxa::Lua::Instance().FromJSON(payload));
  }
  if (!state.ChestName.empty()) {
    std::string chest = std::move(state.ChestName);
    // A moved-from string has an unspecified value, so it is cleared explicitly; otherwise the
    // chest name could still be there on the next visit.
    state.ChestName.clear();
    GameData::ChestGrant(chest, true);
  }
  if (state.FinalScore > 0) {
    GameData::SetProfile("STAR", GameData::GetProfile<std::int64_t>("STAR") + state.FinalScore);
    state.FinalScore = 0;
    // The stars are already in the profile when this fires; the signal makes the header reload its
    // figures.
    engine::Invoke(
        this, kHeaderDelay, [] { engine::ui::Signals::Send(GameData::kHeaderSignal, GameData::kReloadSignal, ""); },
        true);
  }
}

void MainMenu::RedDotCheck() { GameData::RedDotCheck(); }

void MainMenu::ChestCheck() { engine::ui::Signals::Send(kChestSignal, GameData::kReloadSignal, ""); }

// Runs from the timer set in Start and again after each answer to UpdateRankScore, which is how a
// new rank reaches the page.
void MainMenu::Init() {
  int score = GameData::GetProfile<int>("SCORE");
  if (RankTxt) RankTxt->SetText(std::to_string(Global::State().LastMyRank));
  if (ScoreTxt) ScoreTxt->SetText(GameData::GetProfile<std::string>("SCORE"));
  if (auto* bar = ArenaRewardProgressBar.Get()) {
    int prev = GameData::GetScorePrev(), next = GameData::GetScoreNext();
    // Past the last threshold there is no next one: the bar shows full.
    bool past = next <= prev;
    // With thresholds 100 and 200 and a score of 150 the bar runs from 100 to 200 and stands at
    // 150. With 500 as the last threshold and a score of 620 it runs from 500 to 620 and stands at
    // 620. The prev + 1 keeps the range from being empty when the score is exactly 500.
    float max = past ? static_cast<float>(std::max(score, prev + 1)) : static_cast<float>(next);
    bar->SetMinValue(static_cast<float>(prev));
    bar->SetMaxValue(max);
    bar->SetValue(past ? max : static_cast<float>(score));
  }
  CheckDailyCoopTimes();
  CheckDailyReward();
  engine::Resources::UnloadUnusedAssets();
}

void MainMenu::CheckDailyCoopTimes() {
  using std::chrono::days, std::chrono::floor;
  gamedata::DateTime now = Global::GetTodayDate();
  std::string checked = GameData::GetProfile<std::string>(kCoopCheckDateKey);
  // An empty or unreadable stored date leaves the zero date, which differs from today and so leads
  // to a refill.
  gamedata::DateTime last = gamedata::ZeroDate();
  if (!gamedata::Trim(checked).empty()) {
    if (auto parsed = gamedata::ParseDate(checked, {"Profile", kCoopCheckDateKey})) last = *parsed;
  }
  // Whole calendar days are compared, not elapsed hours: a check at 23:50 and another at 00:10
  // refill the tries. A date later than today also counts as different.
  if (floor<days>(last) != floor<days>(now)) {
    // The pass decides only which configuration row is read; both amounts are stored under the
    // same profile key, which is the one read below.
    const char* key = GameData::IsPassExpired() ? kCoopTimesKey : kCoopTimesVipKey;
    GameData::SetProfile(kCoopTimesKey, GameData::GetConfig<std::int64_t>(key));
    GameData::SetProfile(kCoopCheckDateKey, gamedata::FormatDate(now));
  }
  int tries = GameData::GetProfile<int>(kCoopTimesKey);
  if (tries <= 0) {
    if (CoopBtn) CoopBtn->SetInteractable(false);
    if (!CoopCountdownTxtPrefab) return;
    engine::GameObject* shown = Global::LoadPrefab(CoopCountdownTxtPrefab.Get(), CoopCountdownTxtLayer.Get());
    if (auto* countdown = shown ? shown->GetComponent<CountdownTxt>() : nullptr) {
      countdown->From = gamedata::FormatDateTime(now);
      // The target is the coming midnight, so at 21:15 the countdown covers 2 hours 45 minutes.
      // Adding a day to the date, not to its text, carries over month and year ends.
      countdown->To = gamedata::FormatDate(floor<days>(now) + days(1)) + " 00:00:00";
      countdown->DisplaySeconds = true;
    }
    return;
  }
  if (!CoopTimesPrefab) return;
  // One icon is added for each try left.
  for (int i = 0; i < tries; ++i) Global::LoadPrefab(CoopTimesPrefab.Get(), CoopTimesPerDayLayer.Get());
}

void MainMenu::CheckDailyReward() {
  auto& state = Global::State();
  // During the tutorial the flag is left set, so a later Init can still open the reward. After it,
  // the flag is cleared below even when no reward is due, which limits this to one attempt.
  if (!GameData::IsTutorailComplete() || !state.ShowDailyReward) return;
  bool due = std::find(state.RedDotList.begin(), state.RedDotList.end(), RedDot::DailyReward) != state.RedDotList.end();
  if (due)
    engine::Invoke(
        this, kDailyRewardDelay, [this] { _BtnDailyReward(); }, true);
  state.ShowDailyReward = false;
}

void MainMenu::ProcessSignal(const engine::ui::Signal& signal) {
  if (!GameData::IsTutorailComplete()) return;
  if (signal.name == GameData::kNewsReady) {
    GameData::NewsReadyProcess();
  } else if (signal.name == GameData::kNoticeReady) {
    auto& state = Global::State();
    // The flag is cleared before the delayed opening is scheduled, so a second notice signal
    // within the delay does not open the board twice.
    if (!state.ShowNotice) return;
    state.ShowNotice = false;
    engine::Invoke(
        this, kNoticeDelay, [this] { _BtnNotice(); }, true);
  }
}

void MainMenu::UpdateRankScore(const std::string& board) {
  // The answer may arrive after the page is gone, so the callback holds a Ref and not the bare
  // pointer. Rank and score are stored in Global either way; only the redraw needs a living page.
  // An empty or non-object answer counts as rank 0 and score 0.
  engine::Ref<MainMenu> self(this);
  GameData::ReadMyRank(
      board,
      [self](const moxa::JSONNode& answer) {
        auto& state = Global::State();
        bool none = !answer.is_object() || answer.empty();
        state.LastMyRank = none ? 0 : answer.value("Rank", 0);
        state.LastMyScore = none ? 0 : answer.value("Score", 0);
        if (MainMenu* menu = self.Get()) menu->Init();
      },
      -1);
}

// ---- HeroMenu ----

void HeroMenu::Awake() {
  if (!Global::checkLaunchSaveSceneName(gameObject())) {
    stopped_ = true;
    return;
  }
  Instance = engine::Ref<HeroMenu>(this);
  ShowAtOnceDuringTutorial(UiViewLayer.Get());
}

void HeroMenu::Start() {
  if (stopped_) return;
  Lobby* lobby = Lobby::Instance.Get();
  // Must come before the hero screen is opened at the end, or that screen would be closed as well.
  // This page passes itself as the one to keep.
  if (lobby) lobby->CloseScreens(gameObject());
  if (TeamGroupPrefab) Global::LoadPrefab(TeamGroupPrefab.Get(), TeamGroupLayer.Get());
  HeroData::GetOwnedHero();
  LoadOwnedHeros();
  LoadUnownedHeros();
  // The hero screen, a layer above the shell, comes by its template's name.
  engine::GameObject* screen = engine::Templates::Load(kHeroScreen);
  if (!screen) {
    engine::Log::Warningf("<HeroMenu> there is no hero screen \"{}\" yet", kHeroScreen);
    return;
  }
  // The instance is given the template's name because the lobby finds and closes the hero tab's
  // screen by that name.
  if (engine::GameObject* shown = Global::LoadPrefab(screen, TopCanvas())) shown->name = kHeroScreen;
}

// The layer is emptied first, so calling this again rebuilds the tiles instead of adding
// duplicates. The team mark is optional: a tile without an "InTeam" child is shown without one.
void HeroMenu::LoadOwnedHeros() {
  engine::GameObject* layer = OwnedLayer.Get();
  if (!layer) return;
  TransformEx::Clear(layer->transform());
  for (const auto& [id, info] : HeroData::State().OwnedHero) {
    if (id.empty()) continue;
    engine::GameObject* tile = HeroData::AddHeroIcon(id, layer);
    if (engine::GameObject* mark = tile ? tile->Find(kInTeamMark) : nullptr)
      mark->SetActive(HeroData::isHeroInCurrentTeam(id));
  }
}

void HeroMenu::LoadUnownedHeros() {
  engine::GameObject* layer = UnownedLayer.Get();
  if (!layer) return;
  TransformEx::Clear(layer->transform());
  for (const auto& [id, info] : HeroData::State().UnownedHero)
    if (!id.empty()) HeroData::AddHeroIcon(id, layer);
}

// ---- pages without logic ----

void SocialMenu::Awake() { Global::checkLaunchSaveSceneName(gameObject()); }
// The check's result is ignored because these pages have no later step to hold back.
void EventMenu::Awake() { Global::checkLaunchSaveSceneName(gameObject()); }
void ClanMenu::Awake() { Global::checkLaunchSaveSceneName(gameObject()); }

void LobbyPrefabButton::_BtnLoadPrefab() {
  Global::ButtonClick();
  Lobby* lobby = Lobby::Instance.Get();
  if (!lobby || !Prefab) {
    engine::Log::Warningf("<LobbyPrefabButton> {} opens nothing: {}", gameObject()->name,
                          lobby ? "no template" : "no lobby");
    return;
  }
  lobby->Btn___LoadPrefab(Prefab.Get());
}

// ---- TutorialStart ----

void TutorialStart::Start() { _BtnLoadVideo(1); }

void TutorialStart::_BtnLoadVideo(int index) {
  engine::VideoPlayer* players[] = {videoPlayer1.Get(), videoPlayer2.Get(), videoPlayer3.Get(), videoPlayer4.Get()};
  for (auto* player : players)
    if (player) player->Stop();
  // The range test comes first, so an index outside 1 to 4 never reaches the array; index 1 maps
  // to element 0.
  if (index >= 1 && index <= 4 && players[index - 1]) players[index - 1]->Play();
}

void TutorialStart::_BtnStart() {
  Global::ButtonClick();
  // Only a switched-on toggle is saved; leaving it off does not erase an earlier choice. The game
  // mode was already set by the button that led here.
  if (uiToggle && uiToggle->isOn()) GameData::SetProfile(MainMenu::kDontShowTutorial, std::int64_t{1});
  Global::LoadSceneSingle(MainMenu::kSearchScene);
}
