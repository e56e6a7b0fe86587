/*
 * Converts the game clock's millisecond time points to text and to and from Unix seconds. Both
 * text formats go through Split, and the conversions round towards the past.
 */
#include "gamedata/date.h"

#include <fmt/format.h>

#include <cmath>

namespace gamedata {

namespace {
struct Parts {
  int year, month, day, hour, minute, second;
};
Parts Split(DateTime t) {
  using namespace std::chrono;
  // Flooring keeps the time of day from going negative before 1970: -1 ms becomes 1969-12-31
  // 23:59:59.
  auto day = floor<days>(t);
  year_month_day ymd{day};
  hh_mm_ss hms{floor<seconds>(t - day)};
  return {static_cast<int>(ymd.year()),
          static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day())),
          static_cast<int>(hms.hours().count()),
          static_cast<int>(hms.minutes().count()),
          static_cast<int>(hms.seconds().count())};
}
}  // namespace

DateTime ZeroDate() {
  using namespace std::chrono;
  return DateTime(sys_days(year{1} / January / 1));
}

std::string FormatDateTime(DateTime t) {
  Parts p = Split(t);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", p.year, p.month, p.day, p.hour, p.minute, p.second);
}

std::string FormatDate(DateTime t) {
  Parts p = Split(t);
  return fmt::format("{:04}-{:02}-{:02}", p.year, p.month, p.day);
}

std::int64_t ToUnixSeconds(DateTime t) {
  // A plain cast would round towards zero; floor turns -1 ms into -1 second.
  return std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
}

DateTime FromUnixSeconds(double seconds) {
  // Beyond a few hundred thousand years the milliseconds no longer fit; such a time is none.
  if (!std::isfinite(seconds) || std::fabs(seconds) > 9.0e15) return ZeroDate();
  // The limit above keeps the product within 9.0e18, under the 64-bit maximum of about 9.22e18.
  // Parts of a millisecond are dropped downwards: 1.9999 gives 1999 ms.
  return DateTime(std::chrono::milliseconds(static_cast<std::int64_t>(std::floor(seconds * 1000))));
}

}  // namespace gamedata
