// The script globals the client calls, against stub scripts that record what they were given.
#include "core/lua/host.h"
#include "engine/log.h"
#include "engine/ui/graphic.h"
#include "shell/msgbox_panel.h"
#include "shell/script_calls.h"
#include "tests/shell/shell_fixture.h"

#include <functional>
#include <string>

namespace moxa::test {
namespace {

// Each stub appends "name(arg,arg,...)" to `record` and answers as a script might.
constexpr const char* kStubs = R"(
  record = {}
  local function rec(name, ...)
    local parts = {}
    for i = 1, select('#', ...) do parts[#parts + 1] = tostring((select(i, ...))) end
    record[#record + 1] = name .. '(' .. table.concat(parts, ',') .. ')'
  end
  function Startup() rec('Startup') end
  function ingame_change(kind) rec('ingame_change', kind) end
  function Skill_Used(id) rec('Skill_Used', id) end
  function ingame_skill_auto_change(auto) rec('ingame_skill_auto_change', auto) end
  function position_random(isTop) rec('position_random', isTop) if isTop then return 7 end return '12' end
  function hero_create_random(isTop) rec('hero_create_random', isTop) end
  function hero_create(t) rec('hero_create', t.id, t.lv) end
  function hero_lv_change(isTop, id, lv) rec('hero_lv_change', isTop, id, lv, math.type(lv)) end
  function hero_merge_obj(isTop, a, b) rec('hero_merge_obj', isTop, a, b) return a == b, 'ignored' end
  function enemy_remove(isTop, uid) rec('enemy_remove', isTop, uid) end
  function battleStats() rec('battleStats') return {Top = {hero_1 = 120}, Down = {}} end
  function gamestart() error('the stage table is empty') end
)";

// Calls the battle's start every frame.
class Caller : public engine::Component {
  ENGINE_COMPONENT(Caller)
 public:
  int updates = 0;

 protected:
  void Update() override {
    // Counted before the call that fails, so the total shows how many frames reached this
    // component.
    ++updates;
    // The stub raises an error on this call; the wrapper has to log it and return normally for the
    // frame to go on.
    ScriptCalls::gamestart();
  }
};

// Gives each test a fresh interpreter holding the recording stubs, so a test may replace or remove
// globals without touching the next one. No Global object is made here; a test that opens a box
// makes its own.
class ScriptCallsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Has to follow the base set-up, which resets the interpreter and would drop the stubs.
    env().DoString(kStubs, "stubs");
  }
  // Calls are joined with a space, so comparing the whole string with one entry also proves that
  // the stub ran exactly once.
  std::string Record() { return Eval("return table.concat(record, ' ')"); }
};

TEST_F(ScriptCallsTest, ArgumentsGoInAndTheFirstResultComesBack) {
  struct Case {
    const char* what;
    // Every outcome is turned into text so that one table fits all return types; calls without a
    // result use the comma operator to yield "".
    std::function<std::string()> call;
    const char* record;
    const char* result;
  } cases[] = {
      {"Startup", [] { return ScriptCalls::Startup() ? "ran" : "failed"; }, "Startup()", "ran"},
      {"ingame_change", [] { return ScriptCalls::ingame_change("talent"), ""; }, "ingame_change(talent)", ""},
      {"Skill_Used", [] { return ScriptCalls::Skill_Used("skill_3"), ""; }, "Skill_Used(skill_3)", ""},
      {"ingame_skill_auto_change", [] { return ScriptCalls::ingame_skill_auto_change(false), ""; },
       "ingame_skill_auto_change(false)", ""},
      {"a number as text", [] { return ScriptCalls::position_random(true); }, "position_random(true)", "7"},
      {"a text", [] { return ScriptCalls::position_random(false); }, "position_random(false)", "12"},
      {"no result", [] { return ScriptCalls::hero_create_random(true); }, "hero_create_random(true)", ""},
      {"a table in",
       [] {
         // The table is created in the same interpreter that runs the stubs, which then read its
         // fields by name.
         lua::Table hero = Lua::Instance().env.NewTable();
         hero.Set("id", "hero_2");
         hero.Set("lv", 4);
         return ScriptCalls::hero_create(hero), "";
       },
       "hero_create(hero_2,4)", ""},
      {"integers stay integers", [] { return ScriptCalls::hero_lv_change(true, "hero_1", 3), ""; },
       "hero_lv_change(true,hero_1,3,integer)", ""},
      {"true", [] { return ScriptCalls::hero_merge_obj(false, "u1", "u1") ? "true" : "false"; },
       "hero_merge_obj(false,u1,u1)", "true"},
      {"false", [] { return ScriptCalls::hero_merge_obj(true, "u1", "u2") ? "true" : "false"; },
       "hero_merge_obj(true,u1,u2)", "false"},
      {"a table out",
       [] { return std::to_string(ScriptCalls::battleStats().Get<lua::Table>("Top").Get<int>("hero_1")); },
       "battleStats()", "120"},
  };
  for (const auto& c : cases) {
    // `record` grows with every stub call, so it is emptied for each row.
    env().DoString("record = {}");
    engine::LogCapture log;
    // The call has to come before Record() is read. Where a stub returns several values the first
    // one counts: hero_merge_obj also returns 'ignored', which must not disturb the flag.
    EXPECT_EQ(c.call(), c.result) << c.what;
    EXPECT_EQ(Record(), c.record) << c.what;
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u) << c.what;
  }
}

