// The binding layer against small classes of its own: overloads, properties, out-parameters,
// events, extension methods, identity, engine objects that go away, and bad input.
#include "core/lua/bind.h"
#include "core/lua/host.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "tests/support/lua_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The main probe class, with a member for nearly every kind of binding. Its virtual destructor
// makes it polymorphic, so the real type behind a Gadget pointer can be found at run time. Self
// needs enable_shared_from_this to hand out the existing owner instead of a second one.
struct Gadget : std::enable_shared_from_this<Gadget> {
  Gadget() = default;
  explicit Gadget(std::string n) : name(std::move(n)) {}
  virtual ~Gadget() = default;

  std::string name = "gadget";
  std::int64_t count = 0;
  double ratio = 0.5;
  // Four slots, so the tests can use index 2 as a good one and 9 as one that at() refuses.
  std::vector<std::string> slots = std::vector<std::string>(4);
  // Empty until a script assigns Transform; Apply has to check it before calling.
  std::function<int(int)> transform;
  engine::Event<Gadget*, const std::string&> OnChanged{"Gadget.OnChanged"};

  // Each overload returns the name of the type it takes, so a script's result tells which one was
  // chosen.
  std::string Describe(std::int64_t) const { return "integer"; }
  std::string Describe(double) const { return "number"; }
  std::string Describe(const std::string&) const { return "string"; }
  std::string Describe(bool) const { return "boolean"; }
  std::string Describe(const Gadget& other) const { return "gadget " + other.name; }

  const std::string& Name() const { return name; }
  // The name is stored before the event is raised, so handlers read the new one. A handler that
  // assigns Name comes straight back here, which the recursion test uses.
  void Rename(const std::string& n) {
    name = n;
    OnChanged(this, "Name");
  }
  // stoi stops at the first character that is no digit, so used is compared with the full length:
  // "12a" gives false, though out is already 12. For "x" stoi throws before out is written, and
  // out keeps the value it came with.
  bool TryParse(const std::string& text, int& out) const {
    try {
      std::size_t used = 0;
      out = std::stoi(text, &used);
      return used == text.size();
    } catch (const std::exception&) {
      return false;
    }
  }
  void MinMax(int a, int b, int& lo, int& hi) const {
    lo = std::min(a, b);
    hi = std::max(a, b);
  }
  int Apply(int v) const {
    // Calling an empty std::function would throw bad_function_call; this gives the script a
    // message that says what is missing.
    if (!transform) throw std::logic_error("no transform set");
    return transform(v);
  }
  // A negative index becomes a huge size_t in the cast, so at() throws out_of_range for it just as
  // for an index past the end.
  const std::string& At(int index) const { return slots.at(static_cast<std::size_t>(index)); }
  void Put(int index, const std::string& v) { slots.at(static_cast<std::size_t>(index)) = v; }
  void Fail() { throw std::runtime_error("gadget broke"); }
  // Works only while a shared_ptr owns the object; otherwise shared_from_this throws bad_weak_ptr.
  std::shared_ptr<Gadget> Self() { return shared_from_this(); }
  static int Twice(int v) { return v * 2; }
};

// Power exists only here, so a script that can read it has been given the derived class, not just
// the base.
struct SuperGadget : Gadget {
  int Power() const { return 9000; }
};

struct GadgetTools {
  // The first parameter is the object, which lets the function be bound as an extension method.
  // The lambda takes unsigned char because toupper is undefined for negative char values.
  static std::string Shout(const Gadget& g, const std::string& suffix) {
    std::string out = g.name;
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out + suffix;
  }
};

// The jump from 1 to 7 shows that scripts get the enumerator's value and not its position.
enum class Mode { Off = 0, On = 1, Auto = 7 };

