// Rule tables from workbooks: the three shapes, cell and key kinds, and the asset forms.
// Workbooks are generated here with libxlsxwriter, never committed as binaries.
#include "core/json.h"
#include "tests/core/workbook_fixture.h"
#include "core/lua_exports.h"
#include "core/table.h"
#include "engine/files.h"
#include "engine/log.h"
#include "tests/support/lua_fixture.h"
#include "tests/support/memory_asset_source.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <functional>

namespace moxa::test {
namespace {

// One sheet "tbl_items": id | name | payload | flag, with an empty row, a date-only row,
// a row without a key, a duplicate key and nested JSON cells.
std::string ItemsWorkbook() {
  return MakeWorkbook([](lxw_workbook* wb) {
    lxw_worksheet* s = workbook_add_worksheet(wb, "tbl_items");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    const char* header[] = {"id", "name", "payload", "flag"};
    for (int c = 0; c < 4; ++c) worksheet_write_string(s, 0, static_cast<lxw_col_t>(c), header[c], nullptr);
    worksheet_write_number(s, 1, 0, 7, nullptr);
    worksheet_write_string(s, 1, 1, "Sword", nullptr);
    worksheet_write_string(s, 1, 2, "[1,2]", nullptr);
    worksheet_write_boolean(s, 1, 3, 1, nullptr);
    // Row 2 empty, row 3 a date only: neither is a row.
    lxw_datetime when = {2024, 1, 2, 0, 0, 0};
    worksheet_write_datetime(s, 3, 0, &when, date);
    worksheet_write_string(s, 4, 0, "bow", nullptr);
    worksheet_write_string(s, 4, 1, "Bow", nullptr);
    worksheet_write_string(s, 4, 2, "[x]", nullptr);
    worksheet_write_string(s, 4, 3, "[not json", nullptr);
    worksheet_write_string(s, 5, 1, "No key", nullptr);  // empty first cell
    worksheet_write_number(s, 6, 0, 7, nullptr);         // replaces the first row 7
    worksheet_write_string(s, 6, 1, "Great Sword", nullptr);
    worksheet_write_string(s, 6, 2, "{\"Item\": \"gem\", \"Amount\": 3, \"Skip\": null}", nullptr);
    lxw_worksheet* t = workbook_add_worksheet(wb, "tbl_words");
    worksheet_write_string(t, 0, 0, "key", nullptr);
    worksheet_write_string(t, 0, 1, "EN", nullptr);
    worksheet_write_number(t, 1, 0, 3, nullptr);
    worksheet_write_string(t, 1, 1, "three", nullptr);
    worksheet_write_string(t, 2, 1, "empty key", nullptr);
    worksheet_write_boolean(t, 3, 0, 0, nullptr);
    worksheet_write_number(t, 3, 1, 2.5, nullptr);
    lxw_worksheet* h = workbook_add_worksheet(wb, "tbl_header_only");
    worksheet_write_string(h, 0, 0, "a", nullptr);
    worksheet_write_number(h, 0, 1, 2, nullptr);
  });
}

using Names = std::vector<std::string>;

class TableTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    RegisterCoreLuaExports();
    workbook_ = JSON::FromXLSX(ItemsWorkbook());
    AssetSource::SetCurrent(&assets_);
  }
  void TearDown() override {
    AssetSource::SetCurrent(nullptr);
    LuaTest::TearDown();
  }
  JSONNode workbook_;
  MemoryAssetSource assets_;
};

TEST_F(TableTest, ThreeShapesFromAGeneratedWorkbook) {
  engine::LogCapture log;
  ASSERT_TRUE(Table::Load(workbook_, "tbl_items", Table::Mode::Dictionary));
  ExpectSnippets({
      // The number key 7 is the integer key; the later row replaced the earlier one.
      {"return tbl_items[7].name, math.type(tbl_items[7].id), tbl_items[7].id", "Great Sword float 7"},
      {"return tbl_items[7].payload.Item, tbl_items[7].payload.Amount, tbl_items[7].payload.Skip", "gem 3 nil"},
      {"return tbl_items[7].flag", "nil"},
      {"return tbl_items.bow.payload[1], #tbl_items.bow.payload", "x 1"},
      {"return tbl_items.bow.flag", "[not json"},
      {"local n = 0 for _ in pairs(tbl_items) do n = n + 1 end return n", "2"},
  });
  EXPECT_TRUE(log.Contains("Unexpected cell key type in table tbl_items"));

  ASSERT_TRUE(Table::Load(workbook_, "tbl_items", Table::Mode::LUT));
  ExpectSnippets({
      // Data rows counted after the dropped empty and date rows.
      {"return tbl_items.name[1], tbl_items.name[2], tbl_items.name[3], tbl_items.name[4]",
       "Sword Bow No key Great Sword"},
      {"return tbl_items.id[1], tbl_items.id[3], tbl_items.payload[1][2], tbl_items.flag[1]", "7 nil 2 true"},
      {"return tbl_items[7]", "nil"},  // the earlier shape is gone
  });

  ASSERT_TRUE(Table::Load(workbook_, "tbl_words", Table::Mode::Tuple));
  ExpectSnippets({
      {"return tbl_words['3'], tbl_words[3]", "three nil"},
      {"return tbl_words.null, tbl_words.False", "empty key 2.5"},
  });
}

