// The converter's promises (fuzz/conversion_check.hpp, and on Linux
// fuzz/pipeline_check.hpp) on the inputs the fuzzers start from, on every
// input they once failed on, and on generated and cut-short files.
#include "conversion_check.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <vector>

#include "converter_harness.hpp"
#include "logger_files.hpp"
#ifdef __linux__
#include "parallel_conversion.hpp"
#include "pipeline_check.hpp"
#endif

namespace {

namespace fs = std::filesystem;
using namespace logger2csv;
using logger2csv::checking::check_conversion;

// Every file of fuzz/`folder` but its README.
std::vector<fs::path> inputs_in(const char* folder) {
  std::vector<fs::path> files;
  const fs::path dir = fs::path(FUZZ_INPUTS_DIR) / folder;
  if (fs::is_directory(dir))
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.is_regular_file() && entry.path().filename() != "README.md") files.push_back(entry.path());
  return files;
}

std::vector<std::uint8_t> bytes_of(const fs::path& file) {
  const std::string text = testing_support::read_file(file);
  return {text.begin(), text.end()};
}

// Runs `check` on every seed and regression of a fuzz target: the files of
// fuzz/`seeds` and fuzz/`regressions`, of which the seeds are at least
// `least_seeds`.
void expect_all_hold(std::string (*check)(std::span<const std::uint8_t>), const char* seeds, const char* regressions,
                     std::size_t least_seeds) {
  const std::vector<fs::path> seed_files = inputs_in(seeds);
  EXPECT_GE(seed_files.size(), least_seeds) << "the seed corpus is missing";
  for (const char* folder : {seeds, regressions})
    for (const fs::path& file : inputs_in(folder)) EXPECT_EQ(check(bytes_of(file)), "") << file;
}

TEST(ConversionCheck, HoldsOnTheFuzzersSeedsAndRegressions) {
  expect_all_hold(check_conversion, "corpus", "regressions", 5);
}

TEST(ConversionCheck, HoldsOnGeneratedFiles) {
  const std::pair<const char*, std::vector<std::uint8_t>> files[] = {
      {"example", builder::example_file()},
      {"random recordings", builder::random_recordings(100, 5)},
      {"noise", builder::noisy_recordings(2000, 5)},
  };
  for (const auto& [name, file] : files) EXPECT_EQ(check_conversion(file), "") << name;
}

TEST(ConversionCheck, HoldsOnEveryCutOfTheExample) {
  const std::vector<std::uint8_t> example = builder::example_file();
  for (std::size_t size = 0; size <= example.size(); ++size)
    ASSERT_EQ(check_conversion({example.data(), size}), "") << size << " bytes";
}

#ifdef __linux__
using logger2csv::checking::check_pipeline;

TEST(PipelineCheck, HoldsOnTheFuzzersSeedsAndRegressions) {
  expect_all_hold(check_pipeline, "pipeline-corpus", "pipeline-regressions", 4);
}

// The settings of a pipeline check's input, then `pattern`.
std::vector<std::uint8_t> pipeline_input(bool read_fails, std::size_t repetitions, std::uint32_t delivered,
                                         const std::vector<std::uint8_t>& pattern) {
  const auto copies = static_cast<std::uint16_t>(repetitions - 1);
  std::vector<std::uint8_t> input = {
      static_cast<std::uint8_t>(read_fails ? 1 : 0),    static_cast<std::uint8_t>(copies & 0xFF),
      static_cast<std::uint8_t>(copies >> 8),           static_cast<std::uint8_t>(delivered & 0xFF),
      static_cast<std::uint8_t>(delivered >> 8 & 0xFF), static_cast<std::uint8_t>(delivered >> 16 & 0xFF),
      static_cast<std::uint8_t>(delivered >> 24)};
  input.insert(input.end(), pattern.begin(), pattern.end());
  return input;
}

// The file ends, or its reads fail, either side of every read the conversion
// asks for: the first, short one and the full ones after it.
TEST(PipelineCheck, HoldsAtEveryReadBoundary) {
  std::vector<std::uint8_t> pattern = builder::random_recordings(7, 3);
  const std::vector<std::uint8_t> noise = builder::noisy_recordings(3, 3);
  pattern.insert(pattern.end(), noise.begin(), noise.end());
  pattern.insert(pattern.end(), block_size, 0);
  // Stamps two days apart, for the tally's count of those.
  builder::append(pattern, builder::make_block({.start = builder::stamp(0x14, 0x03, 0x01, 0x12, 0x00, 0x00),
                                                .stop = builder::stamp(0x14, 0x03, 0x03, 0x12, 0x00, 0x00),
                                                .count = 5}));
  const std::size_t first_read = first_read_blocks * block_size;
  const std::size_t second_read = first_read + read_ahead_blocks * block_size;
  for (const std::size_t boundary : {first_read, second_read, second_read + read_ahead_blocks * block_size}) {
    for (const std::size_t delivered : {boundary - block_size, boundary - 1, boundary, boundary + 1}) {
      for (const bool read_fails : {false, true}) {
        SCOPED_TRACE(::testing::Message() << delivered << " bytes, then " << (read_fails ? "a failure" : "the end"));
        const std::size_t repetitions = delivered / pattern.size() + 1;
        EXPECT_EQ(
            check_pipeline(pipeline_input(read_fails, repetitions, static_cast<std::uint32_t>(delivered), pattern)),
            "");
      }
    }
  }
}
#endif

}  // namespace
