// Game.Account without the server: experience into levels, the developer flag, biographies.
#include "core/profile.h"
#include "net/account_services.h"
#include "tests/net/account_fixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace moxa::test {
namespace {

using game::Account;

class AccountServicesTest : public AccountTest {};

TEST_F(AccountServicesTest, PendingExperienceBecomesLevelProgress) {
  // The whole part of a level picks the XP row, and the fraction is the share of that row already
  // earned. From 3.5 with XP[3] = 100, a gain of 30 adds 0.3 and gives 3.8. With a gain of 100, 50
  // points finish level 3 and the other 50, out of XP[4] = 200, give 4.25.
  struct Case {
    const char* table;  // the "XP" column
    double level;
    std::optional<double> gain;
    bool converted;
    double newLevel;
    std::optional<double> leftInWallet;
  };
  const Case cases[] = {
      {"{ [3] = 100 }", 3.5, 30, true, 3.8, std::nullopt},
      {"{ [3] = 100, [4] = 200 }", 3.5, 100, true, 4.25, std::nullopt},
      {"{ [3] = 100, [4] = 200 }", 3.5, 50, true, 4.0, std::nullopt},  // exactly enough
      {"{ [1] = 10, [2] = 10, [3] = 10, [4] = 10, [5] = 10 }", 1, 35, true, 4.5, std::nullopt},
      {"{ [3] = 100 }", 3.5, std::nullopt, false, 3.5, std::nullopt},
      {"{ [3] = 100 }", 3.5, 0, false, 3.5, 0},
      {"{ [3] = 100 }", 3.5, -5, false, 3.5, -5},
      // The end of the table: the climb stops at its last level, the rest waits.
      {"{ [1] = 100, [2] = 100 }", 2.5, 500, true, 3, 450},
      {"{ [1] = 100, [2] = 0 }", 1, 150, true, 2, 50},
      {"{ [1] = 100 }", 2, 10, false, 2, 10},  // already past the end
  };
  for (const Case& c : cases) {
    env().DoString(std::string("tbl_account_basis = { XP = ") + c.table + " }");
    account_->Profile()->SetLevel(c.level);
    // Clears what the previous row left behind, so a row without a gain really starts with no AXP
    // property.
    account_->Wallet()->DeleteProperties();
    if (c.gain) account_->Wallet()->SetProperty("AXP", *c.gain);
    // No row expects -1, so the checks below also show that all three outputs are written when
    // nothing is converted.
    double oldLv = -1, newLv = -1, gain = -1;
    EXPECT_EQ(Account::ProcessAXP(oldLv, newLv, gain), c.converted) << c.table << " " << c.level;
    EXPECT_EQ(oldLv, c.level);
    EXPECT_DOUBLE_EQ(newLv, c.newLevel) << c.table << " " << c.level;
    EXPECT_EQ(gain, c.gain.value_or(0));
    EXPECT_DOUBLE_EQ(account_->Profile()->Level(), c.newLevel);
    // Absent and zero are different results: a conversion that uses up the points removes the
    // property, while a gain of 0 stays in the wallet as 0.
    auto* left = account_->Wallet()->FindProperty("AXP");
    EXPECT_EQ(left != nullptr, c.leftInWallet.has_value()) << c.table << " " << c.level;
    if (left && c.leftInWallet) {
      EXPECT_EQ(account_->Wallet()->GetProperty<double>("AXP"), *c.leftInWallet);
    }
  }

  // No table at all: nothing changes.
  env().DoString("tbl_account_basis = nil");
  account_->Wallet()->SetProperty("AXP", 10.0);
  double a, b, g;
  EXPECT_FALSE(Account::ProcessAXP(a, b, g));
  EXPECT_EQ(account_->Wallet()->GetProperty<double>("AXP"), 10);
  // From the scripts the three levels come back after the result.
  env().DoString("tbl_account_basis = { XP = { [2] = 100 } }");
  // The 10 points that the refused call above left in the wallet are spent here: 10 of 100 lifts
  // level 2 to 2.1.
  account_->Profile()->SetLevel(2);
  EXPECT_EQ(Eval("return CS.Game.Account.ProcessAXP()"), "true 2 2.1 10");
}

// A missing tag, zero and a negative value all count as unset; 1 sets the flag.
TEST_F(AccountServicesTest, TheDeveloperFlag) {
  EXPECT_FALSE(Account::IsDev());
  for (double v : {0.0, -1.0}) {
    account_->Journal()->SetProperty("Tag.Developer", v);
    EXPECT_FALSE(Account::IsDev()) << v;
  }
  account_->Journal()->SetProperty("Tag.Developer", 1.0);
  EXPECT_TRUE(Account::IsDev());
  EXPECT_EQ(Eval("return CS.Game.Account.IsDev(), CS.Game.Account.Self == CS.MOXA.Sandbox.Instance:Get('Account')"),
            "true true");
}

TEST_F(AccountServicesTest, BiographiesDefaultToTheScenarioTeams) {
  env().DoString(R"(
    Stat = {
      InstantiateAgent = function(unit, level, tier) return { cp = unit:GetValue("ATK"), GetValue = function(a, k) return a.cp end } end,
      Calculate = function(agent) agent.cp = agent.cp * 2 end,
    })");
  game::Bindings::Initialize();
  game::Team::SetMember(account_, "Scenario", 1, 1, Own("hero_101"));
  // The hero's ATK of 20 is doubled by the Calculate stub, so a CP of 40 shows that the figure
  // comes from the agent after that hook has run.
  EXPECT_EQ(Eval("local b = CS.Game.Account.Bio(nil); return b.Teams.Scenario.CP, b.Teams.Scenario.Members[1]"),
            "40 hero_101");
  EXPECT_EQ(Eval("local b = CS.Game.Account.Bio('Arena'); return next(b.Teams), b.Teams.Arena"), "nil nil");
  // The fixture still holds the account through account_, so Self turning nil shows that it
  // follows the sandbox entry and not the lifetime of the object.
  Sandbox::Instance()->Delete(account_);
  EXPECT_EQ(Eval("return CS.Game.Account.Self"), "nil");
}

}  // namespace
}  // namespace moxa::test