TEST_F(TableTest, EdgesOfSheetsModesAndCells) {
  ASSERT_TRUE(Table::Load(workbook_, "tbl_header_only", Table::Mode::Dictionary));
  EXPECT_EQ(Eval("return next(tbl_header_only)"), "nil");
  ASSERT_TRUE(Table::Load(workbook_, "tbl_header_only", Table::Mode::LUT));
  EXPECT_EQ(Eval("return type(tbl_header_only.a), type(tbl_header_only[2]), next(tbl_header_only.a)"),
            "table table nil");
  ASSERT_TRUE(Table::Load(workbook_, "tbl_header_only", Table::Mode::Tuple));
  EXPECT_EQ(Eval("return next(tbl_header_only)"), "nil");

  env().DoString("tbl_missing = 'kept' tbl_items = 'kept'", "t");
  EXPECT_FALSE(Table::Load(workbook_, "tbl_missing", Table::Mode::Dictionary));
  EXPECT_FALSE(Table::Load(workbook_, "tbl_items", static_cast<Table::Mode>(5)));
  EXPECT_EQ(Eval("return tbl_missing, tbl_items"), "kept kept");

  // A bracketed cell that is not JSON at all raises and leaves the global alone.
  JSONNode bad = JSONNode::parse(R"({"tbl_bad": [["k", "v"], ["a", "[1,,2]"]]})");
  EXPECT_THROW(Table::Load(bad, "tbl_bad", Table::Mode::Tuple), std::runtime_error);
  EXPECT_EQ(Eval("return tbl_bad"), "nil");
  // Short rows: a missing cell stores nothing and is logged.
  engine::LogCapture log;
  JSONNode shortRows = JSONNode::parse(R"({"tbl_short": [["k", "v", "w"], ["a"]]})");
  ASSERT_TRUE(Table::Load(shortRows, "tbl_short", Table::Mode::Dictionary));
  EXPECT_EQ(Eval("return tbl_short.a.k, tbl_short.a.v"), "a nil");
  EXPECT_TRUE(log.Contains("Unexpected cell value type in table tbl_short"));
}

TEST_F(TableTest, AssetFormsAndTheListReportingFailure) {
  assets_.Put("tables", "workbook", "xlsx", workbook_.dump());
  engine::LogCapture log;
  EXPECT_TRUE(Table::Load("workbook", Names{"tbl_words", "tbl_nothing"}, Table::Mode::Tuple));
  EXPECT_TRUE(log.Contains("Failed to load table tbl_nothing"));
  EXPECT_EQ(Eval("return tbl_words['3']"), "three");
  // Every sheet failing is a failure; a missing asset too.
  EXPECT_FALSE(Table::Load("workbook", Names{"tbl_nothing", "tbl_none"}, Table::Mode::Tuple));
  EXPECT_FALSE(Table::Load("no_such_workbook", Names{"tbl_words"}, Table::Mode::Tuple));

  // From the scripts, with the mode as its number.
  ExpectSnippets({
      {"return CS.MOXA.Table.Load('workbook', {'tbl_items'}, CS.MOXA.Table.Mode.LUT), tbl_items.name[1]", "true Sword"},
      {"return CS.MOXA.Table.Load('workbook', {'tbl_items'}, 0), tbl_items[7].name", "true Great Sword"},
      {"return CS.MOXA.Table.Load('workbook', 'tbl_words', 2), tbl_words.null", "true empty key"},
      {"return CS.MOXA.Table.Load('nothing', 'tbl_words', 2)", "false"},
  });
}

}  // namespace
}  // namespace moxa::test
