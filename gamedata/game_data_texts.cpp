// The text family of GameData: translations in the current language, key markers, value
// placeholders, countdowns and rarity gradients.
#include "engine/log.h"
#include "engine/ui/graphic.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lua_tables.h"
#include "gamedata/text.h"

#include <fmt/format.h>

#include <array>
#include <cmath>

namespace {

constexpr std::string_view kRightQuote = "\xE2\x80\x99";  // U+2019
constexpr std::string_view kMarkerOpen = "[[[";
constexpr std::string_view kMarkerClose = "]]]";

// The keys of the markers in the text, left to right (the shortest run between brackets on
// one line, as a lazy match would take it).
std::vector<std::string> MarkerKeys(std::string_view text) {
  // Scans with one position that moves forward on each pass. Keys keep their spaces and their
  // duplicates, because ReplaceLang rebuilds the exact marker from each of them.
  std::vector<std::string> keys;
  std::size_t at = 0;
  while ((at = text.find(kMarkerOpen, at)) != std::string_view::npos) {
    std::size_t close = text.find(kMarkerClose, at + kMarkerOpen.size());
    // Without a close after this open, no later open can have one either, so the scan ends.
    if (close == std::string_view::npos) break;
    std::string_view key = text.substr(at + kMarkerOpen.size(), close - at - kMarkerOpen.size());
    if (key.find('\n') != std::string_view::npos) {
      // Moves on by one character only, so that an open inside the rejected run can still pair
      // with the same close: "[[[a", a line break, then "[[[b]]]" yields "b".
      ++at;
      continue;
    }
    keys.emplace_back(key);
    at = close + kMarkerClose.size();
  }
  return keys;
}

// A cell of the description's row as a single-precision number: 0 when missing or empty,
// and 0 with an error line when it is no number.
float DescValue(std::string_view table, std::string_view id, const char* column) {
  std::optional<std::string> cell = GameData::GetTableKeyValue(table, id, column);
  if (!cell || cell->empty()) return 0;
  std::string key = std::string(id) + "." + column;
  return static_cast<float>(gamedata::ParseDecimal(*cell, {table, key}).value_or(0));
}

}  // namespace

// The language code doubles as the column name, so a change of State().Lang takes effect at the
// next call. An empty cell counts as missing: both give a warning and an empty string, which makes
// ReplaceLang drop the marker from its text.
std::string GameData::GetTrans(std::string_view key, std::string_view table) {
  std::string_view trimmed = gamedata::Trim(key);
  std::optional<std::string> text = GetTableKeyValue(table, trimmed, Global::State().Lang);
  if (text && !text->empty()) return gamedata::ReplaceAll(std::move(*text), kRightQuote, "'");
  engine::Log::Warningf("找不翻譯字串: {} (可以忽略此警告)", trimmed);
  return std::string();
}

// Unlike GetTrans, a missing name is not logged here, and typographic quotes stay in the name.
std::string GameData::GetHeroName(std::string_view id) {
  moxa::JSONNode row = GetTableByKey(kHeroNames, id);
  if (!row.is_object()) return std::string();
  auto it = row.find(Global::State().Lang);
  if (it == row.end()) return std::string();
  return std::string(gamedata::Trim(gamedata::CellText(*it).value_or("")));
}

std::optional<std::string> GameData::ReplaceLang(std::optional<std::string> text) {
  if (!text || text->empty()) return text;
  // The keys are collected before the first replacement, so a marker that only a translation
  // brings in stays unexpanded.
  for (const std::string& key : MarkerKeys(*text)) {
    engine::Log::Infof("有翻譯字串: {}", key);
    std::string marker = std::string(kMarkerOpen) + key + std::string(kMarkerClose);
    *text = gamedata::ReplaceAll(std::move(*text), marker, GetTrans(key, kSystemTexts));
  }
  return text;
}

// Fills each placeholder with floor(value + up * (lv - 1)): value 10, up 2.5 and level 4 give
// 17.5, shown as 17. Run it before ReplaceLang, which would take [[[value1]]] for a translation
// key and replace it.
std::string GameData::GetMultipleDesc(std::string_view table, std::string text, std::string_view id, int lv) {
  static constexpr std::array<std::array<const char*, 3>, 3> kValues = {{
      {"value1", "value1_up", "[[[value1]]]"},
      {"value2", "value2_up", "[[[value2]]]"},
      {"value3", "value3_up", "[[[value3]]]"},
  }};
  float growth = static_cast<float>(lv - 1);
  for (const auto& [valueColumn, upColumn, marker] : kValues) {
    float value = DescValue(table, id, valueColumn);
    float up = DescValue(table, id, upColumn);
    // A base value of 0 or less leaves its placeholder in the text, even when the growth column is
    // filled.
    if (value <= 0) continue;
    float filled = std::floor(value + up * growth);
    text = gamedata::ReplaceAll(std::move(text), marker, lua::FormatNumber(filled));
  }
  return text;
}

std::string GameData::GetCountDownString(moxa::TimeSpan t, bool ShowSeconds, bool ShowWord) {
  if (t.Ticks < 0) t.Ticks = 0;
  std::string days = GetTrans("days", kSystemTexts);
  std::string hours = GetTrans("hours", kSystemTexts);
  std::string minutes = GetTrans("minutes", kSystemTexts);
  std::string seconds = GetTrans("seconds", kSystemTexts);
  std::string out;
  auto part = [&](std::int64_t value, const std::string& word) {
    out += fmt::format("{:02}", value);
    out += ShowWord ? word : std::string(":");
  };
  // The totals decide whether a part appears and the components supply its number, so 24 hours and
  // 5 minutes show a zero hour: "01:00:05".
  if (t.TotalDays() >= 1) part(t.Days(), days);
  if (t.TotalHours() >= 1) part(t.Hours(), hours);
  part(t.Minutes(), minutes);
  // Seconds also appear unasked when the minutes part is 0, so that 45 seconds read "00:45" and
  // not just "00".
  if (ShowSeconds || (t.Minutes() == 0 && t.Seconds() > 0)) part(t.Seconds(), seconds);
  // In colon mode each part ends with a colon, so the last one found is the trailing one:
  // "01:02:03:" becomes "01:02:03".
  std::size_t colon = out.rfind(':');
  if (colon != std::string::npos) out.erase(colon);
  return out;
}

void GameData::SetTextRairtyGradient(engine::ui::Text* text, std::string_view rarity) {
  if (!text || rarity.empty()) return;
  std::string grade;
  // Keeps ASCII letters only, so "SS+" looks up "SS". Case is kept and Gradient compares exactly;
  // an unknown grade leaves the text's present gradient alone.
  for (char c : rarity)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) grade += c;
  Global* global = Global::State().Instance.Get();
  if (!global) return;
  if (const engine::AssetRef* gradient = global->Gradient(grade)) text->colorGradientPreset = *gradient;
}
