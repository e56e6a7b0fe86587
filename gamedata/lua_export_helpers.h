#pragma once
// What the export files of the game data share (gamedata/lua_exports*.cpp): texts that may
// come as nil, static fields of a state as script properties, and each file's entry point.
#include <optional>
#include <string>
#include <utility>

namespace gamedata::exports {

// Scripts may pass nil where a text is asked for; it reads as "".
using Text = std::optional<std::string>;
inline std::string Str(const Text& t) { return t.value_or(std::string()); }

// A static field of a state (Global::State() and the like) as a read-write static property.
template <class C, class S, class M>
void Field(C& cls, const char* name, S& (*state)(), M S::*member) {
  cls.StaticProperty(
      name, [state, member]() -> M { return state().*member; },
      [state, member](M v) { state().*member = std::move(v); });
}

// Each called once, by RegisterGameDataLuaExports.
void RegisterGameData();
void RegisterHeroData();
void RegisterSocial();
void RegisterBattle();
void RegisterGlobalScenes();  // lua_exports_rewards.cpp
void RegisterRewards();       // lua_exports_rewards.cpp
void RegisterProgress();      // lua_exports_progress.cpp

}  // namespace gamedata::exports
