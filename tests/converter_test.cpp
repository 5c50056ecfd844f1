// End to end: the built converter, run in a temporary directory on logger.bin
// files made here, with whole outputs compared byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#endif
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include "block_conversion.hpp"
#include "clock_times.hpp"
#include "conversion_check.hpp"
#include "converter_harness.hpp"
#include "logger_files.hpp"
#include "parallel_conversion.hpp"

namespace {

namespace fs = std::filesystem;
using namespace logger2csv;
using namespace logger2csv::builder;
using namespace logger2csv::testing_support;

std::string bytes_of(const std::vector<block>& blocks, std::size_t trailing = 0, std::uint8_t trailing_byte = 0) {
  std::string file;
  for (const auto& b : blocks) file.append(b.begin(), b.end());
  return file.append(trailing, static_cast<char>(trailing_byte));
}

const block worked_example = make_block({.count = 3, .samples = {0x10, -2, 0x7F}});
const std::string worked_line = "LoggeABCDEFGH,14/1/13 9:30:5,14/1/13 9:31:4\n";
const std::string worked_console = console_text(worked_line);
const std::string worked_csv = "14/1/13 9:30:5,0.00,16\r\n14/1/13 9:30:5,20.00,-2\r\n14/1/13 9:30:5,40.00,127\r\n";

// The notes on standard error after a complete run on a logger.bin of `bytes`
// bytes with `recordings` recordings, `multi_day` of them lasting whole days
// longer than logger.csv shows, as the console shows them.
std::string notes_for(std::uint64_t bytes, std::uint64_t recordings, std::uint64_t multi_day) {
  std::string notes;
  if (bytes > 0 && recordings == 0)
    notes += "logger.bin holds no recording in its " + std::to_string(bytes) + (bytes == 1 ? " byte\n" : " bytes\n");
  if (multi_day == 1)
    notes +=
        "1 recording lasts whole days longer than its times of day in logger.csv show;"
        " the web page and the Python reader place it on its days\n";
  if (multi_day > 1)
    notes += std::to_string(multi_day) +
             " recordings last whole days longer than their times of day in logger.csv show;"
             " the web page and the Python reader place them on their days\n";
  if (const std::uint64_t rest = bytes % block_size; rest == 1)
    notes += "the last byte of logger.bin is not a whole block and was ignored\n";
  else if (rest > 1)
    notes += "the last " + std::to_string(rest) + " bytes of logger.bin are not a whole block and were ignored\n";
  return console_text(notes);
}

// The same for `file`, its recordings counted here.
std::string notes_for(const std::vector<std::uint8_t>& file) {
  std::uint64_t recordings = 0;
  std::uint64_t multi_day = 0;
  for (std::size_t at = 0; at + block_size <= file.size(); at += block_size) {
    const block_bytes b{file.data() + at, block_size};
    if (!is_recording(b)) continue;
    ++recordings;
    if (recording_clock(b).multi_day) ++multi_day;
  }
  return notes_for(file.size(), recordings, multi_day);
}

// What the program's threads must give for `file`, as the console shows it.
std::pair<std::string, std::string> converted_in_order(const std::vector<std::uint8_t>& file) {
  auto [csv, console] = checking::converted_in_order(file, header_style::raw);
  return {std::move(csv), console_text(console)};
}

struct fixture {
  const char* name;
  std::string bin;
  std::string console;
  std::string csv;
  std::string notes = "";  // on standard error, "\n"-ended
};

std::string full_recording_rows() {
  std::string rows;
  for (int i = 0; i < 224; ++i)
    rows += "14/1/13 0:0:0," + std::to_string(i) + ".00," + std::to_string(static_cast<std::int8_t>(i)) + "\r\n";
  return rows;
}

// Samples 0, 1, 2, ... count - 1.
std::vector<int> counting_samples(int count) {
  std::vector<int> samples;
  for (int i = 0; i < count; ++i) samples.push_back(i);
  return samples;
}

// From 12:00:00 to 12:00:`stop_seconds`, samples 0, 1, 2, ...
block ticking(std::string_view header, std::uint8_t stop_seconds, std::uint8_t count) {
  return make_block({.header = header,
                     .start = stamp(0x14, 0x02, 0x01, 0x12, 0x00, 0x00),
                     .stop = stamp(0x14, 0x02, 0x01, 0x12, 0x00, stop_seconds),
                     .count = count,
                     .samples = counting_samples(count)});
}

std::vector<fixture> fixtures() {
  const block last_piece = make_block({.header = "LoggeTRAILING", .count = 1});
  // Stamps a day and a second apart, which logger.csv takes for one second.
  const block day_apart = make_block({.header = "LoggeDAY-LATE",
                                      .start = stamp(0x14, 0x03, 0x01, 0x12, 0x00, 0x00),
                                      .stop = stamp(0x14, 0x03, 0x02, 0x12, 0x00, 0x00),
                                      .count = 2,
                                      .samples = {1, 2}});
  const std::string day_apart_line = "LoggeDAY-LATE,14/3/1 12:0:0,14/3/2 12:0:0\n";
  const std::string day_apart_csv = "14/3/1 12:0:0,0.00,1\r\n14/3/1 12:0:0,0.50,2\r\n";
  // Two days less a second: logger.csv's duration is 0.
  const block two_days = make_block({.header = "LoggeTWO-DAYS",
                                     .start = stamp(0x14, 0x03, 0x01, 0x08, 0x00, 0x00),
                                     .stop = stamp(0x14, 0x03, 0x03, 0x07, 0x59, 0x59),
                                     .count = 1,
                                     .samples = {-5}});
  // Days apart too, but with no samples to spread, or a start that is no
  // date (month 13): not on the logger's clock.
  const block no_samples = make_block({.header = "LoggeNO-COUNT",
                                       .start = stamp(0x14, 0x03, 0x01, 0x12, 0x00, 0x00),
                                       .stop = stamp(0x14, 0x03, 0x05, 0x12, 0x00, 0x00),
                                       .count = 0});
  const block undated = make_block({.header = "LoggeUNDATED1",
                                    .start = stamp(0x14, 0x13, 0x01, 0x12, 0x00, 0x00),
                                    .stop = stamp(0x14, 0x03, 0x05, 0x12, 0x00, 0x00),
                                    .count = 1,
                                    .samples = {7}});
  const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(584, '\0');
  return {
      {"empty file", "", "", ""},
      {"worked example", bytes_of({worked_example}), worked_line, worked_csv},
      {"trailing 44 bytes ignored", bytes_of({worked_example}, 44, 'L'), worked_line, worked_csv,
       "the last 44 bytes of logger.bin are not a whole block and were ignored\n"},
      {"trailing piece of a recording ignored",
       bytes_of({worked_example}) + std::string(last_piece.begin(), last_piece.end() - 1), worked_line, worked_csv,
       "the last 255 bytes of logger.bin are not a whole block and were ignored\n"},
      {"no recording: another file under the name", png, "", "",
       "logger.bin holds no recording in its 600 bytes\n"
       "the last 88 bytes of logger.bin are not a whole block and were ignored\n"},
      {"no recording in whole blocks",
       bytes_of({filled_block(0xFF), make_block({.header = "loggeABCDEFGH", .count = 1}), filled_block(0)}), "", "",
       "logger.bin holds no recording in its 768 bytes\n"},
      {"a single byte", "L", "", "",
       "logger.bin holds no recording in its 1 byte\n"
       "the last byte of logger.bin is not a whole block and was ignored\n"},
      {"one recording whole days longer than its times of day", bytes_of({day_apart}), day_apart_line, day_apart_csv,
       "1 recording lasts whole days longer than its times of day in logger.csv show;"
       " the web page and the Python reader place it on its days\n"},
      {"recordings whole days longer among others, and a byte at the end",
       bytes_of({worked_example, day_apart, no_samples, undated, two_days}, 1, 'L'),
       worked_line + day_apart_line +
           "LoggeNO-COUNT,14/3/1 12:0:0,14/3/5 12:0:0\n"
           "LoggeUNDATED1,14/13/1 12:0:0,14/3/5 12:0:0\n"
           "LoggeTWO-DAYS,14/3/1 8:0:0,14/3/3 7:59:59\n",
       worked_csv + day_apart_csv + "14/13/1 12:0:0,0.00,7\r\n14/3/1 8:0:0,0.00,-5\r\n",
       "2 recordings last whole days longer than their times of day in logger.csv show;"
       " the web page and the Python reader place them on their days\n"
       "the last byte of logger.bin is not a whole block and was ignored\n"},
      {"blocks that are not recordings skipped",
       bytes_of({filled_block(0), make_block({.header = "loggeABCDEFGH", .count = 1}),
                 make_block({.header = "LoggeABCDEFG", .count = 1}),
                 make_block({.header = "LoggeFIRST-01", .count = 3, .samples = {0x10, -2, 0x7F}}), filled_block(0xFF),
                 make_block({.header = "LoggeSECOND-2", .count = 0}),
                 make_block({.header = "LoggeABCDEFGHI", .count = 1}),
                 make_block({.header = "LoggeTHIRD-03",
                             .start = stamp(0x14, 0x01, 0x13, 0x23, 0x59, 0x50),
                             .stop = stamp(0x14, 0x01, 0x14, 0x00, 0x00, 0x09),
                             .count = 4,
                             .samples = {-128, -1, 0, 127}})}),
       "LoggeFIRST-01,14/1/13 9:30:5,14/1/13 9:31:4\n"
       "LoggeSECOND-2,14/1/13 9:30:5,14/1/13 9:31:4\n"
       "LoggeTHIRD-03,14/1/13 23:59:50,14/1/14 0:0:9\n",
       worked_csv + "14/1/13 23:59:50,0.00,-128\r\n14/1/13 23:59:50,5.00,-1\r\n"
                    "14/1/13 23:59:50,10.00,0\r\n14/1/13 23:59:50,15.00,127\r\n"},
      {"exact and near ties",
       bytes_of(
           {ticking("LoggeEIGHTHS1", 0x00, 8), ticking("LoggeTWENTY4S", 0x00, 24), ticking("LoggeFORTY-43", 0x42, 40)}),
       "LoggeEIGHTHS1,14/2/1 12:0:0,14/2/1 12:0:0\n"
       "LoggeTWENTY4S,14/2/1 12:0:0,14/2/1 12:0:0\n"
       "LoggeFORTY-43,14/2/1 12:0:0,14/2/1 12:0:42\n",
       // Eighths: exact halves round up. 1/24 summed: the sixteenth row is
       // 0.62499999999999989, so 0.62 (15/24 would give 0.63). 43/40 = 1.075 is
       // the double 1.07499999999999996, whose 17 digits 1.0750000000000000
       // round up to 1.08.
       "14/2/1 12:0:0,0.00,0\r\n14/2/1 12:0:0,0.13,1\r\n14/2/1 12:0:0,0.25,2\r\n14/2/1 12:0:0,0.38,3\r\n"
       "14/2/1 12:0:0,0.50,4\r\n14/2/1 12:0:0,0.63,5\r\n14/2/1 12:0:0,0.75,6\r\n14/2/1 12:0:0,0.88,7\r\n"
       "14/2/1 12:0:0,0.00,0\r\n14/2/1 12:0:0,0.04,1\r\n14/2/1 12:0:0,0.08,2\r\n14/2/1 12:0:0,0.13,3\r\n"
       "14/2/1 12:0:0,0.17,4\r\n14/2/1 12:0:0,0.21,5\r\n14/2/1 12:0:0,0.25,6\r\n14/2/1 12:0:0,0.29,7\r\n"
       "14/2/1 12:0:0,0.33,8\r\n14/2/1 12:0:0,0.38,9\r\n14/2/1 12:0:0,0.42,10\r\n14/2/1 12:0:0,0.46,11\r\n"
       "14/2/1 12:0:0,0.50,12\r\n14/2/1 12:0:0,0.54,13\r\n14/2/1 12:0:0,0.58,14\r\n14/2/1 12:0:0,0.62,15\r\n"
       "14/2/1 12:0:0,0.67,16\r\n14/2/1 12:0:0,0.71,17\r\n14/2/1 12:0:0,0.75,18\r\n14/2/1 12:0:0,0.79,19\r\n"
       "14/2/1 12:0:0,0.83,20\r\n14/2/1 12:0:0,0.87,21\r\n14/2/1 12:0:0,0.92,22\r\n14/2/1 12:0:0,0.96,23\r\n"
       "14/2/1 12:0:0,0.00,0\r\n14/2/1 12:0:0,1.08,1\r\n14/2/1 12:0:0,2.15,2\r\n14/2/1 12:0:0,3.22,3\r\n"
       "14/2/1 12:0:0,4.30,4\r\n14/2/1 12:0:0,5.38,5\r\n14/2/1 12:0:0,6.45,6\r\n14/2/1 12:0:0,7.53,7\r\n"
       "14/2/1 12:0:0,8.60,8\r\n14/2/1 12:0:0,9.67,9\r\n14/2/1 12:0:0,10.75,10\r\n14/2/1 12:0:0,11.82,11\r\n"
       "14/2/1 12:0:0,12.90,12\r\n14/2/1 12:0:0,13.97,13\r\n14/2/1 12:0:0,15.05,14\r\n14/2/1 12:0:0,16.12,15\r\n"
       "14/2/1 12:0:0,17.20,16\r\n14/2/1 12:0:0,18.27,17\r\n14/2/1 12:0:0,19.35,18\r\n14/2/1 12:0:0,20.42,19\r\n"
       "14/2/1 12:0:0,21.50,20\r\n14/2/1 12:0:0,22.57,21\r\n14/2/1 12:0:0,23.65,22\r\n14/2/1 12:0:0,24.72,23\r\n"
       "14/2/1 12:0:0,25.80,24\r\n14/2/1 12:0:0,26.87,25\r\n14/2/1 12:0:0,27.95,26\r\n14/2/1 12:0:0,29.02,27\r\n"
       "14/2/1 12:0:0,30.10,28\r\n14/2/1 12:0:0,31.17,29\r\n14/2/1 12:0:0,32.25,30\r\n14/2/1 12:0:0,33.32,31\r\n"
       "14/2/1 12:0:0,34.40,32\r\n14/2/1 12:0:0,35.47,33\r\n14/2/1 12:0:0,36.55,34\r\n14/2/1 12:0:0,37.63,35\r\n"
       "14/2/1 12:0:0,38.70,36\r\n14/2/1 12:0:0,39.78,37\r\n14/2/1 12:0:0,40.85,38\r\n14/2/1 12:0:0,41.93,39\r\n"},
      {"count above the block's samples",
       bytes_of({make_block({.start = stamp(0x14, 0x01, 0x13, 0, 0, 0),
                             .stop = stamp(0x14, 0x01, 0x13, 0, 0x04, 0x14),
                             .count = 255,
                             .samples = counting_samples(224)})}),
       "LoggeABCDEFGH,14/1/13 0:0:0,14/1/13 0:4:14\n", full_recording_rows()},
      {"stamps that are not BCD",
       bytes_of({make_block({.header = "Logge\x80\xff\x01\x7f\x1b[0m",
                             .start = stamp(0x1A, 0x80, 0xFF, 0xFF, 0x00, 0x00),
                             .stop = stamp(0x00, 0x00, 0x00, 0x00, 0x00, 0x00),
                             .count = 3,
                             .samples = {-128, -1, 0}})}),
       "Logge\x80\xff\x01\x7f\x1b[0m,1a/80/ff ff:0:0,0/0/0 0:0:0\n",
       "1a/80/ff ff:0:0,0.00,-128\r\n1a/80/ff ff:0:0,-169199.67,-1\r\n1a/80/ff ff:0:0,-338399.33,0\r\n"},
  };
}

TEST(Converter, FixturesGiveTheirWholeOutputs) {
  for (const auto& f : fixtures()) {
    SCOPED_TRACE(f.name);
    temp_dir dir;
    write_file(dir.path / "logger.bin", f.bin);
    write_file(dir.path / "logger.csv", std::string(10000, 'x'));  // a longer file from before: emptied
    const run_result run = run_converter(dir.path);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, console_text(f.console));
    EXPECT_EQ(run.err, console_text(f.notes));
    EXPECT_EQ(read_file(dir.path / "logger.csv"), f.csv);
    EXPECT_EQ(read_file(dir.path / "logger.bin"), f.bin);
  }
}

