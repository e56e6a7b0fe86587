#include "battle/component_types.h"

#include "battle/game_start.h"
#include "battle/hud_registration.h"
#include "battle/scene_fields.h"
#include "engine/reflection.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "shell/component_types.h"

#include <mutex>

void RegisterBattleComponentTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterShellComponentTypes();
    using G = GameStart;
    auto type = engine::TypeRegistry::Get().Register<G, moxa::Kosmos>();
    AddGameStartSceneFields(type)
        .Field("CurrentDungeonSelectLevel", &G::CurrentDungeonSelectLevel)
        .Field("ShowGuardian", &G::ShowGuardian)
        .Method("_BtnBackClick", &G::_BtnBackClick);
    RegisterHudComponentTypes();
  });
}
