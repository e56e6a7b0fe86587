#pragma once
// A reader for workbook files (the zipped XML spreadsheet format): sheets in workbook order,
// rows top to bottom, cells typed as the workbook stores them. Dates (numbers with a date
// style) and error values are reported as `Other`.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace moxa::xlsx {

struct Cell {
  enum class Kind { None, Number, String, Boolean, Other };
  Kind kind = Kind::None;
  double number = 0;
  std::string text;
  bool boolean = false;
};

struct Sheet {
  std::string name;
  int columnCount = 0;                  // widest row of the sheet
  std::vector<std::vector<Cell>> rows;  // every row up to the last one with a cell, each columnCount long
};

struct Workbook {
  std::vector<Sheet> sheets;
};

class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws ReadError for bytes that are not a readable workbook.
Workbook Read(std::string_view bytes);

// Column index of a cell reference such as "AB12" (0-based), or -1.
int ColumnOf(std::string_view reference);

}  // namespace moxa::xlsx
