/*
 * Fills the engine's type registry with the shell's components, pairing text names with pointers
 * to their fields and methods. One public function does the work behind a once-guard: it registers
 * the world's types first, then the shell's, and ends with the lobby menus through a local helper
 * that writes to the same registry. Member pointers are checked when the code is built, but the
 * strings are not, so a renamed member needs its string considered separately. A new component or
 * member has to be added here before it can be found by name.
 */
#include "shell/component_types.h"

#include "engine/reflection.h"
#include "engine/ui/graphic.h"
#include "engine/ui/view.h"
#include "shell/common_widgets.h"
#include "engine/audio.h"
#include "engine/platform/video_player.h"
#include "shell/header.h"
#include "shell/launch.h"
#include "shell/lobby.h"
#include "shell/lobby_menus.h"
#include "shell/login.h"
#include "shell/msgbox_panel.h"
#include "shell/toast.h"
#include "shell/tutorial_layer.h"
#include "shell/web_view_show.h"
#include "world/component_types.h"

#include <mutex>

namespace {

// Takes the registry by reference, so these entries join the ones its caller has made. It has no
// guard of its own and relies on being called from inside the once-block.
void RegisterLobbyMenuTypes(engine::TypeRegistry& r) {
  // Each chain is one statement that ends at its semicolon, so a new member goes before it.
  // RedDotCheck here is a method of the menu, not the component class of the same name. Names such
  // as RankPrefab and ProfilePrefab also occur under Lobby; each entry is tied to its own class,
  // so a change to one has to be weighed for the other.
  r.Register<MainMenu>()
      .Field("SideBarPrefab", &MainMenu::SideBarPrefab)
      .Field("ProfilePrefab", &MainMenu::ProfilePrefab)
      .Field("RankPrefab", &MainMenu::RankPrefab)
      .Field("ArenaRewardPrefab", &MainMenu::ArenaRewardPrefab)
      .Field("DailyRewardPrefab", &MainMenu::DailyRewardPrefab)
      .Field("NoticePrefab", &MainMenu::NoticePrefab)
      .Field("StageSelectPrefab", &MainMenu::StageSelectPrefab)
      .Field("QuestPrefab", &MainMenu::QuestPrefab)
      .Field("AdCollectPrefab", &MainMenu::AdCollectPrefab)
      .Field("CoopBtn", &MainMenu::CoopBtn)
      .Field("CoopTimesPerDayLayer", &MainMenu::CoopTimesPerDayLayer)
      .Field("CoopTimesPrefab", &MainMenu::CoopTimesPrefab)
      .Field("CoopCountdownTxtLayer", &MainMenu::CoopCountdownTxtLayer)
      .Field("CoopCountdownTxtPrefab", &MainMenu::CoopCountdownTxtPrefab)
      .Field("Portrait", &MainMenu::Portrait)
      .Field("PortraitIcon", &MainMenu::PortraitIcon)
      .Field("RankTxt", &MainMenu::RankTxt)
      .Field("ScoreTxt", &MainMenu::ScoreTxt)
      .Field("ArenaRewardProgressBar", &MainMenu::ArenaRewardProgressBar)
      .Field("VipChestLayer", &MainMenu::VipChestLayer)
      .Field("UiViewLayer", &MainMenu::UiViewLayer)
      .Method("_BtnPlayPVP", &MainMenu::_BtnPlayPVP)
      .Method("_BtnPlayCoop", &MainMenu::_BtnPlayCoop)
      .Method("_BtnProfile", &MainMenu::_BtnProfile)
      .Method("_BtnRank", &MainMenu::_BtnRank)
      .Method("_BtnArenaReward", &MainMenu::_BtnArenaReward)
      .Method("_BtnDailyReward", &MainMenu::_BtnDailyReward)
      .Method("_BtnNotice", &MainMenu::_BtnNotice)
      .Method("_BtnQuest", &MainMenu::_BtnQuest)
      .Method("_BtnAdCollect", &MainMenu::_BtnAdCollect)
      .Method("_BtnConfig", &MainMenu::_BtnConfig)
      .Method("_BtnVipChest", &MainMenu::_BtnVipChest)
      .Method("UpdateRankScore", &MainMenu::UpdateRankScore)
      .Method("RedDotCheck", &MainMenu::RedDotCheck)
      .Method("ChestCheck", &MainMenu::ChestCheck)
      .Method("Init", &MainMenu::Init);
  // The two layers for owned and unowned heroes are bound separately, but only LoadOwnedHeros is
  // callable by name.
  r.Register<HeroMenu>()
      .Field("TeamGroupLayer", &HeroMenu::TeamGroupLayer)
      .Field("TeamGroupPrefab", &HeroMenu::TeamGroupPrefab)
      .Field("OwnedLayer", &HeroMenu::OwnedLayer)
      .Field("UnownedLayer", &HeroMenu::UnownedLayer)
      .Field("UiViewLayer", &HeroMenu::UiViewLayer)
      .Method("LoadOwnedHeros", &HeroMenu::LoadOwnedHeros);
  // This menu and the next two are registered by type alone, with no field or method to bind by
  // name.
  r.Register<SocialMenu>();
  r.Register<EventMenu>();
  r.Register<ClanMenu>();
  // The button has one prefab and one handler, so the same type can serve different buttons that
  // differ only in the prefab assigned.
  r.Register<LobbyPrefabButton>()
      .Field("Prefab", &LobbyPrefabButton::Prefab)
      .Method("_BtnLoadPrefab", &LobbyPrefabButton::_BtnLoadPrefab);
  // The four players are separate fields, not a list, so a fifth would need a new member and its
  // own line here.
  r.Register<TutorialStart>()
      .Field("videoPlayer1", &TutorialStart::videoPlayer1)
      .Field("videoPlayer2", &TutorialStart::videoPlayer2)
      .Field("videoPlayer3", &TutorialStart::videoPlayer3)
      .Field("videoPlayer4", &TutorialStart::videoPlayer4)
      .Field("uiToggle", &TutorialStart::uiToggle)
      .Method("_BtnLoadVideo", &TutorialStart::_BtnLoadVideo)
      .Method("_BtnStart", &TutorialStart::_BtnStart);
}

}  // namespace

