/*
 * Checks that component fields, properties, methods and bound events can be reached by name
 * through the type registry, mostly with JSON values. The fixture registers the probe types before
 * each test. A test then looks up a FieldInfo or MethodInfo from the TypeInfo, applies it to a
 * live Probe and compares the JSON read back, the error text or the probe's own log. The later
 * tests follow object references: bindings that outlive their target, and references that must
 * point into the copy after Instantiate.
 */
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/reflection.h"
#include "tests/support/runtime_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::Json;

// Angry is 5 and not 1, so the case that reads the number 5 as "Angry" shows that numbers match
// enum values, not positions in the list.
enum class Mood { Calm, Angry = 5 };

// One member for each kind of value the tests convert, along with methods that leave a trace.
// Members without an initialiser here rely on their type's own default.
class Probe : public engine::Component {
  ENGINE_COMPONENT(Probe)
 public:
  bool flag = false;
  int count = 0;
  // The narrow type gives the range check something to refuse: 255 is the largest value that fits,
  // and 300 must fail instead of wrapping to 44.
  std::uint8_t small = 0;
  float speed = 0;
  std::string label;
  engine::Vector2 offset{0};
  engine::Color tint;
  Mood mood = Mood::Calm;
  engine::AssetRef icon;
  std::vector<std::string> words;
  engine::Ref<engine::GameObject> buddy;
  engine::Ref<Probe> peer;
  // Its int argument is handed to bound methods that have no fixed arguments of their own and take
  // one, and to listeners added in code.
  engine::BoundEvent<int> changed;

  float level() const { return level_; }
  // Clamps below zero only, so writing -3 stores 0. A field write that went round the setter would
  // leave -3, which is how the tests tell the two apart.
  void SetLevel(float v) { level_ = v < 0 ? 0 : v; }

  // Holds the calls in the order they ran. It is not registered, so tests read it directly from
  // the object.
  std::vector<std::string> log;
  void Poke() { log.push_back("Poke"); }
  // Joins both arguments into one entry: ("x", 3) logs "x3", so a swapped or lost argument shows
  // up in the text.
  void Say(const std::string& s, int n) { log.push_back(s + std::to_string(n)); }
  // The one registered method with a return value. It logs nothing, so calling it does not disturb
  // tests that compare the whole log.
  int Twice(int n) const { return n * 2; }
  void Got(int n) { log.push_back("Got" + std::to_string(n)); }

 private:
  float level_ = 0;
};

// Adds one field to Probe, enough to show the order of inherited and own fields.
class LoudProbe : public Probe {
  ENGINE_COMPONENT(LoudProbe)
 public:
  int volume = 3;
};

// Not registered itself: the registry answers with its nearest registered base.
class QuietProbe : public LoudProbe {
  ENGINE_COMPONENT(QuietProbe)
};

// Registers under the names the tests look up. The order of the Field calls matters, since a test
// expects "flag" to come first in the list. It runs again for each test, so registering the same
// type twice has to be harmless to the registry.
void RegisterProbes() {
  auto& r = engine::TypeRegistry::Get();
  r.RegisterEnum<Mood>("Mood", {{"Calm", Mood::Calm}, {"Angry", Mood::Angry}});
  r.Register<Probe>()
      .Field("flag", &Probe::flag)
      .Field("count", &Probe::count)
      .Field("small", &Probe::small)
      .Field("speed", &Probe::speed)
      .Field("label", &Probe::label)
      .Field("offset", &Probe::offset)
      .Field("tint", &Probe::tint)
      .Field("mood", &Probe::mood)
      .Field("icon", &Probe::icon)
      .Field("words", &Probe::words)
      .Field("buddy", &Probe::buddy)
      .Field("peer", &Probe::peer)
      .Field("changed", &Probe::changed)
      .Property("level", &Probe::level, &Probe::SetLevel)
      .ReadOnly("wordCount", [](const Probe& p) { return static_cast<int>(p.words.size()); })
      .Method("Poke", &Probe::Poke)
      .Method("Say", &Probe::Say)
      .Method("Twice", &Probe::Twice)
      .Method("Got", &Probe::Got);
  // Names Probe as the base, which is what makes Probe's fields and methods reachable from
  // LoudProbe's type info.
  r.Register<LoudProbe, Probe>().Field("volume", &LoudProbe::volume);
}

