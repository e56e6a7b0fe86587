#pragma once
// A signed-in account in the sandbox with a few item templates, for the account-level
// services: "gem" (stackable), "hero_101" and "hero_102" (units with a spawn function),
// "sword_201" (an item without one).
#include "core/account.h"
#include "core/lua_exports.h"
#include "core/sandbox.h"
#include "core/trait.h"
#include "net/lua_exports_game.h"
#include "net/team.h"
#include "net/rule_hooks.h"
#include "tests/support/lua_fixture.h"

#include <memory>
#include <string>

namespace moxa::test {

class AccountTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    RegisterCoreLuaExports();
    game::RegisterGameLuaExports();
    Sandbox::Instance()->ClearForTests();
    account_ = std::make_shared<Account>();
    ASSERT_TRUE(Sandbox::Instance()->Insert(std::string(Sandbox::kAccount), account_));
    AddTemplate<Item>("gem")->SetProperty("Stackable", true);
    for (const char* id : {"hero_101", "hero_102"}) {
      auto hero = AddTemplate<Unit>(id);
      hero->SetProperty("SpawnFn", "Spawn.Hero");
      hero->SetProperty("ATK", 20.0);
    }
    AddTemplate<Item>("sword_201");
    env().DoString(R"(
      Spawn = { Hero = function(unit, entry)
        unit:SetValue("LV", 1)
        unit:SetString("TYPE", "Sword")
        unit:SetBoolean("USE", false)
        unit:SetValue("POS", 0)
      end })");
  }
  void TearDown() override {
    game::Bindings::Reset();
    Sandbox::Instance()->ClearForTests();
    account_.reset();
    LuaTest::TearDown();
  }
  template <class T>
  std::shared_ptr<T> AddTemplate(const std::string& id) {
    auto t = std::make_shared<T>();
    EXPECT_TRUE(Sandbox::Instance()->Insert(id, t));
    return t;
  }
  // An owned instance of the template in the account; its identifier.
  std::string Own(const std::string& templateId) {
    auto instance = Sandbox::Instance()->Get(templateId)->Instantiate();
    EXPECT_TRUE(account_->Insert(instance));
    return *instance->Identifier();
  }
  lua::Table Make(const std::string& code) { return env().DoString("return " + code)[0].AsTable(); }
  // The owned instances of a template.
  std::vector<std::shared_ptr<Trait>> Owned(const std::string& templateId) {
    std::vector<std::shared_ptr<Trait>> out;
    for (int i = 0; i < account_->Count(); ++i) {
      auto t = std::dynamic_pointer_cast<Trait>(account_->Item(i));
      if (t && t->Parent() && t->Parent()->Identifier() == templateId) out.push_back(t);
    }
    return out;
  }
  std::shared_ptr<Account> account_;
};

}  // namespace moxa::test