// Can be called repeatedly and from several threads: the first call does the work and the others
// wait for it to finish. If it throws, the flag stays unset and the next call runs the block again
// from the top. The block must not call this function itself, as it would then wait on its own
// completion.
void RegisterShellComponentTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The world's types go in before the shell's, ahead of the Lobby entry below, which names a
    // type from the world's namespace.
    moxa::RegisterWorldComponentTypes();
    // The reference matters: a plain auto would ask for a copy, and entries made there would not
    // reach the shared registry.
    auto& r = engine::TypeRegistry::Get();
    // Confirm has more than one overload, and the cast picks the one without arguments; the bare
    // name would not say which is meant. Members of different types share one chain because each
    // type is taken from its member pointer.
    r.Register<MsgboxPanel>()
        .Field("ConfirmTxt", &MsgboxPanel::ConfirmTxt)
        .Field("CancelTxt", &MsgboxPanel::CancelTxt)
        .Field("ContentUI", &MsgboxPanel::ContentUI)
        .Field("Container", &MsgboxPanel::Container)
        .Field("YesBtn", &MsgboxPanel::YesBtn)
        .Field("NoBtn", &MsgboxPanel::NoBtn)
        .Field("Success", &MsgboxPanel::Success)
        .Field("Error", &MsgboxPanel::Error)
        .Field("Alpha", &MsgboxPanel::Alpha)
        .Field("Title", &MsgboxPanel::Title)
        .Field("Content", &MsgboxPanel::Content)
        .Field("MsgOnly", &MsgboxPanel::MsgOnly)
        .Field("FunctionName", &MsgboxPanel::FunctionName)
        .Method("Confirm", static_cast<void (MsgboxPanel::*)()>(&MsgboxPanel::Confirm))
        .Method("CloseMe", &MsgboxPanel::CloseMe)
        .Method("TweenComplete", &MsgboxPanel::TweenComplete)
        .Method("SetText", &MsgboxPanel::SetText);
    // CloseTime is bound next to the view and content, so the display time can be set as data, and
    // hiding and closing are separate names.
    r.Register<Toast>()
        .Field("uiView", &Toast::uiView)
        .Field("Content", &Toast::Content)
        .Field("CloseTime", &Toast::CloseTime)
        .Method("ReadyToHide", &Toast::ReadyToHide)
        .Method("Hide", &Toast::Hide)
        .Method("CloseMe", &Toast::CloseMe);
    // The two logos are separate fields, as they are in Login below. The obsolete-client and
    // maintenance handlers are bound by name, so renaming either string affects whoever looks it
    // up.
    r.Register<Launch>()
        .Field("launchMessage", &Launch::launchMessage)
        .Field("progressBar", &Launch::progressBar)
        .Field("progressText", &Launch::progressText)
        .Field("LogoTw", &Launch::LogoTw)
        .Field("LogoEn", &Launch::LogoEn)
        .Method("TraitInit", &Launch::TraitInit)
        .Method("OnClientObsolete", &Launch::OnClientObsolete)
        .Method("OnMaintenanceInProgress", &Launch::OnMaintenanceInProgress);
    // Each sign-in route has its own handler name, so adding a route means a new method and a new
    // line. GoogleSignOutBtn does not follow the _Btn prefix of the others; keep the spelling,
    // since the lookup text is exactly this string.
    r.Register<Login>()
        .Field("LogoTw", &Login::LogoTw)
        .Field("LogoEn", &Login::LogoEn)
        .Field("LoginLayer", &Login::LoginLayer)
        .Field("AppleSignInObj", &Login::AppleSignInObj)
        .Field("AgreeLayer", &Login::AgreeLayer)
        .Field("WebViewPrefab", &Login::WebViewPrefab)
        .Field("canvas", &Login::canvas)
        .Method("_BtnGuestLogin", &Login::_BtnGuestLogin)
        .Method("_BtnAppleSignIn", &Login::_BtnAppleSignIn)
        .Method("_BtnGoogleSignIn", &Login::_BtnGoogleSignIn)
        .Method("_BtnFacebookSignIn", &Login::_BtnFacebookSignIn)
        .Method("GoogleSignOutBtn", &Login::GoogleSignOutBtn)
        .Method("_BtnAgree", &Login::_BtnAgree)
        .Method("_BtnShowTermsofService", &Login::_BtnShowTermsofService)
        .Method("_BtnShowPrivacyPolicy", &Login::_BtnShowPrivacyPolicy);
    // Gives each listed RedDot value a text name, spelled like its enumerator. It comes before
    // RedDotCheck, whose redDot field has this type. A new enumerator needs a pair here as well,
    // because the compiler does not notice one that is left out.
    r.RegisterEnum<RedDot>("RedDot", {{"None", RedDot::None},
                                      {"StarReward", RedDot::StarReward},
                                      {"ArenaReward", RedDot::ArenaReward},
                                      {"UnreadMail", RedDot::UnreadMail},
                                      {"DailyReward", RedDot::DailyReward},
                                      {"QuestReward", RedDot::QuestReward},
                                      {"AdCollect", RedDot::AdCollect},
                                      {"AlbumWeapon", RedDot::AlbumWeapon},
                                      {"AlbumGear", RedDot::AlbumGear},
                                      {"AlbumFairy", RedDot::AlbumFairy},
                                      {"FreeGift", RedDot::FreeGift},
                                      {"PassStage", RedDot::PassStage},
                                      {"PassLevel", RedDot::PassLevel},
                                      {"QuestDaily", RedDot::QuestDaily},
                                      {"QuestRepeat", RedDot::QuestRepeat},
                                      {"QuestNewbie", RedDot::QuestNewbie},
                                      {"Mission", RedDot::Mission}});
    // The subscription token is not bound and the copy constructor skips it too, so a copied
    // marker starts without one and subscribes for itself when enabled. Calling RedDotCheck_ by
    // name at any time is harmless, as it only sets the dot from the current list.
    r.Register<RedDotCheck>()
        .Field("redDot", &RedDotCheck::redDot)
        .Field("RedDotImage", &RedDotCheck::RedDotImage)
        .Method("RedDotCheck_", &RedDotCheck::RedDotCheck_);
    // These are the same six members that the copy constructor lists by hand. A new field has to
    // be added in both places, or copies will lose its value.
    r.Register<RewardIcon>()
        .Field("Rarity", &RewardIcon::Rarity)
        .Field("Icon", &RewardIcon::Icon)
        .Field("AmountTxt", &RewardIcon::AmountTxt)
        .Field("ItemType", &RewardIcon::ItemType)
        .Field("Content", &RewardIcon::Content)
        .Field("Amount", &RewardIcon::Amount);
    // Nothing to bind: the component does its work in Awake on its own object and holds no
    // settings.
    r.Register<RemoveChild>();
    // Only the event is bound. fired_ is private state, and a copy starts with it false, so a
    // screen made from a template can answer the back key even if the template's own had fired.
    r.Register<BackKey>().Field("onBack", &BackKey::onBack);
    // UITabShopMenu is also a field name under Lobby; the two are separate entries on separate
    // classes and must each be assigned.
    r.Register<Header>()
        .Field("SliderExp", &Header::SliderExp)
        .Field("Icon", &Header::Icon)
        .Field("LvTxt", &Header::LvTxt)
        .Field("Username", &Header::Username)
        .Field("Diamond", &Header::Diamond)
        .Field("Gold", &Header::Gold)
        .Field("UITabShopMenu", &Header::UITabShopMenu)
        .Method("UpdateHeaderNumber", &Header::UpdateHeaderNumber)
        .Method("_BtnStarReward", &Header::_BtnStarReward)
        .Method("_BtnDiamondShop", &Header::_BtnDiamondShop)
        .Method("_BtnGoldShop", &Header::_BtnGoldShop);
    // A single reference to bind, so the chain fits on one line.
    r.Register<TutorialCutout>().Field("Hole", &TutorialCutout::Hole);
    // The field button is in lower case, unlike its neighbours; the string repeats the member's
    // spelling and should change only together with the data that uses it.
    r.Register<TutorialLayer>()
        .Field("IndexId", &TutorialLayer::IndexId)
        .Field("MaskStart", &TutorialLayer::MaskStart)
        .Field("SpawnPrefabAfterDestroy", &TutorialLayer::SpawnPrefabAfterDestroy)
        .Field("DelayShowThisTimed", &TutorialLayer::DelayShowThisTimed)
        .Field("TapToClose", &TutorialLayer::TapToClose)
        .Field("TapClick", &TutorialLayer::TapClick)
        .Field("button", &TutorialLayer::button)
        .Method("DestroyMe", &TutorialLayer::DestroyMe);
    // Check is bound so that the unlock can be tested again by name, with the stage and its label
    // as data.
    r.Register<UnlockByStage>()
        .Field("UnlockAfterStage", &UnlockByStage::UnlockAfterStage)
        .Field("StageTxt", &UnlockByStage::StageTxt)
        .Method("Check", &UnlockByStage::Check);
    // The second template argument names moxa::Kosmos alongside Lobby, which no other entry here
    // does; keep it when editing the chain. The handlers use two naming styles, Btn___ with three
    // underscores and a single leading underscore, and both are part of the lookup text, so
    // evening them out would break references by name.
    r.Register<Lobby, moxa::Kosmos>()
        .Field("CanvasTop", &Lobby::CanvasTop)
        .Field("CanvasTopDownFixed", &Lobby::CanvasTopDownFixed)
        .Field("BlankLayer", &Lobby::BlankLayer)
        .Field("QuestNewbieIcon", &Lobby::QuestNewbieIcon)
        .Field("UITabHeroMenu", &Lobby::UITabHeroMenu)
        .Field("UITabGrowMenu", &Lobby::UITabGrowMenu)
        .Field("UITabDungeonMenu", &Lobby::UITabDungeonMenu)
        .Field("UITabSummonMenu", &Lobby::UITabSummonMenu)
        .Field("UITabShopMenu", &Lobby::UITabShopMenu)
        .Field("BgAudio", &Lobby::BgAudio)
        .Field("ConfigPrefab", &Lobby::ConfigPrefab)
        .Field("SideBarPrefab", &Lobby::SideBarPrefab)
        .Field("GuardianPrefab", &Lobby::GuardianPrefab)
        .Field("MagicPrefab", &Lobby::MagicPrefab)
        .Field("DailyRewardPrefab", &Lobby::DailyRewardPrefab)
        .Field("FreeGiftPrefab", &Lobby::FreeGiftPrefab)
        .Field("MailPrefab", &Lobby::MailPrefab)
        .Field("NoticePrefab", &Lobby::NoticePrefab)
        .Field("QuestMainPrefab", &Lobby::QuestMainPrefab)
        .Field("AlbumPrefab", &Lobby::AlbumPrefab)
        .Field("PassPrefab", &Lobby::PassPrefab)
        .Field("ProfilePrefab", &Lobby::ProfilePrefab)
        .Field("CurrencyOverviewPrefab", &Lobby::CurrencyOverviewPrefab)
        .Field("QuestNewbiePrefab", &Lobby::QuestNewbiePrefab)
        .Field("RankPrefab", &Lobby::RankPrefab)
        .Field("OfflineRewardPrefab", &Lobby::OfflineRewardPrefab)
        .Field("LoseAdvisePrefab", &Lobby::LoseAdvisePrefab)
        .Field("DeathRewardPrefab", &Lobby::DeathRewardPrefab)
        .Field("UiFxUpgrade", &Lobby::UiFxUpgrade)
        .Field("MainMenuPrefab", &Lobby::MainMenuPrefab)
        .Field("HeroMenuPrefab", &Lobby::HeroMenuPrefab)
        .Field("GrowMenuPrefab", &Lobby::GrowMenuPrefab)
        .Field("DungeonMenuPrefab", &Lobby::DungeonMenuPrefab)
        .Field("SummonMenuPrefab", &Lobby::SummonMenuPrefab)
        .Field("ShopMenuPrefab", &Lobby::ShopMenuPrefab)
        .Method("Btn___Sidebar", &Lobby::Btn___Sidebar)
        .Method("Btn___Config", &Lobby::Btn___Config)
        .Method("Btn___Guardian", &Lobby::Btn___Guardian)
        .Method("Btn___Magic", &Lobby::Btn___Magic)
        .Method("Btn___DailyReward", &Lobby::Btn___DailyReward)
        .Method("Btn___FreeGift", &Lobby::Btn___FreeGift)
        .Method("Btn___Mail", &Lobby::Btn___Mail)
        .Method("Btn___Notice", &Lobby::Btn___Notice)
        .Method("Btn___QuestMain", &Lobby::Btn___QuestMain)
        .Method("Btn___Album", &Lobby::Btn___Album)
        .Method("Btn___Pass", &Lobby::Btn___Pass)
        .Method("Btn___Profile", &Lobby::Btn___Profile)
        .Method("Btn___CurrencyOverview", &Lobby::Btn___CurrencyOverview)
        .Method("Btn___QuestNewbie", &Lobby::Btn___QuestNewbie)
        .Method("Btn___Rank", &Lobby::Btn___Rank)
        .Method("Btn___SetSpeed", &Lobby::Btn___SetSpeed)
        .Method("_LoadSceneAdditive", &Lobby::_LoadSceneAdditive)
        .Method("_UnloadScene", &Lobby::_UnloadScene)
        .Method("_Restart", &Lobby::_Restart)
        .Method("RedDotCheck", &Lobby::RedDotCheck)
        .Method("MagicCheck", &Lobby::MagicCheck)
        .Method("CheckMail", &Lobby::CheckMail)
        .Method("_TabHeroMenu", &Lobby::_TabHeroMenu)
        .Method("_TabGrowMenu", &Lobby::_TabGrowMenu)
        .Method("_TabDungeonMenu", &Lobby::_TabDungeonMenu)
        .Method("_TabSummonMenu", &Lobby::_TabSummonMenu)
        .Method("_TabShopMenu", &Lobby::_TabShopMenu);
    // URL is a bound field, so one component type can show different pages depending on the value
    // it is given.
    r.Register<WebViewShow>()
        .Field("URL", &WebViewShow::URL)
        .Field("WebViewContainer", &WebViewShow::WebViewContainer)
        .Method("_BtnCloseMe", &WebViewShow::_BtnCloseMe);
    // Runs inside the once-block, so the menu types are registered once together with the rest,
    // and a waiting caller returns only after they are in.
    RegisterLobbyMenuTypes(r);
  });
}
