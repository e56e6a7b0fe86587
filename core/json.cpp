/*
 * Converts a parsed workbook to JSON sheet by sheet, building each row in full before deciding
 * whether to keep it.
 */
#include "core/json.h"

#include "core/xlsx_reader.h"

namespace moxa {

JSONNode JSON::FromXLSX(std::string_view bytes) {
  xlsx::Workbook wb = xlsx::Read(bytes);
  JSONNode out = JSONNode::object();
  for (auto& sheet : wb.sheets) {
    JSONNode rows = JSONNode::array();
    for (auto& row : sheet.rows) {
      JSONNode cells = JSONNode::array();
      // Counts None and Other cells alike, so a row of only nulls and "wtf" is dropped too. With a
      // column count of 0 every row is dropped, since 0 equals 0.
      int empty = 0;
      for (int c = 0; c < sheet.columnCount; ++c) {
        // Relies on the reader giving each row at least columnCount cells; the index is not
        // checked.
        const xlsx::Cell& cell = row[static_cast<size_t>(c)];
        switch (cell.kind) {
          case xlsx::Cell::Kind::None:
            cells.push_back(nullptr);
            ++empty;
            break;
          case xlsx::Cell::Kind::Number: cells.push_back(cell.number); break;
          case xlsx::Cell::Kind::String: cells.push_back(cell.text); break;
          case xlsx::Cell::Kind::Boolean: cells.push_back(cell.boolean); break;
          case xlsx::Cell::Kind::Other:
            cells.push_back("wtf");
            ++empty;
            break;
        }
      }
      if (empty != sheet.columnCount) rows.push_back(std::move(cells));
    }
    out[sheet.name] = std::move(rows);  // a repeated sheet name replaces the earlier sheet
  }
  return out;
}

}  // namespace moxa
