#pragma once
// The purchase limits of a shop offer, judged on its purchase history (the profile value
// SKU + "_BuyAt": comma-joined UTC dates, oldest first) without any widget, so the cards,
// the purchase and the benchmark judge alike.
//
//   meta::Limits limits{.account = 1};
//   auto history = meta::BuyHistory::Parse(profileText, "tbl_shop_sale", "sale_1");
//   if (meta::IsSoldOut(limits, history, now)) ...
#include "gamedata/date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace meta {

using gamedata::DateTime;

// 0 everywhere: no limit.
struct Limits {
  std::int64_t account = 0;
  std::int64_t day = 0;
  std::int64_t week = 0;   // Monday 00:00:00 to Sunday 23:59:59
  std::int64_t month = 0;  // the calendar month
};

// The purchase dates of one SKU. A date that does not parse stays in the text (it is the
// player's history) and counts for the account limit only.
struct BuyHistory {
  std::vector<std::string> texts;  // as stored, in order
  std::vector<DateTime> dates;     // the ones that parse
  // Splits at commas; empty parts are dropped; a date that does not parse is logged naming
  // the table and SKU.
  static BuyHistory Parse(std::string_view joined, std::string_view table, std::string_view sku);
  std::size_t size() const { return texts.size(); }
  std::string Join() const;
};

// UTC day starts.
DateTime StartOfDay(DateTime t);
DateTime StartOfWeek(DateTime t);   // Monday 00:00:00
DateTime StartOfMonth(DateTime t);  // the 1st 00:00:00
DateTime StartOfNextMonth(DateTime t);

// Dates of the history within [from, to), both at whole seconds.
std::int64_t CountBetween(const BuyHistory& history, DateTime from, DateTime to);
bool AccountLimitReached(const Limits& limits, const BuyHistory& history);
// Day, week and month limits.
bool PeriodLimitReached(const Limits& limits, const BuyHistory& history, DateTime now);
bool IsSoldOut(const Limits& limits, const BuyHistory& history, DateTime now);
// No purchase from this month's 1st on.
bool ThisMonthFirstBuy(const BuyHistory& history, DateTime now);

// The history after a purchase at now: now appended. Without an account limit the dates
// before the earlier of this month's 1st and this week's Monday are dropped, since no limit
// looks further back; with one every date is kept, so is every date that does not parse.
BuyHistory AfterPurchase(const BuyHistory& history, const Limits& limits, DateTime now);

// A timed offer's close moment: the stored one, else now + seconds (to be stored).
struct CloseAt {
  DateTime at;
  bool isNew = false;
};
CloseAt TimedClose(std::optional<std::string_view> stored, std::int64_t seconds, DateTime now, std::string_view sku);

}  // namespace meta
