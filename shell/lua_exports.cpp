#include "shell/lua_exports.h"

#include "core/lua/bind.h"
#include "shell/msgbox_panel.h"
#include "shell/toast.h"

#include <functional>
#include <mutex>
#include <string>

void RegisterShellLuaExports() {
  static std::once_flag once;
  std::call_once(once, [] {
    using Action = std::function<void()>;
    lua::EngineClass<MsgboxPanel>("Msgbox")
        .StaticReadOnly("Instance", []() -> MsgboxPanel* { return MsgboxPanel::Instance.Get(); })
        .Static("Confirm", [](Action action, const std::string& text) { return MsgboxPanel::Confirm(action, text); })
        .Static("Show", [](Action action, const std::string& text) { return MsgboxPanel::Show(action, text); })
        .Static("Show", [](const std::string& text) { return MsgboxPanel::Show(text); })
        .Static("Next", [](Action action, const std::string& text) { return MsgboxPanel::Next(action, text); })
        .Static("Next", [](const std::string& text) { return MsgboxPanel::Next(text); })
        .Field("Content", &MsgboxPanel::Content)
        .Field("MsgOnly", &MsgboxPanel::MsgOnly)
        .Method("Confirm", [](MsgboxPanel& box) { box.Confirm(); })
        .Method("CloseMe", &MsgboxPanel::CloseMe)
        .Method("TweenComplete", &MsgboxPanel::TweenComplete)
        .Method("SetText", &MsgboxPanel::SetText);
    lua::EngineClass<Toast>("Toast")
        .Static("Show", [](const std::string& text, float closeTime) { return Toast::Show(text, closeTime); })
        .Field("CloseTime", &Toast::CloseTime)
        .Method("Hide", &Toast::Hide)
        .Method("CloseMe", &Toast::CloseMe);
  });
}