// The bytes of logger.bin and logger.csv, or a note for what is not a regular
// file.
std::pair<std::string, std::string> files_in(const temp_dir& dir) {
  const auto bytes = [&](const char* name) {
    const fs::path file = dir.path / name;
    return fs::is_regular_file(file) ? read_file(file) : std::string("(not a regular file)");
  };
  return {bytes("logger.bin"), bytes("logger.csv")};
}

// An opening failure: its message alone on standard output and status 1.
void expect_opening_failure(const run_result& run, const std::string& message) {
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, console_text(message));
  EXPECT_EQ(run.err, "");
}

// ... and the files left as they were.
void expect_opening_failure(const temp_dir& dir, const std::string& message) {
  const auto before = files_in(dir);
  expect_opening_failure(run_converter(dir.path), message);
  EXPECT_EQ(files_in(dir), before);
}

void expect_worked_example_converted(const fs::path& dir, const run_result& run) {
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, worked_console);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(dir / "logger.csv"), worked_csv);
}

void expect_worked_example_converted(const temp_dir& dir, const run_result& run) {
  expect_worked_example_converted(dir.path, run);
}

#ifdef FAILING_CALLS_LIBRARY
// Runs the converter with system calls that fail as `settings` ask (see
// failing_calls.cpp).
run_options with_failing_calls(std::vector<std::string> settings) {
  settings.push_back("LD_PRELOAD=" FAILING_CALLS_LIBRARY);
  return {.environment = std::move(settings)};
}
#endif

