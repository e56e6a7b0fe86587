// The table family against tables defined in Lua: cells by text and whole-number keys, rows,
// filters and their orders, configuration values and the graphics choice.
#include "core/account.h"
#include "core/profile.h"
#include "engine/application.h"
#include "engine/log.h"
#include "gamedata/game_data.h"
#include "tests/gamedata/gamedata_fixture.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

using engine::LogCapture;
using engine::LogLevel;

// Checks how the GameData table functions read Lua tables, from single cells up to whole tables,
// filters, typed configuration values and the graphics choice. SetUp runs the base fixture and
// then defines the script tables that the tests name in their calls. Results come back as text,
// JSON or Lua table handles, and many cases turn on the difference between an empty string, a
// missing value and a null node. Where a lookup is meant to report something, a LogCapture opened
// in the test catches the lines, and clearing it separates one group of calls from the next.
class TablesTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    // tbl_t holds both ["1"] and [1], which Lua keeps as two separate rows. The rows of tbl_arr
    // that fail the filter have no id, so a wrongly kept row would show up as "?" in MatchFilters.
    Define(R"(
      tbl_t = {
        pad = { value = "  12  " }, three = { value = 3.0 }, half = { value = 2.5 }, flag = { value = true },
        five = { value = { 5 } }, a = { value = { "a" } }, pair = { value = { 1, 2 } }, empty = { value = {} },
        keyed = { value = { x = 4 } }, nested = { value = { { 1, 2 } } }, blank = { value = "" },
        ["1"] = { value = "text one" }, [1] = { value = "number one" }, [2] = { value = { 7 } },
      }
      outer = { inner = { row = { value = "deep" } } }
      tbl_q = { q_10 = { id = "q_10", k = "y" }, q_2 = { id = "q_2", k = "y" }, q_x = { id = "q_x", k = "y" },
                q_5 = { id = "q_5", k = "n" } }
      tbl_arr = { { k = "n" }, { id = "b", k = "y" }, { k = "n" }, { k = "n" }, { id = "e", k = "y" } }
      tbl_s = { ["1-10"] = { id = "1-10", k = "y" }, ["2-1"] = { id = "2-1", k = "y" },
                a_3 = { id = "a_3", k = "y" }, a_1 = { id = "a_1", k = "y" } }
      tbl_sel = { b = { id = "b", kind = "sword" }, a = { id = "a", kind = "sword", cost = 3 },
                  c = { id = "c", kind = "bow", cost = 9 } }
      tbl_config = { Level = { value = " 7 " }, Rate = { value = "0.25" }, Word = { value = "seven" },
                     Json = { value = '{"1":30}' } }
    )");
  }
  static std::string Dump(const JSONNode& n) { return n.dump(); }
};

