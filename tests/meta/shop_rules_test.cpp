// The purchase limits judged on a SKU's history, the history kept after a purchase, the
// interface's number format and the picture size read from a PNG header.
#include "engine/log.h"
#include "engine/number_format.h"
#include "engine/texture.h"
#include "gamedata/parse.h"
#include "meta/shop_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace meta {
namespace {

// Dereferences the parse result unchecked, so it is only for date texts known to parse.
DateTime At(const char* text) { return *gamedata::TryParseDate(text); }

// A purchase counts when it falls in the same calendar day, week or month as now, not within a
// rolling span. It counts even when dated later than now, as in the third case. With a day limit
// of 2, the purchase of the 3rd at 23:00 drops out and the two of the 4th, midnight included,
// reach the limit.
TEST(ShopLimitsTest, PeriodsAndTheAccountLimit) {
  struct Case {
    const char* what;
    Limits limits;
    const char* history;
    const char* now;
    bool soldOut;
  };
  // 2026-03-01 is a Sunday; 2026-03-02 a Monday; 2026-03-31 the month's last day.
  for (const Case& c : std::vector<Case>{
           {"week limit: bought Sunday 23:00", {.week = 1}, "2026-03-01 23:00:00", "2026-03-01 23:30:00", true},
           {"week limit: Monday 00:00 is a new week", {.week = 1}, "2026-03-01 23:00:00", "2026-03-02 00:00:00", false},
           {"week limit: Sunday 23:59:59 still counts",
            {.week = 1},
            "2026-03-08 23:59:59",
            "2026-03-02 00:00:00",
            true},
           {"month limit: the last day counts", {.month = 1}, "2026-03-31 23:59:59", "2026-03-15 09:00:00", true},
           {"month limit: next month is free", {.month = 1}, "2026-03-31 23:59:59", "2026-04-01 00:00:00", false},
           {"day limit 2, one today", {.day = 2}, "2026-03-04 08:00:00", "2026-03-04 20:00:00", false},
           {"day limit 2, two today",
            {.day = 2},
            "2026-03-03 23:00:00,2026-03-04 00:00:00,2026-03-04 08:00:00",
            "2026-03-04 20:00:00",
            true},
           {"account limit 1", {.account = 1}, "2020-01-01 00:00:00", "2026-03-04 10:00:00", true},
           {"account limit 2 with one", {.account = 2}, "2020-01-01 00:00:00", "2026-03-04 10:00:00", false},
           {"no limits", {}, "2026-03-04 09:00:00,2026-03-04 09:30:00", "2026-03-04 10:00:00", false},
       }) {
    BuyHistory h = BuyHistory::Parse(c.history, "tbl", "sku");
    EXPECT_EQ(IsSoldOut(c.limits, h, At(c.now)), c.soldOut) << c.what;
  }
}

TEST(ShopLimitsTest, ADateThatDoesNotParseCountsForTheAccountLimitOnly) {
  engine::LogCapture log;
  // The commas give three parts: an unreadable one, a date and an empty one. The empty one is
  // dropped, so size() is 2 and dates holds 1. The account limit compares 2 with 2 and is reached;
  // the day limit sees only 1.
  BuyHistory h = BuyHistory::Parse("yesterday,2026-03-04 09:00:00,", "tbl_shop_sale", "sale_1");
  EXPECT_EQ(h.size(), 2u);
  EXPECT_EQ(h.dates.size(), 1u);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "tbl_shop_sale sale_1"));
  EXPECT_TRUE(IsSoldOut({.account = 2}, h, At("2026-03-04 10:00:00")));
  EXPECT_FALSE(IsSoldOut({.day = 2}, h, At("2026-03-04 10:00:00")));
}

TEST(ShopLimitsTest, TheMonthlyBonusIsForTheFirstPurchaseOfTheCalendarMonth) {
  BuyHistory h = BuyHistory::Parse("2026-02-28 23:59:59", "t", "s");
  EXPECT_TRUE(ThisMonthFirstBuy(h, At("2026-03-01 00:00:00")));
  // A date earlier in February than the purchase still finds it, because only the month is
  // compared.
  EXPECT_FALSE(ThisMonthFirstBuy(h, At("2026-02-01 00:00:00")));
}

TEST(ShopLimitsTest, AfterAPurchaseOnlyTheDatesALimitStillReadsAreKept) {
  // Wednesday 2026-04-01: the week began on Monday 2026-03-30, before the month did.
  BuyHistory h = BuyHistory::Parse("2026-01-05 10:00:00,2026-03-29 12:00:00,2026-03-30 01:00:00,bad", "t", "s");
  DateTime now = At("2026-04-01 10:00:00.500");
  // The week limit keeps 03-30 and drops 03-29 and January. The unreadable entry stays, since it
  // still counts as a purchase, and the new date is appended without its half second.
  EXPECT_EQ(AfterPurchase(h, {.week = 1}, now).Join(), "2026-03-30 01:00:00,bad,2026-04-01 10:00:00");
  // With an account limit every purchase counts for ever.
  EXPECT_EQ(AfterPurchase(h, {.account = 9}, now).size(), 5u);
  EXPECT_EQ(AfterPurchase(BuyHistory{}, {}, now).Join(), "2026-04-01 10:00:00");
}

TEST(ShopLimitsTest, ATimedOfferClosesOnceAndForGood) {
  DateTime ten = At("2026-03-04 10:00:00");
  // 3600 seconds after 10:00 is 11:00, and isNew marks a time that was not stored before. Given a
  // stored time, the function returns it unchanged even a day later, so the offer does not start
  // again.
  CloseAt first = TimedClose(std::nullopt, 3600, ten, "s");
  EXPECT_TRUE(first.isNew);
  EXPECT_EQ(gamedata::FormatDateTime(first.at), "2026-03-04 11:00:00");
  CloseAt later = TimedClose("2026-03-04 11:00:00", 3600, At("2026-03-05 10:00:00"), "s");
  EXPECT_FALSE(later.isNew);
  EXPECT_EQ(gamedata::FormatDateTime(later.at), "2026-03-04 11:00:00");
  engine::LogCapture log;
  EXPECT_EQ(TimedClose("soon", 3600, ten, "s").at, gamedata::ZeroDate());
}

TEST(NumberFormatTest, ThousandsSeparators) {
  // The sign takes no part in the grouping. INT64_MIN is the edge case because its positive value
  // does not fit in a signed 64-bit integer.
  for (auto [n, text] : std::vector<std::pair<std::int64_t, const char*>>{{0, "0"},
                                                                          {999, "999"},
                                                                          {1000, "1,000"},
                                                                          {1234567, "1,234,567"},
                                                                          {-45000, "-45,000"},
                                                                          {INT64_MIN, "-9,223,372,036,854,775,808"}})
    EXPECT_EQ(engine::FormatN0(n), text);
}

TEST(PictureSizeTest, ThePngHeaderGivesThePixelSize) {
  // The explicit length is needed because the literal contains zero bytes, at which a plain C
  // string would end.
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x02\x58\0\0\x01\x2c\x08\x02\0\0\0", 29);
  auto size = engine::Texture2D::ReadImageSize(png);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->first, 600);
  EXPECT_EQ(size->second, 300);
  // Twenty bytes end before the height, so no size is given. The GIF text is padded beyond the PNG
  // sample's length, so it is not refused for being short.
  EXPECT_FALSE(engine::Texture2D::ReadImageSize(png.substr(0, 20)));
  EXPECT_FALSE(engine::Texture2D::ReadImageSize("GIF89a........................"));
}

}  // namespace
}  // namespace meta