class ReflectionTest : public moxa::test::RuntimeTest {
 protected:
  // The base set-up comes first, and the probes are registered before a test body can call
  // probeType().
  void SetUp() override {
    RuntimeTest::SetUp();
    RegisterProbes();
  }
  // Dereferences the lookup without a check, so it is valid only once SetUp has registered Probe.
  const engine::TypeInfo& probeType() { return *engine::TypeRegistry::Get().Find("Probe"); }
};

// Input and stored are both JSON text. They differ where reading normalises the value: "4.0"
// becomes 4 for an int, and a three-part colour gains an alpha of 1.
struct FieldCase {
  const char* field;
  const char* input;
  const char* stored;  // what the field reads back as
};

TEST_F(ReflectionTest, FieldsReadAndWriteTheirJsonForms) {
  // In "#FF000080" the last pair is alpha: 0x80 is 128, and 128 / 255 kept as a float prints as
  // 0.501960813999176 once widened to double. The texts are compared exactly, so a change in
  // number type or formatting fails here too.
  const FieldCase cases[] = {
      {"flag", "true", "true"},
      {"count", "-12", "-12"},
      {"count", "4.0", "4"},
      {"small", "255", "255"},
      {"speed", "2.5", "2.5"},
      {"label", "\"hi\"", "\"hi\""},
      {"offset", "[1, -2]", "[1.0,-2.0]"},
      {"tint", "[1, 0, 0.5]", "[1.0,0.0,0.5,1.0]"},
      {"tint", "\"#FF000080\"", "[1.0,0.0,0.0,0.501960813999176]"},
      {"mood", "\"Angry\"", "\"Angry\""},
      {"mood", "5", "\"Angry\""},
      {"icon", "{\"asset\": \"btn_ok\", \"type\": \"sprite\"}", "{\"asset\":\"btn_ok\",\"type\":\"sprite\"}"},
      {"icon", "null", "null"},
      {"words", "[\"a\", \"b\"]", "[\"a\",\"b\"]"},
      {"level", "-3", "0.0"},  // through the setter, which clamps
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- " + c.input);
    // A new object for each case, so that a value written by one row cannot make a later row pass.
    auto* go = engine::GameObject::Create("P");
    auto* p = go->AddComponent<Probe>();
    const engine::FieldInfo* f = probeType().FindField(c.field);
    ASSERT_NE(f, nullptr);
    std::string error;
    ASSERT_TRUE(f->SetJson(*p, Json::parse(c.input), &error)) << error;
    EXPECT_EQ(f->GetJson(*p).dump(), c.stored);
  }
}

// The message is only a part of the expected error, so the wording around it may change.
struct BadCase {
  const char* field;
  const char* input;
  const char* message;
};

