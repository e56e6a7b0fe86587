/*
 * Gives Lua scripts access to the message box, the lobby and the toast by binding their C++
 * members to named script classes. A single function makes the bindings behind a once flag, as
 * part of process start. The bound calls go straight to the C++ members, so a box opened from a
 * script behaves like one opened from C++.
 */
#include "shell/lua_exports.h"

#include "core/lua/bind.h"
#include "shell/lobby.h"
#include "shell/msgbox_panel.h"
#include "shell/toast.h"

#include <functional>
#include <mutex>
#include <string>

void RegisterShellLuaExports() {
  static std::once_flag once;
  // Concurrent callers wait here until the first one has finished; if the lambda throws, the flag
  // stays unset and the next call tries again.
  std::call_once(once, [] {
    using Action = std::function<void()>;
    // "Show" and "Next" are each bound twice, so the arguments choose the form. "Confirm" is both
    // a static that opens a box and a method that presses Yes on an open one.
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
    // Instance is read through the getter on each access, so a script gets the current lobby and
    // not the one present at registration.
    lua::EngineClass<Lobby>("Lobby")
        .StaticReadOnly("Instance", []() -> Lobby* { return Lobby::Instance.Get(); })
        .Field("CanvasTop", &Lobby::CanvasTop)
        .Field("CanvasTopDownFixed", &Lobby::CanvasTopDownFixed)
        .Field("BlankLayer", &Lobby::BlankLayer)
        .Field("QuestNewbieIcon", &Lobby::QuestNewbieIcon)
        .Field("UiFxUpgrade", &Lobby::UiFxUpgrade)
        .Field("IsNewbie", &Lobby::IsNewbie)
        .Method("Btn___LoadPrefab", &Lobby::Btn___LoadPrefab)
        .Method("Btn___RemovePrefab", &Lobby::Btn___RemovePrefab)
        .Method("Btn___SetSpeed", &Lobby::Btn___SetSpeed)
        .Method("_LoadSceneAdditive", &Lobby::_LoadSceneAdditive)
        .Method("_UnloadScene", &Lobby::_UnloadScene)
        .Method("_Restart", &Lobby::_Restart)
        .Method("RedDotCheck", &Lobby::RedDotCheck)
        .Method("MagicCheck", &Lobby::MagicCheck)
        .Method("CheckMail", &Lobby::CheckMail);
    lua::EngineClass<Toast>("Toast")
        .Static("Show", [](const std::string& text, float closeTime) { return Toast::Show(text, closeTime); })
        .Field("CloseTime", &Toast::CloseTime)
        .Method("Hide", &Toast::Hide)
        .Method("CloseMe", &Toast::CloseMe);
  });
}
