/*
 * Each folder's own function names its component types; the one function here only calls them one
 * after another and keeps no state, so calling it again is as harmless as those functions make it.
 */
#include "app/component_registry.h"

#include "battle/component_types.h"
#include "core/component_types.h"
#include "gamedata/component_types.h"
#include "heroes/component_types.h"
#include "meta/component_types.h"
#include "shell/component_types.h"
#include "shell/widget_types.h"
#include "world/component_types.h"

namespace moxa::app {

void RegisterEveryComponentType() {
  RegisterComponentTypes();
  RegisterWorldComponentTypes();
  RegisterGameDataComponentTypes();
  RegisterShellComponentTypes();
  RegisterWidgetComponentTypes();
  RegisterBattleComponentTypes();
  RegisterHeroesComponentTypes();
  RegisterMetaComponentTypes();
}

}  // namespace moxa::app
