// Value, stage and JSON operations of Global and the parse helpers: short number texts, stage
// order and scores, random identifiers, JSON node operations, and numbers, dates and JSON
// read from texts.
#include "engine/log.h"
#include "engine/random.h"
#include "gamedata/global.h"
#include "gamedata/parse.h"
#include "tests/gamedata/gamedata_fixture.h"

#include <gtest/gtest.h>

#include <set>

namespace moxa::test {
namespace {

using engine::LogCapture;
using engine::LogLevel;

// Runs Global's value operations and the gamedata parsers on small inputs set beside their exact
// results. Unusable input is expected to give an empty or neutral result, such as nullopt, null,
// an empty array or 0, and not an exception. Where an error must also be logged, a LogCapture is
// opened shortly before the calls so that its count covers only them. Random draws share the
// engine's generator, so repeating a result needs the same seed set again.
class ValuesTest : public GameDataTest {};

TEST_F(ValuesTest, ShortNumberTexts) {
  struct Case {
    double n;
    const char* want;
  };
  // Below 1000 one decimal is kept and a zero one dropped; from 1000 on there are two decimals and
  // a letter per factor of 1000. The letter is chosen before rounding, so 999.96 becomes "1000"
  // and 999999 becomes "1000.00A". Z stands for 1e78 and is the last, so 2e84 gives 2000000.00Z.
  // Negative numbers get no letter, and -0.04 loses its sign.
  const std::vector<Case> cases = {
      {12, "12"},           {999, "999"},         {999.96, "1000"},      {12.34, "12.3"},    {0.05, "0.1"},
      {-1234.5, "-1234.5"}, {-0.04, "0"},         {1000, "1.00A"},       {1125, "1.13A"},    {1005, "1.01A"},
      {1500000, "1.50B"},   {999999, "1000.00A"}, {2500000000, "2.50C"}, {1e81, "1000.00Z"}, {2e84, "2000000.00Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(Global::ConvertToCustomFormat(c.n), c.want) << c.n;
}

TEST_F(ValuesTest, StagesAndScores) {
  struct Case {
    std::optional<std::string_view> a, b;
    bool later;
  };
  // Parts compare as numbers, so 1-10 comes after 1-9, which a text comparison would reverse.
  // Equal, malformed, blank or missing stages are never later; surrounding spaces are ignored.
  const std::vector<Case> cases = {
      {"2-1", "1-10", true},        {"1-10", "1-9", true},  {"1-9", "1-10", false},  {"1-5", "1-5", false},
      {"1-5", "x-1", false},        {" 3-2 ", "3-1", true}, {"3-2-1", "1-1", false}, {"", "1-1", false},
      {std::nullopt, "1-1", false}, {"2-1", "   ", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Global::StageCompare(c.a, c.b), c.later) << c.a.value_or("(none)") << " vs " << c.b.value_or("(none)");
  // The first part counts hundreds: 12 * 100 + 7 = 1207. Going back, 305 splits into 3 and 5, so
  // the second part must stay below 100.
  EXPECT_EQ(Global::ConvertStageToScore("12-7"), 1207);
  EXPECT_EQ(Global::ConvertScoreToStage(1207), "12-7");
  EXPECT_EQ(Global::ConvertScoreToStage(305), "3-5");
  LogCapture log;
  EXPECT_EQ(Global::ConvertStageToScore("12"), 0);
  // 99999999 * 100 + 1 does not fit 32 bits; the result is 0 and not a wrapped number.
  EXPECT_EQ(Global::ConvertStageToScore("99999999-1"), 0);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "\"12\" is no stage"));
}

TEST_F(ValuesTest, RandomIdentifiersRepeatWithTheirSeed) {
  engine::Random::InitState(42);
  std::optional<std::string> first = Global::GenerateString(10);
  engine::Random::InitState(42);
  EXPECT_EQ(Global::GenerateString(10), first);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), 10u);
  std::set<char> seen;
  // 2000 characters are enough to meet the whole alphabet, so the exact size of 32 rules out both
  // a missing and an extra character.
  for (int i = 0; i < 200; ++i) {
    std::string drawn = Global::GenerateString(10).value_or("");
    seen.insert(drawn.begin(), drawn.end());
  }
  EXPECT_EQ(seen.size(), 32u);
  for (char banned : {'l', 'o', '0', '1'}) EXPECT_FALSE(seen.count(banned)) << banned;
  EXPECT_EQ(Global::GenerateString(0), std::nullopt);

