/*
 * Describes Global, GameData, HeroData and Trans to the engine's type registry, inside one call
 * that runs its body once per process. Field pairs a text name with a member pointer, so renaming
 * a member in C++ leaves its registered name as it was until the string changes too.
 */
#include "gamedata/component_types.h"

#include "engine/reflection.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/hero_data.h"
#include "gamedata/trans.h"

#include <mutex>

void RegisterGameDataComponentTypes() {
  static std::once_flag once;
  // A second thread arriving during the first run waits until it has finished. If the body throws,
  // the flag stays unset and the next call runs it again from Global on.
  std::call_once(once, [] {
    auto& r = engine::TypeRegistry::Get();
    r.Register<Global>()
        .Field("UiAtlas", &Global::UiAtlas)
        .Field("HeroIconAtlas", &Global::HeroIconAtlas)
        .Field("MsgboxPrefab", &Global::MsgboxPrefab)
        .Field("ShowRewardPrefab", &Global::ShowRewardPrefab)
        .Field("ToastPrefab", &Global::ToastPrefab)
        .Field("HeroIconPrefab", &Global::HeroIconPrefab)
        .Field("HeroProfilePrefab", &Global::HeroProfilePrefab)
        .Field("ChestOpenPrefab", &Global::ChestOpenPrefab)
        .Field("LoadingPrefab", &Global::LoadingPrefab)
        .Field("ClickAudioPrefab", &Global::ClickAudioPrefab)
        .Field("CloseAudioPrefab", &Global::CloseAudioPrefab)
        .Field("TutorialPrefab", &Global::TutorialPrefab)
        .Field("A", &Global::A)
        .Field("B", &Global::B)
        .Field("C", &Global::C)
        .Field("N", &Global::N)
        .Field("S", &Global::S)
        .Field("SS", &Global::SS)
        .Field("SSS", &Global::SSS)
        .Field("defaultHeroTypeSelected", &Global::defaultHeroTypeSelected)
        .Field("defaultWeaponTypeSelected", &Global::defaultWeaponTypeSelected)
        .Field("defaultGearTypeSelected", &Global::defaultGearTypeSelected);
    // GameData and HeroData register without fields, so no member of theirs is listed by name
    // here.
    r.Register<GameData>();
    r.Register<HeroData>();
    r.Register<Trans>()
        .Field("Table", &Trans::Table)
        .Field("Key", &Trans::Key)
        .Field("Delay", &Trans::Delay)
        .Field("tran", &Trans::tran);
  });
}
