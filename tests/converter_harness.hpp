// Runs the built converter in a directory of its own and captures what it
// leaves behind, for the end-to-end tests; the same calls on POSIX systems and
// on Windows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace logger2csv::testing_support {

// A fresh empty directory, removed with everything in it at scope exit.
struct temp_dir {
  std::filesystem::path path;
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
};

enum class console {
  pipe,                      // standard output is a pipe read to the end
  pipe_closed_after_a_line,  // the reader goes away after the first line
  terminal,                  // POSIX: a pseudo-terminal in raw mode (no CR added)
};

struct run_result {
  int exit_status = -1;             // -1 when the process did not exit normally
  std::string out;                  // standard output
  std::string err;                  // standard error
  std::size_t peak_memory_kib = 0;  // peak resident memory; 0 where not known
};

// A standard stream the converter is started without.
enum class missing_stream {
  closed,  // POSIX: the descriptor is closed; Windows: no handle at all
  stale,   // Windows: a handle value the converter is not given (see run_converter)
};

// A standard stream sent to a file instead, as a shell's `>file`, `>>file` or
// `2>file` does: `file` is opened in the converter's directory (or at an
// absolute path) before it starts.
struct redirection {
  int stream = 1;  // 1 (output) or 2 (error)
  std::string file;
  bool append = false;  // `>>`: the stream writes at the file's end; else the file is emptied first
};

struct run_options {
  std::vector<std::string> args{};
  console mode = console::pipe;
  std::vector<int> missing_streams{};  // of 0 (input), 1 (output), 2 (error)
  missing_stream how_missing = missing_stream::closed;
  std::intptr_t stale_value = 0;            // the handle value a `stale` stream is given
  std::vector<std::string> environment{};   // NAME=value, added to the test's own
  std::vector<redirection> redirections{};  // a redirected stream reads as "" in run_result
};

// Runs the converter with `dir` as its current directory. Throws
// std::runtime_error when the run cannot be set up, e.g. a `terminal` where
// this harness has none. A missing standard output or error reads as "".
run_result run_converter(const std::filesystem::path& dir, const run_options& options);
run_result run_converter(const std::filesystem::path& dir, const std::vector<std::string>& args = {},
                         console mode = console::pipe);

// Console text as the converter prints `lines` ("\n"-ended): the same on
// POSIX, and with CR LF line ends on Windows, whose console is in text mode.
std::string console_text(std::string_view lines);

std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& bytes);

// Another program's hold on a file, as long as this object lives:
// `sharing_reads` lets others read it (POSIX: a shared flock; Windows: sharing
// for reading only), `exclusively` lets nobody else in (POSIX: an exclusive
// flock; Windows: no sharing). held() is false if the hold was refused.
enum class hold { sharing_reads, exclusively };

struct held_file {
  held_file(const std::filesystem::path& file, hold how);
  ~held_file();
  held_file(const held_file&) = delete;
  held_file& operator=(const held_file&) = delete;
  bool held() const;

 private:
  std::intptr_t native_;  // a descriptor or a HANDLE
};

}  // namespace logger2csv::testing_support