  for (int i = 0; i < 200; ++i) {
    // Three digits without a leading zero: 100 to 999.
    double n = Global::GenerateInt(3);
    EXPECT_GE(n, 100);
    EXPECT_LE(n, 999);
  }
  LogCapture log;
  EXPECT_EQ(Global::GenerateInt(0), 0);
  EXPECT_EQ(log.Count(LogLevel::Error), 1u);
}

TEST_F(ValuesTest, JsonNodeOperations) {
  JSONNode ab = JSONNode::parse(R"(["a", {"x": 1}])");
  // Each element is repeated next to itself, not the list as a whole; an object counts as one
  // element.
  EXPECT_EQ(Global::JSONMultiplier(ab, 2).dump(), R"(["a","a",{"x":1},{"x":1}])");
  EXPECT_EQ(Global::JSONMultiplier(JSONNode::parse(R"({"x":1})"), 3).dump(), R"([{"x":1},{"x":1},{"x":1}])");
  EXPECT_EQ(Global::JSONMultiplier(ab, 0).dump(), "[]");
  LogCapture log;
  EXPECT_EQ(Global::JSONMultiplier(nullptr, 2).dump(), "[]");
  EXPECT_EQ(Global::JSONMultiplier("text", 2).dump(), "[]");
  EXPECT_EQ(log.Count(LogLevel::Error), 2u);
  EXPECT_TRUE(log.Contains(Global::kMultiplierError));

  // Keys sort as text by character code: "10" before "9", and capitals before small letters.
  EXPECT_EQ(Global::SortJsonByKey(JSONNode::parse(R"({"9":1,"10":2,"b":3,"B":4})")).dump(),
            R"({"10":2,"9":1,"B":4,"b":3})");
  EXPECT_TRUE(Global::SortJsonByKey(JSONNode::parse("[1,2]")).is_null());
  EXPECT_TRUE(Global::SortJsonByKey(nullptr).is_null());

  EXPECT_EQ(Global::DictionaryToJson({{3, "c"}, {1, 2}}).dump(), R"({"1":2,"3":"c"})");

  JSONNode list = JSONNode::parse(R"(["ATK", 5, {"x": "HP"}])");
  EXPECT_TRUE(Global::JsonNodeHasValue(list, "ATK"));
  // The number 5 matches its text form. Only the top level is searched, so "HP" inside the nested
  // object is not found, while an object's own values are.
  EXPECT_TRUE(Global::JsonNodeHasValue(list, "5"));
  EXPECT_FALSE(Global::JsonNodeHasValue(list, "HP"));
  EXPECT_TRUE(Global::JsonNodeHasValue(JSONNode::parse(R"({"a":"HP"})"), "HP"));
  EXPECT_FALSE(Global::JsonNodeHasValue(JSONNode::array(), "ATK"));

  EXPECT_EQ(Global::isValidJSON(R"({"a":1})").value().dump(), R"({"a":1})");
  EXPECT_EQ(Global::isValidJSON("{a:1}"), std::nullopt);
}

TEST_F(ValuesTest, ParseHelpers) {
  EXPECT_EQ(gamedata::TryParseInt(" 42 "), 42);
  EXPECT_EQ(gamedata::TryParseInt("-7"), -7);
  EXPECT_EQ(gamedata::TryParseInt("+7"), 7);
  // 3000000000 is above 2147483647, the largest 32-bit value; the 64-bit parser below accepts it.
  for (const char* bad : {"", "4.0", "1,000", "+-1", "3000000000", "x1", "1 2"})
    EXPECT_EQ(gamedata::TryParseInt(bad), std::nullopt) << bad;
  EXPECT_EQ(gamedata::TryParseInt64("3000000000"), 3000000000);
  EXPECT_EQ(gamedata::TryParseDecimal("1.5"), 1.5);
  EXPECT_EQ(gamedata::TryParseDecimal("-2e3"), -2000);
  EXPECT_EQ(gamedata::TryParseDecimal(".5"), 0.5);
  // Names of non-finite numbers, group separators and hexadecimal are refused, and so is 1e999,
  // which exceeds a double.
  for (const char* bad : {"NaN", "Infinity", "-Infinity", "1,5", "1,000.5", "1e", "e3", "", "0x10", "1e999"})
    EXPECT_EQ(gamedata::TryParseDecimal(bad), std::nullopt) << bad;

  // Formatting the parsed date again checks all its fields in one comparison.
  auto date = [](const char* text) {
    auto d = gamedata::TryParseDate(text);
    return d ? gamedata::FormatDateTime(*d) : std::string("none");
  };
  EXPECT_EQ(date("2024-03-05"), "2024-03-05 00:00:00");
  EXPECT_EQ(date("2024-03-05 13:04:59"), "2024-03-05 13:04:59");
  EXPECT_EQ(date("2000-1-1 00:00:00"), "2000-01-01 00:00:00");
  EXPECT_EQ(date("2000-1-1 0:0:0"), "2000-01-01 00:00:00");
  auto ms = gamedata::TryParseDate("2024-03-05 13:04:59.25");
  ASSERT_TRUE(ms);
  // The fraction is a decimal part of a second: .25 is 250 milliseconds, not 25.
  EXPECT_EQ(ms->time_since_epoch().count() % 1000, 250);
  // Both calendar and shape count: 30 February and hour 24 do not exist, and a time needs its
  // seconds and a space before it.
  for (const char* bad : {"2024-02-30", "2024-13-01", "2024-03-05 24:00:00", "24-03-05", "2024/03/05", "",
                          "2024-03-05T01:00:00", "2024-03-05 01:00"})
    EXPECT_EQ(date(bad), "none") << bad;

  LogCapture log;
  // The table and key passed along appear in the error, so the bad entry can be found.
  EXPECT_EQ(gamedata::ParseInt("abc", {"tbl_x", "k1"}), std::nullopt);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "table tbl_x, key k1: \"abc\""));
  EXPECT_EQ(gamedata::ParseJson("{", {"tbl_config", "Json"}), std::nullopt);
  EXPECT_EQ(log.Count(LogLevel::Error), 2u);
}

}  // namespace
}  // namespace moxa::test
