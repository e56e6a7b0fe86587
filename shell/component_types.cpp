#include "shell/component_types.h"

#include "engine/reflection.h"
#include "engine/ui/graphic.h"
#include "engine/ui/view.h"
#include "shell/launch.h"
#include "shell/msgbox_panel.h"
#include "shell/toast.h"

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
  });
}
