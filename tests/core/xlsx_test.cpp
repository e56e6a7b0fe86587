// Workbooks are generated here with libxlsxwriter, never committed as binaries.
#include "core/json.h"
#include "tests/core/workbook_fixture.h"
#include "core/xlsx_reader.h"
#include "engine/files.h"
#include "tests/support/runtime_fixture.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <functional>

namespace {

using moxa::test::MakeWorkbook;

// Writes small workbooks in memory and checks the JSON the reader makes of them. A workbook
// becomes an object with one entry per sheet, and a sheet becomes an array of rows. The other
// tests cover bytes that are no workbook and the column part of cell references.
TEST(Xlsx, CellKindsRowsAndSheetsBecomeTheWorkbookForm) {
  std::string bytes = MakeWorkbook([](lxw_workbook* wb) {
    lxw_worksheet* items = workbook_add_worksheet(wb, "tbl_items");
    lxw_format* date = workbook_add_format(wb);
    // A date is stored as a plain number, so this format is what marks the cell as a date.
    format_set_num_format(date, "yyyy-mm-dd");
    worksheet_write_string(items, 0, 0, "id", nullptr);
    worksheet_write_string(items, 0, 1, "name", nullptr);
    worksheet_write_string(items, 0, 2, "payload", nullptr);
    worksheet_write_number(items, 1, 0, 7, nullptr);
    worksheet_write_string(items, 1, 1, "Sword", nullptr);
    worksheet_write_string(items, 1, 2, "[1,2]", nullptr);
    // Row 2 left empty: it is no row at all.
    worksheet_write_boolean(items, 3, 0, 1, nullptr);
    worksheet_write_number(items, 3, 1, 2.5, nullptr);
    // A row of a date only: counted as empty.
    lxw_datetime when = {2024, 1, 2, 0, 0, 0};
    worksheet_write_datetime(items, 4, 0, &when, date);
    // A row with a date among values: the date reads "wtf".
    worksheet_write_datetime(items, 5, 0, &when, date);
    worksheet_write_string(items, 5, 1, "Axe", nullptr);
    lxw_worksheet* second = workbook_add_worksheet(wb, "loca_title");
    worksheet_write_string(second, 0, 0, "key", nullptr);
    worksheet_write_string(second, 0, 1, "EN", nullptr);
  });
  auto json = moxa::JSON::FromXLSX(bytes);
  ASSERT_TRUE(json.is_object());
  std::vector<std::string> names;
  for (auto& [k, v] : json.items()) names.push_back(k);
  // Sheets keep the workbook's order; sorted keys would put loca_title first.
  EXPECT_EQ(names, (std::vector<std::string>{"tbl_items", "loca_title"}));
  // Numbers come back as doubles, JSON-like text stays a string, and short rows are filled with
  // null to three cells.
  EXPECT_EQ(json["tbl_items"].dump(),
            R"([["id","name","payload"],[7.0,"Sword","[1,2]"],[true,2.5,null],["wtf","Axe",null]])");
  EXPECT_EQ(json["loca_title"].dump(), R"([["key","EN"]])");
}

TEST(Xlsx, UnreadableBytesThrow) {
  EXPECT_THROW(moxa::JSON::FromXLSX("not a workbook"), moxa::xlsx::ReadError);
  EXPECT_THROW(moxa::JSON::FromXLSX(""), moxa::xlsx::ReadError);
}

TEST(Xlsx, ColumnReferences) {
  struct Case {
    const char* ref;
    int col;
  };
  // Letters count in base 26 from A = 1, less one at the end: AB is 1 * 26 + 2 - 1 = 27. Without
  // letters the result is -1.
  for (Case c : {Case{"A1", 0}, Case{"Z9", 25}, Case{"AA1", 26}, Case{"AB12", 27}, Case{"1", -1}, Case{"", -1}})
    EXPECT_EQ(moxa::xlsx::ColumnOf(c.ref), c.col) << c.ref;
}

}  // namespace