class Beacon : public engine::Component {
  ENGINE_COMPONENT(Beacon)
 public:
  Beacon() = default;
  // Copies level but not OnPing, so a copy starts without the handlers of the original.
  Beacon(const Beacon& o) : Component(o), level(o.level) {}
  int level = 3;
  engine::Event<Beacon*> OnPing{"Beacon.OnPing"};
  void Ping() { OnPing(this); }
};

// A function-local static without a shared_ptr owner. It lives until the process ends, so ticks
// keeps its value from one test to the next.
struct Dial {
  int ticks = 0;
  static Dial& Get() {
    static Dial d;
    return d;
  }
};

// A class of statics published as an object.
struct Board : std::enable_shared_from_this<Board> {
  // Shared by all boards and kept between tests, so the test that uses it sets it to 0 first.
  static inline int total = 0;
  // The same name is also bound as a static function, which lets a test see which of the two an
  // object finds first.
  int own = 1;
};

// What the tests hand to scripts and read back.
struct Shelf {
  static inline std::shared_ptr<Gadget> gadget;
  // Typed as the base but set to a SuperGadget by the fixture, so the binding has to find the real
  // type itself.
  static inline std::shared_ptr<Gadget> polymorphic;
  // A Ref does not keep the beacon alive; once the object is destroyed, scripts read it as nil.
  static inline engine::Ref<Beacon> beacon;
  // Starts at an address that is neither null nor a real beacon and is only compared, not
  // followed. A null found here must therefore have been written by Take.
  static inline const Beacon* lastBeacon = reinterpret_cast<const Beacon*>(1);
  static inline std::vector<std::string> seen;
};

