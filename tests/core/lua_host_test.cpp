// The script host: the interpreter, chunks, globals and paths, handles and their release,
// the library set and the module searcher over the archives.
#include "core/lua/host.h"
#include "engine/log.h"
#include "tests/support/lua_fixture.h"
#include "tests/support/memory_asset_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using moxa::test::LuaTest;
using moxa::test::MemoryAssetSource;
using moxa::test::ScopedAssetSource;

// Eval, inherited from the fixture, gives a script's results as one string joined by spaces, and
// hands back a script failure as text too. The tests therefore search its string for errors, while
// direct calls on env() throw lua::Error.
class LuaHostTest : public LuaTest {};

TEST_F(LuaHostTest, InstanceIsOneHostWithOneEnv) {
  moxa::Lua& a = moxa::Lua::Instance();
  moxa::Lua& b = moxa::Lua::Instance();
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(&a.env, &b.env);
  // The conversion has to yield the env member itself and not a copy, which is why addresses are
  // compared.
  lua::Env& converted = a;
  EXPECT_EQ(&converted, &a.env);
  // rawequal ignores any __eq metamethod, so the second result is true only if both reads of env
  // push the very same Lua value.
  EXPECT_EQ(Eval("return CS.MOXA.Lua.Instance == CS.MOXA.Lua.Instance, "
                 "rawequal(CS.MOXA.Lua.Instance.env, CS.MOXA.Lua.Instance.env)"),
            "true true");
}

TEST_F(LuaHostTest, HostEnvCanOnlyBeWrittenWithItself) {
  // Writing the same env back is accepted, so a script that saves and restores the field does not
  // fail.
  EXPECT_EQ(Eval("local h = CS.MOXA.Lua.Instance; h.env = h.env; return h.env ~= nil"), "true");
  EXPECT_NE(Eval("CS.MOXA.Lua.Instance.env = nil").find("MOXA.LuaEnv expected, got nil"), std::string::npos);
  // The host converts to its env in C++, but a script gets no such conversion: the host itself is
  // refused where the env is expected.
  EXPECT_NE(Eval("CS.MOXA.Lua.Instance.env = CS.MOXA.Lua.Instance").find("MOXA.LuaEnv expected"), std::string::npos);
}

TEST_F(LuaHostTest, ChunkResultsKeepIntegersAndFloatsApart) {
  // Floor division of two integers stays an integer (7 // 2 is 3), while / gives a float (7 / 2 is
  // 3.5). The nil in the middle keeps its place, so the count is 8.
  auto r = env().DoString("return 5, 5.0, 7 // 2, 7 / 2, 'x', true, nil, {}");
  ASSERT_EQ(r.size(), 8u);
  EXPECT_TRUE(r[0].IsInteger());
  EXPECT_EQ(r[0].AsInteger(), 5);
  EXPECT_TRUE(r[1].IsFloat());
  // The float 5.0 prints as "5", just like the integer, so the text cannot tell the two apart; the
  // comparison on the next line has to.
  EXPECT_EQ(r[1].ToString(), "5");
  EXPECT_NE(r[0], r[1]);
  EXPECT_TRUE(r[2].IsInteger());
  EXPECT_EQ(r[3].ToString(), "3.5");
  EXPECT_EQ(r[4].AsString(), "x");
  EXPECT_TRUE(r[5].AsBoolean());
  EXPECT_TRUE(r[6].IsNil());
  EXPECT_TRUE(r[7].IsTable());
  // AsInteger does not convert: even a float with a whole value throws. AsNumber is the wide one
  // and takes the integer 5 as 5.0.
  EXPECT_THROW(r[1].AsInteger(), lua::Error);
  EXPECT_DOUBLE_EQ(r[0].AsNumber(), 5.0);
}

