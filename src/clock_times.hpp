// The samples of a recording on the logger's own clock, for readers that
// place them in time (the C library, the Python reader) rather than write
// logger.csv.
//
// logger.csv spreads the samples evenly over a duration taken from the two
// stamps' times of day alone, so whole days between the stamps are not seen:
// a logger sampling every 15 minutes fills its 224 samples in 56 hours and
// logger.csv gives them 8. That stays as it is (stored files and other
// programs rely on it). On the clock, a recording is dated when its start
// stamp is a real date and time, and when both stamps are and lie a whole
// number of days further apart than logger.csv's duration, its samples are
// spread over that span instead. Otherwise a sample's time is its start plus
// the elapsed time logger.csv prints for it.
//
// The logger's clock has no time zone; times here are counted from
// 1970-01-01 00:00:00 on that clock. Years have two digits: 00-68 are
// 2000-2068 and 69-99 are 1969-1999, as POSIX's %y reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "recording.hpp"

namespace logger2csv {

inline constexpr std::int64_t seconds_per_day = 86400;
inline constexpr std::int64_t hundredths_per_second = 100;

// The year of a two-digit year, 0..99: 00-68 give 2000-2068, 69-99 give
// 1969-1999.
constexpr int full_year(int two_digits) noexcept { return two_digits < 69 ? 2000 + two_digits : 1900 + two_digits; }

// Seconds since 1970-01-01 00:00:00 of the stamp's date and time, or nothing
// when its bytes are no real date and time: a nibble above 9 in any of the six
// fields, month 0 or 13, a day the month does not have (29 February only in
// leap years), hour 24, minute or second 60.
std::optional<std::int64_t> stamp_clock_seconds(time_stamp stamp) noexcept;

// How a recording's samples lie on the clock.
struct clock_spread {
  bool dated;          // the start stamp is a date: the samples have clock times
  bool multi_day;      // spread over the stamps' span rather than logger.csv's duration
  std::int64_t start;  // seconds since 1970 of the start, when dated
  // The seconds the samples are spread over, the stop second counted in: the
  // stamps' span when multi_day, else recording_duration().
  double span;
};

// multi_day holds when both stamps are dates, the count is not 0 and the
// stamps' span (stop - start + 1 s) is longer than recording_duration(); the
// two then differ by a whole number of days.
clock_spread recording_clock(recording record) noexcept;

// Each row's time after the start, in hundredths of a second, into `out`;
// returns row_count(). Multi-day: row i at i * span / count, rounded to
// hundredths, halves up (exact integer arithmetic). Otherwise the value of the
// elapsed text logger.csv writes for the row ("-0.00" gives 0). Defined for
// undated recordings too.
std::size_t clock_hundredths(std::span<std::int64_t, samples_capacity> out, recording record) noexcept;

// The same for a caller that has the recording's recording_clock() and its
// elapsed_times() at hand already, so that neither is worked out twice.
std::size_t clock_hundredths(std::span<std::int64_t, samples_capacity> out, recording record,
                             const clock_spread& spread, std::span<const double, samples_capacity> elapsed) noexcept;

}  // namespace logger2csv