// The fixture calls this for each test, but the classes are registered once per process, so the
// registrations have to outlast a single interpreter.
void RegisterProbes() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Repeating Constructor or Method under one name adds an overload. Overload picks the C++
    // function by its signature, since &Gadget::Describe alone would be ambiguous.
    lua::SharedClass<Gadget>("Probe.Gadget")
        .Constructor<>()
        .Constructor<std::string>()
        .Property("Name", &Gadget::Name, &Gadget::Rename)
        .Field("count", &Gadget::count)
        .Field("ratio", &Gadget::ratio)
        .ReadOnly("Slots", [](const Gadget& g) { return static_cast<int>(g.slots.size()); })
        .WriteOnly("Transform",
                   [](Gadget& g, std::function<int(int)> f) {
                     // A script's nil arrives as an empty function. Refusing it here keeps the
                     // previous transform and turns the exception into a Lua error.
                     if (!f) throw std::invalid_argument("Transform needs a function");
                     g.transform = std::move(f);
                   })
        .Method("Describe", lua::Overload<std::string(std::int64_t) const>(&Gadget::Describe))
        .Method("Describe", lua::Overload<std::string(double) const>(&Gadget::Describe))
        .Method("Describe", lua::Overload<std::string(const std::string&) const>(&Gadget::Describe))
        .Method("Describe", lua::Overload<std::string(bool) const>(&Gadget::Describe))
        .Method("Describe", lua::Overload<std::string(const Gadget&) const>(&Gadget::Describe))
        .Method("TryParse", &Gadget::TryParse)
        .Method("MinMax", &Gadget::MinMax)
        .Method("Apply", &Gadget::Apply)
        .Method("Fail", &Gadget::Fail)
        .Method("Self", &Gadget::Self)
        .Indexer(&Gadget::At, &Gadget::Put)
        .Event("OnChanged", &Gadget::OnChanged)
        .Static("Twice", &Gadget::Twice)
        .ToString([](const Gadget& g) { return "Gadget(" + g.name + ")"; });
    // Base makes Gadget's members, statics and extension methods reachable from SuperGadget, so
    // only what is new is listed.
    lua::SharedClass<SuperGadget>("Probe.SuperGadget")
        .Base<Gadget>()
        .Constructor<>()
        .ReadOnly("Power", &SuperGadget::Power);
    // Extension publishes Shout twice: as a static on Probe.GadgetTools and as a method on the
    // type of its first parameter, Gadget.
    lua::StaticClass<GadgetTools>("Probe.GadgetTools").Extension("Shout", &GadgetTools::Shout);
    lua::Enum<Mode>("Probe.Mode").Value("Off", Mode::Off).Value("On", Mode::On).Value("Auto", Mode::Auto);
    lua::EngineClass<Beacon>("Probe.Beacon")
        .Field("level", &Beacon::level)
        .Method("Ping", &Beacon::Ping)
        .Event("OnPing", &Beacon::OnPing);
    // StaticsOnInstances lets an object reach the class's statics. They are called with a dot,
    // because a colon would pass the object as the first argument.
    lua::SharedClass<Board>("Probe.Board")
        .StaticsOnInstances()
        .Field("own", &Board::own)
        .StaticProperty(
            "Total", [] { return Board::total; }, [](int v) { Board::total = v; })
        .Static("Add", [](int v) { return Board::total += v; })
        .Static("own", [] { return "static own"; });
    // Statics registered later reach the objects as well.
    lua::SharedClass<Board>("Probe.Board").Static("Later", [] { return "later"; });
    lua::SingletonClass<Dial>("Probe.Dial").StaticReadOnly("Instance", &Dial::Get).Field("ticks", &Dial::ticks);
    lua::StaticClass<Shelf>("Probe.Shelf")
        .Static("Gadget", [] { return Shelf::gadget; })
        .Static("Polymorphic", [] { return Shelf::polymorphic; })
        .Static("Beacon", [] { return Shelf::beacon; })
        .Static("Take", [](const Beacon* b) { Shelf::lastBeacon = b; })
        .Static("ModeName", [](Mode m) { return m == Mode::On ? std::string("On") : std::string("other"); })
        .Static("Each",
                [](std::vector<int> v, std::function<std::string(int)> fn) {
                  std::string out;
                  // The script function is called in list order and its strings are joined, so
                  // doubling 1, 2, 3 gives "246".
                  for (int x : v) out += fn(x);
                  return out;
                })
        .Static("RaiseRaw",
                [] {
                  // A Lua error raised by the interpreter itself inside an exported call must reach
                  // the script's pcall unchanged.
                  lua_State* L = moxa::Lua::Instance().env.state();
                  // lua_error takes the message from the top of the stack, so it has to be pushed
                  // first. The call does not return.
                  lua_pushstring(L, "raw lua error");
                  lua_error(L);
                })
        .Static("Native", [] { return std::function<int(int, int)>([](int a, int b) { return a * b; }); })
        .Static("Keep", [](std::function<int(int)> fn) { return fn; });
  });
}

// Gives each test two fresh objects, both as the script globals g and s and on the Shelf, so the
// same object can reach a script by two routes.
class LuaBindingTest : public moxa::test::LuaTest {
 protected:
  void SetUp() override {
    // The classes are registered before the base fixture sets up the interpreter.
    RegisterProbes();
    LuaTest::SetUp();
    gadget_ = std::make_shared<Gadget>();
    super_ = std::make_shared<SuperGadget>();
    super_->name = "super";
    Shelf::gadget = gadget_;
    Shelf::polymorphic = super_;
    env().SetGlobal("g", gadget_);
    env().SetGlobal("s", super_);
  }
  void TearDown() override {
    // The Shelf's members are static and would keep these objects alive after the test, so they
    // are let go before the base teardown.
    Shelf::gadget.reset();
    Shelf::polymorphic.reset();
    Shelf::beacon.Reset();
    LuaTest::TearDown();
  }
  std::shared_ptr<Gadget> gadget_;
  std::shared_ptr<SuperGadget> super_;
};