TEST(LuaFormatNumber, WholeNumbersHaveNoFraction) {
  struct Case {
    double value;
    const char* text;
  };
  // Whole values lose their fraction, but a large one such as 1e20 goes over to exponent form.
  // 123456789 shows that at least nine digits are kept.
  for (const Case& c : std::vector<Case>{{5.0, "5"},
                                         {-3.0, "-3"},
                                         {0.0, "0"},
                                         {2.5, "2.5"},
                                         {0.1, "0.1"},
                                         {1e20, "1e+20"},
                                         {123456789.0, "123456789"},
                                         {-0.25, "-0.25"}})
    EXPECT_EQ(lua::FormatNumber(c.value), c.text) << c.value;
  // As a double, 0.1f is about 0.100000001490116, and nine digits of that would already show the
  // stray 1. The text "0.1" therefore needs the float to be formatted at its own precision.
  EXPECT_EQ(lua::FormatNumber(0.1f), "0.1");
  EXPECT_EQ(lua::FormatNumber(3.0f), "3");
}

TEST_F(LuaHostTest, ScriptErrorsBecomeExceptionsWithTraceback) {
  try {
    env().DoString("local function inner() error('bad thing') end\ninner()", "quest");
    // FAIL returns from the test at once, so a chunk that wrongly succeeds does not go on to the
    // checks below.
    FAIL() << "no exception";
  } catch (const lua::Error& e) {
    EXPECT_EQ(e.message(), "quest:1: bad thing");
    EXPECT_NE(e.traceback().find("stack traceback"), std::string::npos);
    EXPECT_NE(e.traceback().find("inner"), std::string::npos);
  }
  try {
    // This chunk fails while compiling, before any of it runs, and still arrives as the same
    // exception type with its position in the message.
    env().DoString("return +", "broken");
    FAIL() << "no exception";
  } catch (const lua::Error& e) {
    EXPECT_NE(e.message().find("broken:1:"), std::string::npos);
  }
  // The interpreter is fine afterwards.
  EXPECT_EQ(Eval("return 1 + 1"), "2");
}

TEST_F(LuaHostTest, GlobalsAndDottedPaths) {
  env().SetGlobal("answer", 42);
  env().SetGlobal("label", std::string("hero"));
  EXPECT_EQ(Eval("return answer, label"), "42 hero");
  env().DoString("Codex = { Maps = { First = function(id) return id * 2 end }, Count = 3 } notTable = 5");
  EXPECT_EQ(env().GetGlobal("answer").AsInteger(), 42);

  struct Case {
    const char* path;
    const char* text;
  };
  // A walk that meets a missing key, a missing global, a number in place of a table (notTable is
  // 5) or an empty step between two dots ends in nil instead of throwing.
  for (const Case& c : std::vector<Case>{{"Codex.Count", "3"},
                                         {"Codex.Missing", "nil"},
                                         {"Codex.Missing.Deeper", "nil"},
                                         {"Absent.GetMapDefinition", "nil"},
                                         {"notTable.field", "nil"},
                                         {"Codex..Count", "nil"},
                                         {"", "nil"}})
    EXPECT_EQ(env().Lookup(c.path).ToString(), c.text) << c.path;
  EXPECT_TRUE(env().Lookup("Codex.Maps.First").IsFunction());
  // A lookup reads raw: a script's __index is never called on the way.
  env().DoString("Lazy = setmetatable({}, { __index = function(t, k) called = k return 1 end })");
  // If __index were honoured, this would read 1 and the global called would hold
  // "GetMapDefinition"; the next line checks that side effect.
  EXPECT_TRUE(env().Lookup("Lazy.GetMapDefinition").IsNil());
  EXPECT_TRUE(env().GetGlobal("called").IsNil());
  EXPECT_TRUE(env().Lookup("string.format").IsFunction());
  // A path that ends in something other than a function gives an empty handle, not an error, so
  // callers test the handle before use.
  EXPECT_FALSE(env().GetFunction("Codex.Count"));
  EXPECT_EQ(env().GetFunction("Codex.Maps.First").Call<int>(21), 42);
}