TEST_F(ReflectionTest, BadValuesAreRefusedWithTheReason) {
  const BadCase cases[] = {
      {"flag", "1", "expected true or false, got a number"},
      {"count", "1.5", "expected a whole number"},
      {"small", "300", "out of range"},
      {"label", "3", "expected a string"},
      {"offset", "[1]", "expected an array of 2 numbers, got 1 item(s)"},
      {"tint", "\"#GG0000\"", "non-hex digit"},
      {"mood", "\"Sleepy\"", "'Sleepy' is not a value of Mood (Calm, Angry)"},
      {"icon", "{\"asset\": \"x\"}", "expected {\"asset\": name, \"type\": type}"},
      {"words", "[\"a\", 2]", "item 1: expected a string"},
      {"buddy", "{\"ref\": \"Nowhere/Else\"}", "no object at 'Nowhere/Else'"},
      {"peer", "{\"ref\": \"Other\"}", "is not a Probe"},
      {"buddy", "\"Other\"", "expected {\"ref\": path}"},
      {"wordCount", "3", "read-only"},
  };
  // Has no Probe on purpose. {"ref": "Other"} finds the object and then fails on the type for
  // "peer", while "Nowhere/Else" already fails at the path.
  engine::GameObject::Create("Other");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- " + c.input);
    auto* p = engine::GameObject::Create("P")->AddComponent<Probe>();
    const engine::FieldInfo* f = probeType().FindField(c.field);
    ASSERT_NE(f, nullptr);
    std::string error;
    EXPECT_FALSE(f->SetJson(*p, Json::parse(c.input), &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // The error has to name the field as well as the reason, so that a bad value in a larger
    // document can be traced.
    EXPECT_NE(error.find(c.field), std::string::npos) << error;
  }
}

TEST_F(ReflectionTest, TypedAccessChecksTheValueType) {
  auto* p = engine::GameObject::Create("P")->AddComponent<Probe>();
  // The typed path is stricter than the JSON one: JSON 4.0 is accepted for this int field, but a
  // C++ float is refused even when its value is whole.
  const engine::FieldInfo* count = probeType().FindField("count");
  EXPECT_TRUE(count->Set(*p, 7));
  int out = 0;
  EXPECT_TRUE(count->Get(*p, out));
  EXPECT_EQ(out, 7);
  EXPECT_FALSE(count->Set(*p, 7.0f));  // a float is not the field's int
  // wordCount is computed from the words list and has no setter, so a value of the right type is
  // refused as well.
  EXPECT_FALSE(probeType().FindField("wordCount")->Set(*p, 1));

  const engine::FieldInfo* level = probeType().FindField("level");
  EXPECT_TRUE(level->Set(*p, -1.0f));
  EXPECT_EQ(p->level(), 0.0f);  // the setter ran
  EXPECT_EQ(level->kind(), engine::FieldKind::Float);
  EXPECT_EQ(probeType().FindField("peer")->typeName(), "Ref<Probe>");
  EXPECT_EQ(probeType().FindField("words")->typeName(), "list<string>");
}

TEST_F(ReflectionTest, SubtypesInheritAndUnregisteredSubclassesMapToTheirBase) {
  auto& r = engine::TypeRegistry::Get();
  const engine::TypeInfo* loud = r.Find("LoudProbe");
  ASSERT_NE(loud, nullptr);
  EXPECT_EQ(loud->base(), &probeType());
  EXPECT_NE(loud->FindField("label"), nullptr);
  EXPECT_NE(loud->FindMethod("Poke"), nullptr);
  // With base fields first, "flag" is the first field registered on Probe and "volume",
  // LoudProbe's only one, comes last.
  auto fields = loud->Fields();
  EXPECT_EQ(fields.front()->name(), "flag");  // base fields first
  EXPECT_EQ(fields.back()->name(), "volume");
  EXPECT_TRUE(loud->IsA("Probe"));
  EXPECT_FALSE(probeType().IsA("LoudProbe"));

  auto* go = engine::GameObject::Create("Q");
  auto* quiet = go->AddComponent<QuietProbe>();
  // QuietProbe has no entry of its own, so the lookup climbs to LoudProbe, the nearest registered
  // base, and not on to Probe.
  EXPECT_EQ(r.Of(*quiet), loud);
  // Builds an instance from the type info alone, without AddComponent.
  auto made = loud->Create();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->TypeName(), "LoudProbe");
}

TEST_F(ReflectionTest, MethodsRunByNameWithJsonArguments) {
  auto* p = engine::GameObject::Create("P")->AddComponent<Probe>();
  std::string error;
  Json result;
  EXPECT_TRUE(probeType().FindMethod("Say")->Invoke(*p, Json::array({"x", 3}), &result, &error)) << error;
  EXPECT_TRUE(probeType().FindMethod("Twice")->Invoke(*p, Json::array({21}), &result, &error));
  EXPECT_EQ(result, 42);
  EXPECT_EQ(probeType().FindMethod("Twice")->parameterTypes(), std::vector<std::string>{"int"});

  // Both bad calls must fail before the method runs: first on the number of arguments, then on
  // converting the second one. Arguments are counted from 1 in the message.
  EXPECT_FALSE(probeType().FindMethod("Say")->Invoke(*p, Json::array({"x"}), &result, &error));
  EXPECT_NE(error.find("takes 2 argument(s), got 1"), std::string::npos) << error;
  EXPECT_FALSE(probeType().FindMethod("Say")->Invoke(*p, Json::array({"x", "y"}), &result, &error));
  EXPECT_NE(error.find("argument 2: expected a whole number"), std::string::npos) << error;
  // Still the single entry from the first call, so neither refused call reached Say.
  EXPECT_EQ(p->log, std::vector<std::string>{"x3"});
}

