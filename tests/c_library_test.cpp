// liblogger2csv through its C header, as a caller links it: the listing, the
// rows and the clock times against the converter's own units, the files, the
// errors and the caller's arrays left alone past what was asked.
#include "logger2csv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "clock_times.hpp"
#include "converter_harness.hpp"
#include "logger_files.hpp"
#include "sample_rows.hpp"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

using namespace logger2csv;
using namespace logger2csv::builder;
using namespace logger2csv::testing_support;

// Gets the full listing in two calls. The first passes no array and capacity 0, and its return is
// taken as the count of all recordings. The second fills an array of exactly that size and must
// return the same count. Callers rely on the returned count being the total even when the array is
// smaller, which a later test checks.
std::vector<logger2csv_recording> list_all(const std::vector<std::uint8_t>& file) {
  std::vector<logger2csv_recording> listed(logger2csv_list(file.data(), file.size(), 0, nullptr, 0));
  EXPECT_EQ(logger2csv_list(file.data(), file.size(), 0, listed.data(), listed.size()), listed.size());
  return listed;
}

// Four parallel arrays with one entry per sample row of every listed recording, in listing order.
// Each row has its elapsed seconds, its value, its clock time in nanoseconds and its recording's
// index in the listing, as the clock-time test checks.
struct all_rows {
  std::vector<double> elapsed;
  std::vector<std::int8_t> values;
  std::vector<std::int64_t> times;
  std::vector<std::int32_t> numbers;
};

// Sums each listed recording's samples, which is the size every row array must have for a whole
// listing.
std::size_t total_rows(const std::vector<logger2csv_recording>& listed) {
  std::size_t total = 0;
  for (const auto& r : listed) total += r.samples;
  return total;
}

// Sizes all four arrays to the listing's total and asks logger2csv_rows for every listed recording
// from the start of the file, whose first block is number 0. The call must succeed, and the
// written count must equal that total, so no array entry is left unset.
all_rows rows_of(const std::vector<std::uint8_t>& file, const std::vector<logger2csv_recording>& listed) {
  const std::size_t total = total_rows(listed);
  all_rows rows{std::vector<double>(total), std::vector<std::int8_t>(total), std::vector<std::int64_t>(total),
                std::vector<std::int32_t>(total)};
  std::size_t written = 0;
  EXPECT_EQ(logger2csv_rows(file.data(), file.size(), 0, listed.data(), listed.size(), rows.elapsed.data(),
                            rows.values.data(), rows.times.data(), rows.numbers.data(), &written),
            LOGGER2CSV_OK);
  EXPECT_EQ(written, total);
  return rows;
}

// logger.csv's rows made from what the library gives: the stamp text, the
// elapsed double in its two-decimal text, the value.
std::string csv_from_library(const std::vector<logger2csv_recording>& listed, const all_rows& rows) {
  // Each row repeats its recording's start text, so a recording of 8 samples gives 8 lines that
  // all begin with the same stamp.
  std::string csv;
  std::size_t row = 0;
  for (const auto& r : listed) {
    for (std::size_t i = 0; i < r.samples; ++i, ++row) {
      // The return is the text's length without its zero byte. Being below the buffer's size means
      // the whole text and its terminator fit.
      char elapsed[LOGGER2CSV_ELAPSED_TEXT_SIZE];
      EXPECT_LT(logger2csv_format_elapsed(rows.elapsed[row], elapsed, sizeof elapsed), sizeof elapsed);
      csv += std::string(r.start_text) + ',' + elapsed + ',' + std::to_string(rows.values[row]) + "\r\n";
    }
  }
  return csv;
}

// The same rows from the converter's units, block by block.
std::string csv_from_units(const std::vector<std::uint8_t>& file) {
  // Walks whole blocks only: the condition stops before a block that would run past the end, so
  // varied_file's single trailing byte is never read. Only blocks is_recording accepts give rows.
  std::string csv;
  // A single static buffer, shared by every call, sized for the most characters one block's rows
  // can take; write_sample_rows returns how many it wrote.
  static char buffer[rows_max_chars];
  for (std::size_t at = 0; at + block_size <= file.size(); at += block_size) {
    const block_bytes b{file.data() + at, block_size};
    if (is_recording(b)) csv.append(buffer, write_sample_rows(buffer, b));
  }
  return csv;
}

// Two generated sets of recordings back to back, plus a byte that makes the size one more than a
// multiple of block_size.
std::vector<std::uint8_t> varied_file() {
  auto file = field_recordings(400, 7);
  const auto noisy = noisy_recordings(200, 8);
  file.insert(file.end(), noisy.begin(), noisy.end());
  file.push_back(0x4C);  // a trailing part of a block: ignored
  return file;
}

