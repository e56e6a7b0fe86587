// The JSON form of kernels and traits, and the factory that builds objects from a form's tag.
#include "core/kernel.h"
#include "core/lua/host.h"
#include "core/trait.h"
#include "engine/log.h"
#include "tests/support/lua_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using moxa::JSONNode;
using moxa::Kernel;
using moxa::Trait;
using moxa::TraitValue;

// Each test builds kernels or traits, writes them to a JSON form with Serialize, and reads a form
// back through Kernel::Create, which picks the type from the form's Type tag, or through
// Deserialize on an object that already exists. Most checks on a form compare its dumped text, so
// the order of members counts as well as their values. The fixture adds a small registry of
// parents: Register fills a map and installs a lookup over it, and Create resolves a form's Parent
// name there. That lookup captures the fixture, so TearDown has to remove it.
class ObjectJsonTest : public moxa::test::LuaTest {
 protected:
  void TearDown() override {
    // Goes before the fixture's members are destroyed: a lookup left in place would reach for a
    // map that is gone as soon as a later test creates an object with a parent.
    Kernel::SetLookup(nullptr);
    LuaTest::TearDown();
  }
  // Parents are looked up among these.
  void Register(const std::shared_ptr<Kernel>& k) {
    // The identifier is optional and is dereferenced unchecked, so a kernel must be named before
    // it is registered. A second kernel under the same identifier takes the place of the first.
    registered_[*k->Identifier()] = k;
    // The lookup reads the map through the fixture at call time instead of copying it, so kernels
    // registered later are found too. An unknown id gives null, which the reader treats as a
    // missing parent.
    Kernel::SetLookup([this](const std::string& id) -> std::shared_ptr<Kernel> {
      auto it = registered_.find(id);
      return it == registered_.end() ? nullptr : it->second;
    });
  }
  std::map<std::string, std::shared_ptr<Kernel>> registered_;
};

TEST_F(ObjectJsonTest, AnInstanceWritesOnlyItsOwnValuesUnderItsParentsIdentifier) {
  auto tmpl = std::make_shared<moxa::Item>();
  tmpl->SetIdentifier("Sword");
  tmpl->SetProperty("QTY", 1);
  tmpl->SetProperty("Name", "Iron");
  Register(tmpl);
  // Instantiate returns the base type, hence the cast. QTY and Name stay with the template and are
  // read through the parent link, which is why they are absent from the form below.
  auto inst = std::dynamic_pointer_cast<Trait>(tmpl->Instantiate());
  inst->SetProperty("LV", 3);
  inst->SetProperty("Rate", 2.5);
  // A whole double is written without a fraction, as 5, so the text no longer tells it from an
  // integer.
  inst->SetProperty("Whole", 5.0);
  inst->SetProperty("On", true);
  // Neither a null nor a script function reaches the form: both keys are missing from the expected
  // text.
  inst->SetProperty("Gone", nullptr);
  inst->SetProperty("Fn", TraitValue::FromScript(env().GetGlobal("print")));
  JSONNode form = inst->Serialize();
  // The properties come out sorted by name, On before Rate, although Rate was set first. The
  // identifier is spliced in because Instantiate makes it at run time.
  EXPECT_EQ(form.dump(), R"({"Type":"Item","Identifier":")" + *inst->Identifier() +
                             R"(","Parent":"Sword","Properties":{"LV":3,"On":true,"Rate":2.5,"Whole":5}})");

  // The form goes through text and back, so the object is rebuilt from what survives a dump and a
  // parse, not from the node in memory.
  auto back = std::dynamic_pointer_cast<Trait>(Kernel::Create(JSONNode::parse(form.dump())));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->Is<moxa::Item>());
  EXPECT_EQ(back->Identifier(), inst->Identifier());
  // The parent is the registered template itself, not a copy: the form carries just its name and
  // the lookup supplies the object.
  EXPECT_EQ(back->Parent(), tmpl);
  EXPECT_EQ(back->Properties().at("LV").kind(), moxa::TraitValue::Kind::Number);  // numbers come back as doubles
  EXPECT_EQ(back->GetProperty<std::int32_t>("LV"), 3);
  EXPECT_EQ(back->GetProperty<std::int32_t>("QTY"), 1);  // inherited, never written
  EXPECT_FALSE(back->HasOwnProperty("Gone"));
  EXPECT_EQ(back->GetProperty<std::string>("Name"), "Iron");
}