// A number of conversion threads to run with, and how to get it.
struct thread_count {
  std::string name;
  std::size_t threads;                   // 0: as many as the machine gives
  std::vector<std::string> environment;  // for failing_calls.cpp
};

// Every test of what the threads put out runs with each of these: on Linux
// every count from 1 to max_conversion_threads, whatever cores the machine
// has, by faking the cores the process may use (failing_calls.cpp); elsewhere
// the machine's own count.
std::vector<thread_count> thread_counts() {
#ifdef FAILING_CALLS_LIBRARY
  std::vector<thread_count> counts;
  for (std::size_t n = 1; n <= max_conversion_threads; ++n)
    counts.push_back({std::to_string(n) + " thread(s)", n, {"LOGGER2CSV_TEST_CORES=" + std::to_string(n)}});
  return counts;
#else
  return {{"the machine's threads", 0, {}}};
#endif
}

// Options for a run with `count` threads and the further `settings` of
// failing_calls.cpp (none where it is not preloaded).
run_options with_threads([[maybe_unused]] const thread_count& count,
                         [[maybe_unused]] std::vector<std::string> settings = {}) {
#ifdef FAILING_CALLS_LIBRARY
  settings.insert(settings.end(), count.environment.begin(), count.environment.end());
  return with_failing_calls(std::move(settings));
#else
  return {};
#endif
}

TEST(Converter, MissingInputCreatesNoOutput) {
  temp_dir dir;
  expect_opening_failure(dir, "bin file open error\n");
  EXPECT_FALSE(fs::exists(dir.path / "logger.csv"));
}

TEST(Converter, MissingInputLeavesAnEarlierOutputAlone) {
  temp_dir dir;
  write_file(dir.path / "logger.csv", worked_csv);
  expect_opening_failure(dir, "bin file open error\n");
}

TEST(Converter, InputSharedWithAnotherReaderConverts) {
  temp_dir dir;
  write_file(dir.path / "logger.bin", bytes_of({worked_example}));
  held_file reader(dir.path / "logger.bin", hold::sharing_reads);
  ASSERT_TRUE(reader.held());
  expect_worked_example_converted(dir, run_converter(dir.path));
}

TEST(Converter, FilesHeldByOtherProgramsAreOpeningFailures) {
  struct held_case {
    const char* name;
    hold how;
    const char* message;
  };
  const held_case cases[] = {
      {"logger.bin", hold::exclusively, "bin file open error\n"},    // a program writing the input
      {"logger.csv", hold::exclusively, "csv file open error\n"},    // another converter
      {"logger.csv", hold::sharing_reads, "csv file open error\n"},  // even a reader of the output
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.how == hold::exclusively ? " exclusively" : " sharing reads"));
    temp_dir dir;
    write_file(dir.path / "logger.bin", bytes_of({worked_example}));
    write_file(dir.path / "logger.csv", "another converter's rows\r\n");
    const auto before = files_in(dir);
    {
      held_file other(dir.path / c.name, c.how);
      ASSERT_TRUE(other.held());
      expect_opening_failure(run_converter(dir.path), c.message);
    }
    EXPECT_EQ(files_in(dir), before);  // read once released: Windows lets nobody read an exclusively held file
    expect_worked_example_converted(dir, run_converter(dir.path));  // once released, it converts
  }
}

TEST(Converter, OutputThatCannotBeOpenedForWriting) {
  temp_dir dir;
  write_file(dir.path / "logger.bin", bytes_of({worked_example}));
  fs::create_directory(dir.path / "logger.csv");
  expect_opening_failure(dir, "csv file open error\n");
  EXPECT_TRUE(fs::is_directory(dir.path / "logger.csv"));
}

// logger.csv that is logger.bin under another name is refused before anything
// is emptied, in every state the converter may start in: where locks work the
// two locks conflict as well, but on a file system that cannot lock only the
// files' identity tells, and without standard output nothing can be said.
TEST(Converter, OutputLinkedToTheInputNeverEmptiesIt) {
  using link_maker = void (*)(const fs::path&, const fs::path&);
  const std::pair<const char*, link_maker> links[] = {
      {"symbolic link", [](const fs::path& to, const fs::path& link) { fs::create_symlink(to, link); }},
      {"hard link", [](const fs::path& to, const fs::path& link) { fs::create_hard_link(to, link); }},
      {"symbolic link to a path through the folder",
       [](const fs::path& to, const fs::path& link) {
         fs::create_symlink("../" / to.parent_path().filename() / to.filename(), link);
       }},
  };
  struct state {
    const char* name;
    run_options options;
    std::string out;
  };
  std::vector<state> states = {{"locks working", {}, console_text("csv file open error\n")},
                               {"no standard output", {.missing_streams = {1}}, ""}};
#ifdef FAILING_CALLS_LIBRARY
  const std::string no_locks = "LOGGER2CSV_TEST_FLOCK_ERRNO=" + std::to_string(ENOLCK);
  states.push_back({"locks unsupported", with_failing_calls({no_locks}), "csv file open error\n"});
  run_options closed = with_failing_calls({no_locks});
  closed.missing_streams = {0, 1, 2};
  states.push_back({"locks unsupported, no standard streams", closed, ""});
  // sshfs without use_ino: another inode number for each name, and no locks;
  // and, seen through another mount, times in whole seconds.
  states.push_back({"locks unsupported, inode numbers unstable",
                    with_failing_calls({no_locks, "LOGGER2CSV_TEST_UNSTABLE_INODES=1",
                                        "LOGGER2CSV_TEST_FILE_SYSTEM=" + std::to_string(0x65735546)}),
                    "csv file open error\n"});
  states.push_back({"another device, inode numbers unstable, times in whole seconds",
                    with_failing_calls({no_locks, "LOGGER2CSV_TEST_UNSTABLE_INODES=1", "LOGGER2CSV_TEST_OTHER_DEVICE=1",
                                        "LOGGER2CSV_TEST_WHOLE_SECOND_TIMES=1"}),
                    "csv file open error\n"});
#endif
  const std::string bin = bytes_of({worked_example, filled_block(0), worked_example});
  for (const auto& [kind, make_link] : links) {
    for (const state& s : states) {
      SCOPED_TRACE(std::string(kind) + ", " + s.name);
      temp_dir dir;
      write_file(dir.path / "logger.bin", bin);
      // A time with every digit of its nanoseconds, as ext4 keeps it.
      fs::last_write_time(dir.path / "logger.bin",
                          std::chrono::floor<std::chrono::seconds>(fs::last_write_time(dir.path / "logger.bin")) +
                              std::chrono::nanoseconds(123456789));
      try {
        make_link(dir.path / "logger.bin", dir.path / "logger.csv");
      } catch (const fs::filesystem_error& e) {
        std::cout << "skipped, no " << kind << " here: " << e.what() << "\n";
        break;
      }
      const run_result run = run_converter(dir.path, s.options);
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_EQ(run.out, s.out);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(read_file(dir.path / "logger.bin"), bin);
      EXPECT_TRUE(fs::equivalent(dir.path / "logger.bin", dir.path / "logger.csv"));  // the link itself kept
    }
  }
}

std::size_t count_lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

void make_random_input(const fs::path& dir, std::size_t recordings) {
  const std::vector<std::uint8_t> bytes = random_recordings(recordings, 7);
  write_file(dir / "logger.bin", std::string(bytes.begin(), bytes.end()));
}

// Puts the same random logger.bin of `recordings` in `dir` and in
// `reference`, and returns the converter's run in `reference`: what a run in
// `dir` should give when nothing goes wrong.
run_result reference_run(const fs::path& dir, const fs::path& reference, std::size_t recordings) {
  make_random_input(dir, recordings);
  fs::copy_file(dir / "logger.bin", reference / "logger.bin");
  run_result complete = run_converter(reference);
  EXPECT_EQ(complete.exit_status, 0);
  EXPECT_EQ(count_lines(complete.out), recordings);
  return complete;
}

// /dev/full is one file for every process, and the converter holds
// logger.csv locked for its run: two tests converting into it at once
// (ctest --parallel) found it held by each other ("csv file open error").
// Each takes its turn by this lock, a file in the temporary folder, held
// until the object ends.
struct dev_full_turn {
#ifndef _WIN32
  int fd = ::open((fs::temp_directory_path() / "logger2csv-tests-dev-full.lock").c_str(), O_RDWR | O_CREAT, 0600);
  dev_full_turn() {
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) throw std::runtime_error("cannot take the /dev/full turn");
  }
  ~dev_full_turn() { ::close(fd); }
  dev_full_turn(const dev_full_turn&) = delete;
  dev_full_turn& operator=(const dev_full_turn&) = delete;
#endif
};

