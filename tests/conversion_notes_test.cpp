/*
 * Checks write_notes, which turns a conversion_tally (bytes read, recordings found, recordings
 * spanning days) into "\n"-ended notes. notes_of fills a buffer longer than notes_max_chars with a
 * marker, lets write_notes write from its start, and checks that the returned end stays within the
 * limit and that no marker past it changed. The table test pairs tallies with their exact expected
 * notes, singular and plural, alone and combined.
 */
#include "conversion_notes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>

namespace {

using namespace logger2csv;

// 18446744073709551615, the widest count in decimal (20 digits), so the largest notes must still
// fit in notes_max_chars.
constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();

// The notes of `tally`, checked to stay within notes_max_chars.
std::string notes_of(const conversion_tally& tally) {
  // A marker the expected notes never contain, so any byte write_notes touches beyond its returned
  // end shows up.
  constexpr char unwritten = '\x7f';
  // The 16 spare chars past the limit are where an overrun would land and be caught by the check
  // below.
  char text[notes_max_chars + 16];
  std::fill(std::begin(text), std::end(text), unwritten);
  char* const end = write_notes(text, tally);
  EXPECT_LE(end - text, static_cast<std::ptrdiff_t>(notes_max_chars));
  EXPECT_TRUE(std::all_of(end, std::end(text), [](char c) { return c == unwritten; })) << "written past the end";
  return std::string(text, end);
}

const std::string multi_day_one =
    "1 recording lasts whole days longer than its times of day in logger.csv show;"
    " the web page and the Python reader place it on its days\n";
// Starts after the count, so each plural case puts its own number in front, up to the 20-digit
// maximum.
const std::string multi_day_many_after_number =
    " recordings last whole days longer than their times of day in logger.csv show;"
    " the web page and the Python reader place them on their days\n";

// Each note alone, in the singular and the plural, then together, in their
// order; and the largest numbers, which must fit.
TEST(ConversionNotes, EachNoteWhenItsCountCallsForIt) {
  // As these cases show, leftover bytes are counted modulo 256: 300 leaves 44, 511 leaves 255, and
  // 2^64−1 leaves 255; a tally of 0 bytes gets no note at all.
  const std::pair<conversion_tally, std::string> cases[] = {
      {{.bytes = 0, .recordings = 0, .multi_day = 0}, ""},
      {{.bytes = 256, .recordings = 1, .multi_day = 0}, ""},
      {{.bytes = 512, .recordings = 0, .multi_day = 0}, "logger.bin holds no recording in its 512 bytes\n"},
      {{.bytes = 1, .recordings = 0, .multi_day = 0},
       "logger.bin holds no recording in its 1 byte\n"
       "the last byte of logger.bin is not a whole block and was ignored\n"},
      {{.bytes = 300, .recordings = 0, .multi_day = 0},
       "logger.bin holds no recording in its 300 bytes\n"
       "the last 44 bytes of logger.bin are not a whole block and were ignored\n"},
      {{.bytes = 256, .recordings = 1, .multi_day = 1}, multi_day_one},
      {{.bytes = 1024, .recordings = 4, .multi_day = 3}, "3" + multi_day_many_after_number},
      {{.bytes = 257, .recordings = 1, .multi_day = 0},
       "the last byte of logger.bin is not a whole block and was ignored\n"},
      {{.bytes = 511, .recordings = 1, .multi_day = 1},
       multi_day_one + "the last 255 bytes of logger.bin are not a whole block and were ignored\n"},
      {{.bytes = most, .recordings = 0, .multi_day = 0},
       "logger.bin holds no recording in its 18446744073709551615 bytes\n"
       "the last 255 bytes of logger.bin are not a whole block and were ignored\n"},
      {{.bytes = most, .recordings = most, .multi_day = most},
       "18446744073709551615" + multi_day_many_after_number +
           "the last 255 bytes of logger.bin are not a whole block and were ignored\n"},
  };
  for (const auto& [tally, notes] : cases) {
    // The cases carry no names, so the tally is printed to tell which one failed.
    SCOPED_TRACE(::testing::Message() << tally.bytes << " bytes, " << tally.recordings << " recordings, "
                                      << tally.multi_day << " multi-day");
    EXPECT_EQ(notes_of(tally), notes);
  }
}

}  // namespace
