#pragma once
// Dates and times of the game clock: UTC, to the millisecond. Stored as text
// "yyyy-MM-dd HH:mm:ss" (profile values) and handed to the scripts as Unix seconds.
#include <chrono>
#include <cstdint>
#include <string>

namespace gamedata {

using DateTime = std::chrono::sys_time<std::chrono::milliseconds>;

// 0001-01-01 00:00:00, the date of nothing yet.
DateTime ZeroDate();
// "yyyy-MM-dd HH:mm:ss" and "yyyy-MM-dd".
std::string FormatDateTime(DateTime t);
std::string FormatDate(DateTime t);
// Whole seconds since 1970-01-01 00:00:00, rounded down.
std::int64_t ToUnixSeconds(DateTime t);
// The zero date for seconds that are no time (not finite, or hundreds of thousands of years away).
DateTime FromUnixSeconds(double seconds);

}  // namespace gamedata