// The run-time number and text must agree with the header's macros, the text being
// MAJOR.MINOR.PATCH.
TEST(CLibrary, Version) {
  EXPECT_EQ(logger2csv_version_number(), unsigned{LOGGER2CSV_VERSION_NUMBER});
  EXPECT_EQ(std::string(logger2csv_version_string()), std::to_string(LOGGER2CSV_VERSION_MAJOR) + '.' +
                                                          std::to_string(LOGGER2CSV_VERSION_MINOR) + '.' +
                                                          std::to_string(LOGGER2CSV_VERSION_PATCH));
}

// The example's second recording: 8 samples over a duration of 20 seconds give an interval of 20 /
// 8 = 2.5. Its stamps run from 23:59:50 to 0:0:9 the next day, which is 19 seconds apart plus one,
// so a clock span of 20, equal to the duration, hence not multi-day. Times are nanoseconds since
// 1970. A recording with count 0 reports an interval of 0, not a division result.
TEST(CLibrary, ExampleListedAsTheConsoleShowsIt) {
  const auto listed = list_all(example_file());
  ASSERT_EQ(listed.size(), 5U);
  const logger2csv_recording& night = listed[1];
  EXPECT_EQ(night.block, 2U);  // after the first recording and an erased block
  EXPECT_STREQ(night.header, "LoggeNIGHT-01");
  EXPECT_STREQ(night.start_text, "14/1/13 23:59:50");
  EXPECT_STREQ(night.stop_text, "14/1/14 0:0:9");
  EXPECT_EQ(night.count, 8);
  EXPECT_EQ(night.samples, 8);
  EXPECT_EQ(night.duration, 20.0);
  EXPECT_EQ(night.interval, 2.5);
  EXPECT_EQ(night.clock_span, 20.0);
  EXPECT_EQ(night.multi_day, 0);
  constexpr std::int64_t second = 1'000'000'000;
  EXPECT_EQ(night.start_time, 1389657590 * second);  // 2014-01-13 23:59:50
  EXPECT_EQ(night.stop_time, 1389657609 * second);   // 2014-01-14 00:00:09
  EXPECT_EQ(listed[3].count, 0);
  EXPECT_EQ(listed[3].interval, 0.0);
  EXPECT_EQ(listed[3].samples, 0);
}

// The CSV rebuilt from the C API's listing and rows must match byte for byte what the converter's
// own units write, for both the example and the varied file.
TEST(CLibrary, RowsAreLoggerCsvsRows) {
  for (const auto& file : {example_file(), varied_file()}) {
    const auto listed = list_all(file);
    EXPECT_EQ(csv_from_library(listed, rows_of(file, listed)), csv_from_units(file));
  }
}