// A full disk is simulated with Linux's /dev/full, which Windows lacks. The
// first failed write ends the run: its message follows the console lines of
// the chunks put out so far, never those of all the recordings.
TEST(Converter, FullDiskIsAWriteError) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  [[maybe_unused]] const dev_full_turn turn;  // empty where there is no /dev/full
  struct full_disk_case {
    const char* name;
    std::vector<std::uint8_t> bin;
    std::size_t most_lines;  // printed before the message
  };
  const full_disk_case cases[] = {
      // Rows written in many writes: the first one fails well before the end.
      {"rows of many writes", random_recordings(400, 7), 400 / 2},
      // Fewer rows than one write's worth wait for the end of the run, and
      // their write fails there, after every line.
      {"rows of one write at the end", {worked_example.begin(), worked_example.end()}, 1},
  };
  const std::string error = "csv file write error\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string complete = converted_in_order(c.bin).second;
    temp_dir dir;
    write_file(dir.path / "logger.bin", std::string(c.bin.begin(), c.bin.end()));
    fs::create_symlink("/dev/full", dir.path / "logger.csv");
    const run_result run = run_converter(dir.path);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, "");
    ASSERT_TRUE(run.out.ends_with(error)) << run.out;
    const std::string lines = run.out.substr(0, run.out.size() - error.size());
    EXPECT_TRUE(complete.starts_with(lines));  // the console as far as it got
    EXPECT_GT(count_lines(lines), 0u);
    EXPECT_LE(count_lines(lines), c.most_lines);
  }
}

TEST(Converter, FullDiskWithNothingToWriteSucceeds) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  [[maybe_unused]] const dev_full_turn turn;  // empty where there is no /dev/full
  temp_dir dir;
  write_file(dir.path / "logger.bin", bytes_of({make_block({.count = 0})}));
  fs::create_symlink("/dev/full", dir.path / "logger.csv");
  const run_result run = run_converter(dir.path);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, worked_console);
}

TEST(Converter, InputThatIsADirectory) {
  temp_dir dir;
  fs::create_directory(dir.path / "logger.bin");
  write_file(dir.path / "logger.csv", "from an earlier run\r\n");
#ifdef _WIN32
  expect_opening_failure(dir, "bin file open error\n");  // Windows opens no directory as a file
#else
  const run_result run = run_converter(dir.path);  // opens, but every read fails
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "bin file read error\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(dir.path / "logger.csv"), "");
#endif
}

TEST(Converter, ArgumentsAreIgnored) {
  temp_dir dir;
  write_file(dir.path / "logger.bin", bytes_of({worked_example}));
  expect_worked_example_converted(dir, run_converter(dir.path, {"-H", "-o", "other.csv", "other.bin", "--helpful",
                                                                "--version=1", "-", "--", "/h", "-?"}));
  EXPECT_FALSE(fs::exists(dir.path / "other.csv"));
}

const std::string help_text =
    "Usage: logger2csv [--help | -h | --version]\n"
    "Convert a data logger's logger.bin into logger.csv.\n"
    "\n"
    "Run it in the folder that holds logger.bin: it writes logger.csv there, one\n"
    "row per sample, and prints one line per recording. Other arguments are\n"
    "ignored.\n"
    "\n"
    "  -h, --help  show this text and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Exit status 0 when all of logger.bin was converted; 1, with a message on\n"
    "standard output, when a file could not be opened, read or written; 1 also\n"
    "when standard output itself could not be written. Notes on what logger.bin\n"
    "held that logger.csv does not show go to standard error.\n"
#ifdef _WIN32
    "README.md, beside logger2csv.exe, has the details.\n";
#else
    "The manual page, logger2csv(1), has the details.\n";
#endif

// The help's second line is the man page's summary, as a sentence.
TEST(Converter, HelpSaysWhatTheManPageSays) {
  const std::string page = read_file(MAN_PAGE);
  const std::string name = "\n.SH NAME\nlogger2csv \\- ";
  const std::size_t at = page.find(name);
  ASSERT_NE(at, std::string::npos);
  std::string summary = page.substr(at + name.size(), page.find('\n', at + name.size()) - at - name.size());
  ASSERT_FALSE(summary.empty());
  summary[0] = static_cast<char>(summary[0] - 'a' + 'A');
  EXPECT_EQ(help_text.substr(help_text.find('\n') + 1, summary.size() + 2), summary + ".\n");
}

// --help and --version print their text and touch no file: logger.bin is not
// even opened (another program may hold it, or it may be missing), and
// logger.csv is neither created nor changed, not even in its time. The first
// of them decides; other arguments are ignored, as always.
TEST(Converter, HelpAndVersionTouchNoFile) {
  const std::string version = "logger2csv " LOGGER2CSV_VERSION "\n";
  const std::pair<std::vector<std::string>, std::string> requests[] = {
      {{"--help"}, help_text},
      {{"--version"}, version},
      {{"other.bin", "--version", "--help"}, version},
      {{"-o", "--help", "--version"}, help_text},
      {{"-h"}, help_text},
      {{"/?"}, help_text},
      {{"other.bin", "-h", "--version"}, help_text},
  };
  struct state {
    const char* name;
    bool bin, csv, held;
  };
  const state states[] = {
      {"both files", true, true, false},
      {"no logger.csv", true, false, false},
      {"logger.bin held by a program writing it", true, true, true},
      {"no files", false, false, false},
  };
  const std::string bin = bytes_of({worked_example}, 44, 'L');  // a file that would give a note
  for (const auto& [args, text] : requests) {
    for (const state& s : states) {
      SCOPED_TRACE(::testing::PrintToString(args) + ", " + s.name);
      temp_dir dir;
      const fs::path csv = dir.path / "logger.csv";
      if (s.bin) write_file(dir.path / "logger.bin", bin);
      if (s.csv) {
        write_file(csv, "an earlier run's rows\r\n");
        fs::last_write_time(csv, fs::last_write_time(csv) - std::chrono::hours(25));
      }
      const auto before = files_in(dir);
      const fs::file_time_type csv_time = s.csv ? fs::last_write_time(csv) : fs::file_time_type{};
      run_result run;
      {
        std::optional<held_file> writer;
        if (s.held) {
          writer.emplace(dir.path / "logger.bin", hold::exclusively);
          ASSERT_TRUE(writer->held());
        }
        run = run_converter(dir.path, args);
      }
      EXPECT_EQ(run.exit_status, 0);
      EXPECT_EQ(run.out, console_text(text));
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(files_in(dir), before);
      EXPECT_EQ(fs::exists(csv), s.csv);
      if (s.csv) {
        EXPECT_EQ(fs::last_write_time(csv), csv_time);
      }
    }
  }
}

#ifdef __linux__
// Mounts made by a test, as root, unmounted at scope exit, last first.
struct mounts {
  std::vector<fs::path> points;
  std::string refused;  // why the last mount failed; empty while all worked

  mounts() = default;
  ~mounts() {
    for (auto at = points.rbegin(); at != points.rend(); ++at) ::umount2(at->c_str(), MNT_DETACH);
  }
  mounts(const mounts&) = delete;
  mounts& operator=(const mounts&) = delete;

  bool add(const char* source, const fs::path& at, const char* type, const std::string& options = "") {
    fs::create_directories(at);
    if (::mount(source, at.c_str(), type, 0, options.c_str()) != 0) {
      refused = std::string(type) + ": " + std::strerror(errno);
      return false;
    }
    points.push_back(at);
    return true;
  }
};

// Where an overlay's layers lie: all on the test's file system, or the lower
// layer on a tmpfs of its own, or the upper one too on another, so that the
// overlay shows the layers' devices (or, with xino, numbers of its own).
struct layout {
  const char* name;
  bool lower_on_tmpfs, upper_on_tmpfs, xino;
};

// A folder of an overlay, as every container runs on. `populate` fills the
// layers before the overlay is mounted.
struct overlay {
  fs::path lower, upper, merged;
  mounts mounted;

  overlay(const fs::path& base, const layout& how, const std::function<void(overlay&)>& populate)
      : lower(base / "lower"), upper(base / "top" / "upper"), merged(base / "merged") {
    for (const fs::path& folder : {lower, upper, merged, base / "top" / "work"}) fs::create_directories(folder);
    if (how.lower_on_tmpfs && !mounted.add("tmpfs", lower, "tmpfs")) return;
    if (how.upper_on_tmpfs && !mounted.add("tmpfs", base / "top", "tmpfs")) return;
    fs::create_directories(upper);
    fs::create_directories(base / "top" / "work");
    populate(*this);
    mounted.add("overlay", merged, "overlay",
                "lowerdir=" + lower.string() + ",upperdir=" + upper.string() +
                    ",workdir=" + (base / "top" / "work").string() + (how.xino ? ",xino=on" : ""));
  }
  bool ready() const { return mounted.refused.empty(); }
};

const layout overlay_layouts[] = {{"layers on one file system", false, false, false},
                                  {"lower layer on tmpfs", true, false, false},
                                  {"lower layer on tmpfs, xino", true, false, true},
                                  {"each layer on a tmpfs of its own", true, true, false}};