TEST_F(LuaBindingTest, OverloadsAreChosenByArgumentTypes) {
  // 2^53 is a whole number, yet the power operator gives a float in Lua, so the number overload
  // wins. Nil matches no overload, not even the one taking a Gadget reference, and extra arguments
  // are refused instead of dropped.
  ExpectSnippets({
      {"return g:Describe(1)", "integer"},
      {"return g:Describe(1.5)", "number"},
      {"return g:Describe(2^53)", "number"},
      {"return g:Describe('x')", "string"},
      {"return g:Describe(true)", "boolean"},
      {"return g:Describe(s)", "gadget super"},  // a derived object where the base is taken
      {"return g:Describe(nil)",
       "error: Probe.Gadget.Describe: no overload takes (nil); candidates: Describe(integer)"},
      {"return g:Describe({})", "error: no overload takes (table)"},
      {"return g:Describe(1, 2)", "error: no overload takes (integer, integer)"},
  });
}

TEST_F(LuaBindingTest, PropertiesAndFields) {
  // The snippets share one g and run in order, so the last line still sees the name zed. A float
  // is taken for an integer field only if it is whole: 6.0 passes and 2.5 fails. The string '3' is
  // refused, although Lua's own arithmetic would convert it. getmetatable yields just the class
  // name, which keeps the real metatable out of a script's reach.
  ExpectSnippets({
      {"g.Name = 'zed' return g.Name", "zed"},
      {"g.count = 5 return g.count", "5"},
      {"g.count = 6.0 return g.count", "6"},
      {"g.ratio = 2 return g.ratio, math.type(g.ratio)", "2 float"},
      {"return g.Slots", "4"},
      {"g.count = 2.5", "error: Probe.Gadget.count: bad argument #1 (integer expected, got number)"},
      {"g.count = '3'", "error: bad argument #1 (integer expected, got string)"},
      {"g.Slots = 1", "error: Probe.Gadget.Slots is read-only"},
      {"return g.Transform", "error: Probe.Gadget.Transform is write-only"},
      {"return g.Nope", "error: Probe.Gadget has no member 'Nope'"},
      {"g.Nope = 1", "error: Probe.Gadget has no member 'Nope'"},
      {"g.Describe = 1", "error: Probe.Gadget.Describe is a method and cannot be assigned"},
      {"return getmetatable(g)", "Probe.Gadget"},
      {"return tostring(g)", "Gadget(zed)"},
  });
  // Read from C++ to show that the writes reached the object. The value is still 6, so the refused
  // 2.5 and '3' changed nothing.
  EXPECT_EQ(gadget_->count, 6);
  EXPECT_DOUBLE_EQ(gadget_->ratio, 2.0);
}

TEST_F(LuaBindingTest, OutParametersComeBackAsExtraResults) {
  // A reference parameter is not passed by the script but returned after the normal result.
  // TryParse gives true and 12, while MinMax returns void and so gives only lo and hi, 3 and 7.
  // For 'x' the out value was not written and reads 0. Passing something for it counts as one
  // argument too many.
  ExpectSnippets({
      {"return g:TryParse('12')", "true 12"},
      {"return g:TryParse('x')", "false 0"},
      {"return select('#', g:TryParse('12'))", "2"},
      {"return g:MinMax(7, 3)", "3 7"},
      {"return g:TryParse('1', 2)", "error: Probe.Gadget.TryParse: too many arguments (at most 1, got 2)"},
  });
}

