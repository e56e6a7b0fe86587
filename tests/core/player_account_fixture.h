#pragma once
// A fresh interpreter with the quest exports, a player account registered in the sandbox as
// "Account", no localisation terms, no status queries, and a wall clock fixed at kNow.
#include "core/account.h"
#include "core/localizer.h"
#include "core/lua_exports_quest.h"
#include "core/requirement.h"
#include "core/sandbox.h"
#include "tests/support/lua_fixture.h"

#include <chrono>
#include <memory>

namespace moxa::test {

class PlayerAccountTest : public LuaTest {
 protected:
  static constexpr std::int64_t kNow = 1'750'000'000;

  void SetUp() override {
    LuaTest::SetUp();
    RegisterQuestLuaExports();
    Sandbox::Instance()->ClearForTests();
    Requirement::ClearStatusQueriesForTests();
    LocalizationTerms::Instance().Clear();
    rt().clock().SetUtcSource([] { return std::chrono::system_clock::time_point(std::chrono::seconds(kNow)); });
    account_ = std::make_shared<Account>();
    ASSERT_TRUE(Sandbox::Instance()->Insert(std::string(Sandbox::kAccount), account_));
  }
  void TearDown() override {
    account_.reset();
    Sandbox::Instance()->ClearForTests();
    Requirement::ClearStatusQueriesForTests();
    LocalizationTerms::Instance().Clear();
    LuaTest::TearDown();
  }
  void RemoveAccount() { ASSERT_TRUE(Sandbox::Instance()->Delete(account_)); }

  std::shared_ptr<Account> account_;
};

}  // namespace moxa::test
