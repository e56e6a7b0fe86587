/*
 * Fills the header from the profile and the wallet, and answers signals from three streams. Awake
 * creates the receiver and fetches the streams, OnEnable and OnDisable connect and disconnect
 * them, and ProcessSignal picks the reaction by the signal's name alone, without looking at its
 * category. The notice flag it clears lives in the global state, so it outlasts a single header.
 */
#include "shell/header.h"

#include "core/profile.h"
#include "core/text_format.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/routine.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "shell/lobby.h"

#include <cstdint>
#include <string>

Header::Header(const Header& o)
    : Component(o),
      SliderExp(o.SliderExp),
      Icon(o.Icon),
      LvTxt(o.LvTxt),
      Username(o.Username),
      Diamond(o.Diamond),
      Gold(o.Gold),
      UITabShopMenu(o.UITabShopMenu) {}

Header::~Header() = default;

void Header::Awake() {
  // A header stopped here does not become Instance and has no Receiver, so OnEnable, OnDisable and
  // OnDestroy do nothing and Start asks for no news.
  if (!Global::State().isLandingLoaded) {
    stopped_ = true;
    Global::checkLaunchSaveSceneName(gameObject());
    return;
  }
  Instance = engine::Ref<Header>(this);
  for (auto* text : {LvTxt.Get(), Username.Get(), Diamond.Get(), Gold.Get()})
    if (text) text->SetText("");
  // Icon and bar stay hidden until UpdateHeaderNumber shows them again.
  if (Icon) Icon->SetEnabled(false);
  if (SliderExp) SliderExp->gameObject()->SetActive(false);
  Receiver = std::make_unique<engine::ui::SignalReceiver>([this](const engine::ui::Signal& s) { ProcessSignal(s); });
  streams_[0] = engine::ui::SignalStream::Get(GameData::kHeaderSignal, GameData::kReloadSignal);
  streams_[1] = engine::ui::SignalStream::Get(kNewsCategory, kReadyName);
  streams_[2] = engine::ui::SignalStream::Get(kNewsCategory, kNoticeReadyName);
}

void Header::OnEnable() {
  if (!Receiver) return;
  for (auto& stream : streams_)
    if (stream) Receiver->Connect(*stream);
}

void Header::OnDisable() {
  if (!Receiver) return;
  for (auto& stream : streams_)
    if (stream) Receiver->Disconnect(*stream);
}

void Header::OnDestroy() {
  if (Receiver) Receiver->DisconnectAll();
}

// The first stream stands for all three, which are connected and disconnected together.
bool Header::Listening() const { return Receiver && streams_[0] && Receiver->IsConnected(*streams_[0]); }

void Header::Start() {
  if (stopped_) return;
  GameData::GetNewsList();
}

void Header::ProcessSignal(const engine::ui::Signal& signal) {
  if (signal.name == GameData::kReloadSignal) {
    UpdateHeaderNumber();
  } else if (signal.name == kReadyName) {
    GameData::NewsReadyProcess();
  } else if (signal.name == kNoticeReadyName) {
    auto& state = Global::State();
    if (!state.ShowNotice) return;
    // Cleared before the delay starts, so a second signal within that half second schedules
    // nothing.
    state.ShowNotice = false;
    engine::Invoke(
        this, kNoticeDelay,
        [] {
          // Looked up when the delay ends, as the lobby may be gone by then.
          if (auto* lobby = Lobby::Instance.Get()) lobby->Btn___Notice();
        },
        true);
  }
}

void Header::UpdateHeaderNumber() {
  const auto& profile = Global::State().profile;
  if (Icon) {
    const Global* global = Global::State().Instance.Get();
    // No profile gives an empty icon name and no Global an empty atlas name; the image is enabled
    // in either case.
    Global::UpdateSprite(profile ? profile->Icon() : std::string(), Icon.Get(), global ? global->UiAtlas.name : "");
    Icon->SetEnabled(true);
  }
  if (Username) Username->SetText(GameData::GetProfile<std::string>("Name"));
  int lv = GameData::GetProfile<int>("LV");
  if (SliderExp) {
    SliderExp->SetMinValue(0);
    // The bar ends at the next level's figure: at level 4 its maximum is GetAccountLvExp(5).
    SliderExp->SetMaxValue(static_cast<float>(GameData::GetAccountLvExp(lv + 1)));
    SliderExp->SetValue(static_cast<float>(GameData::GetWallet("EXP")));
    SliderExp->gameObject()->SetActive(true);
  }
  if (Diamond) Diamond->SetText(moxa::TextFormat::FormatValue(GameData::GetWallet("DIA"), "N0"));
  if (Gold) Gold->SetText(Global::ConvertToCustomFormat(static_cast<double>(GameData::GetWallet("GLD"))));
  if (LvTxt) LvTxt->SetText(kLevelPrefix + std::to_string(lv));
}

void Header::_BtnStarReward() { Global::ButtonClick(); }
void Header::_BtnDiamondShop() { OpenShop(); }
void Header::_BtnGoldShop() { OpenShop(); }

void Header::OpenShop() {
  Global::ButtonClick();
  auto* tab = UITabShopMenu.Get();
  if (!tab) return;
  tab->gameObject()->SetActive(true);
  // Pressing an already selected tab still opens its menu.
  tab->SetIsOnWithoutNotify(false);
  // After the silent switch to off this is a real change, so the listeners are told.
  tab->SetIsOn(true);
}
