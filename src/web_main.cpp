// The converter's entry point for the web page: a WebAssembly module with no
// system interface of its own. The page hands it logger.bin one piece at a
// time and takes back that piece's rows, console lines and recordings; the
// same units as the program make every byte, so the page's logger.csv is the
// program's.
//
// A piece is read into piece_input() and converted by convert_piece(bytes):
// the whole blocks among its first `bytes` bytes are converted, and a part of
// a block after them is ignored, as the program ignores a trailing part of the
// file. The page passes pieces of whole blocks, and the file's last piece as
// it is. Everything convert_piece() leaves stays valid until the next call.
// convert_recording() does the same for one recording the page plots.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "block_conversion.hpp"
#include "clock_times.hpp"

namespace {

using namespace logger2csv;

constexpr std::size_t piece_blocks = 256;
constexpr std::size_t piece_bytes = piece_blocks * block_size;

// One recording of a piece, as the page lists it.
struct recording_entry {
  std::uint32_t block;         // its block's number within the piece
  std::uint32_t stated_count;  // the sample count the block states
  std::uint32_t rows;          // the rows written: at most the samples the block holds
};

std::uint8_t input[piece_bytes];
char csv[piece_blocks * rows_max_chars];
// The console lines in the terminal style: a web page shows text as a
// terminal does.
char console[piece_blocks * console_line_max_chars];
recording_entry recordings[piece_blocks];
// Each listed recording's start and stop stamps as seconds since 1970 on the
// logger's clock (clock_times.hpp), NaN for a stamp that is no date: the page
// lists dates by the program's own rule.
double listed_seconds[2 * piece_blocks];
std::size_t csv_used = 0;
std::size_t console_used = 0;

}  // namespace

#define WEB_EXPORT(name) extern "C" __attribute__((export_name(#name)))

WEB_EXPORT(piece_input) std::uint8_t* piece_input() { return input; }
WEB_EXPORT(piece_input_capacity) std::size_t piece_input_capacity() { return piece_bytes; }

namespace {

// Describes the recordings among the whole blocks of the first `bytes` of
// input in recordings[]; with `console_lines`, writes their console lines
// too. Returns the number found.
std::size_t list_recordings(std::size_t bytes, bool console_lines) {
  std::size_t found = 0;
  char* line = console;
  for (std::size_t at = 0; at + block_size <= bytes; at += block_size) {
    const block_bytes block{input + at, block_size};
    if (!is_recording(block)) continue;
    const auto seconds_or_nan = [](std::optional<std::int64_t> seconds) {
      return seconds ? static_cast<double>(*seconds) : std::numeric_limits<double>::quiet_NaN();
    };
    listed_seconds[2 * found] = seconds_or_nan(stamp_clock_seconds(start_stamp(block)));
    listed_seconds[2 * found + 1] = seconds_or_nan(stamp_clock_seconds(stop_stamp(block)));
    recordings[found++] = {static_cast<std::uint32_t>(at / block_size), sample_count(block),
                           static_cast<std::uint32_t>(row_count(block))};
    if (console_lines) {
      line = write_summary_text(line, block, header_style::terminal_safe);
      *line++ = '\n';
    }
  }
  if (console_lines) console_used = static_cast<std::size_t>(line - console);
  return found;
}

}  // namespace

// Converts the whole blocks among the first `bytes` (at most
// piece_input_capacity()) of piece_input(). Returns the number of recordings
// found; piece_recordings() describes them.
WEB_EXPORT(convert_piece) std::size_t convert_piece(std::size_t bytes) {
  bytes = std::min(bytes, piece_bytes);
  const converted_blocks ends = convert_blocks({input, bytes}, csv, console, header_style::terminal_safe);
  csv_used = static_cast<std::size_t>(ends.rows_end - csv);
  console_used = static_cast<std::size_t>(ends.console_end - console);
  return list_recordings(bytes, false);
}

