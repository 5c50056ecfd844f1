// logger2csv: converts the data logger's record file logger.bin in the
// current directory into logger.csv, one row per sample, and prints one
// summary line per recording on standard output.
//
// Exit status 0 after a complete run, with notes on standard error when
// logger.bin held what the outputs do not show; 1, with one of the messages
// below on standard output, when a file cannot be opened, read or written,
// and also when console text was lost (after logger.csv is complete and
// closed). --help, -h, /? and --version print their text and touch no file;
// other arguments are ignored.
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

// The message follows every console line printed before it; where standard
// output has failed, it goes to standard error instead, so that it is seen.
int fail(console_output& console, console_output& notes, std::string_view message) {
  print(console, message);
  flush(console);
  if (console.failed) {
    print(notes, message);
    flush(notes);
  }
  return 1;
}

// A standard stream that is one of the two files gets nothing at all: the
// console text would be appended to logger.bin or land among logger.csv's
// rows. The run is then refused before either file is opened, with the
// message of the file concerned on whichever stream is neither file. Returns
// that message, or an empty one when both streams are safe.
std::string_view refuse_streams_on_files(console_output& console, console_output& notes) {
  std::string_view message;
  for (console_output* stream : {&console, &notes}) {
    const bool on_input = is_named_file(stream->stream, input_name);
    const bool on_output = is_named_file(stream->stream, output_name);
    if (on_input) message = "bin file open error\n";
    if (on_output && message.empty()) message = "csv file open error\n";
    if (on_input || on_output) stream->stream = file_handle{};
  }
  return message;
}

// After the console lines, so that a terminal shows the notes last. Console
// text that was lost is said first, and makes the run a failure, though
// logger.csv is whole.
int finish(console_output& console, console_output& notes, const conversion_tally* tally) {
  flush(console);
  if (console.failed) print(notes, "console write error\n");
  if (tally) {
    char text[notes_max_chars];
    print(notes, {text, write_notes(text, *tally)});
  }
  flush(notes);
  return console.failed || notes.failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool output_was_closed = false;
  if (!claim_standard_streams(output_was_closed)) return 1;  // before any file is opened; nowhere to say it
  ignore_broken_pipe();
  static console_output console;  // its buffer is too large for the stack
  console.stream = standard_output();
  console.interactive = is_terminal(console.stream);
  static console_output notes;  // on standard error
  notes.stream = standard_error();
  if (const std::string_view text = requested_text(argc, argv); !text.empty()) {
    // The text is all this run is for: lost, even to a closed stream, it is
    // a failure.
    console.failed = output_was_closed || console.stream == file_handle{};
    print(console, text);
    return finish(console, notes, nullptr);
  }
  if (const std::string_view message = refuse_streams_on_files(console, notes); !message.empty()) {
    if (console.stream == file_handle{}) return fail(notes, notes, message);
    return fail(console, notes, message);
  }
  file_handle input;
  file_handle output;
  if (!open_input(input_name, input)) return fail(console, notes, "bin file open error\n");
  if (!open_output(output_name, input, output)) {
    close_file(input);
    return fail(console, notes, "csv file open error\n");
  }
  conversion_tally tally;
  const char* failure = convert_all(input, output, console, tally);
  const bool closed = close_file(output);
  close_file(input);
  if (!failure && !closed) failure = "csv file write error\n";
  if (failure) return fail(console, notes, failure);
  return finish(console, notes, &tally);
}
