// logger2csv: converts the data logger's record file logger.bin in the
// current directory into logger.csv, one row per sample, and prints one
// summary line per recording on standard output.
//
// Exit status 0 after a complete run, with notes on standard error when
// logger.bin held what the outputs do not show; 1, with one of the messages
// below on standard output, when a file cannot be opened, read or written.
// --help and --version print their text and touch no file; other arguments
// are ignored.
#include <string_view>

#include "command_line.hpp"
#include "console_output.hpp"
#include "conversion_notes.hpp"
#include "parallel_conversion.hpp"
#include "platform.hpp"

using namespace logger2csv;

namespace {

constexpr char input_name[] = "logger.bin";
constexpr char output_name[] = "logger.csv";

// The message follows every console line printed before it.
int fail(console_output& console, std::string_view message) {
  print(console, message);
  flush(console);
  return 1;
}

// After the console lines, so that a terminal shows the notes last.
void note(console_output& notes, const conversion_tally& tally) {
  char text[notes_max_chars];
  print(notes, {text, write_notes(text, tally)});
  flush(notes);
}

}  // namespace

int main(int argc, char** argv) {
  if (!claim_standard_streams()) return 1;  // before any file is opened; nowhere to say it
  ignore_broken_pipe();
  static console_output console;  // its buffer is too large for the stack
  console.stream = standard_output();
  console.interactive = is_terminal(console.stream);
  if (const std::string_view text = requested_text(argc, argv); !text.empty()) {
    print(console, text);
    flush(console);
    return 0;
  }
  static console_output notes;  // on standard error
  notes.stream = standard_error();
  file_handle input;
  file_handle output;
  if (!open_input(input_name, input)) return fail(console, "bin file open error\n");
  if (!open_output(output_name, input, output)) {
    close_file(input);
    return fail(console, "csv file open error\n");
  }
  conversion_tally tally;
  const char* failure = convert_all(input, output, console, tally);
  const bool closed = close_file(output);
  close_file(input);
  if (!failure && !closed) failure = "csv file write error\n";
  if (failure) return fail(console, failure);
  flush(console);
  note(notes, tally);
  return 0;
}