// The listing of a piece without its rows, for showing the recordings before
// logger.csv is made: console lines and piece_recordings() as
// convert_piece() leaves them, piece_csv_size() 0.
WEB_EXPORT(list_piece) std::size_t list_piece(std::size_t bytes) {
  bytes = std::min(bytes, piece_bytes);
  csv_used = 0;
  return list_recordings(bytes, true);
}

WEB_EXPORT(piece_csv) const char* piece_csv() { return csv; }
WEB_EXPORT(piece_csv_size) std::size_t piece_csv_size() { return csv_used; }
WEB_EXPORT(piece_console) const char* piece_console() { return console; }
WEB_EXPORT(piece_console_size) std::size_t piece_console_size() { return console_used; }
// Three 32-bit numbers per recording: block, stated count, rows.
WEB_EXPORT(piece_recordings) const recording_entry* piece_recordings() { return recordings; }
// Two doubles per recording, in the same order: its start and stop stamps'
// seconds since 1970, NaN for no date.
WEB_EXPORT(piece_stamp_seconds) const double* piece_stamp_seconds() { return listed_seconds; }

namespace {

double elapsed[samples_capacity];
double interval = 0;
double duration = 0;
// The recording's samples on the logger's clock (clock_times.hpp): each row's
// hundredths after the start, the start's seconds (NaN when undated), whether
// they are spread over the stamps' whole days, that span (else the duration)
// and the seconds between samples on the clock.
std::int64_t clock_rows[samples_capacity];
double clock_hundredths_out[samples_capacity];
double clock_start = 0;
bool clock_multi_day = false;
double clock_span = 0;
double clock_interval = 0;

}  // namespace

// Converts the one block at the start of piece_input(), for a plot: when it
// is a recording, its rows to piece_csv(), the doubles they are written from
// to recording_elapsed(), its sample interval (0 for a count of 0) to
// recording_interval() and its duration to recording_duration(), and its
// samples on the clock to the recording_clock_*() results. Returns the number
// of rows; 0 for a block that is no recording.
WEB_EXPORT(convert_recording) std::size_t convert_recording() {
  const block_bytes block{input, block_size};
  csv_used = 0;
  interval = 0;
  duration = 0;
  clock_start = std::numeric_limits<double>::quiet_NaN();
  clock_multi_day = false;
  clock_span = 0;
  clock_interval = 0;
  if (!is_recording(block)) return 0;
  duration = recording_duration(block);
  csv_used =
      static_cast<std::size_t>(write_sample_rows(std::span<char, rows_max_chars>{csv, rows_max_chars}, block) - csv);
  if (sample_count(block) > 0) interval = sample_interval(block);
  const std::size_t rows = elapsed_times(elapsed, block);
  const clock_spread spread = recording_clock(block);
  clock_hundredths(clock_rows, block, spread, elapsed);
  // -0 where logger.csv writes "-0.00", so that the page writes the very text back.
  for (std::size_t i = 0; i < rows; i++) {
    const bool negative_zero = !spread.multi_day && clock_rows[i] == 0 && std::signbit(elapsed[i]);
    clock_hundredths_out[i] = negative_zero ? -0.0 : static_cast<double>(clock_rows[i]);
  }
  if (spread.dated) clock_start = static_cast<double>(spread.start);
  clock_multi_day = spread.multi_day;
  clock_span = spread.span;
  clock_interval = spread.multi_day ? spread.span / sample_count(block) : interval;
  return rows;
}

WEB_EXPORT(recording_elapsed) const double* recording_elapsed() { return elapsed; }
WEB_EXPORT(recording_interval) double recording_interval() { return interval; }
WEB_EXPORT(recording_duration) double recording_duration_seconds() { return duration; }
WEB_EXPORT(recording_clock_hundredths) const double* recording_clock_hundredths() { return clock_hundredths_out; }
WEB_EXPORT(recording_clock_start) double recording_clock_start() { return clock_start; }
WEB_EXPORT(recording_clock_multi_day) int recording_clock_multi_day() { return clock_multi_day ? 1 : 0; }
WEB_EXPORT(recording_clock_span) double recording_clock_span() { return clock_span; }
WEB_EXPORT(recording_clock_interval) double recording_clock_interval() { return clock_interval; }
