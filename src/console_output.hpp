// The console summary lines, collected in the program's own fixed buffer and
// handed to the system in large writes: one system call for many lines,
// whatever standard output is (a file, a pipe, a terminal, Windows' console or
// NUL), instead of whatever a C runtime's buffering does there.
//
// The bytes are those a text-mode stream would write: on Windows every line
// feed of the text, including one inside a header text, leaves as CR LF.
// A failed write is remembered, not retried: the conversion goes on, so that
// logger.csv is still completed, and the program's exit status then tells that
// console text was lost.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform.hpp"

namespace logger2csv {

inline constexpr std::size_t console_buffer_chars = std::size_t{64} * 1024;
// The longest text one print() takes: even with every character a line feed
// made CR LF, it fits into an emptied buffer.
inline constexpr std::size_t console_print_max_chars = console_buffer_chars / console_line_end.size();

struct console_output {
  file_handle stream;  // standard output, or no file: the text is dropped
  // A terminal or console, where someone may be watching: the conversion then
  // masks control bytes of header texts and hands each chunk's lines over as
  // it goes, like a line-buffered stream. Elsewhere the lines are exact and go
  // out as the buffer fills, like a fully buffered stream's.
  bool interactive = false;
  bool failed = false;  // a write of the stream failed: text was lost
  std::size_t used = 0;
  char text[console_buffer_chars];
};

// Collects `text` (at most console_print_max_chars), writing the buffer out
// first if the text might not fit.
void print(console_output& console, std::string_view text) noexcept;

// Hands everything collected so far to the system; a failure sets `failed`.
void flush(console_output& console) noexcept;

}  // namespace logger2csv