TEST_F(TablesTest, CellsByTextKey) {
  struct Case {
    const char* key;
    // nullopt stands for a row that does not exist; a row whose cell is blank gives "".
    std::optional<std::string> want;
  };
  // Text is trimmed and 3.0 loses its fraction. A table with one element is unwrapped: { 5 } gives
  // 5, { x = 4 } gives 4 and { { 1, 2 } } gives [1,2]. A string unwrapped this way keeps its JSON
  // quotes, unlike a plain string cell. Longer lists become JSON, and an empty table reads as "".
  const std::vector<Case> cases = {
      {"pad", "12"},
      {"three", "3"},
      {"half", "2.5"},
      {"flag", "true"},
      {"five", "5"},
      {"a", "\"a\""},
      {"pair", "[1,2]"},
      {"empty", ""},
      {"keyed", "4"},
      {"nested", "[1,2]"},
      {"blank", ""},
      {"1", "text one"},
      {"missing", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(GameData::GetTableKeyValue("tbl_t", c.key, "value"), c.want) << c.key;
  // The row exists and only the column is missing, so the answer is "" and not nullopt.
  EXPECT_EQ(GameData::GetTableKeyValue("tbl_t", "pad", "other"), "");
  // A dotted name walks down nested tables: outer, then inner, then the row.
  EXPECT_EQ(GameData::GetTableKeyValue("outer.inner", "row", "value"), "deep");
}

TEST_F(TablesTest, CellsByWholeNumberKey) {
  // The int64_t type selects the whole-number lookup; a string "1" would find the other row.
  EXPECT_EQ(GameData::GetTableKeyValue("tbl_t", std::int64_t{1}, "value"), "number one");
  EXPECT_EQ(GameData::GetTableKeyValue("tbl_t", std::int64_t{2}, "value"), "7");
  LogCapture log;
  // A missing row or table reads "" without a line.
  EXPECT_EQ(GameData::GetTableKeyValue("tbl_t", std::int64_t{9}, "value"), "");
  EXPECT_EQ(GameData::GetTableKeyValue("tbl_none", std::int64_t{1}, "value"), "");
  // Checks for silence at every level, so the capture must start before the two lookups above.
  EXPECT_TRUE(log.Entries().empty());
  // The text key never reaches the numbered row, nor the reverse.
  EXPECT_EQ(GameData::GetTableKeyValue("tbl_t", "2", "value"), std::nullopt);
}

TEST_F(TablesTest, MissingTableAndEmptyArguments) {
  LogCapture log;
  // With a text key a missing table is an error and gives "", whereas a missing row further down
  // gives nullopt and only an information line.
  EXPECT_EQ(GameData::GetTableKeyValue("tbl_none", "a", "value"), "");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "找不到資料： table:tbl_none, key:a, val:value"));
  log.Clear();
  EXPECT_EQ(GameData::GetTableKeyValue("tbl_t", "", "value"), "");
  EXPECT_EQ(GameData::GetTableKeyValue("", "a", "value"), "");
  EXPECT_TRUE(log.Contains(LogLevel::Info, "GetTableKeyValue 參數不可為 null"));
  // This count holds only because the log was cleared after the tbl_none lookup, which did write
  // an error.
  EXPECT_EQ(log.Count(LogLevel::Error), 0u);
  log.Clear();
  EXPECT_EQ(GameData::GetTableKeyValue("tbl_t", "missing", "value"), std::nullopt);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "GetKeyValue table: tbl_t 找不到 Key: missing"));

  // Functions that return JSON signal a missing table or row with a null node, and the Lua table
  // variant with an empty handle.
  EXPECT_TRUE(GameData::GetTableAll("tbl_none").is_null());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "找不到資料 GetTableAll： table: tbl_none"));
  EXPECT_TRUE(GameData::GetTableByKey("tbl_t", "missing").is_null());
  EXPECT_TRUE(GameData::GetTableByKey("tbl_none", "a").is_null());
  EXPECT_FALSE(GameData::GetTableKeyValueLut("tbl_none", "a", "value"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "GetTableKeyValueLut 找不到資料"));
}

TEST_F(TablesTest, RowsAndScriptTables) {
  EXPECT_EQ(Dump(GameData::GetTableByKey("tbl_sel", "a")), R"({"cost":3,"id":"a","kind":"sword"})");
  // Keyed tables come out in bytewise key order, array tables as arrays.
  JSONNode all = GameData::GetTableAll("tbl_sel");
  ASSERT_TRUE(all.is_object());
  // The script lists b first, so this fails if the order of definition leaks through.
  EXPECT_EQ(all.begin().key(), "a");
  EXPECT_TRUE(GameData::GetTableAll("tbl_arr").is_array());

  lua::Table pair = GameData::GetTableKeyValueLut("tbl_t", "pair", "value");
  ASSERT_TRUE(pair);
  // The handle must refer to the very table held in the Lua environment, not to a converted copy.
  EXPECT_TRUE(pair.SameAs(env().Lookup("tbl_t.pair.value").AsTable()));
  EXPECT_TRUE(GameData::GetTableKeyValueLut("tbl_t", std::int64_t{2}, "value"));
  // The cell holds text, not a table, so the handle is empty even though the cell exists.
  EXPECT_FALSE(GameData::GetTableKeyValueLut("tbl_t", "pad", "value"));
}

