// Kernels and traits: typed reads and their conversions, the change event, inheritance along
// the parent chain, instances made from templates, and what scripts reach of them.
#include "core/kernel.h"
#include "core/lua/host.h"
#include "core/trait.h"
#include "core/trait_extension.h"
#include "engine/log.h"
#include "tests/support/lua_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using moxa::Item;
using moxa::Kernel;
using moxa::Trait;
using moxa::TraitValue;

// Checks how kernels and traits store, convert, inherit and announce properties, first through the
// C++ accessors and at the end through Lua. A read looks for the key in the trait itself and then
// along its parents, and a key that is held ends the search even if its value is empty or of the
// wrong kind. Reads that cannot convert give a default and write an Info line, so many tests
// capture the log and count lines along with the results. Instantiating a template builds on the
// same parent chain.
class TraitTest : public moxa::test::LuaTest {};

// "[" + 8-4-4-4-12 lowercase hex digits of a version-4 GUID + "]".
bool IsBracketedGuid(std::string_view s) {
  // 36 GUID characters and two brackets make 38. The length test must come first, since front(),
  // back() and the fixed indexes below rely on it.
  if (s.size() != 38 || s.front() != '[' || s.back() != ']') return false;
  for (std::size_t i = 1; i < 37; ++i) {
    char c = s[i];
    // The opening bracket shifts the GUID by one, so its dashes at 8, 13, 18 and 23 are found here
    // at 9, 14, 19 and 24.
    bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  // Index 15 holds the version digit and index 20 the variant digit, whose two top bits are 10 in
  // binary; that leaves 8, 9, a or b.
  return s[15] == '4' && (s[20] == '8' || s[20] == '9' || s[20] == 'a' || s[20] == 'b');
}

// Every read of one stored value, as text; a trailing "!" marks a read that logged.
struct ConversionRow {
  const char* name;
  TraitValue stored;
  const char* boolean;
  const char* int32;
  const char* int64;
  const char* number;
  // Held text is expected in quotes, so a stored word could not be mistaken for the bare null of a
  // missing value.
  const char* text;
  const char* table;
  const char* trait;
};

// The read's result, with "!" when it wrote a log line.
template <class F>
std::string Read(engine::LogCapture& log, F read) {
  // Cleared before each read, so the mark belongs to this read and not to an earlier one.
  log.Clear();
  std::string s = read();
  if (log.Count(engine::LogLevel::Info) > 0) s += "!";
  return s;
}

TEST_F(TraitTest, TypedReadsFollowTheConversionTable) {
  lua::Table table = env().NewTable();
  auto item = std::make_shared<Item>();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Halves round to the even neighbour: 2.5 reads as 2, 3.5 as 4 and -2.5 as -2. The 32-bit range
  // is checked at its edges: -2^31 fits, while 2^31 gives 0 and a log line but still fits 64 bits.
  // Numbers other than zero, NaN included, read as true. Text is not parsed, so "7" reads as the
  // number 0. An empty value logs for booleans and numbers but not for text, tables or objects.
  const std::vector<ConversionRow> rows = {
      {"true", true, "true", "0!", "0!", "0!", "null!", "null!", "null!"},
      {"false", false, "false", "0!", "0!", "0!", "null!", "null!", "null!"},
      {"int 7", std::int64_t{7}, "true", "7", "7", "7", "\"7\"", "null!", "null!"},
      {"int 0", 0, "false", "0", "0", "0", "\"0\"", "null!", "null!"},
      {"int -5", -5, "true", "-5", "-5", "-5", "\"-5\"", "null!", "null!"},
      {"int 3e10", std::int64_t{30000000000}, "true", "0!", "30000000000", "30000000000", "\"30000000000\"", "null!",
       "null!"},
      {"double 2.5", 2.5, "true", "2", "2", "2.5", "\"2.5\"", "null!", "null!"},
      {"double 3.5", 3.5, "true", "4", "4", "3.5", "\"3.5\"", "null!", "null!"},
      {"double -2.5", -2.5, "true", "-2", "-2", "-2.5", "\"-2.5\"", "null!", "null!"},
      {"double 2.6", 2.6, "true", "3", "3", "2.6", "\"2.6\"", "null!", "null!"},
      {"double 5.0", 5.0, "true", "5", "5", "5", "\"5\"", "null!", "null!"},
      {"double 0.0", 0.0, "false", "0", "0", "0", "\"0\"", "null!", "null!"},
      {"double 3e10", 3e10, "true", "0!", "30000000000", "30000000000", "\"30000000000\"", "null!", "null!"},
      {"double 2^31", 2147483648.0, "true", "0!", "2147483648", "2147483648", "\"2147483648\"", "null!", "null!"},
      {"double -2^31", -2147483648.0, "true", "-2147483648", "-2147483648", "-2147483648", "\"-2147483648\"", "null!",
       "null!"},
      {"double 1e300", 1e300, "true", "0!", "0!", "1e+300", "\"1e+300\"", "null!", "null!"},
      {"double NaN", nan, "true", "0!", "0!", "nan", "\"nan\"", "null!", "null!"},
      {"text 7", "7", "false!", "0!", "0!", "0!", "\"7\"", "null!", "null!"},
      {"table", table, "false!", "0!", "0!", "0!", "null!", "table", "null!"},
      {"item", item, "false!", "0!", "0!", "0!", "null!", "null!", "object"},
      {"none", TraitValue(), "false!", "0!", "0!", "0!", "null", "null", "null"},
  };
  engine::LogCapture log;
  for (const ConversionRow& row : rows) {
    // The parent holds text under the same key, so a failed read that went on up the chain would
    // show it instead of null.
    auto parent = std::make_shared<Trait>();
    parent->SetProperty("k", "from the parent");
    Trait t;
    t.SetParent(parent);
    t.SetProperty("k", row.stored);
    std::string b = Read(log, [&] { return std::string(t.GetProperty<bool>("k") ? "true" : "false"); });
    std::string i32 = Read(log, [&] { return std::to_string(t.GetProperty<std::int32_t>("k")); });
    std::string i64 = Read(log, [&] { return std::to_string(t.GetProperty<std::int64_t>("k")); });
    std::string numberText = Read(log, [&] {
      double d = t.GetProperty<double>("k");
      // NaN is named by hand because its printed form differs between platforms; the text read
      // below is evened out for the same reason.
      return std::isnan(d) ? std::string("nan") : lua::FormatNumber(d);
    });
    std::string textText = Read(log, [&] {
      auto text = t.GetProperty<std::optional<std::string>>("k");
      if (!text) return std::string("null");
      return "\"" + (text->find("nan") != std::string::npos ? std::string("nan") : *text) + "\"";
    });
    std::string tab = Read(log, [&] { return std::string(t.GetProperty<lua::Table>("k") ? "table" : "null"); });
    std::string tr =
        Read(log, [&] { return std::string(t.GetProperty<std::shared_ptr<Trait>>("k") ? "object" : "null"); });
    EXPECT_EQ(b, row.boolean) << row.name;
    EXPECT_EQ(i32, row.int32) << row.name;
    EXPECT_EQ(i64, row.int64) << row.name;
    EXPECT_EQ(numberText, row.number) << row.name;
    EXPECT_EQ(textText, row.text) << row.name;
    EXPECT_EQ(tab, row.table) << row.name;
    EXPECT_EQ(tr, row.trait) << row.name;
    // A held key never falls back to the parent, and the stored value stays as it was.
    EXPECT_EQ(t.GetProperty<TraitValue>("k").kind(), row.stored.kind()) << row.name;
  }
}

TEST_F(TraitTest, ObjectReadsCheckTheRequestedClass) {
  Trait t;
  auto item = std::make_shared<Item>();
  t.SetProperty("item", item);
  engine::LogCapture log;
  // Asking for a base class or the object's own class succeeds silently. Asking for Gear, which an
  // Item is not, gives null and one Info line.
  EXPECT_EQ(t.GetProperty<std::shared_ptr<Kernel>>("item"), item);
  EXPECT_EQ(t.GetProperty<std::shared_ptr<Item>>("item"), item);
  EXPECT_EQ(log.Count(engine::LogLevel::Info), 0u);
  EXPECT_EQ(t.GetProperty<std::shared_ptr<moxa::Gear>>("item"), nullptr);
  EXPECT_EQ(log.Count(engine::LogLevel::Info), 1u);
  // Untyped reads give numbers back as they are held.
  t.SetProperty("i", 3);
  t.SetProperty("d", 3.0);
  EXPECT_EQ(moxa::TraitExtension::GetProperty(t, "i").kind(), TraitValue::Kind::Integer);
  EXPECT_EQ(moxa::TraitExtension::GetProperty(t, "d").kind(), TraitValue::Kind::Number);
  EXPECT_TRUE(moxa::TraitExtension::GetProperty(t, "missing").IsNone());
  // A missing key gives the type's default: 0 here, and an empty string below, since a plain
  // string has no null to return.
  EXPECT_EQ(t.GetProperty<std::int64_t>("missing"), 0);
  EXPECT_EQ(t.GetProperty<std::string>("missing"), "");
}

TEST_F(TraitTest, EveryWriteAnnouncesAndDeletesOnlyWhenHeld) {
  auto parent = std::make_shared<Trait>();
  // With QTY held by the parent alone, a delete on the child has nothing to remove: it returns
  // false and raises no event.
  parent->SetProperty("QTY", 4);
  auto t = std::make_shared<Trait>();
  t->SetParent(parent);
  std::vector<std::string> seen;
  t->OnPropertyChanged.Subscribe([&](Trait* who, const std::string& key) {
    EXPECT_EQ(who, t.get());
    seen.push_back(key);
  });
  t->SetProperty("A", 1);
  t->SetProperty("A", 1);  // unchanged: still announced
  // Writing null stores the key without a value, and this is announced like any other write.
  t->SetProperty("B", nullptr);
  EXPECT_FALSE(t->DeleteProperty("QTY"));  // held by the parent only
  EXPECT_FALSE(t->DeleteProperty("nothing"));
  EXPECT_TRUE(t->DeleteProperty("A"));
  // Raises the event by hand for a key that the trait does not hold.
  t->TriggerPropertyChanged("T");
  // In order: two writes of A, the null write of B, the delete of A, then the manual T. The two
  // failed deletes leave no entry.
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "A", "B", "A", "T"}));
  seen.clear();
  // Removing everything at once is silent, unlike deleting a single key, so a listener is not told
  // that the values are gone.
  t->DeleteProperties();
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(t->Properties().empty());
  // An integer written is read back exactly at 64 bits.
  t->SetProperty("big", std::numeric_limits<std::int64_t>::max());
  // 2^63 - 1 needs more than the 53 bits of precision in a double, so a detour through floating
  // point would change it.
  EXPECT_EQ(t->GetProperty<std::int64_t>("big"), std::numeric_limits<std::int64_t>::max());
}