// Each row's clock time must be its recording's start stamp in seconds, times 1e9, plus the core's
// hundredths, times 1e7. For example, a start of 1389657590 with 250 hundredths gives
// 1389657592500000000. An undated start gives LOGGER2CSV_NO_TIME for the recording and every row.
TEST(CLibrary, ClockTimesAreTheStartPlusTheCoreRulesHundredths) {
  const auto file = varied_file();
  const auto listed = list_all(file);
  const all_rows rows = rows_of(file, listed);
  std::size_t row = 0, dated = 0, multi_day = 0;
  for (const auto& r : listed) {
    // Listed block numbers are absolute, so a block's bytes are found at block times block_size
    // from the file's start.
    const block_bytes b{file.data() + r.block * block_size, block_size};
    const auto start = stamp_clock_seconds(start_stamp(b));
    ASSERT_EQ(r.start_time == LOGGER2CSV_NO_TIME, !start.has_value());
    std::int64_t hundredths[samples_capacity];
    clock_hundredths(hundredths, b);
    for (std::size_t i = 0; i < r.samples; ++i, ++row) {
      ASSERT_EQ(rows.times[row], start ? *start * 1'000'000'000 + hundredths[i] * 10'000'000 : LOGGER2CSV_NO_TIME);
      // A row's number is its recording's index in the listing, taken here as the pointer
      // difference from the listing's start.
      ASSERT_EQ(rows.numbers[row], &r - listed.data());
    }
    dated += start.has_value();
    multi_day += r.multi_day;
  }
  // The file has both kinds, and undated recordings among the noise.
  EXPECT_GT(multi_day, 50U);
  EXPECT_GT(dated, multi_day);
  EXPECT_LT(dated, listed.size());
}

// Lists the file in 37-block pieces, the last one shorter and holding the trailing byte. Each call
// gets its piece's first block number, and the concatenated results must equal the whole listing
// byte for byte, block numbers included. Each piece's array has room for one more than its whole
// blocks.
TEST(CLibrary, PiecesListAsTheWholeAndCapacityIsRespected) {
  const auto file = varied_file();
  const auto whole = list_all(file);
  std::vector<logger2csv_recording> pieces;
  constexpr std::size_t piece = 37 * block_size;
  for (std::size_t at = 0; at < file.size(); at += piece) {
    const std::size_t size = std::min(piece, file.size() - at);
    std::vector<logger2csv_recording> found(size / block_size + 1);
    found.resize(logger2csv_list(file.data() + at, size, at / block_size, found.data(), found.size()));
    pieces.insert(pieces.end(), found.begin(), found.end());
  }
  ASSERT_EQ(pieces.size(), whole.size());
  EXPECT_EQ(std::memcmp(pieces.data(), whole.data(), whole.size() * sizeof whole[0]), 0);

  // Room for 3: the count of all, three written, the fourth untouched.
  std::vector<logger2csv_recording> few(4);
  // Fills the array with 0xEE bytes so any entry the call writes, or overwrites, shows.
  std::memset(few.data(), 0xEE, few.size() * sizeof few[0]);
  // With room for 3, the return is still the count of all recordings. Only the first three entries
  // are written, and the fourth keeps its filler.
  EXPECT_EQ(logger2csv_list(file.data(), file.size(), 0, few.data(), 3), whole.size());
  EXPECT_EQ(std::memcmp(few.data(), whole.data(), 3 * sizeof few[0]), 0);
  EXPECT_EQ(few[3].block, 0xEEEEEEEEEEEEEEEEU);

  // Rows of a range of recordings, from a piece that holds their blocks.
  const std::size_t first = 100, n = 20;
  // The piece runs from the first chosen recording's block to the end of the last chosen one's
  // block, and the piece's first block number is passed so the listing's absolute numbers resolve
  // inside it.
  const auto first_block = static_cast<std::size_t>(whole[first].block);
  const auto end_byte = static_cast<std::size_t>(whole[first + n - 1].block + 1) * block_size;
  // Filled with -7 and larger than the rows, so the entry right after the last written row can be
  // checked untouched. Values, times and numbers are passed as null and the call still succeeds.
  std::vector<double> elapsed(n * samples_capacity, -7.0);
  std::size_t written = 0;
  ASSERT_EQ(logger2csv_rows(file.data() + first_block * block_size, end_byte - first_block * block_size, first_block,
                            &whole[first], n, elapsed.data(), nullptr, nullptr, nullptr, &written),
            LOGGER2CSV_OK);
  const all_rows all = rows_of(file, whole);
  std::size_t before = 0;
  // The piece's rows must equal the whole file's rows from the offset of the rows of all earlier
  // recordings.
  for (std::size_t k = 0; k < first; ++k) before += whole[k].samples;
  for (std::size_t i = 0; i < written; ++i) ASSERT_EQ(elapsed[i], all.elapsed[before + i]);
  EXPECT_EQ(elapsed[written], -7.0);  // nothing past the rows
}

TEST(CLibrary, ErrorsOfTheBufferFunctions) {
  const auto file = example_file();
  auto listed = list_all(file);
  std::vector<double> elapsed(2000);
  std::size_t written = 99;
  // A recording past the data: the rows before it, then the error.
  listed[2].block = file.size() / block_size;
  EXPECT_EQ(logger2csv_rows(file.data(), file.size(), 0, listed.data(), listed.size(), elapsed.data(), nullptr, nullptr,
                            nullptr, &written),
            LOGGER2CSV_ERROR_RANGE);
  EXPECT_EQ(written, listed[0].samples + listed[1].samples);
  // A block before the piece's first.
  EXPECT_EQ(logger2csv_rows(file.data(), file.size(), 1, listed.data(), 1, elapsed.data(), nullptr, nullptr, nullptr,
                            nullptr),
            LOGGER2CSV_ERROR_RANGE);
  // A null listing with a non-zero count is an argument error.
  EXPECT_EQ(logger2csv_rows(file.data(), file.size(), 0, nullptr, 1, nullptr, nullptr, nullptr, nullptr, &written),
            LOGGER2CSV_ERROR_ARGUMENT);
  EXPECT_STREQ(logger2csv_error_text(LOGGER2CSV_ERROR_RANGE), "a recording's block is not in the data");
  EXPECT_STREQ(logger2csv_error_text(12345), "unknown result");

  // A block rewritten since it was listed, with more samples than listed
  // (or no recording at all): none of its rows, so the caller's arrays,
  // sized by the listing, get no more than it states.
  listed = list_all(file);
  auto rewritten = file;
  // Recording 3 was listed with no samples. Writing 200 into its sample count makes the block
  // claim rows the listing never allowed for, so the array sized for the first three recordings
  // must receive exactly their rows and then the changed error.
  const auto empty = static_cast<std::size_t>(listed[3].block);  // listed with no samples
  rewritten[empty * block_size + sample_count_offset] = 200;
  std::vector<double> exact(listed[0].samples + listed[1].samples + listed[2].samples, -7.0);
  EXPECT_EQ(logger2csv_rows(rewritten.data(), rewritten.size(), 0, listed.data(), listed.size(), exact.data(), nullptr,
                            nullptr, nullptr, &written),
            LOGGER2CSV_ERROR_CHANGED);
  EXPECT_EQ(written, exact.size());
  rewritten = file;
  // Altering the first byte of recording 0's block means it is no longer read as a recording. The
  // call reports it changed with no rows written.
  rewritten[static_cast<std::size_t>(listed[0].block) * block_size] = 'l';  // "logge": no recording
  EXPECT_EQ(logger2csv_rows(rewritten.data(), rewritten.size(), 0, listed.data(), 1, exact.data(), nullptr, nullptr,
                            nullptr, &written),
            LOGGER2CSV_ERROR_CHANGED);
  EXPECT_EQ(written, 0U);
}

// A block rewritten in place by another recording of as many samples: the
// rows would fit the caller's arrays, but they are not the listed
// recording's. Any field of the listing but the block number tells it.
TEST(CLibrary, ARecordingRewrittenWithTheSameCountIsChanged) {
  const temp_dir dir;
  const std::string path = (dir.path / "logger.bin").string();
  const auto file = field_recordings(40, 11);
  const auto listed = list_all(file);
  const std::size_t at = static_cast<std::size_t>(listed[7].block) * block_size;
  // Toggles between 0x00 and 0x01, both valid BCD, so the field changes while the stamp stays a
  // stamp.
  const auto next_bcd = [](std::uint8_t digits) { return static_cast<std::uint8_t>(digits == 0x00 ? 0x01 : 0x00); };
  struct change {
    const char* what;
    std::size_t offset;
    std::uint8_t (*to)(std::uint8_t);
  };
  // Each entry alters one byte of recording 7 that leaves its sample count alone, as the assertion
  // after it checks. Unary plus turns the captureless lambda into the plain function pointer the
  // field holds.
  const change changes[] = {
      {"a header character", header_offset + 7,
       [](std::uint8_t c) { return static_cast<std::uint8_t>(c == 'X' ? 'Y' : 'X'); }},
      {"the start's seconds", start_stamp_offset + stamp_seconds, +next_bcd},
      {"the start's year", start_stamp_offset + stamp_year,
       [](std::uint8_t y) { return static_cast<std::uint8_t>(y == 0x19 ? 0x20 : 0x19); }},
      {"the stop's minutes", stop_stamp_offset + stamp_minutes, +next_bcd},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    auto rewritten = file;
    rewritten[at + c.offset] = c.to(rewritten[at + c.offset]);
    ASSERT_EQ(list_all(rewritten)[7].samples, listed[7].samples);  // the same count: it would fit
    std::vector<double> elapsed(total_rows(listed), -7.0);
    std::size_t written = 99;
    // The listing's other fields no longer match the block, so the call must report a change. It
    // writes exactly the rows of recordings 0 to 6 and leaves the first entry for recording 7 at
    // -7; the file-reading call must do the same.
    EXPECT_EQ(logger2csv_rows(rewritten.data(), rewritten.size(), 0, listed.data(), listed.size(), elapsed.data(),
                              nullptr, nullptr, nullptr, &written),
              LOGGER2CSV_ERROR_CHANGED);
    std::size_t before = 0;
    for (std::size_t k = 0; k < 7; ++k) before += listed[k].samples;
    EXPECT_EQ(written, before);
    EXPECT_EQ(elapsed[before], -7.0);
    write_file(path, std::string(rewritten.begin(), rewritten.end()));
    EXPECT_EQ(logger2csv_rows_file(path.c_str(), listed.data(), listed.size(), elapsed.data(), nullptr, nullptr,
                                   nullptr, &written),
              LOGGER2CSV_ERROR_CHANGED);
    EXPECT_EQ(written, before);
  }
  // Unchanged, the listing reads as before, from the bytes and from the file.
  write_file(path, std::string(file.begin(), file.end()));
  // With the original bytes back in the file, reading the same listing succeeds and yields the
  // same elapsed values as the in-memory call.
  std::vector<double> elapsed(total_rows(listed));
  EXPECT_EQ(logger2csv_rows_file(path.c_str(), listed.data(), listed.size(), elapsed.data(), nullptr, nullptr, nullptr,
                                 nullptr),
            LOGGER2CSV_OK);
  EXPECT_EQ(elapsed, rows_of(file, listed).elapsed);
}

TEST(CLibrary, FilesAsTheirBytes) {
  const temp_dir dir;
  const auto file = varied_file();
  const std::string path = (dir.path / "logger.bin").string();
  write_file(path, std::string(file.begin(), file.end()));
  const auto whole = list_all(file);

  // One spare slot: the found count, not the capacity, says how many entries were written.
  std::vector<logger2csv_recording> listed(whole.size() + 1);
  std::size_t found = 0;
  ASSERT_EQ(logger2csv_list_file(path.c_str(), listed.data(), listed.size(), &found), LOGGER2CSV_OK);
  ASSERT_EQ(found, whole.size());
  EXPECT_EQ(std::memcmp(listed.data(), whole.data(), found * sizeof whole[0]), 0);

  const all_rows expected = rows_of(file, whole);
  all_rows rows{std::vector<double>(expected.elapsed.size()), std::vector<std::int8_t>(expected.values.size()),
                std::vector<std::int64_t>(expected.times.size()), std::vector<std::int32_t>(expected.numbers.size())};
  std::size_t written = 0;
  ASSERT_EQ(logger2csv_rows_file(path.c_str(), whole.data(), whole.size(), rows.elapsed.data(), rows.values.data(),
                                 rows.times.data(), rows.numbers.data(), &written),
            LOGGER2CSV_OK);
  EXPECT_EQ(written, expected.elapsed.size());
  EXPECT_TRUE(rows.elapsed == expected.elapsed && rows.values == expected.values && rows.times == expected.times &&
              rows.numbers == expected.numbers);

  // The file cut short after it was listed: the rows before the cut, then the error.
  std::filesystem::resize_file(path, whole[10].block * block_size + 100);
  EXPECT_EQ(logger2csv_rows_file(path.c_str(), whole.data(), whole.size(), rows.elapsed.data(), nullptr, nullptr,
                                 nullptr, &written),
            LOGGER2CSV_ERROR_RANGE);
  std::size_t before = 0;
  for (std::size_t k = 0; k < 10; ++k) before += whole[k].samples;
  EXPECT_EQ(written, before);

  // Rewritten after it was listed: a recording with more samples.
  auto rewritten = file;
  const auto changed = static_cast<std::size_t>(whole[5].block);
  // Raising recording 5's sample count by one makes the file disagree with the listing. Rows stop
  // before recording 5 with the changed error.
  rewritten[changed * block_size + sample_count_offset] =
      static_cast<std::uint8_t>(rewritten[changed * block_size + sample_count_offset] + 1);
  write_file(path, std::string(rewritten.begin(), rewritten.end()));
  EXPECT_EQ(logger2csv_rows_file(path.c_str(), whole.data(), whole.size(), rows.elapsed.data(), nullptr, nullptr,
                                 nullptr, &written),
            LOGGER2CSV_ERROR_CHANGED);
  std::size_t before_changed = 0;
  for (std::size_t k = 0; k < 5; ++k) before_changed += whole[k].samples;
  EXPECT_EQ(written, before_changed);

  const std::string missing = (dir.path / "missing.bin").string();
  // Set to 7 beforehand so the test shows a failed open resets the count to 0.
  found = 7;
  EXPECT_EQ(logger2csv_list_file(missing.c_str(), listed.data(), listed.size(), &found), LOGGER2CSV_ERROR_OPEN);
  EXPECT_EQ(found, 0U);
  // With a missing file and null row arrays, the result is still the open error.
  EXPECT_EQ(logger2csv_rows_file(missing.c_str(), whole.data(), 1, nullptr, nullptr, nullptr, nullptr, nullptr),
            LOGGER2CSV_ERROR_OPEN);
  EXPECT_EQ(logger2csv_list_file(nullptr, nullptr, 0, &found), LOGGER2CSV_ERROR_ARGUMENT);

  // An empty file and one shorter than a block hold no recording.
  for (const std::size_t size : {std::size_t{0}, block_size - 1}) {
    write_file(path, std::string(reinterpret_cast<const char*>(file.data()), size));
    EXPECT_EQ(logger2csv_list_file(path.c_str(), nullptr, 0, &found), LOGGER2CSV_OK);
    EXPECT_EQ(found, 0U);
  }
}

TEST(CLibrary, RowsFilledOnSeveralThreadsAtOnce) {
  // Each thread fills its own range of recordings into its own part of the
  // arrays, as the Python reader does: the same arrays as one call fills.
  const auto file = varied_file();
  const auto listed = list_all(file);
  const all_rows expected = rows_of(file, listed);
  // Splits the listing into four ranges. Part k ends at size*(k+1)/4, and the last part runs to
  // the listing's end, so rounding loses no recording.
  constexpr std::size_t parts = 4;
  std::vector<double> elapsed(expected.elapsed.size());
  std::vector<std::int64_t> times(expected.times.size());
  std::vector<std::thread> threads;
  // Starts at -100, which no call returns here, so a thread whose call never ran would fail the
  // comparison.
  std::vector<int> results(parts, -100);
  std::size_t first = 0, row = 0;
  for (std::size_t part = 0; part < parts; ++part) {
    const std::size_t end = part + 1 == parts ? listed.size() : listed.size() * (part + 1) / parts;
    // first, end and row are copied into the lambda before the loop below advances them. Each
    // thread writes from its own row offset, the previous parts' summed samples, so the ranges
    // never overlap.
    threads.emplace_back([&, part, first, end, row] {
      results[part] = logger2csv_rows(file.data(), file.size(), 0, &listed[first], end - first, &elapsed[row], nullptr,
                                      &times[row], nullptr, nullptr);
    });
    for (; first < end; ++first) row += listed[first].samples;
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(results, std::vector<int>(parts, LOGGER2CSV_OK));
  EXPECT_TRUE(elapsed == expected.elapsed);
  EXPECT_TRUE(times == expected.times);
}

TEST(CLibrary, ElapsedTextsAsLoggerCsvWritesThem) {
  struct text_case {
    double value;
    const char* text;
  };
  // 0.125 and 0.875 are exact in binary, so their texts show halves rounding up. Negative zero
  // keeps its sign, 1e20 prints every digit, and infinity prints as inf.
  const text_case cases[] = {{0.0, "0.00"},
                             {0.125, "0.13"},
                             {0.875, "0.88"},
                             {-0.0, "-0.00"},
                             {604066.0, "604066.00"},
                             {1e20, "100000000000000000000.00"},
                             {std::numeric_limits<double>::infinity(), "inf"}};
  for (const auto& c : cases) {
    char text[32];
    std::memset(text, 'x', sizeof text);
    const std::size_t length = std::strlen(c.text);
    // Too small by the zero byte: nothing written, the length needed returned.
    EXPECT_EQ(logger2csv_format_elapsed(c.value, text, length), length);
    EXPECT_EQ(text[0], 'x');
    EXPECT_EQ(logger2csv_format_elapsed(c.value, text, length + 1), length);
    EXPECT_STREQ(text, c.text);
  }
  const double values[] = {1.5, 0.125, 123456.785, 1e20};
  char fields[4 * 12];
  std::memset(fields, 'x', sizeof fields);
  // Fields are 12 bytes each, padded with zero bytes. 1e20's text is 24 characters plus a zero
  // byte, 25 in all, so formatting stops before it: the return is 3, and the byte after the third
  // field keeps its 'x'.
  EXPECT_EQ(logger2csv_format_elapsed_array(values, 4, fields, 12), 3U);  // the fourth needs 25 bytes
  EXPECT_EQ(std::string(fields, 36), std::string("1.50\0\0\0\0\0\0\0\0"
                                                 "0.13\0\0\0\0\0\0\0\0"
                                                 "123456.79\0\0\0",
                                                 36));
  EXPECT_EQ(fields[36], 'x');
  // Every field against the single-value function, on random doubles.
  std::vector<double> many(5000);
  std::mt19937_64 random(11);
  // A 53-bit integer scaled by 2 to the power of minus 0 to 59. The largest is under 2^53, about
  // 9.0e15, whose 16 digits plus ".00" and a zero byte fit in a 24-byte field, so all 5000 must
  // format.
  for (double& v : many) v = std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 60));
  std::vector<char> texts(many.size() * 24);
  ASSERT_EQ(logger2csv_format_elapsed_array(many.data(), many.size(), texts.data(), 24), many.size());
  for (std::size_t k = 0; k < many.size(); ++k) {
    char one[32];
    logger2csv_format_elapsed(many[k], one, sizeof one);
    ASSERT_STREQ(&texts[k * 24], one);
  }
}

