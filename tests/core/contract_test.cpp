// The content contract: after start-up on the packed content, every name the client relies on
// resolves. Each issue that adds a requirement adds its names to the tables below.
#include "core/lua/host.h"
#include "core/nexus.h"
#include "engine/application.h"
#include "tests/support/lua_fixture.h"
#include "tests/core/package_fixture.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

namespace moxa::test {
namespace {

// Script functions the client calls by name.
const std::vector<const char*> kEntryPoints = {
    "Startup",
    "gamestart_init",
    "gamestart",
    "gamestart_startup",
    "all_stop",
    "ingame_change",
    "ingame_skill_auto_change",
    "Change_Focus_Hero",
    "Skill_Guardian",
    "Skill_Used",
    "load_summon_table",
    "Train_Calculate",
    "Train_Calculate_Gold",
    "Get_Item_Data",
    "Codex.GetMapDefinition",
    "position_random",
    "hero_create_random",
    "hero_create",
    "enemy_create",
    "hero_lv_change",
    "hero_merge_obj",
    "hero_remove",
    "enemy_remove",
    "enemylist_clear",
    "battleStats",
};

// Rule hooks the client itself invokes; the rest of the binding table is optional.
const std::vector<const char*> kInvokedRuleHooks = {
    "Payload.Resolve",     "Payload.Aggregate", "Payload.Merge",         "Payload.PreGrantOp",
    "Payload.PostGrantOp", "Drop.Roll",         "Stat.InstantiateAgent", "Stat.Calculate",
};

// Rule tables the client reads itself.
const std::vector<const char*> kTables = {"tbl_account_basis", "tbl_config", "loca_system", "loca_hero_name"};

// Configuration values ("tbl_config", column "value") by their form.
enum class ConfigKind { JsonObject, IntList, Integer, Payload };
const std::vector<std::pair<const char*, ConfigKind>> kConfig = {
    {"Tutorial", ConfigKind::JsonObject},
    {"TutorialIndex", ConfigKind::IntList},
    {"WinningChest", ConfigKind::JsonObject},
    {"WaveSecond", ConfigKind::JsonObject},
    {"HeroUpgradeRequiredMana", ConfigKind::JsonObject},
    {"CurrentTotalMana", ConfigKind::Integer},
    {"CoopWaitTime", ConfigKind::JsonObject},
    {"HeroStartUpLv", ConfigKind::JsonObject},
    {"NewAccountHero", ConfigKind::JsonObject},
    {"train_ATK", ConfigKind::Integer},
    {"train_HP", ConfigKind::Integer},
    {"train_RHP", ConfigKind::Integer},
    {"train_CRITACC", ConfigKind::Integer},
    {"train_CRITFAC", ConfigKind::Integer},
    {"train_Double_CRITACC", ConfigKind::Integer},
    {"train_Double_CRITFAC", ConfigKind::Integer},
    {"train_Final_ATK", ConfigKind::Integer},
    {"train_Normal_ATK", ConfigKind::Integer},
    {"AdCollectBonus", ConfigKind::Payload},
    {"DailyVipChest", ConfigKind::Payload},
};

// Text keys of "loca_system", each in both interface languages.
const std::vector<const char*> kSystemTexts = {"days",          "hours",       "minutes",   "seconds",
                                               "network_error", "friend_gift", "data_error"};
const std::vector<const char*> kLanguages = {"TW", "EN"};

class ContractTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    nexus_ = std::make_unique<Nexus>();
    AssetSource::SetCurrent(nexus_.get());
    ASSERT_TRUE(OpenPackage(*nexus_));
  }
  void TearDown() override {
    AssetSource::SetCurrent(nullptr);
    nexus_.reset();
    LuaTest::TearDown();
  }
  std::unique_ptr<Nexus> nexus_;

  void CheckConfiguration() {
    for (const auto& [key, kind] : kConfig) {
      lua::Value v = env().Lookup(std::string("tbl_config.") + key + ".value");
      switch (kind) {
        case ConfigKind::JsonObject: {
          ASSERT_TRUE(v.IsString()) << key << " is JSON text";
          auto node = nlohmann::json::parse(v.AsString(), nullptr, false);
          EXPECT_TRUE(node.is_object() && node.size() >= 2) << key << " is an object of two or more entries";
          break;
        }
        case ConfigKind::IntList: {
          ASSERT_TRUE(v.IsString()) << key;
          EXPECT_TRUE(std::regex_match(v.AsString(), std::regex("[0-9]+(,[0-9]+)*"))) << key << " is comma-joined ints";
          break;
        }
        case ConfigKind::Integer: EXPECT_TRUE(v.IsInteger()) << key << " is a whole number"; break;
        case ConfigKind::Payload: {
          ASSERT_TRUE(v.IsTable()) << key << " is a payload table";
          lua::Table entry = v.AsTable().Get<lua::Table>(1);
          ASSERT_TRUE(entry) << key << " has entries";
          EXPECT_TRUE(entry.Has("Amount") && (entry.Has("Currency") || entry.Has("Item"))) << key;
          break;
        }
      }
    }
  }

  void CheckTexts() {
    for (const char* key : kSystemTexts)
      for (const char* lang : kLanguages) {
        lua::Value v = env().Lookup(std::string("loca_system.") + key + "." + lang);
        EXPECT_TRUE(v.IsString() && !v.AsString().empty()) << "loca_system " << key << " in " << lang;
      }
  }
};

TEST_F(ContractTest, StartupRunsAndEveryEntryPointResolves) {
  env().DoString("require('startup')", "boot");
  env().CallPath("Startup");
  for (const char* path : kEntryPoints) {
    EXPECT_TRUE(static_cast<bool>(env().GetFunction(path))) << "missing script function " << path;
  }
  for (const char* path : kInvokedRuleHooks) {
    EXPECT_TRUE(static_cast<bool>(env().GetFunction(path))) << "missing rule hook " << path;
  }
  for (const char* name : kTables) EXPECT_TRUE(env().GetGlobal(name).IsTable()) << "missing table " << name;
  CheckConfiguration();
  CheckTexts();
  // Account levels: whole-number keys with positive requirements, from level 1.
  EXPECT_TRUE(env().Lookup("tbl_account_basis.XP").IsTable());
  EXPECT_GT(env().Lookup("tbl_account_basis.XP").AsTable().Get<double>(1), 0);
}

}  // namespace
}  // namespace moxa::test
