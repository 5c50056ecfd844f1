// The conversion of a run of blocks, in file order: the step the program's
// threads and the web page both make, on their own buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "recording.hpp"
#include "sample_rows.hpp"

namespace logger2csv {

// A console line: the summary text and its line feed.
inline constexpr std::size_t console_line_max_chars = summary_text_max_chars + 1;

struct converted_blocks {
  char* rows_end;
  char* console_end;
  std::size_t recordings;  // converted, rows and console line
  // Of those, the ones whose stamps lie a whole number of days further apart
  // than logger.csv's duration shows (recording_clock().multi_day): their
  // rows give the times of day, not the days between.
  std::size_t multi_day;
};

// For every recording among the whole blocks of `blocks`, in order, writes its
// rows to `rows` and its console line, in `style`, to `console`; returns both
// ends and the counts. A part of a block at the end is passed over, as are
// blocks that are no recording. Writes at most console_line_max_chars to
// `console` per whole block. Each recording's rows may use rows_max_chars of
// `rows` from their start: room for rows_max_chars per whole block gives that,
// and so does room for the sum of the recordings' rows_chars_bound() and
// rows_max_chars more.
converted_blocks convert_blocks(std::span<const std::uint8_t> blocks, char* rows, char* console,
                                header_style style) noexcept;

}  // namespace logger2csv