// In an overlay's merged folder, logger.csv may be a link to logger.bin
// through the layer that holds it: two paths to one file's bytes on two
// devices, whose locks do not meet. It is refused with both kept, in the lower
// and in the upper layout, with the layers on one file system or several,
// with or without the overlay's own inode numbers.
TEST(Converter, OverlayPathsToLoggerBinNeverEmptyIt) {
  const std::string bin = bytes_of({worked_example, filled_block(0), worked_example});
  for (const layout& how : overlay_layouts) {
    for (const bool in_upper : {false, true}) {
      SCOPED_TRACE(std::string(how.name) + (in_upper ? ", logger.bin in the upper layer" : ", in the lower"));
      temp_dir base;
      overlay o(base.path, how, [&](overlay& layers) {
        const fs::path& holder = in_upper ? layers.upper : layers.lower;
        write_file(holder / "logger.bin", bin);
        fs::create_symlink(holder / "logger.bin", layers.upper / "logger.csv");
      });
      if (!o.ready()) GTEST_SKIP() << "no overlay can be mounted here (" << o.mounted.refused << ")";
      const fs::path holder = in_upper ? o.upper : o.lower;
      expect_opening_failure(run_converter(o.merged), "csv file open error\n");
      EXPECT_TRUE(read_file(o.merged / "logger.bin") == bin) << "logger.bin changed";
      EXPECT_TRUE(read_file(holder / "logger.bin") == bin) << "logger.bin changed in its layer";
      EXPECT_TRUE(fs::is_symlink(o.merged / "logger.csv"));
    }
  }
}

// logger.bin bound over another file (a bind mount, as containers get their
// data folders): logger.csv linked to that file is logger.bin, refused with
// both kept; so is logger.csv itself bound over by logger.bin.
TEST(Converter, BindMountsOfLoggerBinNeverEmptyIt) {
  const std::string bin = bytes_of({worked_example, filled_block(0), worked_example});
  for (const bool csv_is_the_mount : {false, true}) {
    SCOPED_TRACE(csv_is_the_mount ? "logger.bin bound onto logger.csv" : "logger.csv linked to a bound copy");
    temp_dir dir;
    write_file(dir.path / "logger.bin", bin);
    const fs::path target = csv_is_the_mount ? dir.path / "logger.csv" : dir.path / "elsewhere" / "bound.bin";
    fs::create_directories(target.parent_path());
    write_file(target, "");
    mounts bound;
    if (::mount((dir.path / "logger.bin").c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
      GTEST_SKIP() << "no bind mount can be made here: " << std::strerror(errno);
    bound.points.push_back(target);
    if (!csv_is_the_mount) fs::create_symlink(target, dir.path / "logger.csv");
    expect_opening_failure(run_converter(dir.path), "csv file open error\n");
    EXPECT_TRUE(read_file(dir.path / "logger.bin") == bin) << "logger.bin changed";
  }
}

// A logger.csv of its own beside logger.bin in an overlay is converted into:
// made anew in the upper layer (whose inode numbers, each layer on a tmpfs,
// start where the lower's do), or a placeholder as long and as old as
// logger.bin in the lower one. So is a file on another tmpfs whose inode
// number is logger.bin's, as logger.csv and as standard output.
TEST(Converter, OtherFilesOnOtherMountsAreNotLoggerBin) {
  for (const layout& how : overlay_layouts) {
    for (const bool placeholder : {false, true}) {
      SCOPED_TRACE(std::string(how.name) + (placeholder ? ", a placeholder logger.csv" : ", a new logger.csv"));
      temp_dir base;
      overlay o(base.path, how, [&](overlay& layers) {
        write_file(layers.lower / "logger.bin", bytes_of({worked_example}));
        if (!placeholder) return;
        write_file(layers.lower / "logger.csv", std::string(block_size, 'x'));
        fs::last_write_time(layers.lower / "logger.csv", fs::last_write_time(layers.lower / "logger.bin"));
      });
      if (!o.ready()) GTEST_SKIP() << "no overlay can be mounted here (" << o.mounted.refused << ")";
      expect_worked_example_converted(o.merged, run_converter(o.merged));
    }
  }

  temp_dir base;
  mounts two;
  if (!two.add("tmpfs", base.path / "here", "tmpfs") || !two.add("tmpfs", base.path / "there", "tmpfs"))
    GTEST_SKIP() << "no tmpfs can be mounted here (" << two.refused << ")";
  write_file(base.path / "here" / "logger.bin", bytes_of({worked_example}));
  write_file(base.path / "there" / "results.csv", "an earlier run's rows\r\n");
  struct stat here {
  }, there{};
  ASSERT_EQ(::stat((base.path / "here" / "logger.bin").c_str(), &here), 0);
  ASSERT_EQ(::stat((base.path / "there" / "results.csv").c_str(), &there), 0);
  if (here.st_ino != there.st_ino) GTEST_SKIP() << "two new tmpfs mounts gave their first files other numbers";
  const fs::path here_dir = base.path / "here";
  const fs::path results = base.path / "there" / "results.csv";
  fs::create_symlink(results, here_dir / "logger.csv");
  expect_worked_example_converted(here_dir, run_converter(here_dir));
  EXPECT_EQ(read_file(results), worked_csv);

  fs::remove(here_dir / "logger.csv");
  const run_result run = run_converter(here_dir, {.redirections = {{1, results.string(), true}}});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(read_file(results), worked_csv + worked_console);
  EXPECT_EQ(read_file(here_dir / "logger.csv"), worked_csv);
}
#endif

#ifdef FAILING_CALLS_LIBRARY
// One NFS export mounted twice (nosharecache, local locks): the files show two
// devices, with the server's one inode number. A hard link between the
// mounts' paths is refused; a logger.csv of its own converts.
TEST(Converter, OneExportMountedTwiceNeverEmptiesLoggerBin) {
  const run_options twice =
      with_failing_calls({"LOGGER2CSV_TEST_OTHER_DEVICE=1", "LOGGER2CSV_TEST_FLOCK_ERRNO=" + std::to_string(ENOLCK)});
  const std::string bin = bytes_of({worked_example, filled_block(0), worked_example});
  temp_dir dir;
  write_file(dir.path / "logger.bin", bin);
  fs::create_hard_link(dir.path / "logger.bin", dir.path / "logger.csv");
  expect_opening_failure(run_converter(dir.path, twice), "csv file open error\n");
  EXPECT_TRUE(read_file(dir.path / "logger.bin") == bin) << "logger.bin changed";

  temp_dir own;
  write_file(own.path / "logger.bin", bytes_of({worked_example}));
  write_file(own.path / "logger.csv", "an earlier run's rows\r\n");
  expect_worked_example_converted(own, run_converter(own.path, twice));
}
#endif

// Files unpacked from one archive carry one time: a placeholder logger.csv as
// long as logger.bin then agrees with it in size and modification time. It is
// another file, converted into like any other. Only where inode numbers may
// differ between two names of one file (FUSE, such as sshfs; CIFS and SMB; 9p;
// VirtualBox's shared folders) do size and time make it count as logger.bin,
// refused with both files kept, since a hard link there looks just so.
TEST(Converter, OutputAsLongAndAsOldAsTheInputIsAnotherFile) {
  struct file_system {
    const char* name;
    run_options options;
    bool converts;
  };
  std::vector<file_system> systems = {{"the temporary folder's", {}, true}};
#ifdef FAILING_CALLS_LIBRARY
  const auto on = [](std::uint32_t type) {
    return with_failing_calls({"LOGGER2CSV_TEST_FILE_SYSTEM=" + std::to_string(type)});
  };
  systems.push_back({"NFS", on(0x6969), true});
  systems.push_back({"ext4", on(0xEF53), true});
  systems.push_back({"FUSE", on(0x65735546), false});
  systems.push_back({"CIFS", on(0xFF534D42), false});
  systems.push_back({"SMB2", on(0xFE534D42), false});
  systems.push_back({"SMB", on(0x517B), false});
  systems.push_back({"9p", on(0x01021997), false});
  systems.push_back({"vboxsf", on(0x786F4256), false});
#endif
  for (const file_system& system : systems) {
    SCOPED_TRACE(std::string(system.name) + " file system");
    temp_dir dir;
    const fs::path bin = dir.path / "logger.bin";
    const fs::path csv = dir.path / "logger.csv";
    write_file(bin, bytes_of({worked_example}));
    write_file(csv, std::string(block_size - 2, '-') + "\r\n");
    fs::last_write_time(csv, fs::last_write_time(bin));
    ASSERT_EQ(fs::file_size(csv), fs::file_size(bin));
    ASSERT_EQ(fs::last_write_time(csv), fs::last_write_time(bin));
    if (system.converts) {
      expect_worked_example_converted(dir, run_converter(dir.path, system.options));
      EXPECT_EQ(read_file(bin), bytes_of({worked_example}));
    } else {
      const auto before = files_in(dir);
      expect_opening_failure(run_converter(dir.path, system.options), "csv file open error\n");
      EXPECT_EQ(files_in(dir), before);
    }
  }
}

TEST(Converter, ShortAndPartialFilesConvertTheirWholeRecordings) {
  // Two recordings cut short at sizes around every field and block boundary.
  const block second = ticking("LoggeSECOND-2", 0x00, 8);
  const std::string file = bytes_of({worked_example, second});
  const std::string second_line = "LoggeSECOND-2,14/2/1 12:0:0,14/2/1 12:0:0\n";
  const std::string second_csv =
      "14/2/1 12:0:0,0.00,0\r\n14/2/1 12:0:0,0.13,1\r\n14/2/1 12:0:0,0.25,2\r\n14/2/1 12:0:0,0.38,3\r\n"
      "14/2/1 12:0:0,0.50,4\r\n14/2/1 12:0:0,0.63,5\r\n14/2/1 12:0:0,0.75,6\r\n14/2/1 12:0:0,0.88,7\r\n";
  for (const std::size_t size :
       {0u, 1u, 5u, 13u, 14u, 17u, 31u, 32u, 33u, 255u, 256u, 257u, 269u, 270u, 288u, 511u, 512u}) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    temp_dir dir;
    write_file(dir.path / "logger.bin", file.substr(0, size));
    const run_result run = run_converter(dir.path);
    const std::size_t whole = size / block_size;
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, console_text(std::string(whole > 0 ? worked_line : "") + (whole > 1 ? second_line : "")));
    EXPECT_EQ(run.err, notes_for(size, whole, 0));
    EXPECT_EQ(read_file(dir.path / "logger.csv"),
              std::string(whole > 0 ? worked_csv : "") + (whole > 1 ? second_csv : ""));
  }
}

