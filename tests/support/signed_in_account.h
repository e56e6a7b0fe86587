#pragma once
// The player's account as the sign-in flow makes it, for fixtures signed in on a test server.
#include "core/account.h"
#include "core/account_store_link.h"
#include "core/sandbox.h"
#include "tests/support/await.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace moxa::test {

// Registered in the sandbox as "Account" (in place of the one there; the rest of the sandbox
// stays), loaded through `link`, then persisted. A load that fails fails the test.
inline std::shared_ptr<Account> LoadSignedInAccount(AccountStoreLink& link) {
  auto& sandbox = Sandbox::Instance();
  if (auto old = sandbox->Get(Sandbox::kAccount)) sandbox->Delete(old);
  auto account = std::make_shared<Account>();
  sandbox->Insert(std::string(Sandbox::kAccount), account);
  std::optional<bool> loaded;
  account->Load(link, [&](bool ok) { loaded = ok; });
  EXPECT_TRUE(DriveUntil([&] { return loaded.has_value(); }));
  EXPECT_TRUE(loaded.value_or(false));
  account->SetPersisted(true);
  return account;
}

}  // namespace moxa::test
