#include "console_output.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include "converter_harness.hpp"

namespace {

namespace fs = std::filesystem;
using namespace logger2csv;
using namespace logger2csv::testing_support;

// What a text-mode stream would have written for `text`.
std::string with_line_ends(const std::string& text) {
  std::string written;
  for (const char c : text) {
    if (c == '\n') {
      written += console_line_end;
    } else {
      written += c;
    }
  }
  return written;
}

// The bytes a console writing to a file of its own has written once `use`
// has run and the file is closed (Windows lets nobody read the file while the
// console holds it).
template <typename Use>
std::string written_by(Use use) {
  static console_output console;  // its buffer is too large for the stack
  console.used = 0;
  console.failed = false;
  temp_dir dir;
  const fs::path file = dir.path / "console.txt";
  if (!open_output(file.string().c_str(), {}, console.stream)) throw std::runtime_error("cannot open console.txt");
  use(console);
  EXPECT_TRUE(close_file(console.stream));
  return read_file(file);
}

TEST(ConsoleOutput, NothingLeavesBeforeAFlushOrAFullBuffer) {
  const std::string text = "Logge1,14/1/13 9:30:5,14/1/13 9:31:4\na header with\na line feed and \r a return\n";
  const auto print_lines = [&](console_output& console) {
    print(console, text.substr(0, text.find('\n') + 1));
    print(console, text.substr(text.find('\n') + 1));
  };
  EXPECT_EQ(written_by(print_lines), "");
  EXPECT_EQ(written_by([&](console_output& console) {
              print_lines(console);
              flush(console);
              flush(console);  // nothing more to write
            }),
            with_line_ends(text));
}

TEST(ConsoleOutput, TextFarLargerThanTheBufferLeavesWholeAndInOrder) {
  // Pieces of random length up to the largest print() takes, some of them
  // mostly line feeds, so that the buffer fills at every kind of place.
  std::mt19937 random(20261212);
  std::uniform_int_distribution<std::size_t> length(0, console_print_max_chars);
  std::string expected;
  const std::string written = written_by([&](console_output& console) {
    char next = 'a';
    while (expected.size() < 4 * console_buffer_chars) {
      std::string piece(length(random), '\n');
      const bool mostly_line_feeds = random() % 4 == 0;
      for (char& c : piece)
        if (random() % (mostly_line_feeds ? 8 : 40) != 0) c = next = next == 'z' ? 'a' : static_cast<char>(next + 1);
      print(console, piece);
      expected += with_line_ends(piece);
      ASSERT_LE(console.used, console_buffer_chars);
    }
    const std::string all_line_feeds(console_print_max_chars, '\n');
    print(console, all_line_feeds);
    expected += with_line_ends(all_line_feeds);
    flush(console);
  });
  EXPECT_TRUE(written == expected) << "the file differs from the text printed";
}

TEST(ConsoleOutput, WithoutAStreamTheTextIsDropped) {
  // Printed and flushed with no stream (standard output was missing), the
  // text is gone: a stream that comes later does not receive it.
  const std::string written = written_by([](console_output& console) {
    const file_handle file = console.stream;
    console.stream = file_handle{};
    print(console, "Logge1,14/1/13 9:30:5,14/1/13 9:31:4\n");
    flush(console);
    EXPECT_FALSE(console.failed);  // nothing was asked of a stream
    console.stream = file;
    print(console, "Logge2,14/1/13 9:30:5,14/1/13 9:31:4\n");
    flush(console);
    EXPECT_FALSE(console.failed);
  });
  EXPECT_EQ(written, with_line_ends("Logge2,14/1/13 9:30:5,14/1/13 9:31:4\n"));
}

// A stream that refuses a write (here a file open only for reading) marks the
// console failed for good, so that the program's exit status can tell of the
// lost text, and the text is not kept for a later flush.
TEST(ConsoleOutput, AFailedWriteIsRemembered) {
  temp_dir dir;
  const fs::path file = dir.path / "read-only.txt";
  write_file(file, "kept");
  static console_output console;  // its buffer is too large for the stack
  ASSERT_TRUE(open_input(file.string().c_str(), console.stream));
  print(console, "Logge1,14/1/13 9:30:5,14/1/13 9:31:4\n");
  EXPECT_FALSE(console.failed);  // nothing written yet
  flush(console);
  EXPECT_TRUE(console.failed);
  EXPECT_EQ(console.used, 0u);
  flush(console);
  EXPECT_TRUE(console.failed);
  EXPECT_TRUE(close_file(console.stream));
  EXPECT_EQ(read_file(file), "kept");
}

}  // namespace
