// Game.Team: the active team, team logs with combat power, editing members, and member slots
// through the JSON form of "Teams".
#include "core/lua/host.h"
#include "net/team.h"
#include "tests/net/account_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace moxa::test {
namespace {

using game::Team;

class TeamTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    // CP = twice the unit's ATK.
    env().DoString(R"(
      agents = 0
      Stat = {
        InstantiateAgent = function(unit, level, tier)
          agents = agents + 1
          return { atk = unit:GetValue("ATK"), level = level, tier = tier,
                   GetValue = function(a, k) if k == "CP" then return a.cp end return 0 end }
        end,
        Calculate = function(agent) agent.cp = agent.atk * 2 end,
      })");
    game::Bindings::Initialize();
  }
  void TearDown() override {
    // The disposer is shared by the whole Team class, and the log test installs one that captures
    // a local vector by reference. Clearing it here keeps a later test from calling into a vector
    // that is gone.
    Team::SetAgentDisposer(nullptr);
    AccountTest::TearDown();
  }
  // "Members" of a table as "slot=value" in slot order.
  std::string Slots(const lua::Table& t) {
    // Each key is printed with its kind, because math.type gives nil for a string and type(k)
    // takes over: key 1 prints as "integer:1", 1.0 as "float:1.0" and "1" as "string:1". The sort
    // is needed since pairs has no fixed order. It compares text, so slot 10 would come before
    // slot 2.
    env().DoString(R"lua(
      function slots(m)
        local keys = {}
        for k in pairs(m) do keys[#keys + 1] = k end
        table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
        local out = {}
        for _, k in ipairs(keys) do out[#out + 1] = (math.type(k) or type(k)) .. ":" .. tostring(k) .. "=" .. tostring(m[k]) end
        return table.concat(out, " ")
      end)lua");
    return env().CallPath("slots", t.Get<lua::Table>("Members"))->at(0).AsString();
  }
};

TEST_F(TeamTest, TheActiveTeamFollowsItsIndex) {
  std::string a = Own("hero_101"), b = Own("hero_102"), c = Own("hero_101");
  Team::SetMember(account_, "Arena", 1, 1, a);
  Team::SetMember(account_, "Arena", 2, 1, b);
  Team::SetMember(account_, "Arena", 3, 2, c);
  // No "Arena.Idx" has been written yet, and the first team is the active one.
  EXPECT_EQ(Slots(Team::Build(account_, "Arena")), "integer:1=" + a);
  // The index counts from zero while SetMember counts teams from one, so 2 selects team 3, which
  // holds c in slot 2. The value may be stored as a double, as here, or as an integer, as in the
  // next case.
  account_->Teams()->SetProperty("Arena.Idx", 2.0);
  EXPECT_EQ(Slots(Team::Build(account_, "Arena")), "integer:2=" + c);
  account_->Teams()->SetProperty("Arena.Idx", std::int64_t{1});
  EXPECT_EQ(Slots(Team::Build(account_, "Arena")), "integer:1=" + b);

  // Null when any step is missing.
  account_->Teams()->SetProperty("Arena.Idx", 7.0);
  EXPECT_FALSE(Team::Build(account_, "Arena"));
  EXPECT_FALSE(Team::BuildLog(account_, "Arena"));
  EXPECT_FALSE(Team::Build(account_, "NoSuchType"));
  EXPECT_FALSE(Team::Build(nullptr, "Arena"));
  // "Odd" exists but holds a number where a list of teams is expected.
  account_->Teams()->SetProperty("Odd", 5.0);
  EXPECT_FALSE(Team::Build(account_, "Odd"));
  auto bare = std::make_shared<Account>();
  EXPECT_FALSE(Team::Build(bare, "Arena"));
  // Looked up with Get, because calling Teams() would itself make the trait on a fresh account.
  EXPECT_FALSE(bare->Get("Teams"));  // looked up, not made
}

TEST_F(TeamTest, LogsSumTheCombatPowerOfTheUnitsThatExist) {
  std::string a = Own("hero_101"), b = Own("hero_102"), sword = Own("sword_201");
  // The ATK of 50 makes a mistake visible: counting the deleted unit would add 100 to the sum.
  AddTemplate<Unit>("hero_103")->SetProperty("ATK", 50.0);
  std::string gone = Own("hero_103");
  Team::SetMember(account_, "Scenario", 1, 1, a);
  Team::SetMember(account_, "Scenario", 1, 3, b);
  Team::SetMember(account_, "Scenario", 1, 4, sword);  // not a unit
  Team::SetMember(account_, "Scenario", 1, 5, gone);
  Team::SetMember(account_, "Scenario", 1, 6, "hero_999 [x]");  // names nothing
  // Deleted only after its slot was filled, so the team is left with an ID that no longer leads to
  // a unit.
  account_->Delete(account_->Get(gone));
  std::vector<std::string> disposed;
  // Reading cp inside the disposer shows that an agent is handed over only after Calculate has run
  // on it.
  Team::SetAgentDisposer(
      [&](const lua::Value& agent) { disposed.push_back(lua::FormatNumber(agent.AsTable().Get<double>("cp"))); });

  lua::Table log = Team::BuildLog(account_, "Scenario");
  // The log names the template of each unit, where Build gives the owned unit's ID. Slots 4, 5 and
  // 6 drop out and slot 3 keeps its number.
  EXPECT_EQ(Slots(log), "integer:1=hero_101 integer:3=hero_102");
  // Stats uses the same slot numbers as Members, so the second unit's entry is at 3, not 2.
  EXPECT_EQ(log.Get<lua::Table>("Stats").Get<lua::Table>(1).Get<double>("CP"), 40);
  EXPECT_EQ(log.Get<lua::Table>("Stats").Get<lua::Table>(3).Get<double>("CP"), 40);
  EXPECT_FALSE(log.Get<lua::Table>("Stats").Has(4));
  EXPECT_EQ(log.Get<double>("CP"), 80);
  EXPECT_EQ(disposed, (std::vector<std::string>{"40", "40"}));
  // Agents are made with level and tier -1.
  EXPECT_EQ(Eval("return agents"), "2");

  // Without the stat hooks a log cannot be made.
  game::Bindings::Reset();
  EXPECT_THROW(Team::BuildLog(account_, "Scenario"), game::UnboundHook);
}

TEST_F(TeamTest, ReadingAndWritingMembersMakesWhatIsMissing) {
  account_->SetPersisted(true);
  // The read returns nothing but still extends the list up to team 2, which the next lines check.
  EXPECT_EQ(Team::GetMember(account_, "Raid", 2, 1), std::nullopt);
  lua::Table list = account_->Teams()->GetProperty<lua::Table>("Raid");
  ASSERT_TRUE(list);
  EXPECT_TRUE(list.Get(2).IsTable());  // an empty team at that position
  EXPECT_FALSE(list.Get(2).AsTable().Has("Members"));

  // Empties the change log first, so that finding "Teams" in it below can only be due to
  // SetMember. Take has to come before Confirm, which needs the ID of the outstanding batch.
  account_->ChangeLog()->Take([&](const std::string& id) { return account_->Get(id); });
  account_->ChangeLog()->Confirm(account_->ChangeLog()->Outstanding()->id);
  EXPECT_TRUE(Team::SetMember(account_, "Defense", 1, 2, "hero_101 [a]"));
  EXPECT_TRUE(account_->ChangeLog()->Contains("Teams"));
  EXPECT_EQ(Team::GetMember(account_, "Defense", 1, 2), "hero_101 [a]");
  EXPECT_EQ(Team::GetMember(account_, "Defense", 1, 1), std::nullopt);
  EXPECT_EQ(Slots(Team::GetTeam(account_, "Defense", 1)), "integer:2=hero_101 [a]");

  // From the scripts.
  EXPECT_EQ(Eval(R"(local a = CS.Game.Account.Self
                    CS.Game.Team.SetMember(a, "Defense", 1, 3, "hero_102 [b]")
                    return CS.Game.Team.GetMember(a, "Defense", 1, 3), CS.Game.Team.Build(a, "Defense").Members[2])"),
            "hero_102 [b] hero_101 [a]");
}

TEST_F(TeamTest, SlotsKeepTheirPlacesThroughTheJSONForm) {
  std::string a = Own("hero_101"), b = Own("hero_102");
  Team::SetMember(account_, "Scenario", 1, 1, a);
  Team::SetMember(account_, "Scenario", 1, 3, b);
  // The second team has only slot 4 filled, so a form that closed gaps would move this member to
  // slot 1.
  Team::SetMember(account_, "Scenario", 2, 4, b);

  JSONNode form = account_->Teams()->Serialize();
  // Going through dump and parse makes the trait from text alone, as a real save and load would.
  auto reloaded = std::dynamic_pointer_cast<Trait>(Kernel::Create(JSONNode::parse(form.dump())));
  ASSERT_TRUE(reloaded);
  auto other = std::make_shared<Account>();
  ASSERT_TRUE(other->Insert(reloaded));
  EXPECT_EQ(Slots(Team::Build(other, "Scenario")), "integer:1=" + a + " integer:3=" + b);
  EXPECT_EQ(Team::GetMember(other, "Scenario", 2, 4), b);

  // A team whose slots came as text keys (an object) still has them, as whole numbers.
  auto texts = std::make_shared<Account>();
  texts->Teams()->SetProperty(
      "Scenario", Lua::Instance().FromJSONString(R"([{"Members": {"1": ")" + a + R"(", "3": ")" + b + R"("}}])"));
  EXPECT_EQ(Slots(Team::Build(texts, "Scenario")), "integer:1=" + a + " integer:3=" + b);
  EXPECT_EQ(Team::GetMember(texts, "Scenario", 1, 3), b);
  // Written to, the team keeps whole-number slots only, and so all of them through a save.
  Team::SetMember(texts, "Scenario", 1, 3, a);
  // Slot 1 was not the one written, yet its text key has become a whole number too.
  EXPECT_EQ(Slots(Team::GetTeam(texts, "Scenario", 1)), "integer:1=" + a + " integer:3=" + a);
  auto again = std::dynamic_pointer_cast<Trait>(Kernel::Create(JSONNode::parse(texts->Teams()->Serialize().dump())));
  auto third = std::make_shared<Account>();
  ASSERT_TRUE(third->Insert(again));
  EXPECT_EQ(Slots(Team::Build(third, "Scenario")), "integer:1=" + a + " integer:3=" + a);
}

}  // namespace
}  // namespace moxa::test