TEST_F(ScriptCallsTest, AMissingOrFailingGlobalGivesTheDefaultAndTheFrameGoesOn) {
  struct Case {
    const char* what;
    std::function<std::string()> call;
    const char* result;
    const char* logged;
  } cases[] = {
      {"missing, no result", [] { return ScriptCalls::all_stop(), ""; }, "", "<ScriptCalls.all_stop>"},
      {"missing, a text", [] { return ScriptCalls::hero_create_random(false); }, "",
       "<ScriptCalls.hero_create_random>"},
      {"missing, a flag", [] { return ScriptCalls::gamestart_init() ? "ran" : "failed"; }, "failed",
       "<ScriptCalls.gamestart_init>"},
      {"missing, a table", [] { return ScriptCalls::battleStats() ? "table" : "none"; }, "none",
       "<ScriptCalls.battleStats>"},
      {"raises, a flag", [] { return ScriptCalls::hero_merge_obj(false, "a", "a") ? "true" : "false"; }, "false",
       "<ScriptCalls.hero_merge_obj>"},
  };
  // The stubs never define all_stop and gamestart_init, so just two more globals need removing.
  // hero_merge_obj now raises instead; the old stub would have answered true for "a" and "a", so
  // the false expected above can only be the default.
  env().DoString("battleStats = nil; hero_create_random = nil; function hero_merge_obj() error('no board') end");
  for (const auto& c : cases) {
    engine::LogCapture log;
    EXPECT_EQ(c.call(), c.result) << c.what;
    // One failing call gives exactly one error, not one from the interpreter and another from the
    // wrapper.
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u) << c.what;
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.logged)) << c.what;
  }

  // A script error inside a frame: logged with the global's name, and the frames go on.
  auto* caller = engine::GameObject::Create("Caller")->AddComponent<Caller>();
  engine::LogCapture log;
  Frames(3);
  EXPECT_EQ(caller->updates, 3);
  // Three frames give three errors: a repeated failure is logged again each time.
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 3u);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "<ScriptCalls.gamestart>"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "the stage table is empty"));
}

TEST_F(ScriptCallsTest, APublishedObjectIsCallableFromTheScripts) {
  // The box is built from the template that the Global carries.
  MakeGlobal();
  engine::Ref<MsgboxPanel> box = MsgboxPanel::Show("from the client");
  // The box serves as the published object; scripts see it under the global name Lobby.
  ScriptCalls::Publish(ScriptCalls::kLobby, box.Get());
  EXPECT_EQ(Eval("return Lobby.Content"), "from the client");
  // The assignment writes the C++ field and SetText then copies it to the label, so the script
  // works on the live object and not on a copy.
  EXPECT_EQ(Eval("Lobby.Content = 'from a script'; Lobby:SetText(); return Lobby.Content"), "from a script");
  EXPECT_EQ(box->ContentUI->text(), "from a script");
  engine::DestroyImmediate(box->gameObject());
  env().Tick();
  // Lua never calls a metamethod to compare with nil, so the global itself must have become nil; a
  // wrapper around a destroyed object would not pass.
  EXPECT_EQ(Eval("return Lobby == nil"), "true");
}

}  // namespace
}  // namespace moxa::test