TEST_F(LuaBindingTest, CallbacksCallsAndErrorsAcrossTheBoundary) {
  // A C++ exception becomes a Lua error with the member's name, and with a script position when a
  // script line made the call; under a direct pcall there is none. An error inside a callback
  // crosses the C++ frames with its own message. Keep must return the very function it was given,
  // not a wrapper. In g.MinMax('a', 1) the dot makes 'a' the self, so the message points to the
  // colon.
  ExpectSnippets({
      {"return g:Apply(1)", "error: test:1: Probe.Gadget.Apply: no transform set"},
      {"g.Transform = function(v) return v * 3 end return g:Apply(4)", "12"},
      {"g.Transform = nil", "error: Probe.Gadget.Transform: Transform needs a function"},
      {"g.Transform = function(v) error('inner boom') end return g:Apply(1)", "error: test:1: inner boom"},
      {"g.Transform = function(v) return 'text' end return g:Apply(1)", "error: integer expected, got string"},
      {"local ok, e = pcall(g.Fail, g) return ok, e", "false Probe.Gadget.Fail: gadget broke"},
      {"local ok, e = pcall(CS.Probe.Shelf.RaiseRaw) return ok, e", "false raw lua error"},
      {"return CS.Probe.Shelf.Each({1, 2, 3}, function(x) return tostring(x * 2) end)", "246"},
      {"return CS.Probe.Shelf.Each({1, 'a'}, tostring)",
       "error: bad argument #1 (table of integer expected, got table)"},
      {"return CS.Probe.Shelf.Native()(6, 7)", "42"},
      {"local f = function(x) return x end return rawequal(CS.Probe.Shelf.Keep(f), f)", "true"},
      {"return g.MinMax('a', 1)",
       "error: Probe.Gadget.MinMax: bad self (Probe.Gadget expected, got string); call methods with ':'"},
      {"return g:MinMax('a', 1)", "error: Probe.Gadget.MinMax: bad argument #1 (integer expected, got string)"},
      {"return g:MinMax(1)", "error: bad argument #2 (integer expected, got no value)"},
  });
}

TEST_F(LuaBindingTest, IndexerStaticsConstructorsAndEnums) {
  // Indices go to C++ unchanged and count from 0, as the check of slots[2] below confirms. For 9
  // the exception from at() turns up as an error under the name []. Calling a class constructs an
  // object, and reading or adding an unknown static is an error instead of giving nil.
  ExpectSnippets({
      {"g[2] = 'two' return g[2]", "two"},
      {"return g[9]", "error: Probe.Gadget.[]:"},
      {"g[9] = 'x'", "error: Probe.Gadget.[]:"},
      {"return g[true]", "error: bad argument #1 (integer expected, got boolean)"},
      {"return CS.Probe.Gadget.Twice(21)", "42"},
      {"return CS.Probe.Gadget.Nope", "error: Probe.Gadget has no static member 'Nope'"},
      {"CS.Probe.Gadget.Nope = 1", "error: cannot add members to Probe.Gadget"},
      {"return CS.Probe.Gadget('made').Name, CS.Probe.Gadget().Name", "made gadget"},
      {"return CS.Probe.Gadget(1, 2)", "error: Probe.Gadget.new: no overload takes (integer, integer)"},
      {"return CS.Probe.GadgetTools()", "error: Probe.GadgetTools has no constructor"},
      {"return CS.Probe.Mode.Auto, CS.Probe.Mode.Off", "7 0"},
      {"return CS.Probe.Shelf.ModeName(CS.Probe.Mode.On)", "On"},
      {"return CS.Probe.Mode.Sideways", "error: Probe.Mode has no static member 'Sideways'"},
      {"return tostring(CS.Probe.Gadget)", "class Probe.Gadget"},
  });
  EXPECT_EQ(gadget_->slots[2], "two");
}

TEST_F(LuaBindingTest, DerivedClassesSeeTheirBasesMembers) {
  // s has Gadget's members besides its own. Polymorphic returns a Gadget pointer, yet Power is
  // found, because the value is bound by the object's real type.
  ExpectSnippets({
      {"return s.Power, s.Name", "9000 super"},
      {"return s:Describe(1)", "integer"},
      {"return CS.Probe.SuperGadget.Twice(2)", "4"},
      {"return CS.Probe.SuperGadget().Power", "9000"},
      // handed over as the base, seen as what it is
      {"return CS.Probe.Shelf.Polymorphic().Power", "9000"},
      {"return g.Power", "error: Probe.Gadget has no member 'Power'"},
  });
}

