#include "clock_times.hpp"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "record_builder.hpp"
#include "sample_rows.hpp"

namespace {

using namespace logger2csv;
using namespace logger2csv::builder;

// One row of tests/data/clock_times.tsv (its header says what each means).
struct clock_case {
  std::string name;
  stamp_bytes start, stop;
  int count;
  double duration;
  bool multi_day;
  double span;
  std::string start_time, stop_time, last_elapsed, last_sample;
};

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
  return fields;
}

// "14 01 23 21 24 21": year, month, day, hours, minutes, seconds as stored.
stamp_bytes parse_stamp(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  for (const std::string& hex : split(text, ' '))
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex, nullptr, 16)));
  return stamp(bytes.at(0), bytes.at(1), bytes.at(2), bytes.at(3), bytes.at(4), bytes.at(5));
}

std::vector<clock_case> read_cases() {
  std::ifstream file(CLOCK_TIMES_TABLE);
  std::vector<clock_case> cases;
  bool header_seen = false;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (!header_seen) {
      header_seen = true;
      continue;
    }
    const auto f = split(line, '\t');
    if (f.size() != 11) ADD_FAILURE() << "malformed row: " << line;
    if (f.size() != 11) continue;
    cases.push_back({f[0], parse_stamp(f[1]), parse_stamp(f[2]), std::stoi(f[3]), std::stod(f[4]), f[5] == "yes",
                     std::stod(f[6]), f[7], f[8], f[9], f[10]});
  }
  return cases;
}

// A slow, plain reference for a date's days since 1970: days counted year by
// year and month by month.
std::int64_t days_by_counting(int year, int month, int day) {
  const auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
  const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::int64_t days = 0;
  for (int y = 1970; y < year; ++y) days += leap(y) ? 366 : 365;
  for (int y = year; y < 1970; ++y) days -= leap(y) ? 366 : 365;
  for (int m = 1; m < month; ++m) days += month_days[m - 1] + (m == 2 && leap(year) ? 1 : 0);
  return days + day - 1;
}

// "YYYY-MM-DD hh:mm:ss" of hundredths since 1970 (a clock has no zone: UTC's
// rules are its rules), with ".hh" when with_hundredths. Before 1970 the
// hundredths are negative and count back: -50 is 1969-12-31 23:59:59.50.
std::string clock_text(std::int64_t hundredths, bool with_hundredths) {
  std::int64_t seconds = hundredths / 100;
  std::int64_t fraction = hundredths % 100;
  if (fraction < 0) {
    fraction += 100;
    --seconds;
  }
  std::int64_t days = seconds / seconds_per_day;
  std::int64_t rest = seconds % seconds_per_day;
  if (rest < 0) {
    rest += seconds_per_day;
    --days;
  }
  int year = 1970;
  while (days >= days_by_counting(year + 1, 1, 1)) ++year;
  while (days < days_by_counting(year, 1, 1)) --year;
  int month = 1;
  while (month < 12 && days >= days_by_counting(year, month + 1, 1)) ++month;
  const auto day = days - days_by_counting(year, month, 1) + 1;
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, static_cast<int>(day),
                static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  std::string result = text;
  if (with_hundredths) {
    std::snprintf(text, sizeof text, ".%02d", static_cast<int>(fraction));
    result += text;
  }
  return result;
}

TEST(ClockTimes, SharedTableOfCases) {
  const auto cases = read_cases();
  ASSERT_GE(cases.size(), 30U) << "tests/data/clock_times.tsv not read";
  for (const clock_case& c : cases) {
    SCOPED_TRACE(c.name);
    const block b = make_block({.start = c.start, .stop = c.stop, .count = static_cast<std::uint8_t>(c.count)});
    const recording record{b};
    EXPECT_EQ(recording_duration(record), c.duration);
    const auto start = stamp_clock_seconds(start_stamp(record));
    const auto stop = stamp_clock_seconds(stop_stamp(record));
    EXPECT_EQ(start ? clock_text(*start * 100, false) : "-", c.start_time);
    EXPECT_EQ(stop ? clock_text(*stop * 100, false) : "-", c.stop_time);
    const clock_spread spread = recording_clock(record);
    EXPECT_EQ(spread.dated, start.has_value());
    EXPECT_EQ(spread.multi_day, c.multi_day);
    EXPECT_EQ(spread.span, c.span);

    std::int64_t hundredths[samples_capacity];
    const std::size_t rows = clock_hundredths(hundredths, record);
    ASSERT_EQ(rows, row_count(record));
    // The last row's elapsed text, as logger.csv has it.
    char buffer[rows_max_chars];
    const std::string csv(buffer, write_sample_rows(buffer, record));
    std::string last_elapsed = "-";
    if (rows > 0) {
      const auto previous_end = csv.rfind('\n', csv.size() - 2);
      const auto fields = split(csv.substr(previous_end == std::string::npos ? 0 : previous_end + 1), ',');
      last_elapsed = fields.at(1);
    }
    EXPECT_EQ(last_elapsed, c.last_elapsed);
    EXPECT_EQ(rows > 0 && start ? clock_text(*start * 100 + hundredths[rows - 1], true) : "-", c.last_sample);
  }
}

