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
const std::vector<const char*> kTables = {"tbl_account_basis"};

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
  // Account levels: whole-number keys with positive requirements, from level 1.
  EXPECT_TRUE(env().Lookup("tbl_account_basis.XP").IsTable());
  EXPECT_GT(env().Lookup("tbl_account_basis.XP").AsTable().Get<double>(1), 0);
}

}  // namespace
}  // namespace moxa::test