TEST_F(LuaBindingTest, ExtensionMethodsWorkBothWays) {
  // The colon form and the static form run the same function. The derived s finds Shout through
  // its base, and the static form still checks the type of its first argument.
  ExpectSnippets({
      {"return g:Shout('!')", "GADGET!"},
      {"return CS.Probe.GadgetTools.Shout(g, '!')", "GADGET!"},
      {"return s:Shout('?')", "SUPER?"},
      {"return CS.Probe.GadgetTools.Shout(42, '!')", "error: bad argument #1 (Probe.Gadget expected, got integer)"},
  });
}

TEST_F(LuaBindingTest, OneObjectIsOneScriptValue) {
  // An object that comes back from C++ must be the same Lua value, not just an equal one, or
  // scripts could not use it as a table key. This also holds inside a coroutine, which has a Lua
  // stack of its own.
  ExpectSnippets({
      {"return CS.Probe.Shelf.Gadget() == g, rawequal(CS.Probe.Shelf.Gadget(), g)", "true true"},
      {"return rawequal(g:Self(), g)", "true"},
      {"return g == s", "false"},
      {"return rawequal(CS.Probe.Dial.Instance, CS.Probe.Dial.Instance)", "true"},
      {"CS.Probe.Dial.Instance.ticks = 3 return CS.Probe.Dial.Instance.ticks", "3"},
      {"return rawequal(g.Describe, s.Describe)", "true"},  // an inherited method is the same function
      {"return coroutine.wrap(function() return g:Describe(1), rawequal(CS.Probe.Shelf.Gadget(), g) end)()",
       "integer true"},
  });
}

TEST_F(LuaBindingTest, ObjectsComeBackToCppAsThemselves) {
  // A script value gives back the original pointer, as the class itself or as its base.
  lua::Value g = env().GetGlobal("g");
  EXPECT_EQ(g.As<std::shared_ptr<Gadget>>(), gadget_);
  EXPECT_EQ(g.As<Gadget*>(), gadget_.get());
  lua::Value s = env().GetGlobal("s");
  EXPECT_EQ(s.As<Gadget*>(), super_.get());  // as its base
  EXPECT_EQ(s.As<std::shared_ptr<SuperGadget>>(), super_);
  // The object is a plain Gadget, so asking for the derived class throws instead of giving null.
  EXPECT_THROW(g.As<SuperGadget*>(), lua::Error);
  EXPECT_THROW(lua::Value(5).As<Gadget*>(), lua::Error);
  // Nil is the exception to the throwing above: it converts to a null pointer.
  EXPECT_EQ(lua::Value().As<Gadget*>(), nullptr);
}

// A script value holds a share of the object for as long as the script can reach it, and the
// collector gives that share back.
TEST_F(LuaBindingTest, ScriptsDoNotKeepObjectsAlive) {
  auto loose = std::make_shared<Gadget>("loose");
  Shelf::gadget = loose;
  env().DoString("held = CS.Probe.Shelf.Gadget()");
  EXPECT_EQ(loose.use_count(), 3);  // here, the shelf, the script's global
  // Lua runs a finalizer in one cycle and frees the memory in a later one, so the collector is run
  // twice.
  env().DoString("held = nil collectgarbage() collectgarbage()");
  EXPECT_EQ(loose.use_count(), 2);
  // A script that keeps it keeps it alive after C++ lets go.
  std::weak_ptr<Gadget> weak = loose;
  env().DoString("held = CS.Probe.Shelf.Gadget()");
  Shelf::gadget.reset();
  loose.reset();
  // Both C++ owners are gone, so the global held is now the last one.
  EXPECT_FALSE(weak.expired());
  EXPECT_EQ(Eval("collectgarbage() return held.Name"), "loose");
  env().DoString("held = nil collectgarbage() collectgarbage()");
  EXPECT_TRUE(weak.expired());
}

