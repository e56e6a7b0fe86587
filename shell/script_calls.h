#pragma once
// The script globals the client calls, one typed wrapper each. A global is looked up in the
// interpreter's global table at the moment of the call, called with plain values or tables,
// and only its first result is read. A missing global or a script error is logged with the
// global's name and gives the caller's default; the frame goes on.
//
//   ScriptCalls::ingame_change("talent");
//   if (ScriptCalls::hero_merge_obj(false, a, b)) ...
//   ScriptCalls::Publish(ScriptCalls::kLobby, lobby);   // the scene object as global "Lobby"
#include "core/lua/host.h"
#include "core/lua/value.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ScriptCalls {
 public:
  // The scene objects published to the scripts, by their global names.
  static constexpr const char* kLobby = "Lobby";
  static constexpr const char* kGameStart = "GameStart";
  static constexpr const char* kCombatHUD = "CombatHUD";
  static constexpr const char* kAutoAttackControl = "AutoAttackControl";
  static constexpr const char* kStage = "Stage";
  static constexpr const char* kStageController = "StageController";
  static constexpr const char* kHeroController = "HeroController";
  static constexpr const char* kEnemyController = "EnemyController";

  // ---- start-up: true when the global ran to its end ----
  static bool Startup() { return Run("Startup"); }
  static bool gamestart_init() { return Run("gamestart_init"); }
  static bool gamestart_startup() { return Run("gamestart_startup"); }

  // ---- battle ----
  static void gamestart() { Run("gamestart"); }
  static void all_stop() { Run("all_stop"); }
  // kind: "main", "album", "train", "talent", "skill", "awake", "guardian", "guarding", "magic"
  static void ingame_change(std::string_view kind) { Run("ingame_change", {kind}); }
  static void Change_Focus_Hero() { Run("Change_Focus_Hero"); }
  static void Skill_Guardian() { Run("Skill_Guardian"); }
  static void Skill_Used(std::string_view skillId) { Run("Skill_Used", {skillId}); }
  static void ingame_skill_auto_change(bool autoSkill) { Run("ingame_skill_auto_change", {autoSkill}); }
  static void load_summon_table() { Run("load_summon_table"); }

  // ---- merge-defense board ----
  // A free board slot "1".."15", "0" for none.
  static std::string position_random(bool isTop) { return Text("position_random", "0", {isTop}); }
  // A team hero id, "" for none.
  static std::string hero_create_random(bool isTop) { return Text("hero_create_random", "", {isTop}); }
  static void hero_create(const lua::Table& hero) { Run("hero_create", {hero}); }
  static void hero_lv_change(bool isTop, std::string_view heroId, int level) {
    Run("hero_lv_change", {isTop, heroId, level});
  }
  // True when the pair merges.
  static bool hero_merge_obj(bool isTop, std::string_view uid1, std::string_view uid2) {
    return Flag("hero_merge_obj", false, {isTop, uid1, uid2});
  }
  static void hero_remove(bool isTop, std::string_view uid) { Run("hero_remove", {isTop, uid}); }
  static void enemy_create(const lua::Table& enemy) { Run("enemy_create", {enemy}); }
  static void enemy_remove(bool isTop, std::string_view uid) { Run("enemy_remove", {isTop, uid}); }
  static void enemylist_clear() { Run("enemylist_clear"); }
  // {"Top": {hero id: damage}, "Down": {hero id: damage}}; an empty handle when none came.
  static lua::Table battleStats();

  // Sets the script global `name` to the object (an instance of an exported class).
  template <class T>
  static void Publish(std::string_view name, T&& object) {
    moxa::Lua::Instance().env.SetGlobal(name, std::forward<T>(object));
  }

  // The first result of any global (nil when it gave none); nothing when it is missing or
  // raised an error, which is logged.
  static std::optional<lua::Value> First(std::string_view global, const std::vector<lua::Value>& args = {});

 private:
  static bool Run(std::string_view global, const std::vector<lua::Value>& args = {});
  static std::string Text(std::string_view global, std::string fallback, const std::vector<lua::Value>& args);
  static bool Flag(std::string_view global, bool fallback, const std::vector<lua::Value>& args);
};
