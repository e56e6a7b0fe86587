// Status effects: templates in the sandbox with script functions, attached to a real actor.
#include "core/sandbox.h"
#include "tests/world/world_fixture.h"
#include "world/actor.h"
#include "world/affix.h"

#include <gtest/gtest.h>

#include <string>

namespace moxa::test {
namespace {

// Checks how status effects are made from templates, run and ended on an actor, driven by script
// and compared in C++. Each test starts with an emptied sandbox and one actor that scripts know as
// hero; the script helper template() stores a description in the sandbox, and hero:CreateAffix
// attaches a running effect made from it. Script functions report through note(), and Log()
// returns those words and empties the list, so a check covers only what came after the previous
// one. Effects are ticked by hand with UpdateAffixes; only the last test runs engine frames.
class AffixTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // The sandbox is one shared instance, so a template left by an earlier test would still be
    // found by name here.
    Sandbox::Instance()->ClearForTests();
    actor_ = engine::GameObject::Create("Hero")->AddComponent<Actor>();
    env().SetGlobal("hero", actor_);
    // log: what the script functions saw, in order.
    env().DoString(R"(
      log = {}
      function note(s) log[#log + 1] = s end
      function template(id, values)
        local t = CS.MOXA.Affix()
        t.Identifier = id
        for k, v in pairs(values or {}) do t:SetProperty(k, v) end
        CS.MOXA.Sandbox.Instance:Insert(t)
        return t
      end)");
  }
  void TearDown() override {
    // Emptied before the base shuts down, because the templates can hold functions that belong to
    // the script environment.
    Sandbox::Instance()->ClearForTests();
    WorldTest::TearDown();
  }
  std::string Log() { return Eval("local s = table.concat(log, ' '); log = {}; return s"); }
  Actor* actor_ = nullptr;
};

TEST_F(AffixTest, AnAffixLivesItsTimeOnTheTicksAndDetachesBeforeItLeaves) {
  env().DoString(R"(
    local t = template("burn", { TTL = 3, Category = "dot" })
    t.OnAttach = function(a, p, moved) note("attach:" .. tostring(p and p.power) .. ":" .. tostring(moved)) end
    t.OnDetach = function(a, moved) note("detach:" .. hero:GetAffixCount() .. ":" .. tostring(moved)) end
    hero:OnAffixDestroyed("+", function(a) note("destroyed:" .. a.Identifier) end)
    burn = hero:CreateAffix("burn", { power = 2 }, nil))");
  // The table given to CreateAffix arrives as the second argument of OnAttach, so p.power reads 2;
  // the third argument is false here.
  EXPECT_EQ(Log(), "attach:2:false");
  EXPECT_EQ(Eval("return burn.Identifier, burn.TTL, burn.LifeSpan, burn.Target == hero, burn.Category"),
            "burn 3 3 true dot");
  // The first tick takes no time; then each takes the period off.
  actor_->UpdateAffixes();
  EXPECT_EQ(Eval("return burn.TTL"), "3");
  int ticks = 1;
  // The bound of 100 keeps an effect that never ends from hanging the test; the tick count then
  // fails instead.
  while (actor_->GetAffixCount() > 0 && ticks < 100) {
    actor_->UpdateAffixes();
    ++ticks;
  }
  EXPECT_EQ(ticks, 31);  // 3 s of 0.1 s ticks after the free first one
  // OnDetach runs while the effect is still in the actor's list, so it counts 1, and the destroyed
  // event is raised after it.
  EXPECT_EQ(Log(), "detach:1:false destroyed:burn");
  // The script variable keeps the ended effect reachable, but its link to the actor is gone.
  EXPECT_EQ(Eval("return burn.Target"), "nil");

  // Without "TTL" an effect lasts 1 s and shows no life span.
  env().DoString("template('mark')");
  EXPECT_EQ(Eval("local m = hero:CreateAffix('mark', nil, nil); return m.TTL, m.LifeSpan"), "1 0");
  // Names of nothing, or of something that is no affix, make nothing.
  Sandbox::Instance()->Insert("plain", std::make_shared<Trait>());
  EXPECT_EQ(Eval("return hero:CreateAffix('nothing', nil, nil), hero:CreateAffix('plain', nil, nil)"), "nil nil");
  // The one left is mark: burn ran out, and the two failed calls added nothing.
  EXPECT_EQ(actor_->GetAffixCount(), 1u);
}

// The stronger template has only an OnUpdate of its own. Attach and detach are therefore taken
// from its parent, while its update replaces the parent's instead of running beside it.
TEST_F(AffixTest, FunctionsComeFromTheTemplateChainAndErrorsReachTheCaller) {
  env().DoString(R"(
    local base = template("stun")
    base.OnAttach = function(a) note("base attach") end
    base.OnDetach = function(a) note("base detach") end
    base.OnUpdate = function(a, dt) note("base update") end
    local strong = template("stun_strong")
    strong:SetParent(base)
    strong.OnUpdate = function(a, dt) note("strong update") end)");
  // The snippet returns no value, so the empty string also shows that it ran to its end without an
  // error.
  EXPECT_EQ(Eval("local a = hero:CreateAffix('stun_strong', nil, nil); hero:UpdateAffixes(); hero:DestroyAffix(a)"),
            "");
  EXPECT_EQ(Log(), "base attach strong update base detach");
  // An effect the hero does not hold is refused with false, not with an error.
  EXPECT_EQ(Eval("return hero:DestroyAffix(CS.MOXA.Affix())"), "false");

  // A failing attach function: the error reaches the script and nothing is attached.
  env().DoString(R"(template("bad").OnAttach = function() error("no way") end)");
  EXPECT_NE(Eval("hero:CreateAffix('bad', nil, nil)").find("no way"), std::string::npos);
  EXPECT_EQ(actor_->GetAffixCount(), 0u);
  // A setter given nil raises and keeps the function.
  EXPECT_NE(Eval("CS.MOXA.Affix().OnUpdate = nil").find("takes a function"), std::string::npos);
}

TEST_F(AffixTest, StacksMatchingAndQueries) {
  // s, h and w are globals so that the snippets below can reach them. Stacks lose their fraction
  // but do not drop below one: 3.7 becomes 3, 0.5 becomes 1, and a template without the value
  // gives 1.
  env().DoString(R"(
    local shield = template("shield", { Category = "buff", TTL = 5 })
    template("haste", { Category = "buff", TTL = 2, Stacks = 3.7 })
    template("slow", { Category = "debuff", Stacks = 0.5 })
    s = hero:CreateAffix(shield, nil, nil)
    h = hero:CreateAffix("haste", nil, nil)
    w = hero:CreateAffix("slow", nil, nil))");
  // The snippets run in order on the same three effects. GetAffix counts from 0, so 3 is past the
  // end, while the table from GetAffixes counts from 1. HasAnyAffix reads the list part of its
  // table, but GetAffixes takes its filter from the keys. GetAffixTTL gives the longest time among
  // the named identifiers, 5 out of 2 and 5, and does not accept a category, so 'buff' gives 0.
  ExpectSnippets({
      {"return s.Stacks, h.Stacks, w.Stacks", "1 3 1"},
      {"s.Stacks = 4; return s.Stacks, math.type(s:GetProperty('Stacks'))", "4 float"},
      {"return s:Matches('shield'), s:Matches('buff'), s:Matches('debuff')", "true true false"},
      {"return s:Matches(s), s:Matches(CS.MOXA.Sandbox.Instance:Get('shield')), s:Matches(h)", "true true false"},
      {"return hero:HasAffix('buff'), hero:HasAffix('stun')", "true false"},
      {"return hero:HasAnyAffix({ 'stun', CS.MOXA.Sandbox.Instance:Get('slow') })", "true"},
      {"return hero:HasAnyAffix({ 'stun', 7 }), hero:HasAnyAffix({ x = 'shield' }), hero:HasAnyAffix(nil)",
       "false false false"},
      {"return hero:GetAffix('buff') == s, hero:GetAffix(1) == h, hero:GetAffix('nothing')", "true true nil"},
      {"return hero:GetAffix(3)", "error: no status effect at 3"},
      {"return hero:GetAffixCount(), #hero:GetAffixes(), hero:GetAffixes()[3] == w", "3 3 true"},
      {"local b = hero:GetAffixes({ buff = true }); return #b, b[1] == s, b[2] == h", "2 true true"},
      {"return hero:GetAffixTTL({ 'haste', 'shield' }), hero:GetAffixTTL({ 'buff' })", "5 0"},
      {"return hero:GetAffixTTLByCategory('buff'), hero:GetAffixTTLByCategory('none')", "5 0"},
      {"return hero:GetFirstAffixByCategory('debuff') == w, hero:GetFirstAffixByCategory('none')", "true nil"},
      {"return s:Serialize()", "nil"},
      {"return s:Instantiate()", "error: makes no instances"},
  });
  // An account never holds an affix: it has no form.
  EXPECT_TRUE(actor_->GetAffix(0)->Serialize().is_null());
  // In C++ the refusal is an exception; the script snippet above sees the same call as an error.
  EXPECT_THROW(actor_->GetAffix(0)->Instantiate(), std::logic_error);
}

TEST_F(AffixTest, TrimmingTakesTheLeastTimeLeftFirst) {
  struct Case {
    const char* what;
    const char* setup;  // makes the affixes of "bleed" on the hero
    int maximum;
    const char* result;  // TrimAffix's result, the affixes left (ttl:stacks), and how many ended
  };
  // The maximum limits the sum of stacks, not the number of effects, and TrimAffix returns the sum
  // that is left. In the third case the sum is 2 + 1 = 3: the effect with 1 s left ends, which
  // leaves 2, and the other is thinned from 2 stacks to 1.
  const std::vector<Case> cases = {
      {"equal times: the earliest first", "make(2, 1); make(1, 1); make(1, 1)", 1, "1 2:1 ended 2"},
      {"a thick one thinned in place", "make(3, 5)", 2, "2 3:2 ended 0"},
      {"thinned after another ended", "make(4, 2); make(1, 1)", 1, "1 4:1 ended 1"},
      {"under the maximum", "make(1, 1); make(2, 1)", 5, "2 1:1 2:1 ended 0"},
      {"a million seconds or more is never picked", "make(2000000, 1); make(2000000, 1)", 0,
       "2 2000000:1 2000000:1 ended 0"},
  };
  // The cases share one hero, so the effects of the case before are destroyed first. The watching
  // flag subscribes the handler once; otherwise the third case would count its single ending three
  // times. The counter is set to zero again after the setup, so it holds only what TrimAffix ends.
  for (const Case& c : cases) {
    ASSERT_EQ(Eval(std::string(R"(
      local t = CS.MOXA.Sandbox.Instance:Get("bleed") or template("bleed")
      while hero:GetAffixCount() > 0 do hero:DestroyAffix(hero:GetAffix(0)) end
      ended = 0
      if not watching then hero:OnAffixDestroyed("+", function() ended = ended + 1 end); watching = true end
      function make(ttl, stacks)
        local a = hero:CreateAffix(t, nil, nil)
        a.TTL = ttl
        a.Stacks = stacks
      end
      )") + c.setup +
                   "; ended = 0"),
              "")
        << c.what;
    // The format %d accepts a float only when it is whole, which holds here because no tick has
    // run since the times were set.
    std::string got = Eval("local r = hero:TrimAffix('bleed', " + std::to_string(c.maximum) + R"()
      local out = { tostring(r) }
      for _, a in ipairs(hero:GetAffixes()) do out[#out + 1] = string.format("%d:%d", a.TTL, a.Stacks) end
      out[#out + 1] = "ended " .. ended
      return table.concat(out, " "))");
    EXPECT_EQ(got, c.result) << c.what;
  }
}

TEST_F(AffixTest, TheWalkTicksEachAffixOnceWhateverTheFunctionsDoToTheList) {
  // first lasts, second ends now and its detach function destroys first and attaches fourth;
  // third comes after the gap. Each is ticked once, fourth included (as a new one).
  env().DoString(R"(
    local function counted(id, ttl)
      local t = template(id, { TTL = ttl })
      t.OnUpdate = function(a, dt) note(string.format("%s:%g", id, dt)) end
      return t
    end
    counted("first", 9); counted("third", 9); counted("fourth", 9)
    local second = counted("second", 9)
    second.OnDetach = function(a)
      hero:DestroyAffix(hero:GetAffix("first"))
      hero:CreateAffix("fourth", nil, nil)
    end
    first = hero:CreateAffix("first", nil, nil)
    sec = hero:CreateAffix("second", nil, nil)
    hero:CreateAffix("third", nil, nil)
    hero:UpdateAffixes()
    sec.TTL = 0)");
  EXPECT_EQ(Log(), "first:0 second:0 third:0");
  // The detach function of second empties the two places before third and adds one behind it. A
  // walk by plain index would step over third at this point. Since first had its tick before it
  // was destroyed, it still appears in the log.
  actor_->UpdateAffixes();
  EXPECT_EQ(Log(), "first:0.1 third:0.1 fourth:0");
  EXPECT_EQ(Eval("local out = {} for _, a in ipairs(hero:GetAffixes()) do out[#out + 1] = a.Identifier end"
                 " return table.concat(out, ' ')"),
            "third fourth");
}

// The actor's calculation is put off to the frame, so several changes within one frame share a
// single run.
TEST_F(AffixTest, VolatileEffectsScheduleOneCalculationPerFrame) {
  env().DoString(R"(
    calculations = 0
    hero.CalculateFn = function(a) calculations = calculations + 1 end
    local t = template("rage", { TTL = 1 })
    t.Volatile = true
    a = hero:CreateAffix(t, nil, nil)
    b = hero:CreateAffix(t, nil, nil))");
  // Both effects are attached, yet nothing has been calculated. The instance takes the volatile
  // flag from its template.
  EXPECT_EQ(Eval("return calculations, a.Volatile"), "0 true");
  Frames(1);
  EXPECT_EQ(Eval("return calculations"), "1");
  EXPECT_EQ(Eval("hero:DestroyAffix(a); hero:DestroyAffix(b); return calculations"), "1");
  // Two frames are run to show that the two removals cause one calculation and that it does not
  // repeat in the frame after.
  Frames(2);
  EXPECT_EQ(Eval("return calculations"), "2");
}

}  // namespace
}  // namespace moxa::test
