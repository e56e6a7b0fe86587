/*
 * Builds xlsx workbooks from JSON sheet files through libxlsxwriter. BuildNews lists and sorts the
 * sources, WriteWorkbook parses one and fills its sheets, and WriteCell picks the cell type from
 * the JSON type. The first error ends the run, and workbooks renamed before it stay in the output
 * folder.
 */
#include "tools/news.h"

#include "engine/files.h"
#include "tools/packer.h"

#include <nlohmann/json.hpp>
#include <xlsxwriter.h>

#include <algorithm>
#include <memory>
#include <system_error>

namespace moxa::pack {

namespace {

using Json = nlohmann::ordered_json;

// Closes the workbook on every path; an error while closing is reported by Close.
struct Workbook {
  explicit Workbook(const std::filesystem::path& path) : wb(workbook_new(path.string().c_str())) {}
  // A workbook still held here means a throw cut the work short: closing frees it but may also
  // write an incomplete file, which BuildNews then removes.
  ~Workbook() {
    if (wb) workbook_close(wb);
  }
  lxw_error Close() {
    lxw_error e = workbook_close(wb);
    // workbook_close frees the workbook even when it fails, so the pointer is dropped to keep the
    // destructor from closing it twice.
    wb = nullptr;
    return e;
  }
  lxw_workbook* wb;
};

// Rows and columns count from 0 here but from 1 in errors: r = 0, c = 2 is reported as row 1, cell
// 3. Numbers go through double, so integers beyond 2^53 may lose digits.
void WriteCell(lxw_worksheet* sheet, lxw_row_t r, lxw_col_t c, const Json& cell, const std::string& where) {
  lxw_error e = LXW_NO_ERROR;
  if (cell.is_null()) return;
  if (cell.is_string())
    e = worksheet_write_string(sheet, r, c, cell.get_ref<const std::string&>().c_str(), nullptr);
  else if (cell.is_boolean())
    e = worksheet_write_boolean(sheet, r, c, cell.get<bool>(), nullptr);
  else if (cell.is_number())
    e = worksheet_write_number(sheet, r, c, cell.get<double>(), nullptr);
  else
    e = worksheet_write_string(sheet, r, c, cell.dump().c_str(), nullptr);
  if (e != LXW_NO_ERROR)
    throw PackError(where + ": row " + std::to_string(r + 1) + ", cell " + std::to_string(c + 1) + ": " +
                    lxw_strerror(e));
}

void WriteWorkbook(const std::filesystem::path& source, const std::filesystem::path& target) {
  std::string where = source.filename().string();
  auto text = engine::files::Read(source);
  if (!text) throw PackError("can't read " + source.string());
  // With exceptions off, bad JSON comes back as a discarded value, which is not an object, so the
  // next check refuses it too.
  Json doc = Json::parse(*text, nullptr, false);
  if (!doc.is_object() || doc.empty()) throw PackError(where + ": a news source is a JSON object of sheets");
  Workbook book(target);
  if (!book.wb) throw PackError("can't create " + target.string());
  for (const auto& [name, rows] : doc.items()) {
    if (!rows.is_array()) throw PackError(where + ": sheet " + name + " is not an array of rows");
    lxw_worksheet* sheet = workbook_add_worksheet(book.wb, name.c_str());
    if (!sheet) throw PackError(where + ": sheet name " + name + " is not accepted");
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (!rows[r].is_array()) throw PackError(where + ": sheet " + name + ": row " + std::to_string(r + 1));
      for (std::size_t c = 0; c < rows[r].size(); ++c)
        WriteCell(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), rows[r][c], where + ": " + name);
    }
  }
  if (lxw_error e = book.Close(); e != LXW_NO_ERROR)
    throw PackError("can't write " + target.string() + ": " + lxw_strerror(e));
}

}  // namespace

std::vector<std::string> BuildNews(const std::filesystem::path& sources, const std::filesystem::path& out) {
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  // A folder that can't be opened gives an end iterator and sets ec, so the loop is skipped and
  // the check after it throws.
  for (const auto& entry : std::filesystem::directory_iterator(sources, ec))
    if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
  if (ec) throw PackError("can't read the news folder " + sources.string());
  std::sort(files.begin(), files.end());
  std::filesystem::create_directories(out, ec);
  if (ec) throw PackError("can't make " + out.string());
  std::vector<std::string> written;
  for (const auto& source : files) {
    std::string name = source.stem().string() + ".xlsx";
    // Written aside and moved in place, so a failed step leaves no half workbook to serve.
    auto part = out / (name + ".part");
    try {
      WriteWorkbook(source, part);
    } catch (...) {
      std::filesystem::remove(part, ec);
      throw;
    }
    std::filesystem::rename(part, out / name, ec);
    if (ec) throw PackError("can't write " + (out / name).string());
    written.push_back(name);
  }
  return written;
}

}  // namespace moxa::pack