TEST_F(TraitTest, InstancesInheritFromTheirTemplateUntilTheySetTheirOwn) {
  auto tmpl = std::make_shared<Item>();
  tmpl->SetIdentifier("Sword");
  tmpl->SetProperty("QTY", 2);
  tmpl->SetProperty("Name", "Iron sword");
  auto inst = std::dynamic_pointer_cast<Trait>(tmpl->Instantiate());
  ASSERT_TRUE(inst);
  EXPECT_TRUE(inst->Is<Item>());
  EXPECT_EQ(inst->Parent(), tmpl);
  // The new instance holds nothing of its own; the 2 read below comes from the template through
  // the parent link.
  EXPECT_TRUE(inst->Properties().empty());
  EXPECT_EQ(inst->GetProperty<std::int32_t>("QTY"), 2);
  inst->SetProperty("QTY", 5);
  EXPECT_EQ(inst->GetProperty<std::int32_t>("QTY"), 5);
  EXPECT_EQ(tmpl->GetProperty<std::int32_t>("QTY"), 2);
  inst->DeleteProperty("QTY");
  // The template changes after the instance was made, and the instance reads 9. Inherited values
  // are therefore looked up on each read and not copied by Instantiate.
  tmpl->SetProperty("QTY", 9);
  EXPECT_EQ(inst->GetProperty<std::int32_t>("QTY"), 9);
  // A key held with no value hides the template's: text reads null without a log line,
  // numbers the default with one.
  inst->SetProperty("Name", nullptr);
  inst->SetProperty("QTY", nullptr);
  engine::LogCapture log;
  EXPECT_EQ(inst->GetProperty<std::optional<std::string>>("Name"), std::nullopt);
  EXPECT_EQ(log.Count(engine::LogLevel::Info), 0u);
  EXPECT_EQ(inst->GetProperty<double>("QTY"), 0.0);
  EXPECT_EQ(log.Count(engine::LogLevel::Info), 1u);
}

