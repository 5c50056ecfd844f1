#include "block_conversion.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_builder.hpp"

namespace {

using namespace logger2csv;
using namespace logger2csv::builder;

struct outputs {
  std::string rows;
  std::string console;
};

outputs converted(const std::vector<std::uint8_t>& bytes, header_style style) {
  static char rows[4 * rows_max_chars];
  char console[4 * console_line_max_chars];
  const converted_blocks ends = convert_blocks(bytes, rows, console, style);
  return {std::string(rows, ends.rows_end), std::string(console, ends.console_end)};
}

// Recordings among other blocks, and a part of a block at the end that looks
// like a recording: only the whole recordings count, in file order.
TEST(BlockConversion, WholeRecordingsInFileOrder) {
  const block first = make_block({.header = "LoggeFIRST-01", .count = 2, .samples = {1, -1}});
  const block second = make_block({.header = "LoggeSECOND-2", .count = 1, .samples = {-128}});
  block other = first;
  other[0] = 'l';  // no longer a recording
  std::vector<std::uint8_t> bytes;
  for (const block& b : {first, other, second, first}) bytes.insert(bytes.end(), b.begin(), b.end());
  bytes.resize(bytes.size() - 1);  // the last one cut by a byte

  const outputs raw = converted(bytes, header_style::raw);
  EXPECT_EQ(raw.rows, "14/1/13 9:30:5,0.00,1\r\n14/1/13 9:30:5,30.00,-1\r\n14/1/13 9:30:5,0.00,-128\r\n");
  EXPECT_EQ(raw.console,
            "LoggeFIRST-01,14/1/13 9:30:5,14/1/13 9:31:4\n"
            "LoggeSECOND-2,14/1/13 9:30:5,14/1/13 9:31:4\n");
  EXPECT_EQ(converted({}, header_style::raw).console, "");
}

// Whole recordings are counted, and among them those whose stamps are dates
// whole days further apart than logger.csv's duration: not with no samples,
// nor with a start or stop that is no date, nor across one midnight.
TEST(BlockConversion, CountsRecordingsAndThoseLastingDaysLonger) {
  const block days_later = make_block({.start = stamp(0x14, 0x03, 0x01, 0x12, 0x00, 0x00),
                                       .stop = stamp(0x14, 0x03, 0x04, 0x11, 0x00, 0x00),
                                       .count = 3});
  block no_samples = days_later;
  no_samples[sample_count_offset] = 0;
  block no_date = days_later;
  no_date[stop_stamp_offset + stamp_day] = 0x32;  // 32 March
  const block over_midnight = make_block({.start = stamp(0x14, 0x03, 0x01, 0x23, 0x59, 0x50),
                                          .stop = stamp(0x14, 0x03, 0x02, 0x00, 0x00, 0x09),
                                          .count = 3});
  std::vector<std::uint8_t> bytes;
  for (const block& b : {days_later, no_samples, no_date, filled_block(0), over_midnight, days_later})
    bytes.insert(bytes.end(), b.begin(), b.end());
  static char rows[6 * rows_max_chars];
  char console[6 * console_line_max_chars];
  const converted_blocks whole = convert_blocks(bytes, rows, console, header_style::raw);
  EXPECT_EQ(whole.recordings, 5u);
  EXPECT_EQ(whole.multi_day, 2u);
  bytes.pop_back();  // the last one no longer a whole block
  const converted_blocks cut = convert_blocks(bytes, rows, console, header_style::raw);
  EXPECT_EQ(cut.recordings, 4u);
  EXPECT_EQ(cut.multi_day, 1u);
  const converted_blocks none = convert_blocks({}, rows, console, header_style::raw);
  EXPECT_EQ(none.recordings, 0u);
  EXPECT_EQ(none.multi_day, 0u);
}

TEST(BlockConversion, ConsoleLinesTakeTheStyle) {
  const block b = make_block({.header = "Logge\x1b[2Jabcd", .count = 0});
  const std::vector<std::uint8_t> bytes(b.begin(), b.end());
  EXPECT_EQ(converted(bytes, header_style::raw).console, "Logge\x1b[2Jabcd,14/1/13 9:30:5,14/1/13 9:31:4\n");
  EXPECT_EQ(converted(bytes, header_style::terminal_safe).console, "Logge?[2Jabcd,14/1/13 9:30:5,14/1/13 9:31:4\n");
  EXPECT_EQ(converted(bytes, header_style::terminal_safe).rows, "");
}

}  // namespace
