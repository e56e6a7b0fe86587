// MOXA.Agent: reads that fall back to the definition, the change event, serial numbers, and
// the agent as scripts see it.
#include "core/platform_utils.h"
#include "engine/log.h"
#include "tests/world/world_fixture.h"
#include "world/actor.h"
#include "world/agent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace moxa::test {
namespace {

// Checks an agent's property store from C++ and from script. A read looks in the agent's own
// values first and then in the definition given by SetTrait, while a write goes to the agent alone
// and raises OnPropertyChanged with the key. The tests record those events and compare them in
// order, next to the values read back. The others cover conversions between types, the serial
// number each agent receives, and components made or found through script.
class AgentTest : public WorldTest {
 protected:
  Agent* MakeAgent(const std::string& name = "Agent") {
    return engine::GameObject::Create(name)->AddComponent<Agent>();
  }
};

// An agent starts with no values of its own, so HP reads 100 through the unit until the first
// write hides it. Deleting the agent's value uncovers the 100 again.
TEST_F(AgentTest, OwnValuesShadowTheDefinitionAndEveryChangeIsAnnounced) {
  auto unit = std::make_shared<Unit>();
  unit->SetProperty("HP", std::int64_t{100});
  Agent* agent = MakeAgent();
  agent->SetTrait(unit);
  std::vector<std::string> changes;
  agent->OnPropertyChanged.Subscribe([&](const std::string& key) { changes.push_back(key); });

  EXPECT_EQ(AgentExtension::GetValue(*agent, "HP"), 100.0);
  AgentExtension::SetValue(*agent, "HP", 80);
  EXPECT_EQ(AgentExtension::GetValue(*agent, "HP"), 80.0);
  EXPECT_EQ(unit->GetProperty<double>("HP"), 100.0);  // the definition is never written
  // The same value again is a change all the same.
  AgentExtension::SetValue(*agent, "HP", 80);
  EXPECT_TRUE(agent->DeleteProperty("HP"));
  EXPECT_EQ(AgentExtension::GetValue(*agent, "HP"), 100.0);
  // Three events for one key: the write of 80, the repeated write of 80, and the deletion.
  EXPECT_EQ(changes, (std::vector<std::string>{"HP", "HP", "HP"}));

  // A key only the definition holds: nothing to delete, nothing raised.
  EXPECT_FALSE(agent->DeleteProperty("HP"));
  // A held key never falls back, also when it holds nothing.
  agent->SetProperty("HP", TraitValue());
  // An empty value is still a held one, so the read gives the default of 0 and not the
  // definition's 100.
  EXPECT_EQ(AgentExtension::GetValue(*agent, "HP"), 0.0);
  // Emptying the map is silent; every read falls back again.
  changes.clear();
  agent->SetProperty("ATK", 5);
  agent->DeleteProperties();
  // The only event is the write of ATK; dropping both held keys, HP and ATK, added none.
  EXPECT_EQ(changes, (std::vector<std::string>{"ATK"}));
  EXPECT_EQ(AgentExtension::GetValue(*agent, "HP"), 100.0);
  EXPECT_TRUE(agent->Properties().empty());
}

TEST_F(AgentTest, ReadsConvertQuietlyAndGiveDefaultsWithoutADefinition) {
  Agent* agent = MakeAgent();
  engine::LogCapture log;
  struct Case {
    const char* what;
    TraitValue held;
    double asDouble;
    bool asBool;
    std::int64_t asInteger;
    std::optional<std::string> asText;
  };
  // Each row gives one held value and what it reads as in four types. Text is not parsed, so "42"
  // gives 0 as a number and false as a boolean. A boolean does not turn into a number or text
  // either, whereas a number does become text, and 2.5 loses its fraction as an integer.
  const std::vector<Case> cases = {
      {"digits as text", TraitValue("42"), 0, false, 0, "42"},
      {"an integer", TraitValue(std::int64_t{7}), 7, true, 7, "7"},
      {"a double", TraitValue(2.5), 2.5, true, 2, "2.5"},
      {"zero", TraitValue(0.0), 0, false, 0, "0"},
      {"true", TraitValue(true), 0, true, 0, std::nullopt},
      {"nothing", TraitValue(), 0, false, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    agent->SetProperty("k", c.held);
    EXPECT_EQ(agent->GetProperty<double>("k"), c.asDouble) << c.what;
    EXPECT_EQ(agent->GetProperty<bool>("k"), c.asBool) << c.what;
    EXPECT_EQ(agent->GetProperty<std::int64_t>("k"), c.asInteger) << c.what;
    EXPECT_EQ(agent->GetProperty<std::optional<std::string>>("k"), c.asText) << c.what;
  }
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // log.
  EXPECT_TRUE(log.Entries().empty()) << log.Entries().front().text;

  // Nothing held and no definition: the defaults.
  EXPECT_EQ(agent->GetProperty<double>("none"), 0.0);
  EXPECT_FALSE(agent->GetProperty<bool>("none"));
  EXPECT_EQ(agent->GetProperty<std::optional<std::string>>("none"), std::nullopt);
  // A type that holds an object has a null pointer as its default.
  EXPECT_EQ(agent->GetProperty<std::shared_ptr<Unit>>("none"), nullptr);
  EXPECT_TRUE(agent->GetProperty<TraitValue>("none").IsNone());
}

// Only differences are compared, since earlier tests may already have drawn numbers. Agent and
// Actor share one sequence.
TEST_F(AgentTest, SerialNumbersRunOnAcrossKindsAndCopies) {
  Agent* a = MakeAgent();
  Actor* b = engine::GameObject::Create("B")->AddComponent<Actor>();
  Agent* c = MakeAgent();
  EXPECT_EQ(b->SerialNumber, a->SerialNumber + 1);
  EXPECT_EQ(c->SerialNumber, b->SerialNumber + 1);
  // An instantiated copy is an entity of its own.
  engine::GameObject* copy = engine::Instantiate(*c->gameObject());
  EXPECT_EQ(copy->GetComponent<Agent>()->SerialNumber, c->SerialNumber + 1);
  // The copy took the number after c, so the platform's own call gives the one after that. Agents
  // and direct callers draw from the same counter.
  EXPECT_EQ(Platform::SerialNumber(), c->SerialNumber + 2);
}

TEST_F(AgentTest, ScriptsUseTheExtensionsAsMembersAndKeepIntegersApartFromDoubles) {
  auto unit = std::make_shared<Unit>();
  unit->SetIdentifier("hero_101");
  unit->SetProperty("ATK", std::int64_t{12});
  Agent* agent = MakeAgent();
  agent->SetTrait(unit);
  env().SetGlobal("agent", agent);
  env().SetGlobal("unit", unit);
  // The handler is a global because a later snippet must pass the same function again to remove
  // it.
  env().DoString(R"(
    seen = {}
    function note(key) seen[#seen + 1] = key end
    agent:OnPropertyChanged("+", note))");
  // The snippets build on each other: n is set to 3 in one and read as a boolean in the next.
  // GetValue gives a float even for the integer 12, while GetProperty keeps the kind that was
  // stored. The key gone is heard twice, once for the write and once for the deletion that
  // succeeded; the second deletion finds nothing and stays silent. The snippet that clears the
  // trait puts it back for those that follow.
  ExpectSnippets({
      {"return agent:GetValue('ATK'), math.type(agent:GetValue('ATK'))", "12 float"},
      {"return agent:GetProperty('ATK'), math.type(agent:GetProperty('ATK'))", "12 integer"},
      {"agent:SetProperty('n', 3); agent:SetProperty('x', 3.0)"
       " return math.type(agent:GetProperty('n')), math.type(agent:GetProperty('x'))",
       "integer float"},
      {"agent:SetBoolean('b', true); return agent:GetBoolean('b'), agent:GetBoolean('n')", "true true"},
      {"agent:SetString('s', 'text'); return agent:GetString('s'), agent:GetString('none')", "text nil"},
      {"return CS.MOXA.AgentExtension.GetValue(agent, 'ATK')", "12"},
      {"return agent.Trait == unit, agent.Trait.Identifier", "true hero_101"},
      {"agent.Trait = nil; local v = agent:GetValue('ATK'); agent.Trait = unit; return v", "0"},
      {"return agent.Status == agent.Status, type(agent.Status)", "true table"},
      {"return agent.SerialNumber > 0", "true"},
      {"agent.SerialNumber = 1", "error: SerialNumber"},
      {"return agent:Is(CS.MOXA.Agent), agent:Is('MOXA.Agent'), agent:Is(CS.MOXA.Actor)", "true true false"},
      {"agent:SetValue('gone', 1); return agent:DeleteProperty('gone'), agent:DeleteProperty('gone')", "true false"},
      {"local before = #seen; agent:DeleteProperties(); return #seen - before", "0"},
      {"agent:OnPropertyChanged('-', note); local before = #seen; agent:SetValue('z', 1); return #seen - before", "0"},
  });
  // Every write before the handler was removed was heard, in order.
  EXPECT_EQ(Eval("return table.concat(seen, ',')"), "n,x,b,s,gone,gone");
}

TEST_F(AgentTest, ScriptsMakeAgentsOnNewObjects) {
  // The second call for the same type returns the component made by the first. A type that is no
  // component is refused with an error.
  ExpectSnippets({
      {"local o = CS.Engine.GameObject('Probe'); local a = o:GetOrAddComponent(CS.MOXA.Agent)"
       " return o.name, a:Is(CS.MOXA.Agent), o:GetOrAddComponent(CS.MOXA.Agent) == a",
       "Probe true true"},
      {"return CS.Engine.GameObject().name", "GameObject"},
      {"return CS.Engine.GameObject('x'):GetOrAddComponent(CS.MOXA.Waypoints)", "error: not a component type"},
  });
  // The actor is an agent: asking for an agent finds it.
  Actor* actor = engine::GameObject::Create("Hero")->AddComponent<Actor>();
  env().SetGlobal("hero", actor->gameObject());
  EXPECT_EQ(Eval("return hero:GetOrAddComponent(CS.MOXA.Agent):Is(CS.MOXA.Actor)"), "true");
  // A count of 1 shows that the request was met by the existing actor and that no second agent was
  // added beside it.
  EXPECT_EQ(actor->gameObject()->GetComponents<Agent>().size(), 1u);
}

}  // namespace
}  // namespace moxa::test