TEST(ClockTimes, StampsAgainstCountingDaysOneByOne) {
  // Every day of 1969-2068 at a time of day that changes with it, and a
  // day past each month's end that must be refused.
  int checked = 0;
  for (int year = 1969; year <= 2068; ++year) {
    for (int month = 1; month <= 12; ++month) {
      const int length =
          static_cast<int>(days_by_counting(month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1, 1) -
                           days_by_counting(year, month, 1));
      for (int day = 1; day <= length + 1; ++day) {
        const int h = (day * 7) % 24, m = (day * 13) % 60, s = (month * 11 + day) % 60;
        const stamp_bytes bytes =
            stamp(to_bcd(year % 100), to_bcd(month), to_bcd(day), to_bcd(h), to_bcd(m), to_bcd(s));
        const auto seconds = stamp_clock_seconds(bytes);
        if (day > length) {
          EXPECT_FALSE(seconds.has_value()) << year << '-' << month << '-' << day;
          continue;
        }
        ASSERT_TRUE(seconds.has_value()) << year << '-' << month << '-' << day;
        EXPECT_EQ(*seconds, days_by_counting(year, month, day) * seconds_per_day + h * 3600 + m * 60 + s);
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 36525);  // 100 years, 25 of them leap years
}

// The hundredths are those of the elapsed times logger.csv prints.
void expect_csv_elapsed(recording record, const std::int64_t* hundredths, std::size_t rows, int trial) {
  char buffer[rows_max_chars];
  const std::string csv(buffer, write_sample_rows(buffer, record));
  std::size_t at = 0;
  for (std::size_t i = 0; i < rows; ++i) {
    const auto comma = csv.find(',', at);
    const auto next = csv.find(',', comma + 1);
    std::string text = csv.substr(comma + 1, next - comma - 1);
    text.erase(text.find('.'), 1);
    ASSERT_EQ(hundredths[i], std::stoll(text)) << trial << ' ' << i;
    at = csv.find('\n', next) + 1;
  }
}

TEST(ClockTimes, MultiDayTimesAgainstExactFractionsAndCsvTimesAgainstTheRows) {
  // Random dated recordings of up to a week, each count: multi-day rows at
  // i * span / count to the hundredth (halves up), by exact rational
  // arithmetic; others exactly logger.csv's printed elapsed times.
  std::mt19937 random(20261213);
  for (int trial = 0; trial < 3000; ++trial) {
    const int day = 1 + static_cast<int>(random() % 20);
    const int stop_day = day + static_cast<int>(random() % 8);
    const auto bcd_field = [&](int limit) { return to_bcd(static_cast<int>(random() % static_cast<unsigned>(limit))); };
    const stamp_bytes start = stamp(0x21, 0x06, to_bcd(day), bcd_field(24), bcd_field(60), bcd_field(60));
    const stamp_bytes stop = stamp(0x21, 0x06, to_bcd(stop_day), bcd_field(24), bcd_field(60), bcd_field(60));
    const auto count = static_cast<std::uint8_t>(1 + random() % 255);
    const block b = make_block({.start = start, .stop = stop, .count = count});
    const recording record{b};
    const clock_spread spread = recording_clock(record);
    std::int64_t hundredths[samples_capacity];
    const std::size_t rows = clock_hundredths(hundredths, record);
    const std::int64_t span = *stamp_clock_seconds(stop) - *stamp_clock_seconds(start) + 1;
    ASSERT_EQ(spread.multi_day, span > static_cast<std::int64_t>(recording_duration(record)));
    if (spread.multi_day) {
      ASSERT_EQ(spread.span, static_cast<double>(span));
      // The stamps' span is logger.csv's duration and whole days.
      ASSERT_EQ((span - static_cast<std::int64_t>(recording_duration(record))) % seconds_per_day, 0);
      for (std::size_t i = 0; i < rows; ++i) {
        const std::int64_t twice = 200 * static_cast<std::int64_t>(i) * span;  // 2 * 100 * i * span
        const std::int64_t below = twice / (2 * count);
        const std::int64_t remainder = twice % (2 * count);
        // Round half up: up when the remainder is at least half the divisor.
        ASSERT_EQ(hundredths[i], below + (2 * remainder >= 2 * count ? 1 : 0)) << trial << ' ' << i;
      }
    } else {
      expect_csv_elapsed(record, hundredths, rows, trial);
    }
  }
}

TEST(ClockTimes, WholeSecondIntervalsGiveTheRowsElapsedTimes) {
  // The intervals loggers are set to, over every count, with the stop
  // second chosen so that duration / count is whole (and, for the last,
  // not quite), starting anywhere in the day so that some wrap midnight.
  constexpr int day = static_cast<int>(seconds_per_day);
  std::mt19937 random(20261214);
  int trial = 0;
  for (const int interval : {1, 2, 5, 10, 30, 60, 120, 300, 600, 900}) {
    for (int count = 1; count <= 255; ++count) {
      for (const int extra : {0, 1}) {
        const int start = static_cast<int>(random() % day);
        const int stop = (start + (interval * count + extra) % day - 1 + day) % day;
        const auto bcd_time = [](int second) {
          return stamp(0x21, 0x06, 0x14, to_bcd(second / 3600), to_bcd(second / 60 % 60), to_bcd(second % 60));
        };
        const block b =
            make_block({.start = bcd_time(start), .stop = bcd_time(stop), .count = static_cast<std::uint8_t>(count)});
        const recording record{b};
        std::int64_t hundredths[samples_capacity];
        const std::size_t rows = clock_hundredths(hundredths, record);
        expect_csv_elapsed(record, hundredths, rows, ++trial);
      }
    }
  }
}

}  // namespace
