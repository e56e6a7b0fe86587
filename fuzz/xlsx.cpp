// The workbook reader: the input as the workbook's bytes, and as the parts of a well-formed
// zip package, so the XML is what varies.
#include "core/json.h"
#include "core/xlsx_reader.h"
#include "fuzz/harness.h"
#include "tools/packer.h"

namespace moxa::fuzz {

// The parts the reader looks at.
const std::vector<std::string_view>& XlsxParts() {
  static const std::vector<std::string_view> parts = {"xl/workbook.xml",          "xl/_rels/workbook.xml.rels",
                                                      "xl/sharedStrings.xml",     "xl/styles.xml",
                                                      "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"};
  return parts;
}

namespace {

void Read(std::string_view bytes) {
  xlsx::Workbook book;
  try {
    book = xlsx::Read(bytes);
  } catch (const xlsx::ReadError&) {
    return;
  }
  for (const auto& sheet : book.sheets) {
    MOXA_FUZZ_CHECK(sheet.columnCount >= 0);
    for (const auto& row : sheet.rows) MOXA_FUZZ_CHECK(row.size() == static_cast<std::size_t>(sheet.columnCount));
  }
  JSONNode json = JSON::FromXLSX(bytes);
  MOXA_FUZZ_CHECK(json.is_object());
}

}  // namespace

// Input: a first byte, then either the workbook's bytes (byte even) or the texts of the parts
// above, NUL between them (byte odd); an empty part is left out.
void Xlsx(std::string_view input) {
  if (input.empty()) return;
  std::string_view rest = input.substr(1);
  if ((input[0] & 1) == 0) return Read(rest);
  const auto& names = XlsxParts();
  auto parts = Parts(rest, names.size());
  std::vector<std::pair<std::string, std::string>> files;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (!parts[i].empty()) files.emplace_back(names[i], parts[i]);
  std::string zip;
  try {
    zip = pack::ZipFiles(files);
  } catch (const pack::PackError&) {
    return;  // no part at all: libzip writes no archive
  }
  Read(zip);
}

}  // namespace moxa::fuzz
