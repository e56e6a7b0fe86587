/*
 * Reads term sheets into a process-wide store and turns keys into display text. Import loads the
 * asset, ImportCsv parses it with ParseCsv and merges the rows into the first source, and
 * GetLocalizedString looks a key up and formats the result. Language names are compared without
 * regard to case, term keys exactly as written.
 */
#include "core/localizer.h"

#include "core/asset_source.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/ui/graphic.h"

#include <algorithm>
#include <cctype>

namespace moxa {

namespace {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values, which the bytes of UTF-8 text can be
           // where char is signed; hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The result is a view into the caller's text and must not outlive it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

// Scans the text once, byte by byte. Inside quotes, commas and line breaks belong to the cell. A
// quote may also open in the middle of a cell: ab"c,d"e reads as abc,de.
bool ParseCsv(std::string_view text, std::vector<std::vector<std::string>>& rows, std::string* error) {
  rows.clear();
  // A UTF-8 byte order mark would otherwise stick to the first header cell and keep it from
  // matching "Key".
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false, rowHasContent = false;
  std::size_t quoteStart = 0;
  auto endCell = [&] {
    row.push_back(std::move(cell));
    // A moved-from string has an unspecified value, so it is cleared before the next cell.
    cell.clear();
  };
  auto endRow = [&] {
    endCell();
    // A blank line yields one empty cell and is dropped. A line holding just "" is kept through
    // rowHasContent, and a lone comma is kept because it makes two cells.
    if (rowHasContent || row.size() > 1 || !row[0].empty()) rows.push_back(std::move(row));
    row.clear();
    rowHasContent = false;
  };
  for (std::size_t k = 0; k < text.size(); ++k) {
    char c = text[k];
    if (quoted) {
      if (c == '"') {
        // A doubled quote stands for one quote character: "a""b" reads as a"b. The extra step
        // skips the second of the pair.
        if (k + 1 < text.size() && text[k + 1] == '"') {
          cell += '"';
          ++k;
        } else {
          quoted = false;
        }
      } else {
        cell += c;
      }
      continue;
    }
    switch (c) {
      case '"':
        quoted = true;
        rowHasContent = true;
        quoteStart = k;
        break;
      case ',': endCell(); break;
      case '\r':
        // CR LF counts as one row end; a CR alone ends the row too.
        if (k + 1 < text.size() && text[k + 1] == '\n') ++k;
        endRow();
        break;
      case '\n': endRow(); break;
      default: cell += c; break;
    }
  }
  if (quoted) {
    if (error) *error = "unterminated quote starting at byte " + std::to_string(quoteStart);
    rows.clear();
    return false;
  }
  // Finishes a last row that has no line break after it. For text ending in "a," the cell is empty
  // but the row isn't, so the empty second cell is still added.
  if (!cell.empty() || !row.empty() || rowHasContent) endRow();
  return true;
}

int LocalizationTerms::Source::LanguageIndex(std::string_view language) const {
  for (std::size_t k = 0; k < languages.size(); ++k)
    if (SameName(languages[k], language)) return static_cast<int>(k);
  return -1;
}

void LocalizationTerms::Source::SetTranslation(const std::string& key, std::string_view language, std::string text) {
  int index = LanguageIndex(language);
  if (index < 0) {
    languages.emplace_back(language);
    index = static_cast<int>(languages.size()) - 1;
  }
  auto& texts = terms[key];
  // Fills the gap with empty texts: a term with one text that gets language index 2 grows to
  // three, and GetTranslation treats the empty middle one as missing.
  if (static_cast<int>(texts.size()) <= index) texts.resize(static_cast<std::size_t>(index) + 1);
  texts[static_cast<std::size_t>(index)] = std::move(text);
}

LocalizationTerms& LocalizationTerms::Instance() {
  static LocalizationTerms terms;
  return terms;
}

std::optional<std::string> LocalizationTerms::GetTranslation(std::string_view key) const {
  for (const Source& s : sources_) {
    auto it = s.terms.find(key);
    if (it == s.terms.end()) continue;
    int index = current_.empty() ? 0 : s.LanguageIndex(current_);
    // The source may lack the language, or the term may be older than it. Either way the next
    // source is tried, as it is for an empty text.
    if (index < 0 || index >= static_cast<int>(it->second.size())) continue;
    const std::string& text = it->second[static_cast<std::size_t>(index)];
    if (!text.empty()) return text;
  }
  return std::nullopt;
}

bool LocalizationTerms::ImportCsv(std::string_view text, std::string* error) {
  std::vector<std::vector<std::string>> rows;
  std::string why;
  // Parsing goes into local rows, so a bad sheet leaves the store as it was.
  if (!ParseCsv(text, rows, &why)) {
    if (error) *error = why;
    return false;
  }
  if (rows.empty()) {
    if (error) *error = "the sheet is empty";
    return false;
  }
  const auto& header = rows[0];
  int keyColumn = -1;
  std::vector<std::pair<std::size_t, std::string>> languageColumns;
  for (std::size_t k = 0; k < header.size(); ++k) {
    std::string_view name = Trim(header[k]);
    if (SameName(name, "Key")) {
      // The first "Key" column wins; a repeated one is ignored and doesn't become a language.
      if (keyColumn < 0) keyColumn = static_cast<int>(k);
    } else if (!name.empty() && !SameName(name, "Type") && !SameName(name, "Desc")) {
      languageColumns.emplace_back(k, std::string(name));
    }
  }
  if (keyColumn < 0) {
    if (error) *error = "the header has no column \"Key\"";
    return false;
  }
  if (sources_.empty()) sources_.emplace_back();
  Source& source = sources_.front();
  // Languages are added in column order. In a new source the first language column gets index 0,
  // the one read while no current language is set.
  for (const auto& [column, language] : languageColumns)
    if (source.LanguageIndex(language) < 0) source.languages.push_back(language);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const auto& row = rows[r];
    if (static_cast<std::size_t>(keyColumn) >= row.size()) continue;
    std::string key(Trim(row[static_cast<std::size_t>(keyColumn)]));
    if (key.empty()) continue;
    // A row shorter than the header writes empty texts for the missing cells, replacing texts from
    // an earlier import.
    for (const auto& [column, language] : languageColumns)
      source.SetTranslation(key, language, column < row.size() ? row[column] : std::string());
  }
  return true;
}

void LocalizationTerms::Clear() {
  sources_.clear();
  current_.clear();
}

std::string Localizer::GetLocalizedString(std::optional<std::string_view> key, const FormatArgs& args) {
  if (!key) return {};
  // A key without a translation goes through the formatter as well, so placeholders in the key
  // itself are filled.
  std::string text = LocalizationTerms::Instance().GetTranslation(*key).value_or(std::string(*key));
  try {
    return TextFormat::Format(text, args);
  } catch (const FormatError& e) {
    engine::Log::Error(e.what());
    return text;
  }
}

void Localizer::Attach(engine::GameObject* target, std::optional<std::string_view> key, const FormatArgs& args) {
  if (!target) return;
  for (auto* text : target->GetComponentsInChildren<engine::ui::Text>()) {
    if (!text->enabled()) continue;
    text->SetText(GetLocalizedString(key, args));
    return;
  }
}

bool Localizer::Import(std::string_view assetName) {
  AssetSource* source = AssetSource::Current();
  std::optional<std::string> sheet = source ? source->LoadBytes(assetName, asset_type::kText) : std::nullopt;
  if (!sheet) {
    engine::Log::Errorf("{}{}", kImportFailed, assetName);
    return false;  // the caller can tell nothing was imported
  }
  std::string why;
  if (!LocalizationTerms::Instance().ImportCsv(*sheet, &why)) {
    engine::Log::Errorf("<MOXA.Localizer.Import> {}: {}", assetName, why);
    return false;
  }
  return true;
}

}  // namespace moxa