TEST_F(LuaBindingTest, EventHandlersAreAddedAndRemovedByTheSameFunction) {
  // Handlers are matched by the identity of the Lua function. Adding one twice gives two entries,
  // and a '-' takes away one. The functions look up the global seen on each call, so a test can
  // replace the table without registering them again.
  env().DoString(R"(
    seen = {}
    function onChanged(who, key) seen[#seen + 1] = who.Name .. ':' .. key end
    other = function(who, key) seen[#seen + 1] = 'other' end
    g:OnChanged('+', onChanged)
    g:OnChanged('+', onChanged)
    g:OnChanged('+', other)
  )");
  EXPECT_EQ(gadget_->OnChanged.Count(), 3u);
  gadget_->Rename("a");
  EXPECT_EQ(Eval("return table.concat(seen, ',')"), "a:Name,a:Name,other");
  // A different closure with the same code is another function: nothing is removed.
  env().DoString("g:OnChanged('-', function(who, key) end) g:OnChanged('-', onChanged) seen = {}");
  EXPECT_EQ(gadget_->OnChanged.Count(), 2u);
  gadget_->Rename("b");
  EXPECT_EQ(Eval("return table.concat(seen, ',')"), "b:Name,other");
  // other is removed twice although only one entry is left; the surplus removal does nothing and
  // raises no error.
  env().DoString("g:OnChanged('-', onChanged) g:OnChanged('-', other) g:OnChanged('-', other) seen = {}");
  EXPECT_EQ(gadget_->OnChanged.Count(), 0u);
  gadget_->Rename("c");
  EXPECT_EQ(Eval("return #seen"), "0");

  ExpectSnippets({
      {"g:OnChanged('*', print)", "error: Probe.Gadget.OnChanged: bad argument #1 ('+' or '-' expected, got string)"},
      {"g:OnChanged('+', 5)", "error: Probe.Gadget.OnChanged: bad argument #2 (function expected, got integer)"},
      {"g.OnChanged('+', print)", "error: bad self"},
  });
}

TEST_F(LuaBindingTest, AHandlerErrorIsLoggedAndTheOthersStillRun) {
  engine::LogCapture log;
  // The failing handler is added first, so count can only reach 1 if the event goes on after the
  // error. This differs from Kortex, where a failing handler ends the call.
  env().DoString(
      "count = 0 g:OnChanged('+', function() error('handler broke') end) g:OnChanged('+', function() count = count + 1 "
      "end)");
  gadget_->Rename("x");
  EXPECT_EQ(Eval("return count"), "1");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "handler broke"));
}

TEST_F(LuaBindingTest, HandlersGoWithTheInterpreter) {
  env().DoString("g:OnChanged('+', function() end)");
  EXPECT_EQ(gadget_->OnChanged.Count(), 1u);
  // gadget_ belongs to the fixture and outlives the interpreter. If its event kept the handler,
  // the next Rename would call into a Lua state that is gone.
  env().ResetForTests();
  EXPECT_EQ(gadget_->OnChanged.Count(), 0u);
}

TEST_F(LuaBindingTest, RunawayRecursionEndsInALuaError) {
  // Script -> C++ -> script -> C++ ... without end.
  env().DoString("g.Transform = function(v) return g:Apply(v + 1) end");
  std::string err = Eval("return g:Apply(0)");
  EXPECT_NE(err.find("call depth limit"), std::string::npos) << err.substr(0, 300);
  // The same through an event whose handler raises it again.
  engine::LogCapture log;
  // Assigning Name calls Rename, which raises OnChanged again. Here the outermost caller is C++,
  // so the error must end up in the log and not as an exception from Rename.
  env().DoString("g:OnChanged('+', function(who) who.Name = who.Name .. '+' end)");
  EXPECT_NO_THROW(gadget_->Rename("loop"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "call depth limit"));
  // Through a coroutine boundary, where the interpreter's own C stack count starts over.
  env().DoString("g.Transform = function(v) return coroutine.wrap(function() return g:Apply(v + 1) end)() end");
  err = Eval("return g:Apply(0)");
  EXPECT_TRUE(err.find("call depth limit") != std::string::npos || err.find("stack overflow") != std::string::npos)
      << err.substr(0, 300);
  // After the deep errors have unwound, the interpreter must still run ordinary code.
  EXPECT_EQ(Eval("return 1 + 1"), "2");
}