TEST_F(ObjectJsonTest, PlainKernelsAndEveryTagHaveTheirForm) {
  Kernel k;
  // An identifier that was not set is written as null, not left out, and a plain kernel has no
  // Properties member.
  EXPECT_EQ(k.Serialize().dump(), R"({"Type":"Kernel","Identifier":null})");
  k.SetIdentifier("K");
  JSONNode given = {{"Extra", 1}};
  // Serialize adds to the node it is given: members already there are kept and stay in front.
  EXPECT_EQ(k.Serialize(given).dump(), R"({"Extra":1,"Type":"Kernel","Identifier":"K"})");

  struct TagCase {
    const char* tag;
    bool (*is)(const Kernel&);
  };
  const std::vector<TagCase> tags = {
      {"Kernel", [](const Kernel& x) { return !x.Is<Trait>(); }},
      {"Trait", [](const Kernel& x) { return x.Is<Trait>(); }},
      {"Carta", [](const Kernel& x) { return x.Is<moxa::Carta>(); }},
      {"Gear", [](const Kernel& x) { return x.Is<moxa::Gear>(); }},
      {"Item", [](const Kernel& x) { return x.Is<moxa::Item>(); }},
      {"Laurel", [](const Kernel& x) { return x.Is<moxa::Laurel>(); }},
      {"Relic", [](const Kernel& x) { return x.Is<moxa::Relic>(); }},
      {"Unit", [](const Kernel& x) { return x.Is<moxa::Unit>(); }},
  };
  for (const TagCase& c : tags) {
    // One form serves all the tags, so the plain kernel also receives a Properties member and is
    // made all the same.
    auto made = Kernel::Create({{"Type", c.tag}, {"Identifier", "X"}, {"Properties", JSONNode::object()}});
    ASSERT_TRUE(made) << c.tag;
    EXPECT_TRUE(c.is(*made)) << c.tag;
    // The tag must survive the round trip as well, so a type that is built correctly but writes a
    // different tag fails here.
    EXPECT_EQ(made->Serialize()["Type"], c.tag);
    EXPECT_EQ(made->Identifier(), "X");
  }
}

