/*
 * Turns the stored text of one SKU's purchases into a history, judges an offer's limits on it and
 * adds the next purchase. Parse splits the text, the limit checks count its dates inside UTC day,
 * week and month windows, and AfterPurchase returns a new history whose Join gives the text to
 * store. Nothing is kept between calls: the current moment comes in as a parameter, so the steps
 * of one decision should share the same now.
 */
#include "meta/shop_rules.h"

#include "engine/log.h"
#include "gamedata/parse.h"

#include <algorithm>
#include <chrono>

namespace meta {

using namespace std::chrono;

BuyHistory BuyHistory::Parse(std::string_view joined, std::string_view table, std::string_view sku) {
  BuyHistory out;
  std::size_t at = 0;
  while (at <= joined.size()) {
    std::size_t comma = joined.find(',', at);
    if (comma == std::string_view::npos) comma = joined.size();
    std::string_view part = joined.substr(at, comma - at);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    if (!part.empty()) {
      out.texts.emplace_back(part);
      if (auto d = gamedata::TryParseDate(part))
        out.dates.push_back(*d);
      else
        engine::Log::Errorf(
            "<Shop> {} {}: the purchase date \"{}\" does not parse; it counts for the account limit only", table, sku,
            part);
    }
    // After the last part this lies one past the size and ends the loop; an empty text makes one
    // pass and yields an empty history.
    at = comma + 1;
  }
  return out;
}

std::string BuyHistory::Join() const {
  std::string out;
  for (const auto& t : texts) {
    if (!out.empty()) out.push_back(',');
    out += t;
  }
  return out;
}

DateTime StartOfDay(DateTime t) { return time_point_cast<milliseconds>(floor<days>(t)); }

DateTime StartOfWeek(DateTime t) {
  auto day = floor<days>(t);
  unsigned weekday = std::chrono::weekday(day).c_encoding();  // Sunday 0
  // Adding 6 modulo 7 gives the days since Monday: Monday 1 becomes 0, Wednesday 3 becomes 2,
  // Sunday 0 becomes 6.
  return time_point_cast<milliseconds>(day - days((weekday + 6) % 7));
}

DateTime StartOfMonth(DateTime t) {
  year_month_day ymd(floor<days>(t));
  return time_point_cast<milliseconds>(sys_days(ymd.year() / ymd.month() / 1));
}

DateTime StartOfNextMonth(DateTime t) {
  year_month_day ymd(floor<days>(t));
  // Adding a month carries December into January of the next year, and since day 1 exists in every
  // month the result is a valid date.
  return time_point_cast<milliseconds>(sys_days((ymd.year() / ymd.month() / 1) + months(1)));
}

std::int64_t CountBetween(const BuyHistory& history, DateTime from, DateTime to) {
  // The end is exclusive, so a purchase at exactly midnight counts for the new period only.
  return std::count_if(history.dates.begin(), history.dates.end(), [&](DateTime d) { return d >= from && d < to; });
}

bool AccountLimitReached(const Limits& limits, const BuyHistory& history) {
  return limits.account != 0 && static_cast<std::int64_t>(history.size()) >= limits.account;
}

bool PeriodLimitReached(const Limits& limits, const BuyHistory& history, DateTime now) {
  DateTime day = StartOfDay(now), week = StartOfWeek(now), month = StartOfMonth(now);
  if (limits.day > 0 && CountBetween(history, day, day + days(1)) >= limits.day) return true;
  if (limits.week > 0 && CountBetween(history, week, week + days(7)) >= limits.week) return true;
  if (limits.month > 0 && CountBetween(history, month, StartOfNextMonth(now)) >= limits.month) return true;
  return false;
}

bool IsSoldOut(const Limits& limits, const BuyHistory& history, DateTime now) {
  return AccountLimitReached(limits, history) || PeriodLimitReached(limits, history, now);
}

bool ThisMonthFirstBuy(const BuyHistory& history, DateTime now) {
  return CountBetween(history, StartOfMonth(now), StartOfNextMonth(now)) == 0;
}

BuyHistory AfterPurchase(const BuyHistory& history, const Limits& limits, DateTime now) {
  BuyHistory out;
  // When the 1st is a Wednesday, the week began two days earlier in the previous month, and those
  // days still count for the week limit.
  DateTime keepFrom = std::min(StartOfMonth(now), StartOfWeek(now));
  for (const auto& text : history.texts) {
    auto d = gamedata::TryParseDate(text);
    if (limits.account == 0 && d && *d < keepFrom) continue;
    out.texts.push_back(text);
    if (d) out.dates.push_back(*d);
  }
  DateTime stamp = time_point_cast<milliseconds>(floor<seconds>(now));
  out.texts.push_back(gamedata::FormatDateTime(stamp));
  out.dates.push_back(stamp);
  return out;
}

// A stored moment wins and seconds is then ignored, so asking again does not extend the offer; an
// empty text counts as not stored.
CloseAt TimedClose(std::optional<std::string_view> stored, std::int64_t seconds, DateTime now, std::string_view sku) {
  if (stored && !stored->empty()) {
    if (auto d = gamedata::TryParseDate(*stored)) return {*d, false};
    // A close moment that does not parse closes the offer rather than reopening it.
    engine::Log::Errorf("<Shop> {}: the close moment \"{}\" does not parse; the offer stays closed", sku, *stored);
    return {gamedata::ZeroDate(), false};
  }
  return {time_point_cast<milliseconds>(floor<std::chrono::seconds>(now)) + std::chrono::seconds(seconds), true};
}

}  // namespace meta
