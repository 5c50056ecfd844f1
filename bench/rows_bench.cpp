// Micro-benchmarks of the conversion's inner work: the two-decimal formatter
// and one full recording's rows. Run by bench/run.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

#include "block_conversion.hpp"
#include "logger_files.hpp"
#include "parallel_conversion.hpp"
#include "sample_rows.hpp"
#include "two_decimals.hpp"

namespace {

using namespace logger2csv;

// Time per item when each iteration handles `items` of them (shown as e.g. 6.8n: ns).
benchmark::Counter per_item(std::size_t items) {
  return benchmark::Counter(static_cast<double>(items),
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Elapsed times as the converter makes them: running sums of one interval.
std::vector<double> elapsed_times() {
  std::vector<double> values;
  for (const double interval : {0.1, 0.25, 1.0 / 3, 2.5, 32.1428571428571, 385.71428571428572}) {
    double elapsed = 0;
    for (std::size_t i = 0; i < samples_capacity; ++i, elapsed += interval) values.push_back(elapsed);
  }
  return values;
}

void two_decimals(benchmark::State& state, char* (*format)(char*, double) noexcept) {
  const std::vector<double> values = elapsed_times();
  char text[two_decimals_max_chars];
  for (auto _ : state) {
    for (const double v : values) {
      benchmark::DoNotOptimize(format(text, v));
      benchmark::ClobberMemory();
    }
  }
  state.counters["per_value"] = per_item(values.size());
}
BENCHMARK_CAPTURE(two_decimals, fast, write_two_decimals);
BENCHMARK_CAPTURE(two_decimals, slow_reference, write_two_decimals_slow);

// One full recording (224 rows) per iteration; items are rows. `random`: the
// first of bench/run's random recordings; `hour` and `day`: a recording from
// 00:00:00 over 224 samples 16 s apart (3,584 s) and 385 s apart (86,240 s),
// the elapsed times of a logger sampling every few seconds and of one that
// runs for a day.
void recording_rows(benchmark::State& state, int interval) {
  using namespace logger2csv::builder;
  std::vector<std::uint8_t> file = random_recordings(1, 20261211);
  if (interval > 0) {
    const int stop = static_cast<int>(samples_capacity) * interval - 1;
    const block b =
        make_block({.start = stamp(0x26, 0x12, 0x12, 0, 0, 0),
                    .stop = stamp(0x26, 0x12, 0x12, to_bcd(stop / 3600), to_bcd(stop / 60 % 60), to_bcd(stop % 60)),
                    .count = static_cast<std::uint8_t>(samples_capacity)});
    file.assign(b.begin(), b.end());
  }
  const recording record{file.data(), block_size};
  static std::array<char, rows_max_chars> rows;
  for (auto _ : state) {
    benchmark::DoNotOptimize(write_sample_rows(rows, record));
    benchmark::ClobberMemory();
  }
  state.counters["per_row"] = per_item(row_count(record));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          (write_sample_rows(rows, record) - rows.data()));
}
BENCHMARK_CAPTURE(recording_rows, random, 0);
BENCHMARK_CAPTURE(recording_rows, hour, 16);
BENCHMARK_CAPTURE(recording_rows, day, 385);

// A chunk as the conversion makes it: chunk_recordings different recordings'
// rows and console lines into buffers of chunk size, the recordings full ones
// of up to two hours (`random`) or as loggers write them (`field`). With
// `copied`, the rows are then copied into fresh memory each time, as the
// kernel copies them into the page cache, which pushes the buffers out of the
// nearer caches; the copy alone is timed too, so the formatting's own share
// can be told. Items are rows.
void chunk(benchmark::State& state, bool field) {
  constexpr std::size_t recordings = chunk_recordings;
  const std::vector<std::uint8_t> file =
      field ? builder::field_recordings(recordings, 20261211) : builder::random_recordings(recordings, 20261211);
  static std::array<char, recordings * rows_max_chars> rows;
  static std::array<char, recordings * console_line_max_chars> console;
  static std::vector<char> page_cache(std::size_t{64} << 20);
  const bool format = state.range(0) != 0, copy = state.range(1) != 0;
  const std::size_t size = static_cast<std::size_t>(
      convert_blocks(file, rows.data(), console.data(), header_style::raw).rows_end - rows.data());
  std::size_t at = 0;
  for (auto _ : state) {
    if (format) benchmark::DoNotOptimize(convert_blocks(file, rows.data(), console.data(), header_style::raw));
    if (copy) {
      if (at + size > page_cache.size()) at = 0;
      std::memcpy(page_cache.data() + at, rows.data(), size);
      at += size;
    }
    benchmark::ClobberMemory();
  }
  std::size_t count = 0;
  for (std::size_t at = 0; at < file.size(); at += block_size) {
    const block_bytes block{file.data() + at, block_size};
    if (is_recording(block)) count += row_count(block);
  }
  state.counters["per_row"] = per_item(count);
}
BENCHMARK_CAPTURE(chunk, random, false)->ArgNames({"format", "copied"})->Args({1, 0})->Args({1, 1})->Args({0, 1});
BENCHMARK_CAPTURE(chunk, field, true)->ArgNames({"format", "copied"})->Args({1, 0})->Args({1, 1})->Args({0, 1});

}  // namespace

BENCHMARK_MAIN();
