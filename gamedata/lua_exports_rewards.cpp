// What the scripts see of the scene and popup operations of Global, the rewards, chests and
// summons of GameData, the weighted pick and the text component.
#include "core/lua/bind.h"
#include "engine/game_object.h"
#include "engine/rendering.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lua_export_helpers.h"
#include "gamedata/lua_json_value.h"
#include "gamedata/probability_random.h"
#include "gamedata/trans.h"

#include <algorithm>
#include <memory>

namespace gamedata::exports {

namespace {

using moxa::JSONNode;

// Binds scene, popup and interface helpers of Global to Lua, along with the reward, chest and
// summon functions of GameData, the weighted pick and the Trans component. There are two separate
// entry points: RegisterGlobalScenes, which registers the interface types before Global, and
// RegisterRewards, which registers ChestInfo and the two helper classes before adding to GameData.
// Most of the work is conversion: texts through Str, payloads between script values and JSON, and
// engine objects as plain pointers that stay owned by the engine side.
lua::Value Json(const JSONNode& node) { return gamedata::ToScript(node); }

// Registers the interface classes that scripts receive as objects and pass back to Global. Only a
// few members are exposed; the rest goes through Global's helpers, for example SetBtnState, which
// takes a Button or a Toggle.
void RegisterEngineTypes() {
  lua::EngineClass<engine::ui::Button>("Engine.UI.Button")
      .Property("interactable", &engine::ui::Button::interactable, &engine::ui::Button::SetInteractable);
  // A script can enable or disable a toggle but only read whether it is on, because isOn has no
  // setter here.
  lua::EngineClass<engine::ui::Toggle>("Engine.UI.Toggle")
      .Property("interactable", &engine::ui::Toggle::interactable, &engine::ui::Toggle::SetInteractable)
      .ReadOnly("isOn", &engine::ui::Toggle::isOn);
  // The property gives the sprite's name and not a sprite object, and it is read-only. To change
  // the picture a script calls Global.UpdateSprite with a sprite name, the image and an atlas
  // name.
  lua::EngineClass<engine::ui::Image>("Engine.UI.Image").ReadOnly("sprite", &engine::ui::Image::spriteName);
  // Registered without members: scripts can hold a camera and pass it to
  // WorldPositionToScreenSpaceCameraPosition but cannot read or change anything on it.
  lua::EngineClass<engine::Camera>("Engine.Camera");
}

}  // namespace

// Entry point for Global. The two atlas properties belong to an instance, while the functions
// after them are statics, so scripts need a Global object for the former only.
void RegisterGlobalScenes() {
  // Runs first because the functions below take Button, Toggle, Image and Camera pointers, and
  // those classes should be known to Lua before something uses them.
  RegisterEngineTypes();
  lua::EngineClass<Global> c("Global");
  // Scripts see an atlas as a bare name. Reading returns the name part of the reference, and
  // writing builds a new reference from the given name.
  c.Property(
       "UiAtlas", [](const Global& g) { return g.UiAtlas.name; },
       [](Global& g, const std::string& name) {
         // The kind is fixed to "spriteatlas", so assigning "icons" stores {"icons",
         // "spriteatlas"}. Both parts are replaced together, and a script cannot point this
         // property at another kind of asset.
         g.UiAtlas = {name, "spriteatlas"};
       })
      .Property(
          "HeroIconAtlas", [](const Global& g) { return g.HeroIconAtlas.name; },
          [](Global& g, const std::string& name) {
            // Follows the same rule as UiAtlas; if the asset kind changes, both setters need the
            // edit.
            g.HeroIconAtlas = {name, "spriteatlas"};
          });
  // SetBtnState is registered twice under one name, and the class of the first argument, Button or
  // Toggle, decides which form runs. DestroyGameObjectWithTag takes the tag first and the one to
  // skip second; both are texts, so a swap goes unnoticed.
  c.Static("LoadSceneSingle", [](const Text& name) { Global::LoadSceneSingle(Str(name)); })
      .Static("LoadSceneAdditive", [](const Text& name) { Global::LoadSceneAdditive(Str(name)); })
      .Static("UnLoadScene", [](const Text& name) { Global::UnLoadScene(Str(name)); })
      .Static("RemoveSceneByView", [](const Text& name) { Global::RemoveSceneByView(Str(name)); })
      .Static("ReloadGameStart", &Global::ReloadGameStart)
      .Static("checkLaunchSaveSceneName",
              [](engine::GameObject* scene) { return Global::checkLaunchSaveSceneName(scene); })
      .Static("ShowLobby", &Global::ShowLobby)
      .Static("HideLobby", &Global::HideLobby)
      .Static("ShowLoading", &Global::ShowLoading)
      .Static("LoadPrefab",
              [](engine::GameObject* prefab, engine::GameObject* parent) { return Global::LoadPrefab(prefab, parent); })
      .Static("DestroyMe", [](engine::GameObject* popup) { Global::DestroyMe(popup); })
      .Static("DestroyGameObjectWithTag",
              [](const Text& tag, const Text& skip) { Global::DestroyGameObjectWithTag(Str(tag), Str(skip)); })
      .Static("ShowLayer", [](engine::GameObject* layer, bool reset) { Global::ShowLayer(layer, reset); })
      .Static("HideLayer", [](engine::GameObject* layer) { Global::HideLayer(layer); })
      .Static("ButtonClick", &Global::ButtonClick)
      .Static("ButtonClose", &Global::ButtonClose)
      .Static("DestroyCompletedTutorialLayer", &Global::DestroyCompletedTutorialLayer)
      .Static("SetBtnState", [](engine::ui::Button* b, BtnState s) { Global::SetBtnState(b, s); })
      .Static("SetBtnState", [](engine::ui::Toggle* t, BtnState s) { Global::SetBtnState(t, s); })
      .Static("SetText", [](engine::GameObject* obj, const Text& text) { Global::SetText(obj, Str(text)); })
      .Static("UpdateSprite", [](const Text& sprite, engine::ui::Image* image,
                                 const Text& atlas) { Global::UpdateSprite(Str(sprite), image, Str(atlas)); })
      .Static("RectTransformSetWidth", [](engine::RectTransform* r, float w) { Global::RectTransformSetWidth(r, w); })
      .Static("RectTransformSetHeight", [](engine::RectTransform* r, float h) { Global::RectTransformSetHeight(r, h); })
      .Static("ScrollSnapTo", [](engine::ui::ScrollRect* view, engine::RectTransform* content,
                                 engine::RectTransform* target) { Global::ScrollSnapTo(view, content, target); })
      .Static("WorldPositionToScreenSpaceCameraPosition",
              [](engine::Camera* camera, engine::ui::Canvas* canvas, engine::Vector3 point) {
                // The camera and canvas are passed as pointers and the point by value, so the
                // script's own vector is not changed by the conversion.
                return Global::WorldPositionToScreenSpaceCameraPosition(camera, canvas, point);
              })
      .Static("ShakeCamera", &Global::ShakeCamera)
      .Static("CheckPool", [](const Text& pool, const Text& item,
                              const Text& path) { Global::CheckPool(Str(pool), Str(item), Str(path)); })
      .Static("LoadBgMusic", [](const Text& folder, bool loop) { Global::LoadBgMusic(Str(folder), loop); });
}

// Entry point for rewards. ChestInfo is registered first, as a value type with fields only:
// scripts can read and edit the entries they are given, but no constructor is offered for making
// new ones.
void RegisterRewards() {
  lua::ValueClass<ChestInfo>("ChestInfo")
      .Field("Identifier", &ChestInfo::Identifier)
      .Field("Id", &ChestInfo::Id)
      .Field("BD", &ChestInfo::BD)
      .Field("QTY", &ChestInfo::QTY)
      .Field("WaitTime", &ChestInfo::WaitTime)
      .Field("OpenTime", &ChestInfo::OpenTime)
      .Field("UnlockTime", &ChestInfo::UnlockTime)
      .Field("WatchAdTime", &ChestInfo::WatchAdTime);

  // From a table of key = weight, keys in ascending order.
  lua::SharedClass<ProbabilityBasedRandom>("ProbabilityBasedRandom")
      .Constructor([](const lua::Table& map) {
        // Collects the usable pairs and skips the others without an error. For {[1] = 70.9, [2] =
        // 30, x = 5} the key "x" is dropped because it is not an integer and 70.9 is cut to 70,
        // leaving (1, 70) and (2, 30). A null table leaves the list empty.
        ProbabilityBasedRandom::Weights weights;
        if (map)
          for (const auto& [k, v] : map.Pairs())
            if (k.IsInteger() && v.IsNumber())
              weights.emplace_back(static_cast<int>(k.AsInteger()), static_cast<int>(v.AsNumber()));
        // Lua gives no fixed order when walking a table, so without the sort the same weights
        // could reach the picker in a different order from run to run. Pairs compare by key first,
        // so the weights do not affect the order of different keys.
        std::sort(weights.begin(), weights.end());
        // The list is moved into the new object, which Lua then shares through the shared_ptr.
        // Later changes to the script's table do not alter the weights of a picker that already
        // exists.
        return std::make_shared<ProbabilityBasedRandom>(std::move(weights));
      })
      .ReadOnly("total", &ProbabilityBasedRandom::total)
      .Method("GetRandomNumber", &ProbabilityBasedRandom::GetRandomNumber);

  // The fields can be written as well as read, so a script sets Table and Key first and then calls
  // StartTrans to act on them.
  lua::EngineClass<Trans>("Trans")
      .Field("Table", &Trans::Table)
      .Field("Key", &Trans::Key)
      .Field("Delay", &Trans::Delay)
      .Field("tran", &Trans::tran)
      .Method("StartTrans", &Trans::StartTrans);

  // Reopens the GameData script class to add the reward functions to it; the table and item
  // functions are registered in RegisterGameData.
  lua::EngineClass<GameData> c("GameData");
  // GrandPayload receives the script table itself, without FromScript, whereas CheckPayloadJson
  // and ShowRewardPage convert theirs to JSON first. Keep this in mind when passing one payload
  // through several of these calls.
  c.Static("GrandPayload", [](const lua::Table& payload,
                              const Text& chest) { return Json(GameData::GrandPayload(payload, Str(chest))); })
      .Static("CheckPayloadJson", [](const lua::Value& granted) { GameData::CheckPayloadJson(FromScript(granted)); })
      .Static("ProcessReward",
              [](const Text& table, const Text& key, const Text& column) {
                // The three texts are table, key and column, in that order, the same as in
                // GetTableKeyValue, but the answer comes back as JSON.
                return Json(GameData::ProcessReward(Str(table), Str(key), Str(column)));
              })
      .Static("ShowRewardPage", [](const lua::Value& payload,
                                   float autoclose) { GameData::ShowRewardPage(FromScript(payload), autoclose); })
      .Static("BuildRewardIcon",
              [](const Text& payload, engine::GameObject* prefab, engine::GameObject* parent) {
                // The payload is a text here and not a table, and a missing one is passed on as
                // nullopt rather than as some default text. The view borrows from the argument and
                // is valid only during the call.
                GameData::BuildRewardIcon(payload ? std::optional<std::string_view>(*payload) : std::nullopt, prefab,
                                          parent);
              })
      .Static("ChestGrant", [](const Text& id, bool wait) { GameData::ChestGrant(Str(id), wait); })
      .Static("GetAllChest", &GameData::GetAllChest)
      .StaticReadOnly("OwnedChestDict", [] { return GameData::OwnedChestDict(); })
      .Static("OpenChest", [](const Text& id,
                              const Text& identifier) { return Json(GameData::OpenChest(Str(id), Str(identifier))); })
      .Static("OpenSummon", [](const Text& path) { return Json(GameData::OpenSummon(Str(path))); })
      .Static("GetWinningChest", &GameData::GetWinningChest);
}

}  // namespace gamedata::exports
