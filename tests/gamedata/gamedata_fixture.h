#pragma once
// A fresh interpreter, runtime, sandbox and game-data context per test, with the game data's
// classes exported, and tables defined by the test in Lua.
#include "core/sandbox.h"
#include "gamedata/context.h"
#include "gamedata/date.h"
#include "gamedata/lua_exports.h"
#include "tests/support/lua_fixture.h"

#include <chrono>

namespace moxa::test {

class GameDataTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    RegisterGameDataLuaExports();
    GameContext::Reset();
    Sandbox::Instance()->ClearForTests();
  }
  void TearDown() override {
    Sandbox::Instance()->ClearForTests();
    GameContext::Reset();
    LuaTest::TearDown();
  }
  // The game clock (the engine clock's UTC source) stands at that UTC time until moved again.
  gamedata::DateTime At(int y, unsigned m, unsigned d, int h = 0, int min = 0) {
    using namespace std::chrono;
    auto t = sys_days(year(y) / month(m) / day(d)) + hours(h) + minutes(min);
    rt().clock().SetUtcSource([t] { return system_clock::time_point(t); });
    return floor<milliseconds>(t);
  }
  // Runs the chunk and fails the test on a script error.
  void Define(std::string_view chunk) {
    std::string result = Eval(chunk);
    ASSERT_EQ(result.rfind("error: ", 0), std::string::npos) << result;
  }
};

}  // namespace moxa::test

#include "core/account.h"
#include "core/profile.h"
#include "core/trait.h"
#include "gamedata/game_data.h"

namespace moxa::test {

// The player's account registered as "Account", with item templates loaded from small tables.
class AccountTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    Define(R"(
      tbl_hero_base = {
        h_sword = { id = "h_sword", Stackable = true, rarity = "N", weapon_type = "Sword", ATK = 10, HP = 100,
                    ingame_levelup = { "ATK" }, ingame_merge = { "HP" } },
        h_bow = { id = "h_bow", Stackable = true, rarity = "SS", weapon_type = "Bow", ATK = 20, HP = 80,
                  ingame_levelup = { "ATK", "HP" }, ingame_merge = {} },
        h_axe = { id = "h_axe", Stackable = true, rarity = "SSS", weapon_type = "Axe", ATK = 30, HP = 90 },
      }
      tbl_weapon_base = {
        w_sword = { id = "w_sword", Stackable = true, rarity = "A6", weapon_type = "Sword" },
        w_bow = { id = "w_bow", Stackable = true, rarity = "SS3", weapon_type = "Bow" },
        w_bow2 = { id = "w_bow2", Stackable = true, rarity = "SS3", weapon_type = "Bow" },
        w_odd = { id = "w_odd", Stackable = false, rarity = "Z9", weapon_type = "Bow" },
      }
      tbl_fairy_base = { f_1 = { id = "f_1", Stackable = true, rarity = "N" } }
      tbl_guardian_base = { g_fire = { id = "g_fire", Stackable = true, rarity = "S" } }
      tbl_config = { HeroStartUpLv = { value = '{"N":3,"SS":0}' } }
    )");
    for (const char* table : {"tbl_hero_base", "tbl_weapon_base", "tbl_fairy_base", "tbl_guardian_base"})
      GameData::TraitLoad(table);
    account_ = std::make_shared<Account>();
    Sandbox::Instance()->Insert(std::string(Sandbox::kAccount), account_);
  }

  // A new owned instance of the template with these properties.
  std::shared_ptr<Trait> Own(const std::string& templateId,
                             const std::vector<std::pair<std::string, TraitValue>>& props) {
    auto t = std::dynamic_pointer_cast<Trait>(Sandbox::Instance()->Get(templateId)->Instantiate());
    for (const auto& [k, v] : props) t->SetProperty(k, v);
    EXPECT_TRUE(account_->Insert(t));
    return t;
  }

  std::shared_ptr<Account> account_;
};

}  // namespace moxa::test