TEST_F(LuaHostTest, FunctionHandlesTakeHostValuesAndGiveOrderedResults) {
  env().DoString("function split(a, b) return a + b, a - b, type(b) end");
  lua::Function fn = env().GetFunction("split");
  // The results come in the order of the return statement: 5 + 3 is 8, 5 - 3 is 2, then the type
  // name.
  auto r = fn.Call(5, 3);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].AsInteger(), 8);
  EXPECT_EQ(r[1].AsInteger(), 2);
  EXPECT_EQ(r[2].AsString(), "number");
  // The typed form converts the first result, 1.5 + 2, and drops the other two.
  EXPECT_DOUBLE_EQ(fn.Call<double>(1.5, 2), 3.5);
  EXPECT_EQ(fn.CallWith({lua::Value(1), lua::Value(2.5)})[0].ToString(), "3.5");
  EXPECT_THROW(fn.Call<lua::Table>(1, 2), lua::Error);  // the result is a number
  // The string has to be non-numeric: Lua would turn "3" into a number and the call would succeed.
  EXPECT_THROW(fn.Call(1, "x"), lua::Error);            // arithmetic on a string
  EXPECT_THROW(lua::Function().Call(), lua::Error);
}

TEST_F(LuaHostTest, TypedCallbacksAreEmptyWhenThePathIsMissing) {
  env().DoString("Stat = { Calculate = function(a, b) return a * b end, Ready = function() return nil end }");
  // The signature fixes how arguments are passed and how the result is read. The ASSERT below
  // stops the test before an empty callback could be called.
  auto mul = env().Callback<int(int, int)>("Stat.Calculate");
  ASSERT_TRUE(mul);
  EXPECT_EQ(mul(6, 7), 42);
  auto ready = env().Callback<bool()>("Stat.Ready");
  EXPECT_FALSE(ready());  // nil reads as false
  // A missing path gives a callback that tests false, whether the last step or the first one is
  // absent.
  EXPECT_FALSE(env().Callback<void()>("Stat.Missing"));
  EXPECT_FALSE(env().Callback<void()>("Nothing.At.All"));
}

TEST_F(LuaHostTest, CallingAMissingPathIsSkippedAndLogged) {
  engine::LogCapture log;
  env().DoString("calls = 0");
  // The optional keeps "nothing was called" apart from a call that ran and returned nothing.
  auto r = env().CallPath("Codex.GetMapDefinition", 7);
  EXPECT_FALSE(r.has_value());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Codex.GetMapDefinition"));
  env().DoString("function bump(n) calls = calls + n return calls end");
  auto ok = env().CallPath("bump", 2);
  ASSERT_TRUE(ok.has_value());
  // calls started at 0 and bump added 2, so the result also shows that the function ran once.
  EXPECT_EQ((*ok)[0].AsInteger(), 2);
}

TEST_F(LuaHostTest, TablesReadAndWriteByEveryKeyKind) {
  lua::Table t = env().NewTable();
  t.Set("name", "hero");
  t.Set(1, 10);
  t.Set(2, 20.5);
  t.Set(true, "yes");
  t.Set(3.0, "three");  // an integral float is the integer key
  EXPECT_EQ(t.Get<std::string>("name"), "hero");
  EXPECT_EQ(t.Get<int>(1), 10);
  EXPECT_EQ(t.Get(2).ToString(), "20.5");
  EXPECT_EQ(t.Get<std::string>(true), "yes");
  EXPECT_EQ(t.Get<std::string>(3), "three");
  // Keys 1, 2 and 3 form the sequence; "name" and true do not count towards the length.
  EXPECT_EQ(t.Length(), 3);
  EXPECT_TRUE(t.Get("missing").IsNil());
  EXPECT_FALSE(t.Has("missing"));
  // Lua does not allow NaN as a table key, and the refusal reaches C++ as an exception.
  EXPECT_THROW(t.Set(std::nan(""), 1), lua::Error);
  EXPECT_THROW(t.Get<int>("name"), lua::Error);
  // Writing nullptr stores nil, which removes the key. That leaves 1, 2, 3 and true, the four
  // pairs counted below.
  t.Set("name", nullptr);
  EXPECT_FALSE(t.Has("name"));
  EXPECT_EQ(t.Pairs().size(), 4u);

  env().SetGlobal("t", t);
  // 10 plus the length of "three" is 15, so the script sees the values written from C++.
  EXPECT_EQ(Eval("return t[1] + t[3]:len(), t[true]"), "15 yes");
  // SameAs asks for the same table, not for equal contents: passing through a global must not copy
  // it.
  EXPECT_TRUE(env().GetGlobal("t").AsTable().SameAs(t));
}