TEST_F(ReflectionTest, BoundEventsCallMethodsByNameThenListeners) {
  auto* a = engine::GameObject::Create("A");
  auto* pa = a->AddComponent<Probe>();
  auto* b = engine::GameObject::Create("B");
  auto* pb = b->AddComponent<Probe>();
  std::string error;
  // Fixed arguments, the event's own argument, and a game object target answered by its component.
  Json bindings = Json::parse(R"([
    {"target": {"ref": "B#Probe"}, "method": "Say", "args": ["n", 1]},
    {"target": {"ref": "B"}, "method": "Got"},
    {"target": {"ref": "B"}, "method": "Poke"}
  ])");
  // Targets are resolved while the JSON is read, so object B and its Probe must exist by now.
  ASSERT_TRUE(probeType().FindField("changed")->SetJson(*pa, bindings, &error)) << error;
  std::vector<int> heard;
  engine::Ref<Probe> pbRef(pb);  // pb is destroyed before the last Invoke below
  // The listener holds heard and pbRef by reference, so both must stay alive through the last
  // Invoke. The Ref turns false once B is destroyed, which skips the log check on the second call.
  pa->changed.AddListener([&](int v) {
    heard.push_back(v);
    if (pbRef) {
      EXPECT_EQ(pbRef->log.size(), 3u);  // bound calls have run already
    }
  });
  pa->changed.Invoke(9);
  // Say used its fixed "n" and 1, Got received the event's 9, and Poke takes nothing, so the 9 was
  // dropped.
  EXPECT_EQ(pb->log, (std::vector<std::string>{"n1", "Got9", "Poke"}));
  EXPECT_EQ(heard, std::vector<int>{9});
  EXPECT_EQ(probeType().FindField("changed")->GetJson(*pa)[0]["target"], Json({{"ref", "B#Probe"}}));

  // Wrong bindings are refused when read.
  const std::pair<const char*, const char*> bad[] = {
      {R"([{"target": {"ref": "B"}, "method": "Nope"}])", "'B' has no method 'Nope'"},
      {R"([{"target": {"ref": "B"}, "method": "Say"}])", "'Say' takes 2 argument(s): give them in \"args\""},
      {R"([{"target": {"ref": "B"}, "method": "Poke", "args": [1]}])", "'Poke' takes 0 argument(s), 1 given"},
      {R"([{"method": "Poke"}])", "\"target\" is missing"},
  };
  // A refused list must leave the bindings set earlier in place: the warning about 'Say' further
  // down comes from them.
  for (auto& [json, message] : bad) {
    SCOPED_TRACE(json);
    EXPECT_FALSE(probeType().FindField("changed")->SetJson(*pa, Json::parse(json), &error));
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }

  // A target that is gone is logged and skipped.
  engine::LogCapture capture;
  // Destroys B at once, so the next Invoke already finds the target gone without a frame in
  // between.
  engine::DestroyImmediate(b);
  pa->changed.Invoke(1);
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Warning, "The target of 'Say' is gone"));
  // The listener still heard 1, so a missing bound target does not stop the rest of the event.
  EXPECT_EQ(heard, (std::vector<int>{9, 1}));
}

TEST_F(ReflectionTest, InstantiateRepointsRegisteredRefsInsideTheCopy) {
  auto* root = engine::GameObject::Create("Root");
  auto* child = engine::GameObject::Create("Child", root);
  auto* outside = engine::GameObject::Create("Outside");
  auto* p = root->AddComponent<Probe>();
  auto* childProbe = child->AddComponent<Probe>();
  p->buddy = child;
  p->peer = outside->AddComponent<Probe>();
  // Built in code, not read from JSON. The empty Json stands for no fixed arguments, so Got
  // receives whatever value the event is invoked with.
  p->changed.calls.push_back({engine::Ref<engine::Object>(childProbe), "Got", Json()});

  auto* copy = engine::Instantiate(*root);
  auto* cp = copy->GetComponent<Probe>();
  EXPECT_EQ(cp->buddy.Get(), copy->GetChild(0));              // inside: the copy's own child
  EXPECT_EQ(cp->peer.Get(), outside->GetComponent<Probe>());  // outside: unchanged
  // The target stored inside the event must be moved to the copy as well. Got4 lands on the copied
  // child, and the original child's log stays empty.
  cp->changed.Invoke(4);
  EXPECT_EQ(copy->GetChild(0)->GetComponent<Probe>()->log, std::vector<std::string>{"Got4"});
  EXPECT_TRUE(childProbe->log.empty());
}

}  // namespace