TEST_F(TraitTest, InstantiateNamesTheInstanceWithABracketedGuid) {
  auto tmpl = std::make_shared<Trait>();
  tmpl->SetIdentifier("Hero_01");
  auto a = std::dynamic_pointer_cast<Trait>(tmpl->Instantiate());
  auto b = std::dynamic_pointer_cast<Trait>(tmpl->Instantiate());
  ASSERT_TRUE(a && b);
  const std::string& id = *a->Identifier();
  // The template's identifier and one space take 8 characters; the rest must be the bracketed
  // GUID.
  EXPECT_EQ(id.substr(0, 8), "Hero_01 ");
  EXPECT_TRUE(IsBracketedGuid(id.substr(8))) << id;
  EXPECT_NE(a->Identifier(), b->Identifier());
  auto aa = std::dynamic_pointer_cast<Trait>(a->Instantiate());
  ASSERT_TRUE(aa);
  EXPECT_EQ(aa->Parent(), a);
  // rfind with position 0 can match at the start alone, so this is a prefix test. An instance of
  // an instance adds a second bracketed part: "Hero_01 [..] [..]".
  EXPECT_EQ(aa->Identifier()->rfind(*a->Identifier() + " [", 0), 0u);
  // The root name stays that of the first template however deep the instance is, and a trait
  // without a parent answers with its own identifier.
  EXPECT_EQ(aa->RootIdentifier(), "Hero_01");
  EXPECT_EQ(tmpl->RootIdentifier(), "Hero_01");

  // Each kind makes an instance of its own class; a plain kernel a plain kernel.
  struct KindCase {
    std::shared_ptr<Trait> tmpl;
    // A plain function pointer is enough because the lambdas capture nothing; it lets cases with
    // different class checks share one list.
    bool (*check)(const Kernel&);
  };
  std::vector<KindCase> kinds = {
      {std::make_shared<moxa::Unit>(), [](const Kernel& k) { return k.Is<moxa::Unit>(); }},
      {std::make_shared<moxa::Gear>(), [](const Kernel& k) { return k.Is<moxa::Gear>(); }},
      {std::make_shared<moxa::Carta>(), [](const Kernel& k) { return k.Is<moxa::Carta>(); }},
      {std::make_shared<moxa::Laurel>(), [](const Kernel& k) { return k.Is<moxa::Laurel>(); }},
      {std::make_shared<moxa::Relic>(), [](const Kernel& k) { return k.Is<moxa::Relic>(); }},
  };
  // Instantiate is called through a Trait pointer, so the right class can come only from the
  // object itself and not from the pointer's type.
  for (auto& c : kinds) EXPECT_TRUE(c.check(*c.tmpl->Instantiate()));
  auto k = std::make_shared<Kernel>()->Instantiate();
  EXPECT_FALSE(k->Is<Trait>());
  EXPECT_EQ(k->Identifier()->substr(0, 2), " [");  // no identifier: the GUID part only
}