TEST(Converter, InputLargerThan4GiBConvertsToItsEndInConstantMemory) {
  // A sparse file: recordings at the start, zeros (no recordings) for 4 GiB,
  // recordings again, then a piece shorter than a block.
  temp_dir dir;
  const fs::path bin = dir.path / "logger.bin";
  const block last = make_block({.header = "LoggeLAST-4G+", .count = 2, .samples = {-7, 7}});
  write_file(bin, bytes_of({worked_example}));
  const std::uintmax_t tail_offset = (std::uintmax_t{1} << 32) + 3 * block_size;
  try {
    fs::resize_file(bin, tail_offset);
  } catch (const fs::filesystem_error& e) {
    GTEST_SKIP() << "no room for a sparse 4 GiB file: " << e.what();
  }
  {
    std::ofstream tail(bin, std::ios::binary | std::ios::app);
    const std::string bytes = bytes_of({worked_example, last}, 100, 'L');
    ASSERT_TRUE(tail.write(bytes.data(), static_cast<std::streamsize>(bytes.size())).flush());
  }
  ASSERT_EQ(fs::file_size(bin), tail_offset + 2 * block_size + 100);

  // With the most threads, whose rows take the most memory.
  const run_result run = run_converter(dir.path, with_threads(thread_counts().back()));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, console_text(worked_line + worked_line + "LoggeLAST-4G+,14/1/13 9:30:5,14/1/13 9:31:4\n"));
  EXPECT_EQ(read_file(dir.path / "logger.csv"),
            worked_csv + worked_csv + "14/1/13 9:30:5,0.00,-7\r\n14/1/13 9:30:5,30.00,7\r\n");
  if (run.peak_memory_kib > 0) {
    EXPECT_LT(run.peak_memory_kib, std::size_t{LOGGER2CSV_PEAK_MEMORY_LIMIT_KIB}) << "KiB at peak";
  }
}

TEST(Converter, ReaderOfTheConsoleGoingAwayDoesNotStopTheConversion) {
  // Far more console text than a pipe holds, so writes fail once the reader
  // has gone: like `logger2csv | head -n 1`.
  constexpr std::size_t recordings = 4000;
  temp_dir full, cut;
  const run_result complete = reference_run(cut.path, full.path, recordings);
  const std::string csv = read_file(full.path / "logger.csv");
  ASSERT_EQ(count_lines(csv), recordings * samples_capacity);

  const run_result run = run_converter(cut.path, {}, console::pipe_closed_after_a_line);
  EXPECT_EQ(run.exit_status, 1);  // the console lines were lost
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')), complete.out.substr(0, complete.out.find('\n')));
  EXPECT_EQ(run.err, console_text("console write error\n") + complete.err);
  EXPECT_TRUE(read_file(cut.path / "logger.csv") == csv) << "logger.csv differs after the console reader left";
}

// Full recordings whose rows are as long as rows get: the longest stamp
// text, elapsed times of six digits, samples of -128.
std::vector<std::uint8_t> longest_rows_recordings(std::size_t count) {
  std::vector<std::uint8_t> file;
  for (std::size_t n = 0; n < count; ++n)
    append(file, make_block({.start = stamp(0x14, 0x12, 0x31, 0x23, 0x59, 0x59),
                             .stop = stamp(0x14, 0x12, 0x31, 0xFF, 0xFF, 0xFF),
                             .count = 224,
                             .fill = 0x80}));
  return file;
}

// Recordings, blocks that are none, noise (whose rows are bounded at their
// worst, so that few fit a chunk), the longest real rows and recordings as
// loggers write them (some lasting days, which the notes count), in stretches
// of every length around the chunks the threads take, then a piece of a block.
std::vector<std::uint8_t> stretches_around_chunks() {
  std::vector<std::uint8_t> file;
  std::mt19937_64 rng(20261212);
  for (std::uint64_t stretch = 0; file.size() < 4000 * block_size; ++stretch) {
    const std::size_t length = std::uniform_int_distribution<std::size_t>(1, 80)(rng);
    std::vector<std::uint8_t> part = stretch % 5 == 0   ? noisy_recordings(length, stretch)
                                     : stretch % 5 == 1 ? random_recordings(length, stretch)
                                     : stretch % 5 == 2 ? longest_rows_recordings(length)
                                     : stretch % 5 == 3 ? field_recordings(length, stretch)
                                                        : std::vector<std::uint8_t>(length * block_size, 0x4C);
    file.insert(file.end(), part.begin(), part.end());
  }
  file.insert(file.end(), 100, 0x4C);
  return file;
}

// Converts `file` in a new folder with `options` and expects all of it in
// file order, byte for byte, and the notes that the whole file calls for.
void expect_converted_in_file_order(const std::vector<std::uint8_t>& file, const run_options& options = {}) {
  const auto [csv, console] = converted_in_order(file);
  temp_dir dir;
  write_file(dir.path / "logger.bin", std::string(file.begin(), file.end()));
  const run_result run = run_converter(dir.path, options);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, notes_for(file));
  EXPECT_TRUE(run.out == console) << "the console lines differ from the file's order";
  EXPECT_TRUE(read_file(dir.path / "logger.csv") == csv) << "logger.csv differs from the file's order";
}

TEST(Converter, ChunksConvertedOnEveryThreadCountLeaveInFileOrder) {
  const std::vector<std::uint8_t> file = stretches_around_chunks();
  // The notes count recordings of every thread's chunks.
  ASSERT_NE(notes_for(file).find(" recordings last whole days"), std::string::npos);
  for (const thread_count& count : thread_counts()) {
    SCOPED_TRACE(count.name);
    expect_converted_in_file_order(file, with_threads(count));
  }
}

#ifdef FAILING_CALLS_LIBRARY
// Runs the converter on `file` with `settings` and returns how many threads
// it started, after expecting all of the file in file order.
std::size_t threads_started(const std::vector<std::uint8_t>& file, std::vector<std::string> settings) {
  temp_dir log;
  const fs::path started = log.path / "threads";
  settings.push_back("LOGGER2CSV_TEST_THREAD_LOG=" + started.string());
  expect_converted_in_file_order(file, with_failing_calls(std::move(settings)));
  return fs::exists(started) ? count_lines(read_file(started)) : 0;
}

// One thread per core the process may use, the program's own among them, up
// to four: a process given one core (taskset, a container's cpuset) starts
// none.
TEST(Converter, ThreadsStartedFollowTheCoresTheProcessMayUse) {
  const std::vector<std::uint8_t> file = stretches_around_chunks();
  for (const thread_count& count : thread_counts()) {
    SCOPED_TRACE(count.name);
    EXPECT_EQ(threads_started(file, count.environment), count.threads - 1);
  }
  for (const std::size_t cores : {std::size_t{5}, std::size_t{64}}) {
    SCOPED_TRACE(::testing::Message() << cores << " cores");
    EXPECT_EQ(threads_started(file, {"LOGGER2CSV_TEST_CORES=" + std::to_string(cores)}), max_conversion_threads - 1);
  }
}