TEST_F(LuaHostTest, DroppedHandlesAreReleasedAtTheTick) {
  // With weak values, watch does not keep the function alive, so watch[1] turns nil once nothing
  // else refers to it and a collection has run.
  env().DoString("watch = setmetatable({}, { __mode = 'v' })");
  {
    lua::Function fn = env().DoString("local f = function() return 1 end; watch[1] = f; return f")[0].AsFunction();
    // The vector of results is already destroyed here, but fn still holds the function, so nothing
    // waits for release.
    EXPECT_EQ(env().PendingReleases(), 0u);
  }
  // The handle is gone, but the interpreter only learns of it at the tick.
  EXPECT_EQ(env().PendingReleases(), 1u);
  EXPECT_EQ(Eval("collectgarbage() collectgarbage() return watch[1] ~= nil"), "true");
  // The tick drops the queued reference. Until then even a full collection leaves the function
  // alive, as the line above shows.
  env().Tick();
  EXPECT_EQ(env().PendingReleases(), 0u);
  EXPECT_EQ(Eval("collectgarbage() collectgarbage() return watch[1] == nil"), "true");
}

TEST_F(LuaHostTest, HandlesOfAResetInterpreterAreDead) {
  lua::Function fn = env().DoString("return function() return 1 end")[0].AsFunction();
  auto cb = env().Callback<int()>("print");
  ASSERT_TRUE(fn);
  // fn and cb outlive the interpreter they came from. Using them must throw instead of reaching
  // into the new one, and they must leave nothing queued for it.
  env().ResetForTests();
  EXPECT_FALSE(fn.IsValid());
  EXPECT_THROW(fn.Call(), lua::Error);
  EXPECT_THROW(cb(), lua::Error);
  EXPECT_EQ(env().PendingReleases(), 0u);
}

TEST_F(LuaHostTest, PrintWritesToTheLog) {
  engine::LogCapture log;
  // Arguments are joined by tabs, and 2.0 is written as "2", in the same number format as
  // elsewhere in the host.
  env().DoString("print('hello', 2.0, 3, nil)");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "hello\t2\t3\tnil"));
}