TEST_F(ObjectJsonTest, CreateGivesNullForFormsItDoesNotKnow) {
  engine::LogCapture log;
  // The list mixes tags without a factory entry, a known tag in the wrong case, tags that are not
  // text, a missing tag, and nodes that are not objects. Skill is a class of its own but has no
  // JSON form, so its tag is refused like an unknown one.
  const std::vector<JSONNode> refused = {
      {{"Type", "Skill"}},     {{"Type", "Affix"}}, {{"Type", "trait"}}, {{"Type", 5}},       {{"Identifier", "X"}},
      JSONNode::array({1, 2}), JSONNode("Trait"),   JSONNode(),          {{"Type", nullptr}},
  };
  for (const JSONNode& form : refused) EXPECT_EQ(Kernel::Create(form), nullptr) << form.dump();
  // Refusal is silent, so a caller has to test the result for null; the log will not tell it.
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ObjectJsonTest, ReadingFailuresAreLoggedAndTheObjectKeepsWhatItCould) {
  engine::LogCapture log;
  auto orphan = std::dynamic_pointer_cast<Trait>(
      Kernel::Create(JSONNode::parse(R"({"Type":"Trait","Identifier":"I","Parent":"Nobody","Properties":{"A":1}})")));
  ASSERT_TRUE(orphan);
  // A parent that is not found costs just the link: the trait is still made and its properties are
  // read.
  EXPECT_EQ(orphan->Parent(), nullptr);
  EXPECT_EQ(orphan->GetProperty<double>("A"), 1.0);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Cannot find parent object with identifier Nobody"));
  EXPECT_EQ(log.Count(engine::LogLevel::Info), 1u);

  log.Clear();
  auto noProps = std::dynamic_pointer_cast<Trait>(
      Kernel::Create(JSONNode::parse(R"({"Type":"Gear","Identifier":"G","Properties":null})")));
  // Create hands back the object although its properties could not be read, so a result that is
  // not null does not mean that the whole form was taken.
  ASSERT_TRUE(noProps);
  EXPECT_EQ(noProps->Identifier(), "G");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Could not deserialize properties."));
  // Deserialize works on the live object. A form with neither identifier nor properties still
  // counts as read, and the G from the first reading does not survive it.
  EXPECT_TRUE(noProps->Deserialize(JSONNode::parse(R"({"Type":"Gear"})")));
  EXPECT_EQ(noProps->Identifier(), "");  // a missing identifier reads as empty text

  // A parent that is not a trait is not taken.
  auto plain = std::make_shared<Kernel>();
  plain->SetIdentifier("Plain");
  Register(plain);
  log.Clear();
  auto t = std::dynamic_pointer_cast<Trait>(
      Kernel::Create(JSONNode::parse(R"({"Type":"Trait","Identifier":"T","Parent":"Plain","Properties":{}})")));
  EXPECT_EQ(t->Parent(), nullptr);
  // The lookup does find Plain here, yet the message is the one for an unknown identifier, so the
  // log does not tell the two causes apart.
  EXPECT_TRUE(log.Contains("Cannot find parent object with identifier Plain"));
}

TEST_F(ObjectJsonTest, ReadingAnnouncesEachStoredKeyInDocumentOrderAndSkipsNulls) {
  moxa::Unit u;
  std::vector<std::string> keys;
  // The handler runs while Deserialize is storing, so the list records the order of the writes.
  u.OnPropertyChanged.Subscribe([&](Trait*, const std::string& key) { keys.push_back(key); });
  u.Deserialize(JSONNode::parse(
      R"({"Type":"Unit","Identifier":"U","Properties":{"z":1,"a":"x","n":null,"arr":[1,2],"obj":{"k":true},"b":false}})"));
  // z leads although a sorts before it: the reader follows the document, not a sorted map. The
  // null under n stores nothing, so there is no change to announce.
  EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "arr", "obj", "b"}));
  EXPECT_TRUE(u.GetProperty<lua::Table>("arr"));
  lua::Table obj = u.GetProperty<lua::Table>("obj");
  ASSERT_TRUE(obj);
  EXPECT_TRUE(obj.Get<bool>("k"));
  // A JSON array becomes a table counted from 1, so index 2 holds its second element.
  EXPECT_EQ(u.GetProperty<lua::Table>("arr").Get<double>(2), 2.0);
}

TEST_F(ObjectJsonTest, NestedObjectsAndTablesComeBackAsNewOnes) {
  auto gear = std::make_shared<moxa::Gear>();
  gear->SetIdentifier("Axe");
  gear->SetProperty("ATK", 12);
  lua::Table list = env().DoString("return {1, 2, {x = 'y'}}")[0].AsTable();
  Trait t;
  t.SetIdentifier("Holder");
  t.SetProperty("Gear", gear);
  t.SetProperty("List", list);
  JSONNode form = t.Serialize();
  // A held object is written as its complete form, and its Type tag lets the reader build a Gear
  // again. The untagged object in the list comes back as a table. A table with the keys 1 to n is
  // written as an array, one with text keys as an object.
  EXPECT_EQ(form["Properties"].dump(),
            R"({"Gear":{"Type":"Gear","Identifier":"Axe","Properties":{"ATK":12}},"List":[1,2,{"x":"y"}]})");

  Trait back;
  back.Deserialize(form);
  auto g = back.GetProperty<std::shared_ptr<moxa::Gear>>("Gear");
  ASSERT_TRUE(g);
  // The nested form has gone through the factory, so changing the copy's properties does not touch
  // the original gear.
  EXPECT_NE(g, gear);
  EXPECT_EQ(g->Identifier(), "Axe");
  EXPECT_EQ(g->GetProperty<std::int32_t>("ATK"), 12);
  lua::Table l = back.GetProperty<lua::Table>("List");
  ASSERT_TRUE(l);
  EXPECT_FALSE(l.SameAs(list));
  EXPECT_EQ(l.Get<lua::Table>(3).Get<std::string>("x"), "y");
}