#ifdef __linux__
// The same with the process's real affinity mask, as `taskset -c N` sets it:
// the converter inherits this thread's.
TEST(Converter, OneCoreByAffinityStartsNoThread) {
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  const int here = ::sched_getcpu();
  ASSERT_GE(here, 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(here, &one);
  const std::vector<std::uint8_t> file = stretches_around_chunks();
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  const std::size_t alone = threads_started(file, {});
  ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(alone, 0u);
  const auto usable = static_cast<std::size_t>(CPU_COUNT(&all));
  EXPECT_EQ(threads_started(file, {}), std::min(usable, max_conversion_threads) - 1);
}
#endif

// A process at its limit of threads (or a container's) converts on its own
// thread alone, with the same results, however many cores it may use.
TEST(Converter, NoThreadToSpareConvertsAloneInFileOrder) {
  EXPECT_EQ(threads_started(stretches_around_chunks(),
                            {"LOGGER2CSV_TEST_CORES=4", "LOGGER2CSV_TEST_THREAD_ERRNO=" + std::to_string(EAGAIN)}),
            0u);
}
#endif

// A converter started without standard output or error (a service, a cron
// job, a careless script) must not let logger.bin or logger.csv take its
// place: the console text or the notes would end up among the rows.
TEST(Converter, MissingStandardStreamsNeverReachLoggerCsv) {
  constexpr std::size_t recordings = 300;
  temp_dir reference;
  std::vector<std::uint8_t> bin = random_recordings(recordings, 7);
  bin.insert(bin.end(), 100, 0x4C);  // for a note
  write_file(reference.path / "logger.bin", std::string(bin.begin(), bin.end()));
  const run_result complete = run_converter(reference.path);
  ASSERT_EQ(complete.exit_status, 0);
  ASSERT_EQ(complete.err, notes_for(bin));
  const std::string csv = read_file(reference.path / "logger.csv");

  std::vector<run_options> cases;
  for (const std::vector<int>& missing : {std::vector<int>{1}, {0, 1}, {2}, {1, 2}, {0, 1, 2}})
    cases.push_back({.missing_streams = missing});
#ifdef _WIN32
  // Handle values left from a parent: the converter inherits no handle, so
  // each names nothing or something of the system's own, and the files it
  // opens may be given any value no longer in use.
  for (std::intptr_t value = 0x4; value <= 0x80; value += 0x4)
    cases.push_back({.missing_streams = {0, 1, 2}, .how_missing = missing_stream::stale, .stale_value = value});
#endif
  for (const run_options& options : cases) {
    SCOPED_TRACE(::testing::Message() << "without streams " << ::testing::PrintToString(options.missing_streams)
                                      << (options.how_missing == missing_stream::stale ? " stale value " : "")
                                      << options.stale_value);
    temp_dir dir;
    fs::copy_file(reference.path / "logger.bin", dir.path / "logger.bin");
    const run_result run = run_converter(dir.path, options);
    const auto missing = [&](int stream) { return std::ranges::count(options.missing_streams, stream) > 0; };
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, missing(1) ? "" : complete.out);
    EXPECT_EQ(run.err, missing(2) ? "" : complete.err);
    EXPECT_TRUE(read_file(dir.path / "logger.csv") == csv) << "logger.csv differs from a normal run's";
  }
}

// A shell's `>logger.csv`, `2>>logger.bin` and the like hand the converter one
// of its own files as a standard stream. Whatever it wrote there would land
// among the rows or be appended to logger.bin, so it refuses before opening
// either file: the message of the file concerned goes to the other stream,
// logger.bin keeps its bytes, and logger.csv keeps what the redirection left
// (nothing, after `>`). A stream sent to another file, even one of the same
// size and age, converts as ever.
TEST(Converter, StandardStreamsThatAreTheFilesAreRefusedBeforeAnythingIsWritten) {
  const std::string bin = bytes_of({worked_example}, 44, 'L');  // a file that gives a note
  const std::string earlier_csv = "an earlier run's rows\r\n";
  struct aim {
    const char* name;
    std::vector<redirection> to;
    std::string out, err;  // expected on the streams left to the test
  };
  const std::string bin_error = console_text("bin file open error\n");
  const std::string csv_error = console_text("csv file open error\n");
  const aim aims[] = {
      {">logger.csv", {{1, "logger.csv", false}}, "", csv_error},
      {">>logger.csv", {{1, "logger.csv", true}}, "", csv_error},
      {">>logger.bin", {{1, "logger.bin", true}}, "", bin_error},
      {"2>logger.csv", {{2, "logger.csv", false}}, csv_error, ""},
      {"2>>logger.csv", {{2, "logger.csv", true}}, csv_error, ""},
      {"2>>logger.bin", {{2, "logger.bin", true}}, bin_error, ""},
      {">>another name of logger.bin", {{1, "other-name", true}}, "", bin_error},
      {">logger.csv 2>>logger.bin", {{1, "logger.csv", false}, {2, "logger.bin", true}}, "", ""},
      {">>logger.bin 2>>logger.bin", {{1, "logger.bin", true}, {2, "logger.bin", true}}, "", ""},
  };
  for (const aim& a : aims) {
    SCOPED_TRACE(a.name);
    temp_dir dir;
    write_file(dir.path / "logger.bin", bin);
    write_file(dir.path / "logger.csv", earlier_csv);
    fs::create_hard_link(dir.path / "logger.bin", dir.path / "other-name");
    const run_result run = run_converter(dir.path, {.redirections = a.to});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, a.out);
    EXPECT_EQ(run.err, a.err);
    EXPECT_TRUE(read_file(dir.path / "logger.bin") == bin) << "logger.bin changed";
    const bool emptied =
        std::ranges::any_of(a.to, [](const redirection& r) { return r.file == "logger.csv" && !r.append; });
    EXPECT_EQ(read_file(dir.path / "logger.csv"), emptied ? "" : earlier_csv);
  }

  // Another file: a summary kept beside the files, as long and as old as
  // logger.bin.
  temp_dir dir;
  write_file(dir.path / "logger.bin", bin);
  write_file(dir.path / "summary.txt", std::string(bin.size(), 'x'));
  fs::last_write_time(dir.path / "summary.txt", fs::last_write_time(dir.path / "logger.bin"));
  const run_result run = run_converter(dir.path, {.redirections = {{1, "summary.txt", true}}});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, notes_for({bin.begin(), bin.end()}));
  EXPECT_EQ(read_file(dir.path / "summary.txt"), std::string(bin.size(), 'x') + worked_console);
  EXPECT_EQ(read_file(dir.path / "logger.csv"), worked_csv);
}

// Text that could not be written is a failure, as GNU tools report it: the
// conversion still completes logger.csv and closes it, then ends with status
// 1 and says so on standard error. --help and --version, which exist only to
// print, fail when their text is lost, standard output closed included; a
// conversion started with it closed has nothing to lose and succeeds.
TEST(Converter, LostStandardOutputIsAFailureOnceLoggerCsvIsWhole) {
  const std::string lost = console_text("console write error\n");
  const std::vector<std::string> requests[] = {{"--help"}, {"-h"}, {"--version"}};
  for (const std::vector<std::string>& args : requests) {
    SCOPED_TRACE(args[0]);
    temp_dir dir;
    run_result run = run_converter(dir.path, {.args = args, .missing_streams = {1}});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, lost);
    EXPECT_TRUE(fs::is_empty(dir.path));
    if (fs::exists("/dev/full")) {
      run = run_converter(dir.path, {.args = args, .redirections = {{1, "/dev/full", false}}});
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_EQ(run.err, lost);
      EXPECT_TRUE(fs::is_empty(dir.path));
    }
  }
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full for the conversion's streams";
  std::vector<std::uint8_t> bin = random_recordings(300, 11);
  const auto [csv, console] = converted_in_order(bin);
  bin.insert(bin.end(), 30, 0x4C);  // a trailing part, for a note
  const std::string notes = notes_for(bin);
  // The notes tell of logger.bin, not of the console: they still follow.
  struct lost_stream {
    const char* name;
    int stream;
    std::string out, err;
  };
  const lost_stream cases[] = {
      {"standard output on /dev/full", 1, "", lost + notes},
      {"standard error on /dev/full", 2, console, ""},
  };
  for (const lost_stream& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    write_file(dir.path / "logger.bin", std::string(bin.begin(), bin.end()));
    const run_result run = run_converter(dir.path, {.redirections = {{c.stream, "/dev/full", false}}});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_TRUE(read_file(dir.path / "logger.csv") == csv) << "logger.csv is not whole";
  }

  // Both a failed logger.csv and a failed standard output: the file's
  // message, which standard output cannot show, goes to standard error.
  [[maybe_unused]] const dev_full_turn turn;
  temp_dir dir;
  write_file(dir.path / "logger.bin", std::string(bin.begin(), bin.end()));
  fs::create_symlink("/dev/full", dir.path / "logger.csv");
  const run_result run = run_converter(dir.path, {.redirections = {{1, "/dev/full", false}}});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "csv file write error\n");
  EXPECT_TRUE(read_file(dir.path / "logger.bin") == std::string(bin.begin(), bin.end()));
}