TEST(CLibrary, ANullArgumentIsAnErrorNeverACountOfNone) {
  const auto file = example_file();
  const auto listed = list_all(file);
  logger2csv_recording out[2];
  std::size_t found = 7, rows = 7;
  std::uint32_t system_error = 7;
  double value = 1.0;
  char text[16];
  const std::string path = EXAMPLE_LOGGER_BIN;
  // Counts: LOGGER2CSV_INVALID_COUNT.
  EXPECT_EQ(logger2csv_list(nullptr, 4096, 0, nullptr, 0), LOGGER2CSV_INVALID_COUNT);
  EXPECT_EQ(logger2csv_list(file.data(), file.size(), 0, nullptr, 2), LOGGER2CSV_INVALID_COUNT);
  EXPECT_EQ(logger2csv_format_elapsed_array(nullptr, 1, text, sizeof text), LOGGER2CSV_INVALID_COUNT);
  EXPECT_EQ(logger2csv_format_elapsed_array(&value, 1, nullptr, sizeof text), LOGGER2CSV_INVALID_COUNT);
  // Nothing to point at: no error.
  EXPECT_EQ(logger2csv_list(nullptr, 0, 0, nullptr, 0), 0U);
  EXPECT_EQ(logger2csv_format_elapsed_array(nullptr, 0, nullptr, 16), 0U);
  // Results: LOGGER2CSV_ERROR_ARGUMENT, the counts set to 0.
  EXPECT_EQ(logger2csv_list_file_ex(nullptr, out, 2, &found, &system_error), LOGGER2CSV_ERROR_ARGUMENT);
  EXPECT_EQ(found, 0U);
  EXPECT_EQ(system_error, 0U);
  found = 7;
  EXPECT_EQ(logger2csv_list_file(path.c_str(), nullptr, 2, &found), LOGGER2CSV_ERROR_ARGUMENT);
  EXPECT_EQ(found, 0U);
  EXPECT_EQ(logger2csv_rows(nullptr, 4096, 0, listed.data(), 1, nullptr, nullptr, nullptr, nullptr, &rows),
            LOGGER2CSV_ERROR_ARGUMENT);
  EXPECT_EQ(rows, 0U);
  rows = 7;
  EXPECT_EQ(logger2csv_rows_file_ex(nullptr, listed.data(), 1, nullptr, nullptr, nullptr, nullptr, &rows, nullptr),
            LOGGER2CSV_ERROR_ARGUMENT);
  EXPECT_EQ(rows, 0U);
  EXPECT_EQ(logger2csv_rows_file(path.c_str(), nullptr, 1, nullptr, nullptr, nullptr, nullptr, &rows),
            LOGGER2CSV_ERROR_ARGUMENT);
}