TEST_F(TraitTest, AParentThatWouldCloseACycleIsRefused) {
  auto a = std::make_shared<Trait>();
  auto b = std::make_shared<Trait>();
  auto c = std::make_shared<Trait>();
  // The chain runs from c to b to a, so giving a the parent c would lead back to a. Naming itself
  // is the shortest such loop.
  b->SetParent(a);
  c->SetParent(b);
  engine::LogCapture log;
  EXPECT_THROW(a->SetParent(c), std::invalid_argument);
  EXPECT_THROW(a->SetParent(a), std::invalid_argument);
  // The refusal leaves the old parent in place, and each one writes an Error line besides
  // throwing.
  EXPECT_EQ(a->Parent(), nullptr);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 2u);
  a->SetProperty("x", 1);
  // The value set on a is found after two steps up, from c through b.
  EXPECT_EQ(c->GetProperty<std::int32_t>("x"), 1);  // reads still end
  // Null is a valid parent and detaches the trait.
  c->SetParent(nullptr);
  EXPECT_EQ(c->Parent(), nullptr);
}

TEST_F(TraitTest, ScriptsReachKernelsTraitsAndTheTypedAccessors) {
  // Each pair holds a script and the text expected from its return values, or from its error.
  // Integers and floats keep their Lua subtype when stored, and a Lua function comes back as the
  // same function while its number read gives 0. A nil key is tolerated: the write has no effect,
  // the read gives 0 and the delete false. In the event case the second delete of A,
  // DeleteProperties and the write after unsubscribing add nothing, which leaves "A,A,B".
  ExpectSnippets({
      {"local k = CS.MOXA.Kernel(); return k.Identifier", "nil"},
      {"local k = CS.MOXA.Kernel(); k.Identifier = 'K'; return k.Identifier, k:Is(CS.MOXA.Kernel), k:Is(CS.MOXA.Trait)",
       "K true false"},
      {"local t = CS.MOXA.Item(); return t:Is(CS.MOXA.Trait), t:Is('MOXA.Item'), t:Is(CS.MOXA.Gear)",
       "true true false"},
      {"local t = CS.MOXA.Trait(); t:SetValue('V', 2.5); return t:GetValue('V'), t:GetString('V'), t:GetBoolean('V')",
       "2.5 2.5 true"},
      {"local t = CS.MOXA.Trait(); t:SetProperty('I', 3); t:SetProperty('F', 3.0); "
       "return math.type(t:GetProperty('I')), math.type(t:GetProperty('F'))",
       "integer float"},
      {"local t = CS.MOXA.Trait(); t:SetString('S', 'x'); t:SetString('S', nil); return t:GetString('S')", "nil"},
      {"local t = CS.MOXA.Trait(); t:SetProperty('T', {a = 1}); return t:GetProperty('T').a", "1"},
      {"local t = CS.MOXA.Trait(); local i = CS.MOXA.Gear(); t:SetProperty('G', i); return t:GetProperty('G') == i",
       "true"},
      {"local t = CS.MOXA.Trait(); t:SetProperty('F', print); return t:GetProperty('F') == print, t:GetValue('F')",
       "true 0"},
      {"local t = CS.MOXA.Trait(); t:SetValue(nil, 1); return t:GetValue(nil), t:DeleteProperty(nil)", "0 false"},
      {"local p = CS.MOXA.Unit(); p.Identifier = 'P'; local t = p:Instantiate(); "
       "return t:Is(CS.MOXA.Unit), t.Parent == p, t.RootIdentifier, t.Identifier:sub(1, 3)",
       "true true P P ["},
      {"local t = CS.MOXA.Trait(); local seen = {}; local f = function(who, key) seen[#seen + 1] = key end; "
       "t:OnPropertyChanged('+', f); t:SetValue('A', 1); t:DeleteProperty('A'); t:DeleteProperty('A'); "
       "t:TriggerPropertyChanged('B'); t:DeleteProperties(); t:OnPropertyChanged('-', f); t:SetValue('C', 1); "
       "return table.concat(seen, ',')",
       "A,A,B"},
      {"local a, b = CS.MOXA.Trait(), CS.MOXA.Trait(); b:SetParent(a); a.Parent = b", "error: closes a cycle"},
      {"local t = CS.MOXA.Trait(); t:Update(0.5); return t:Is({})", "error: a class"},
  });
}

}  // namespace