TEST_F(ObjectJsonTest, AnObjectThatHoldsItselfIsRefusedInsteadOfRecursing) {
  auto t = std::make_shared<Trait>();
  t->SetIdentifier("Loop");
  t->SetProperty("Self", t);
  engine::LogCapture log;
  // Writing Self would enter Serialize for the same trait again without end. The guard stops at
  // the second entry and throws, so no partial form is returned.
  EXPECT_THROW(t->Serialize(), std::invalid_argument);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "contains itself"));
  // The guard is released: the object serialises again once the loop is gone.
  t->DeleteProperty("Self");
  EXPECT_EQ(t->Serialize()["Identifier"], "Loop");
  // A table property that holds its owner: the same refusal.
  t->SetProperty("T", env().NewTable());
  // The loop now runs from trait to table to trait, so the guard has to stay in force while a
  // table is written, not just for objects held directly.
  t->GetProperty<lua::Table>("T").Set("owner", t);
  EXPECT_THROW(t->Serialize(), std::invalid_argument);
  t->DeleteProperties();
}

TEST_F(ObjectJsonTest, TextThatIsNotUtf8IsWrittenWithReplacementCharacters) {
  Trait t;
  t.SetIdentifier("Bad\xff");
  // The byte c3 opens a two-byte sequence, but the parenthesis cannot continue it. Just the c3 is
  // replaced; the parenthesis and the x are kept.
  t.SetProperty("Name", std::string("ok\xc3(x"));
  // Property names are repaired in the same way as values.
  t.SetProperty("\xfe", 1);
  engine::LogCapture log;
  JSONNode form = t.Serialize();
  std::string text;
  ASSERT_NO_THROW(text = form.dump());
  // The bytes ef bf bd are U+FFFD, the replacement character, in UTF-8.
  EXPECT_EQ(text,
            "{\"Type\":\"Trait\",\"Identifier\":\"Bad\xef\xbf\xbd\",\"Properties\":"
            "{\"Name\":\"ok\xef\xbf\xbd(x\",\"\xef\xbf\xbd\":1}}");
  // Three texts were repaired: the identifier, one value and one name. The bound is a minimum, so
  // further warnings do not fail the test.
  EXPECT_GE(log.Count(engine::LogLevel::Warning), 3u);
}

TEST_F(ObjectJsonTest, ScriptsSerializeAndCreate) {
  // Several return values are joined with spaces in the expected text. The second snippet shows
  // that the created gear is a different object from its source, the third that an empty node
  // gives nil and not a script error.
  ExpectSnippets({
      {"local i = CS.MOXA.Item(); i.Identifier = 'I'; i:SetValue('QTY', 2); return tostring(i:Serialize())",
       R"({"Type":"Item","Identifier":"I","Properties":{"QTY":2}})"},
      {"local i = CS.MOXA.Gear(); i.Identifier = 'G'; local k = CS.MOXA.Kernel.Create(i:Serialize()); "
       "return k:Is(CS.MOXA.Gear), k.Identifier, k == i",
       "true G false"},
      {"return CS.MOXA.Kernel.Create(CS.MOXA.JSONNode())", "nil"},
  });
}

}  // namespace