TEST_F(LuaHostTest, OnlyTheScriptLibrarySetIsThere) {
  struct Case {
    const char* expr;
    const char* text;
  };
  // load returns nil and a message on refusal, so select(2, ...) picks out the message. Modes are
  // narrowed to text: asking for 'b' leaves an empty mode, which refuses source text as well as
  // bytecode. The require('os') case checks that require hands out the reduced table too.
  const std::vector<Case> cases = {
      {"io", "nil"},
      {"debug", "nil"},
      {"dofile", "nil"},
      {"loadfile", "nil"},
      {"package.loadlib", "nil"},
      {"package.searchpath", "nil"},
      {"package.path", "nil"},
      {"package.cpath", "nil"},
      {"#package.searchers", "2"},
      {"os.execute", "nil"},
      {"os.exit", "nil"},
      {"os.getenv", "nil"},
      {"os.remove", "nil"},
      {"os.rename", "nil"},
      {"os.tmpname", "nil"},
      {"os.setlocale", "nil"},
      {"require('os').execute", "nil"},
      {"package.loaded.io", "nil"},
      {"type(os.time) .. type(os.clock) .. type(os.date)", "functionfunctionfunction"},
      {"type(string.format) .. type(table.concat) .. type(math.floor)", "functionfunctionfunction"},
      {"type(utf8.char) .. type(coroutine.wrap) .. type(require)", "functionfunctionfunction"},
      {"load('return 1 + 1')()", "2"},
      {"select(2, load(string.dump(function() return 1 end)))", "attempt to load a binary chunk (mode is 't')"},
      {"select(2, load(string.dump(function() return 1 end), 'x', 'b'))",
       "attempt to load a binary chunk (mode is '')"},
      {"select(2, load('return 1', 'x', 'b'))", "attempt to load a text chunk (mode is '')"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(std::string("return ") + c.expr), c.text) << c.expr;
}

class LuaModuleTest : public LuaTest {};

TEST_F(LuaModuleTest, RequireBeforeASourceExistsIsModuleNotFound) {
  // The test depends on no source being installed; require must then fail with the ordinary
  // wording.
  ASSERT_EQ(moxa::AssetSource::Current(), nullptr);
  std::string err = Eval("require('startup')");
  EXPECT_NE(err.find("module 'startup' not found"), std::string::npos) << err;
}

TEST_F(LuaModuleTest, FirstSearchableArchiveWinsAndScenesAreSkipped) {
  MemoryAssetSource archives;
  archives.AddArchive("scenes", /*scene=*/true);
  archives.PutText("scenes", "startup", "return 'from scenes'");
  // This archive would come before base, so the test would see 'from unloaded' if the loaded flag
  // were ignored.
  archives.AddArchive("unloaded").loaded = false;
  archives.PutText("unloaded", "startup", "return 'from unloaded'");
  archives.PutText("base", "startup",
                   "runs = (runs or 0) + 1 Startup = function() return 'ready' end return 'from base'");
  archives.PutText("patch", "startup", "return 'from patch'");
  archives.PutText("patch", "rules", "return { version = 2 }");
  // base has an asset of the same name but of another type. The search must pass over it and go on
  // to patch, hence version 2 below.
  archives.Put("base", "rules", moxa::asset_type::kPrefab, "return 'not a text asset'");
  archives.PutText("scenes", "only_in_scenes", "return 1");
  // Declared after archives, so it is destroyed first and does not outlive the source it points
  // to.
  ScopedAssetSource installed(&archives);

  // The parentheses cut require to its first result, so that any loader data after it stays out of
  // the text.
  EXPECT_EQ(Eval("return (require('startup'))"), "from base");
  EXPECT_EQ(Eval("return (require('startup')), runs"), "from base 1");  // compiled and run once
  EXPECT_EQ(Eval("return Startup()"), "ready");
  EXPECT_EQ(Eval("return require('rules').version"), "2");
  // The error holds both the ordinary headline and the line that the archive searcher adds.
  std::string err = Eval("require('only_in_scenes')");
  EXPECT_NE(err.find("module 'only_in_scenes' not found"), std::string::npos) << err;
  EXPECT_NE(err.find("no text asset 'only_in_scenes'"), std::string::npos) << err;
}

TEST_F(LuaModuleTest, ModulesLoadAsTextOnly) {
  MemoryAssetSource archives;
  // The bytecode comes from this very interpreter, so its refusal is due to the text-only mode and
  // not to a format mismatch.
  std::string bytecode = env().DoString("return string.dump(function() return 1 end)")[0].AsString();
  archives.PutText("base", "compiled", bytecode);
  archives.PutText("base", "broken", "return {");
  archives.PutText("base", "failing", "error('module failed')");
  ScopedAssetSource installed(&archives);

  std::string err = Eval("require('compiled')");
  EXPECT_NE(err.find("attempt to load a binary chunk"), std::string::npos) << err;
  // A module that does not compile is reported as a loading error; one that compiles and then
  // fails, as below, keeps its own message with the module name as chunk name.
  err = Eval("require('broken')");
  EXPECT_NE(err.find("error loading module 'broken'"), std::string::npos) << err;
  err = Eval("require('failing')");
  EXPECT_NE(err.find("failing:1: module failed"), std::string::npos) << err;
  // preload still works for modules a script defines itself
  EXPECT_EQ(Eval("package.preload.mine = function() return 'own' end return (require('mine'))"), "own");
}

TEST_F(LuaModuleTest, AFailingSourceIsAScriptError) {
  // The C++ exception thrown here has to become a Lua error at the boundary, so that the script's
  // pcall can catch it and read its text.
  struct Throwing : moxa::AssetSource {
    std::optional<std::string> LoadBytes(std::string_view, std::string_view) override {
      throw std::runtime_error("archive unreadable");
    }
  } source;
  ScopedAssetSource installed(&source);
  std::string err = Eval("local ok, e = pcall(require, 'startup') return ok, e");
  EXPECT_NE(err.find("false"), std::string::npos) << err;
  EXPECT_NE(err.find("archive unreadable"), std::string::npos) << err;
}

}  // namespace