#ifdef FAILING_CALLS_LIBRARY
// Some network mounts cannot lock at all: nothing is held against anybody, so
// the files convert. A lock another program holds still stops the run.
TEST(Converter, FileSystemsThatCannotLockStillConvert) {
  const std::pair<int, bool> cases[] = {
      {ENOLCK, true}, {EOPNOTSUPP, true}, {ENOSYS, true}, {EWOULDBLOCK, false}, {EIO, false}};
  for (const auto& [error, converts] : cases) {
    SCOPED_TRACE(std::strerror(error));
    temp_dir dir;
    write_file(dir.path / "logger.bin", bytes_of({worked_example}));
    run_options options = with_failing_calls({"LOGGER2CSV_TEST_FLOCK_ERRNO=" + std::to_string(error)});
    if (converts) {
      expect_worked_example_converted(dir, run_converter(dir.path, options));
    } else {
      expect_opening_failure(run_converter(dir.path, options), "bin file open error\n");
      EXPECT_FALSE(fs::exists(dir.path / "logger.csv"));
    }
  }
}

// A disk that fails partway through logger.bin: the rows and lines of every
// whole block that arrived are put out, then the message, whichever thread
// had them and however many rows were still waiting to be written.
TEST(Converter, ReadErrorPartwayKeepsEveryRowBeforeIt) {
  constexpr std::size_t recordings = 3000;
  temp_dir reference;
  make_random_input(reference.path, recordings);
  const std::string bytes = read_file(reference.path / "logger.bin");
  // Either side of each read the converter asks for: its first, short one,
  // and the next two.
  const std::size_t first_read = first_read_blocks * block_size;
  const std::size_t second_read = first_read + read_ahead_blocks * block_size;
  const std::size_t third_read = second_read + read_ahead_blocks * block_size;
  ASSERT_GT(recordings * block_size, third_read + block_size);
  for (const std::size_t good_bytes : {std::size_t{0}, block_size - 1, 5 * block_size + 17, first_read - 1, first_read,
                                       first_read + 1, second_read - block_size, second_read,
                                       second_read + 3 * block_size, third_read - 1, third_read, third_read + 255}) {
    SCOPED_TRACE(::testing::Message() << good_bytes << " bytes before the failure");
    const std::string whole_blocks = bytes.substr(0, good_bytes - good_bytes % block_size);
    const auto [csv, console] = converted_in_order({whole_blocks.begin(), whole_blocks.end()});
    for (const thread_count& count : thread_counts()) {
      SCOPED_TRACE(count.name);
      temp_dir dir;
      fs::copy_file(reference.path / "logger.bin", dir.path / "logger.bin");
      const run_result run = run_converter(
          dir.path, with_threads(count, {"LOGGER2CSV_TEST_READ_FAILS_AFTER=" + std::to_string(good_bytes)}));
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_EQ(run.out, console + "bin file read error\n");
      EXPECT_EQ(run.err, "");
      EXPECT_TRUE(read_file(dir.path / "logger.csv") == csv) << "logger.csv is not the rows of the blocks read";
    }
  }
}

// logger.csv's bytes all written, then its close fails (NFS reports a failed
// write-back there): the run must not end as a success.
TEST(Converter, FailedCloseOfTheOutputIsAWriteError) {
  temp_dir dir;
  write_file(dir.path / "logger.bin", bytes_of({worked_example}));
  write_file(dir.path / "logger.csv", "from an earlier run\r\n");
  const run_result run =
      run_converter(dir.path, with_failing_calls({"LOGGER2CSV_TEST_CLOSE_ERRNO=" + std::to_string(EIO)}));
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, worked_console + "csv file write error\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(dir.path / "logger.csv"), worked_csv);
  EXPECT_EQ(read_file(dir.path / "logger.bin"), bytes_of({worked_example}));
}

// Writes that put out only part of what they were given, and say so, are
// followed by more until every byte is out.
TEST(Converter, ShortWritesStillGiveTheWholeFile) {
  const std::vector<std::uint8_t> file = random_recordings(300, 7);
  for (const std::size_t most : {std::size_t{4093}, std::size_t{65535}}) {
    for (const thread_count& count : thread_counts()) {
      SCOPED_TRACE(::testing::Message() << "at most " << most << " bytes a write, " << count.name);
      expect_converted_in_file_order(file,
                                     with_threads(count, {"LOGGER2CSV_TEST_SHORT_WRITES=" + std::to_string(most)}));
    }
  }
}

// A disk that fills up after earlier writes succeeded: the run stops with the
// message, and logger.csv holds exactly the bytes that fitted, the start of a
// complete run's file.
TEST(Converter, WriteFailingLateKeepsWhatWasWritten) {
  constexpr std::size_t recordings = 600;
  temp_dir dir, reference;
  const run_result complete = reference_run(dir.path, reference.path, recordings);
  const std::string csv = read_file(reference.path / "logger.csv");
  for (const std::size_t fitting : {std::size_t{1}, 3 * std::size_t{64} * 1024 + 100, csv.size() - 1})
    for (const thread_count& count : thread_counts()) {
      SCOPED_TRACE(::testing::Message() << fitting << " bytes fit, " << count.name);
      const run_result run = run_converter(
          dir.path, with_threads(count, {"LOGGER2CSV_TEST_WRITE_FAILS_AFTER=" + std::to_string(fitting)}));
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_EQ(run.err, "");
      const std::string error = "csv file write error\n";
      ASSERT_TRUE(run.out.ends_with(error))
          << run.out.substr(run.out.size() - std::min<std::size_t>(run.out.size(), 80));
      EXPECT_TRUE(complete.out.starts_with(run.out.substr(0, run.out.size() - error.size())));
      EXPECT_TRUE(read_file(dir.path / "logger.csv") == csv.substr(0, fitting)) << "logger.csv is not what fitted";
      EXPECT_EQ(read_file(dir.path / "logger.bin"), read_file(reference.path / "logger.bin"));
    }
}

TEST(Converter, ClosedStandardOutputThatCannotBeReplacedTouchesNoFile) {
  temp_dir dir;
  write_file(dir.path / "logger.bin", bytes_of({worked_example}));
  run_options options = with_failing_calls({"LOGGER2CSV_TEST_DEV_NULL_ERRNO=" + std::to_string(ENFILE)});
  options.missing_streams = {1};
  const run_result run = run_converter(dir.path, options);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(fs::exists(dir.path / "logger.csv"));
  EXPECT_EQ(read_file(dir.path / "logger.bin"), bytes_of({worked_example}));

  options.missing_streams = {};  // nothing to replace: /dev/null is not needed
  expect_worked_example_converted(dir, run_converter(dir.path, options));
}
#endif

TEST(Converter, ControlBytesOfAHeaderReachATerminalAsQuestionMarks) {
  temp_dir dir;
  write_file(dir.path / "logger.bin",
             bytes_of({make_block({.header = "Logge\x1b]0\x07\x7f\x01\xc3\xa9", .count = 1})}));
  const std::string rows = "14/1/13 9:30:5,0.00,-91\r\n";
  run_result terminal;
  try {
    terminal = run_converter(dir.path, {}, console::terminal);
  } catch (const std::runtime_error& e) {
    GTEST_SKIP() << e.what();
  }
  EXPECT_EQ(terminal.exit_status, 0);
  EXPECT_EQ(terminal.out, "Logge?]0???\xc3\xa9,14/1/13 9:30:5,14/1/13 9:31:4\n");
  EXPECT_EQ(read_file(dir.path / "logger.csv"), rows);

  const run_result piped = run_converter(dir.path);
  EXPECT_EQ(piped.exit_status, 0);
  EXPECT_EQ(piped.out, console_text("Logge\x1b]0\x07\x7f\x01\xc3\xa9,14/1/13 9:30:5,14/1/13 9:31:4\n"));
  EXPECT_EQ(read_file(dir.path / "logger.csv"), rows);
}

TEST(Converter, BundledExampleIsTheGeneratorsAndConverts) {
  temp_dir dir;
  const std::vector<std::uint8_t> example = example_file();
  write_file(dir.path / "logger.bin", std::string(example.begin(), example.end()));
  EXPECT_TRUE(read_file(dir.path / "logger.bin") == read_file(EXAMPLE_LOGGER_BIN))
      << "examples/logger.bin is not what make_logger_bin example makes";

  const run_result run = run_converter(dir.path);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, console_text("LoggeABCDEFGH,14/1/13 9:30:5,14/1/13 9:31:4\n"
                                  "LoggeNIGHT-01,14/1/13 23:59:50,14/1/14 0:0:9\n"
                                  "LoggeEIGHTHS1,14/2/1 12:0:0,14/2/1 12:0:0\n"
                                  "LoggeEMPTY-01,14/2/2 8:0:0,14/2/2 8:0:0\n"
                                  "LoggeWAVE-200,14/2/3 10:15:0,14/2/3 10:16:39\n"));
  const std::string csv = read_file(dir.path / "logger.csv");
  EXPECT_EQ(count_lines(csv), 3u + 8u + 8u + 200u);
  EXPECT_EQ(csv.substr(0, worked_csv.size()), worked_csv);
}

}  // namespace
