#include "shell/component_types.h"

#include "engine/reflection.h"
#include "engine/ui/graphic.h"
#include "engine/ui/view.h"
#include "shell/common_widgets.h"
#include "shell/launch.h"
#include "shell/login.h"
#include "shell/msgbox_panel.h"
#include "shell/toast.h"
#include "shell/web_view_show.h"

#include <mutex>

void RegisterShellComponentTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto& r = engine::TypeRegistry::Get();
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
    r.Register<Toast>()
        .Field("uiView", &Toast::uiView)
        .Field("Content", &Toast::Content)
        .Field("CloseTime", &Toast::CloseTime)
        .Method("ReadyToHide", &Toast::ReadyToHide)
        .Method("Hide", &Toast::Hide)
        .Method("CloseMe", &Toast::CloseMe);
    r.Register<Launch>()
        .Field("launchMessage", &Launch::launchMessage)
        .Field("progressBar", &Launch::progressBar)
        .Field("progressText", &Launch::progressText)
        .Field("LogoTw", &Launch::LogoTw)
        .Field("LogoEn", &Launch::LogoEn)
        .Method("TraitInit", &Launch::TraitInit)
        .Method("OnClientObsolete", &Launch::OnClientObsolete)
        .Method("OnMaintenanceInProgress", &Launch::OnMaintenanceInProgress);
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
    r.Register<RedDotCheck>()
        .Field("redDot", &RedDotCheck::redDot)
        .Field("RedDotImage", &RedDotCheck::RedDotImage)
        .Method("RedDotCheck_", &RedDotCheck::RedDotCheck_);
    r.Register<RewardIcon>()
        .Field("Rarity", &RewardIcon::Rarity)
        .Field("Icon", &RewardIcon::Icon)
        .Field("AmountTxt", &RewardIcon::AmountTxt)
        .Field("ItemType", &RewardIcon::ItemType)
        .Field("Content", &RewardIcon::Content)
        .Field("Amount", &RewardIcon::Amount);
    r.Register<RemoveChild>();
    r.Register<WebViewShow>()
        .Field("URL", &WebViewShow::URL)
        .Field("WebViewContainer", &WebViewShow::WebViewContainer)
        .Method("_BtnCloseMe", &WebViewShow::_BtnCloseMe);
  });
}