// Adds nothing to the fixture; it gives the tests on engine objects a suite name of their own.
class LuaEngineObjectTest : public LuaBindingTest {};

TEST_F(LuaEngineObjectTest, ADestroyedObjectReadsAsNil) {
  auto* go = engine::GameObject::Create("beacon");
  Beacon* beacon = go->AddComponent<Beacon>();
  // Ref and global lead to the same beacon, and the rawequal below expects one script value for
  // both.
  Shelf::beacon = beacon;
  env().SetGlobal("b", beacon);
  EXPECT_EQ(Eval("b.level = 5 return b.level, rawequal(b, CS.Probe.Shelf.Beacon())"), "5 true");
  EXPECT_EQ(Eval("CS.Probe.Shelf.Take(b) return 1"), "1");
  EXPECT_EQ(Shelf::lastBeacon, beacon);
  // The copy in keep is for the check after the tick, where a global and a table entry behave
  // differently.
  env().DoString("pings = 0 b:OnPing('+', function(who) pings = pings + who.level end) keep = { b }");
  beacon->Ping();
  EXPECT_EQ(Eval("return pings"), "5");

  // The beacon goes at once, but the script values naming it remain and have to notice that on
  // their next use.
  engine::DestroyImmediate(go);
  ExpectSnippets({
      {"return CS.Probe.Shelf.Beacon()", "nil"},
      {"return b.level", "error: Probe.Beacon.level: the Probe.Beacon object was destroyed"},
      {"b:Ping()", "error: the Probe.Beacon object was destroyed"},
      {"b:OnPing('-', print)", "error: the Probe.Beacon object was destroyed"},
      {"return tostring(b)", "Probe.Beacon (destroyed)"},
  });
  // Passing the dead object as an argument is allowed and arrives as null, while using its members
  // raises an error.
  EXPECT_EQ(Eval("CS.Probe.Shelf.Take(b) return 1"), "1");
  EXPECT_EQ(Shelf::lastBeacon, nullptr);  // a destroyed object is null where a pointer is taken

  // The tick forgets it: a global naming it reads as nil; a copy inside a table stays a dead
  // object that refuses every use.
  env().Tick();
  EXPECT_EQ(Eval("return b, tostring(keep[1])"), "nil Probe.Beacon (destroyed)");

  // A new object in the same slot is a new script value.
  Beacon* next = engine::GameObject::Create("next")->AddComponent<Beacon>();
  Shelf::beacon = next;
  // Level 3 is the default of a new beacon; 5 would mean that the old object was still being read.
  EXPECT_EQ(Eval("return rawequal(keep[1], CS.Probe.Shelf.Beacon()), CS.Probe.Shelf.Beacon().level"), "false 3");
}

TEST_F(LuaBindingTest, StaticsReachedThroughObjects) {
  Board::total = 0;
  env().SetGlobal("board", std::make_shared<Board>());
  // Add(2) takes the total from 0 to 2, and assigning through the object writes the shared value
  // 5. In board:Add(1) the board itself lands in the integer parameter, so the call fails.
  ExpectSnippets({
      {"return board.Add(2), CS.Probe.Board.Total", "2 2"},
      {"board.Total = 5 return CS.Probe.Board.Total, board.Total", "5 5"},
      {"return board.Later()", "later"},
      // The object's own member wins over a static of the same name.
      {"return board.own, CS.Probe.Board.own()", "1 static own"},
      {"return board:Add(1)", "error: "},
  });
  // Still 5, so the refused call added nothing.
  EXPECT_EQ(Board::total, 5);
}

}  // namespace
