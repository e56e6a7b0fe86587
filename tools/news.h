#pragma once
// moxa-pack's news step: the operators' news sources (content/news/*.json) -> the workbooks
// the game server hands out as news. Each source is one workbook, named by the source's stem
// ("server_mail.json" -> "server_mail.xlsx"), and holds a JSON object of sheets in order,
// each an array of rows, each an array of cells:
//
//   {"tbl_notice_EN": [["id", "image", "url"], [1, "https://...", "https://..."]]}
//
// A text, number or boolean cell is written as such; null leaves the cell empty; an array or
// object is written as its compact JSON text (a cell the game reads as a table).
#include <filesystem>
#include <string>
#include <vector>

namespace moxa::pack {

// Writes every "*.json" of the source folder (not its subfolders) as a workbook into `out`,
// made when missing; the names of the workbooks written, in name order. Throws PackError for a
// source that is not such an object or a workbook that can't be written.
std::vector<std::string> BuildNews(const std::filesystem::path& sources, const std::filesystem::path& out);

}  // namespace moxa::pack
