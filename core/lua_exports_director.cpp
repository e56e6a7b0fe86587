// The scripts' face of the director (canvases, scene starts, waits, help panels), the audio
// tracks, the rule tables and the lighting context.
#include "core/lua_exports_director.h"

#include "core/audible.h"
#include "core/behaviours.h"
#include "core/director.h"
#include "core/lighting_context.h"
#include "core/lua/bind.h"
#include "core/table.h"
#include "core/trait.h"
#include "engine/game_object.h"
#include "engine/transform.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace moxa {

namespace {

using engine::GameObject;
using engine::Transform;

// A script value as a wait requestor: objects and tables by identity, others by value.
Director::Requestor RequestorKey(const lua::Value& v) {
  // The type name in front keeps values with the same text apart, such as the integer 5 and the
  // string "5". Tables contribute their address, so two tables with equal contents are different
  // requestors, and nil is one key shared by all who pass it. The key is plain text and keeps no
  // handle; the script must hold on to the object until EndWait.
  return std::string(lua::Value::TypeName(v.type())) + ":" + v.ToString();
}

void RegisterDirector() {
  lua::Enum<Director::CanvasTypes>("MOXA.Director.CanvasTypes")
      .Value("Default", Director::CanvasTypes::Default)
      .Value("Popup", Director::CanvasTypes::Popup)
      .Value("Overlay", Director::CanvasTypes::Overlay);
  // Focus, Next and Nonblocking can be assigned but not read back. Next takes a script function
  // that is called without arguments and whose result is dropped.
  lua::EngineClass<HelpPanel>("MOXA.HelpPanel")
      .WriteOnly("Focus", [](HelpPanel& p, const std::string& name) { p.SetFocus(name); })
      .WriteOnly("Next", [](HelpPanel& p, std::function<void()> next) { p.SetNext(std::move(next)); })
      .WriteOnly("Nonblocking", &HelpPanel::SetNonblocking)
      .Method("Close", &HelpPanel::Close);
  lua::EngineClass<Depiction>("MOXA.Depiction")
      .Method("CueIn", &Depiction::CueIn)
      .ReadOnly("Mask", &Depiction::Mask)
      .ReadOnly("Object", &Depiction::Object)
      .ReadOnly("Payload", &Depiction::Payload);
  // BeginWait and EndWait must build their keys the same way, or a wait would never find its end;
  // both use RequestorKey. Start with one argument takes it as the scene; with two, the transition
  // comes first, so Start(nil, "a") equals Start("a").
  lua::EngineClass<Director>("MOXA.Director")
      .Static("GetCanvas", &Director::GetCanvas)
      .Static("IsCanvasEmpty", &Director::IsCanvasEmpty)
      .Static("BeginWait", [](const lua::Value& requestor) { Director::BeginWait(RequestorKey(requestor)); })
      .Static("EndWait", [](const lua::Value& requestor) { Director::EndWait(RequestorKey(requestor)); })
      .Static("Start", [](const std::string& scene) { Director::Start(std::nullopt, scene); })
      .Static("Start", [](const std::optional<std::string>& transition,
                          const std::string& scene) { Director::Start(transition, scene); })
      .Static("Pop", &Director::Pop)
      .Static("UnloadLightingScene", &Director::UnloadLightingScene)
      .Static("InstantiateUI", &Director::InstantiateUI)
      .Static("InstantiateHelpPanel", &Director::InstantiateHelpPanel)
      .StaticProperty(
          "WaitingOverlayTemplate", [] { return Director::WaitingOverlayTemplate.Get(); },
          [](GameObject* g) { Director::WaitingOverlayTemplate = engine::Ref<GameObject>(g); });
}

void RegisterAudio() {
  lua::Enum<Audible::Tracks>("MOXA.Audible.Tracks")
      .Value("Ambience", Audible::Tracks::Ambience)
      .Value("Music", Audible::Tracks::Music);
  // The first argument tells the Play overloads apart: a track followed by a group, whose result
  // is returned, or a group followed by a transform, which returns nothing.
  lua::SingletonClass<Audible>("MOXA.Audible")
      .StaticReadOnly("Instance", []() -> Audible& { return Audible::Instance(); })
      .Static("Play", [](Audible::Tracks track, const std::string& group) { return Audible::Play(track, group); })
      .Static("Play",
              [](const std::string& group, Transform* at) {
                // A null transform makes the call do nothing, since the reference below needs a
                // real object.
                if (at) Audible::Play(group, *at);
              })
      .Static("Stop", &Audible::Stop);
  lua::EngineClass<AudibleControl>("AudibleControl").Method("ProcessForPlay", &AudibleControl::ProcessForPlay);
}

void RegisterTables() {
  lua::Enum<Table::Mode>("MOXA.Table.Mode")
      .Value("Dictionary", Table::Mode::Dictionary)
      .Value("LUT", Table::Mode::LUT)
      .Value("Tuple", Table::Mode::Tuple);
  lua::StaticClass<Table>("MOXA.Table")
      .Static("Load", [](const std::string& asset, const std::vector<std::string>& names,
                         Table::Mode mode) { return Table::Load(asset, names, mode); })
      .Static("Load", [](const std::string& asset, const std::string& name, Table::Mode mode) {
        // The lookup may fail, and then the script gets false and Table::Load is not called. This
        // overload serves a single name; the one above takes a list and passes the asset name
        // straight on.
        auto found = XLSX::Find(asset);
        return found ? Table::Load(*found, name, mode) : false;
      });
  // Registered without the MOXA prefix, as AudibleControl is, so scripts must use the bare name.
  lua::SharedClass<LightingContext>("LightingContext")
      .Constructor<>()
      .Field("data", &LightingContext::data)
      .Method("Capture", &LightingContext::Capture)
      .Method("Apply", &LightingContext::Apply);
}

}  // namespace

// Each call registers everything again, so it should run only through RegisterCoreLuaExports,
// whose once flag covers it.
void RegisterDirectorLuaExports() {
  RegisterDirector();
  RegisterAudio();
  RegisterTables();
}

}  // namespace moxa