TEST(CLibrary, TheLayoutIsTheSamePackedOrAligned) {
#pragma pack(push, 1)
  struct packed {
    logger2csv_recording recording;
  };
#pragma pack(pop)
  // Packing to one byte leaves the size at LOGGER2CSV_RECORDING_SIZE. The struct therefore has no
  // trailing padding, and callers with either packing see the same layout, with 8-byte alignment
  // when aligned.
  static_assert(sizeof(packed) == LOGGER2CSV_RECORDING_SIZE && alignof(logger2csv_recording) == 8);
  EXPECT_EQ(logger2csv_abi_version(), static_cast<unsigned>(LOGGER2CSV_ABI_VERSION));
  EXPECT_EQ(logger2csv_version_number(), static_cast<unsigned>(LOGGER2CSV_VERSION_NUMBER));
  const auto listed = list_all(example_file());
  // Every listed recording's reserved field is zero.
  for (const auto& recording : listed) EXPECT_EQ(recording.reserved, 0);
}

// Makes a folder and returns it with its UTF-8 name.
std::string make_folder(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  // u8string gives char8_t text, copied byte by byte into a std::string so the C API receives the
  // UTF-8 bytes.
  const std::u8string name = folder.u8string();
  return {name.begin(), name.end()};
}

TEST(CLibrary, OpenFailuresCarryTheSystemsError) {
  const temp_dir dir;
  const std::string missing = make_folder(dir.path) + "/missing.bin";
  const std::string folder = make_folder(dir.path / "a folder");
  logger2csv_recording out[4];
  std::size_t found = 7;
  std::uint32_t error = 0;
  // A missing file in an existing folder: the system's own code comes back through the last
  // argument.
  EXPECT_EQ(logger2csv_list_file_ex(missing.c_str(), out, 4, &found, &error), LOGGER2CSV_ERROR_OPEN);
#ifdef _WIN32
  EXPECT_EQ(error, static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
#else
  EXPECT_EQ(error, static_cast<std::uint32_t>(ENOENT));
#endif
  error = 0;
  // A path that continues below a file that does not exist. Windows reports a missing path, while
  // POSIX gives ENOENT as for a missing file.
  EXPECT_EQ(logger2csv_rows_file_ex((missing + "/in/no/folder").c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, &error),
            LOGGER2CSV_ERROR_OPEN);
#ifdef _WIN32
  EXPECT_EQ(error, static_cast<std::uint32_t>(ERROR_PATH_NOT_FOUND));
#else
  EXPECT_EQ(error, static_cast<std::uint32_t>(ENOENT));
#endif
  // A folder: Windows refuses to open it, Linux to read it.
  error = 0;
#ifdef _WIN32
  EXPECT_EQ(logger2csv_list_file_ex(folder.c_str(), out, 4, &found, &error), LOGGER2CSV_ERROR_OPEN);
  EXPECT_EQ(error, static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
#else
  // On POSIX the folder opens, and the read fails with EISDIR, so the result is the read error
  // rather than the open error.
  EXPECT_EQ(logger2csv_list_file_ex(folder.c_str(), out, 4, &found, &error), LOGGER2CSV_ERROR_READ);
  EXPECT_EQ(error, static_cast<std::uint32_t>(EISDIR));
#endif
  // Success clears it.
  EXPECT_EQ(logger2csv_list_file_ex(EXAMPLE_LOGGER_BIN, out, 4, &found, &error), LOGGER2CSV_OK);
  EXPECT_EQ(error, 0U);
}

TEST(CLibrary, PathsAreUtf8InFoldersOfAnyScript) {
  // 温度 and a thermometer: no ANSI code page has both, so on Windows only
  // the UTF-16 name reaches the file.
  const temp_dir dir;
  const auto file = varied_file();
  const auto whole = list_all(file);
  // A folder name with CJK characters, a space and a character outside the Basic Multilingual
  // Plane, passed to the library as UTF-8.
  const std::string folder = make_folder(dir.path / std::filesystem::path(u8"温度 \U0001F321"));
  write_file(std::filesystem::path(std::u8string(folder.begin(), folder.end())) / "logger.bin",
             std::string(file.begin(), file.end()));
  const std::string path = folder + "/logger.bin";
  std::vector<logger2csv_recording> listed(whole.size());
  std::size_t found = 0, rows = 0;
  // Starts at 1 so the test shows success sets it to 0.
  std::uint32_t error = 1;
  ASSERT_EQ(logger2csv_list_file_ex(path.c_str(), listed.data(), listed.size(), &found, &error), LOGGER2CSV_OK);
  EXPECT_EQ(found, whole.size());
  EXPECT_EQ(error, 0U);
  EXPECT_EQ(std::memcmp(listed.data(), whole.data(), found * sizeof whole[0]), 0);
  const all_rows expected = rows_of(file, whole);
  std::vector<double> elapsed(expected.elapsed.size());
  ASSERT_EQ(logger2csv_rows_file(path.c_str(), listed.data(), found, elapsed.data(), nullptr, nullptr, nullptr, &rows),
            LOGGER2CSV_OK);
  EXPECT_TRUE(elapsed == expected.elapsed);
#ifdef _WIN32
  // A name in the ANSI code page that is not UTF-8 is still taken as before.
  const wchar_t* const wide = L"caf\u00e9";
  char ansi[16] = {};
  BOOL lost = FALSE;
  // Converts the wide name to the ANSI code page. The test is skipped when the conversion fails or
  // a character had to be replaced.
  if (::WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi, sizeof ansi, nullptr, &lost) == 0 || lost)
    GTEST_SKIP() << "the ANSI code page has no e acute";
  write_file(dir.path / wide, std::string(file.begin(), file.end()));
  const std::string ansi_path = make_folder(dir.path) + "/" + ansi;
  EXPECT_EQ(logger2csv_list_file(ansi_path.c_str(), nullptr, 0, &found), LOGGER2CSV_OK);
  EXPECT_EQ(found, whole.size());
#endif
}

TEST(CLibrary, AFileAWriterHoldsIsReadAsFarAsItsWholeBlocks) {
  // A logger appending to its file, holding it as writers do (Windows: for
  // writing, shared for reading only; POSIX: an exclusive lock, as
  // logger2csv holds its logger.csv), half-way through a block.
  const temp_dir dir;
  const auto file = varied_file();
  const auto whole = list_all(file);
  const std::string path = make_folder(dir.path) + "/logger.bin";
  // The last recording's block number, which is also the count of whole blocks before it. The file
  // is cut half way into that block, so the last recording is absent.
  const std::size_t whole_blocks = static_cast<std::size_t>(whole.back().block);  // the last recording unwritten
  write_file(path, std::string(file.begin(),
                               file.begin() + static_cast<std::ptrdiff_t>(whole_blocks * block_size + block_size / 2)));
#ifdef _WIN32
  // The writer's handle shares reading only. The library's open must still succeed while it is
  // held, and it does not fail on this handle.
  HANDLE writer = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
#else
  const int writer = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  // Takes an exclusive lock without waiting, before the library reads the file.
  ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
#endif
  std::vector<logger2csv_recording> listed(whole.size());
  std::size_t found = 0, rows = 0;
  EXPECT_EQ(logger2csv_list_file(path.c_str(), listed.data(), listed.size(), &found), LOGGER2CSV_OK);
  // Only whole blocks are listed. Every recording but the last is found, byte for byte as in the
  // full listing, and its rows plus the last recording's samples make up the full total.
  EXPECT_EQ(found, whole.size() - 1);
  EXPECT_EQ(std::memcmp(listed.data(), whole.data(), found * sizeof whole[0]), 0);
  std::vector<double> elapsed(rows_of(file, whole).elapsed.size());
  EXPECT_EQ(logger2csv_rows_file(path.c_str(), listed.data(), found, elapsed.data(), nullptr, nullptr, nullptr, &rows),
            LOGGER2CSV_OK);
  EXPECT_EQ(rows + whole.back().samples, elapsed.size());
#ifdef _WIN32
  ::CloseHandle(writer);
#else
  ::close(writer);
#endif
}

}  // namespace