TEST_F(TablesTest, MatchFilters) {
  // Writes the rows as one string that shows container and order together: "key=id " for an
  // object, "id " for an array. The key is asked for only on objects, since array elements have
  // none.
  auto ids = [](const JSONNode& rows) {
    std::string out;
    for (auto it = rows.begin(); it != rows.end(); ++it)
      out += (rows.is_object() ? it.key() + "=" : "") + it.value().value("id", std::string("?")) + " ";
    return out;
  };
  // The number at the end of the id decides the order, so 2 comes before 10, and q_x without a
  // number comes first. q_5 is filtered out and leaves no gap in the new numbering from 0.
  EXPECT_EQ(ids(GameData::GetTableMatchString("tbl_q", "k", "y")), "0=q_x 1=q_2 2=q_10 ");
  // Array tables keep their places instead: the matches are Lua rows 2 and 5, which become the
  // zero-based keys 1 and 4.
  EXPECT_EQ(ids(GameData::GetTableMatchString("tbl_arr", "k", "y")), "1=b 4=e ");
  EXPECT_EQ(ids(GameData::GetTableMatchString("tbl_none", "k", "y")), "");
  // This variant returns a plain array, without the keys of the first one. Ids with an underscore
  // come before those with a dash.
  EXPECT_EQ(ids(GameData::GetTableMatchString2("tbl_s", "k", "y")), "a_1 a_3 1-10 2-1 ");
  EXPECT_EQ(ids(GameData::GetTableMatchString2("tbl_arr", "k", "y")), "b e ");
  EXPECT_TRUE(GameData::GetTableMatchString2("tbl_none", "k", "y").empty());

  LogCapture log;
  Define("tbl_s.a_x = { id = 'a_x', k = 'y' }");
  // The row added just above appears at once, so the filter reads the current Lua table. Its
  // ending is not a number, which puts it first and logs an error naming the id.
  EXPECT_EQ(ids(GameData::GetTableMatchString2("tbl_s", "k", "y")), "a_x a_1 a_3 1-10 2-1 ");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "a_x"));
}

TEST_F(TablesTest, SelectWhereColumnIsKey) {
  // The first match in key order.
  EXPECT_EQ(GameData::SelectRowWhereColIsKey("tbl_sel", "kind", "sword").value("id", ""), "a");
  EXPECT_TRUE(GameData::SelectRowWhereColIsKey("tbl_sel", "kind", "axe").is_null());
  EXPECT_EQ(GameData::SelectValWhereColIsKey("tbl_sel", "cost", "kind", "bow"), "9");
  // No matching row gives "", while a matching row without the wanted column gives nullopt. That
  // is the reverse of GetTableKeyValue, so callers cannot treat the two alike.
  EXPECT_EQ(GameData::SelectValWhereColIsKey("tbl_sel", "cost", "kind", "axe"), "");
  EXPECT_EQ(GameData::SelectValWhereColIsKey("tbl_sel", "none", "kind", "bow"), std::nullopt);
  // Numbers compare by their text.
  EXPECT_EQ(GameData::SelectValWhereColIsKey("tbl_sel", "id", "cost", "3"), "a");
}

TEST_F(TablesTest, ConfigurationValues) {
  EXPECT_EQ(GameData::GetConfig("Level"), "7");
  // The typed forms convert the same cell text, here " 7 " with its blanks.
  EXPECT_EQ(GameData::GetConfig<int>("Level"), 7);
  EXPECT_EQ(GameData::GetConfig<std::int64_t>("Level"), 7);
  EXPECT_DOUBLE_EQ(GameData::GetConfig<double>("Rate"), 0.25);
  EXPECT_EQ(GameData::GetConfig<std::string>("Json"), R"({"1":30})");
  LogCapture log;
  // Text that cannot be converted falls back to 0, and the error quotes the text.
  EXPECT_EQ(GameData::GetConfig<int>("Word"), 0);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "seven"));
  log.Clear();
  EXPECT_EQ(GameData::GetConfig<int>("Missing"), 0);
  EXPECT_EQ(GameData::GetConfig<std::string>("Missing"), "");
  // One error for each of the two missing reads; the Clear above removes the one from "Word".
  EXPECT_EQ(log.Count(LogLevel::Error), 2u);
}

TEST_F(TablesTest, QualitySettingFollowsTheGraphicsChoice) {
  auto account = std::make_shared<Account>();
  // QualitySetting takes no argument, so the account has to be in the sandbox under this name for
  // its profile to be found.
  Sandbox::Instance()->Insert(std::string(Sandbox::kAccount), account);
  struct Case {
    std::optional<std::string> graphics;
    int fps;
    int level;
  };
  // Only the exact lower-case "high" gives 60 frames and level 0. "High", an absent property and
  // "low" all end at 30 frames and level 1.
  for (const Case& c : std::vector<Case>{{"high", 60, 0}, {"High", 30, 1}, {std::nullopt, 30, 1}, {"low", 30, 1}}) {
    if (c.graphics)
      account->Profile()->SetProperty("Graphics", *c.graphics);
    else
      account->Profile()->DeleteProperty("Graphics");
    GameData::QualitySetting();
    EXPECT_EQ(engine::Application::targetFrameRate(), c.fps) << c.graphics.value_or("absent");
    EXPECT_EQ(engine::Application::qualityLevel(), c.level) << c.graphics.value_or("absent");
  }
}

}  // namespace
}  // namespace moxa::test
