// logger2csv: converts the data logger's record file logger.bin in the
// current directory into logger.csv, one row per sample, and prints one
// summary line per recording on standard output.
//
// Exit status 0 after a complete run; 1, with one of the messages below on
// standard output, when a file cannot be opened, read or written. Arguments
// are ignored.
#include <string_view>

#include "console_output.hpp"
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

}  // namespace

int main() {
  if (!claim_standard_streams()) return 1;  // before any file is opened; nowhere to say it
  ignore_broken_pipe();
  static console_output console;  // its buffer is too large for the stack
  console.stream = standard_output();
  console.interactive = is_terminal(console.stream);
  file_handle input;
  file_handle output;
  if (!open_input(input_name, input)) return fail(console, "bin file open error\n");
  if (!open_output(output_name, input, output)) {
    close_file(input);
    return fail(console, "csv file open error\n");
  }
  const char* failure = convert_all(input, output, console);
  const bool closed = close_file(output);
  close_file(input);
  if (!failure && !closed) failure = "csv file write error\n";
  if (failure) return fail(console, failure);
  flush(console);
  return 0;
}
