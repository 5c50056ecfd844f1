// liblogger2csv: the C interface of include/logger2csv.h over the converter's
// own units, so that its numbers are the program's. Stateless: every call
// works in its own fixed buffers on the stack and the caller's arrays.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "clock_times.hpp"
#include "logger2csv.h"
#include "platform.hpp"
#include "sample_rows.hpp"
#include "two_decimals.hpp"

namespace {

using namespace logger2csv;

static_assert(LOGGER2CSV_BLOCK_SIZE == block_size && LOGGER2CSV_MAX_SAMPLES == samples_capacity);
static_assert(sizeof(logger2csv_recording) == 104, "the layout is part of the ABI");
// No padding: the same layout for a caller that packs structs to 1 byte.
static_assert(offsetof(logger2csv_recording, count) == 48 && offsetof(logger2csv_recording, header) == 53 &&
              offsetof(logger2csv_recording, stop_text) == 85 && offsetof(logger2csv_recording, reserved) == 103);
static_assert(sizeof(logger2csv_recording::start_text) > stamp_text_max_chars);
static_assert(sizeof(logger2csv_recording::header) == header_text_length + 1);

constexpr std::int64_t nanoseconds_per_second = 1'000'000'000;
// The most recordings one call numbers: their places fit an int32_t.
constexpr std::size_t max_numbered = std::size_t{std::numeric_limits<std::int32_t>::max()};
constexpr std::int64_t nanoseconds_per_hundredth = nanoseconds_per_second / hundredths_per_second;

// A stamp on the clock in nanoseconds, or LOGGER2CSV_NO_TIME.
std::int64_t clock_time(time_stamp stamp) noexcept {
  const auto seconds = stamp_clock_seconds(stamp);
  return seconds ? *seconds * nanoseconds_per_second : LOGGER2CSV_NO_TIME;
}

void describe(logger2csv_recording& entry, recording record, std::uint64_t block) noexcept {
  entry = {};
  entry.block = block;
  entry.start_time = clock_time(start_stamp(record));
  entry.stop_time = clock_time(stop_stamp(record));
  entry.duration = recording_duration(record);
  entry.interval = sample_count(record) > 0 ? sample_interval(record) : 0;
  const clock_spread spread = recording_clock(record);
  entry.clock_span = spread.span;
  entry.count = static_cast<std::uint16_t>(sample_count(record));
  entry.samples = static_cast<std::uint16_t>(row_count(record));
  entry.multi_day = spread.multi_day ? 1 : 0;
  std::memcpy(entry.header, record.data() + header_offset, header_text_length);
  *write_stamp_text(entry.start_text, start_stamp(record)) = '\0';
  *write_stamp_text(entry.stop_text, stop_stamp(record)) = '\0';
}

// Lists the whole blocks of `bytes`, the first numbered `first_block`, into
// out[found...] while there is room; returns the recordings found.
std::size_t list_blocks(std::span<const std::uint8_t> bytes, std::uint64_t first_block, logger2csv_recording* out,
                        std::size_t capacity, std::size_t found) noexcept {
  for (std::size_t at = 0; bytes.size() - at >= block_size; at += block_size) {
    const block_bytes block{bytes.data() + at, block_size};
    if (!is_recording(block)) continue;
    if (found < capacity) describe(out[found], block, first_block + at / block_size);
    ++found;
  }
  return found;
}

// Whether a block is still the recording listed: the same header, stamps and
// count, so that every field of the listing (the block's number aside) is as
// the block describes itself now. The caller sized its arrays by the listing,
// and a file rewritten since must give neither more rows than that nor the
// rows of another recording under the listed one's description. Only what the
// listing holds can be compared: a block rewritten with other sample values
// under the same header, stamps and count is taken as the one listed.
bool still_listed(block_bytes block, const logger2csv_recording& listed) noexcept {
  if (!is_recording(block)) return false;
  logger2csv_recording now;
  describe(now, block, listed.block);
  // From the start time to the stop text: everything but the block number
  // and the reserved byte.
  constexpr std::size_t compared_from = offsetof(logger2csv_recording, start_time);
  constexpr std::size_t compared_to = offsetof(logger2csv_recording, reserved);
  return std::memcmp(reinterpret_cast<const char*>(&now) + compared_from,
                     reinterpret_cast<const char*>(&listed) + compared_from, compared_to - compared_from) == 0;
}

// One recording's rows into the arrays at `row`, which advance past them.
struct row_arrays {
  double* elapsed;
  std::int8_t* values;
  std::int64_t* times;
  std::int32_t* numbers;
};

std::size_t put_rows(recording record, row_arrays arrays, std::size_t row, std::size_t number) noexcept {
  const std::size_t rows = row_count(record);
  if (arrays.numbers != nullptr) std::fill_n(arrays.numbers + row, rows, static_cast<std::int32_t>(number));
  // The elapsed times once, for both the elapsed and the times arrays.
  double elapsed[samples_capacity];
  if (arrays.elapsed != nullptr || arrays.times != nullptr) elapsed_times(elapsed, record);
  if (arrays.elapsed != nullptr) std::copy_n(elapsed, rows, arrays.elapsed + row);
  if (arrays.values != nullptr)
    for (std::size_t i = 0; i < rows; ++i)
      arrays.values[row + i] = static_cast<std::int8_t>(sample_value(record[samples_offset + i]));
  if (arrays.times != nullptr) {
    const clock_spread spread = recording_clock(record);
    if (!spread.dated) {
      std::fill_n(arrays.times + row, rows, LOGGER2CSV_NO_TIME);
    } else {
      std::int64_t hundredths[samples_capacity];
      clock_hundredths(hundredths, record, spread, elapsed);
      const std::int64_t start = spread.start * nanoseconds_per_second;
      for (std::size_t i = 0; i < rows; ++i) arrays.times[row + i] = start + hundredths[i] * nanoseconds_per_hundredth;
    }
  }
  return row + rows;
}

}  // namespace

extern "C" {

unsigned logger2csv_version_number(void) { return LOGGER2CSV_VERSION_NUMBER; }

const char* logger2csv_version_string(void) { return LOGGER2CSV_VERSION_TEXT; }

unsigned logger2csv_abi_version(void) { return LOGGER2CSV_ABI_VERSION; }

const char* logger2csv_error_text(int result) {
  switch (result) {
    case LOGGER2CSV_OK:
      return "no error";
    case LOGGER2CSV_ERROR_OPEN:
      return "cannot open the file";
    case LOGGER2CSV_ERROR_READ:
      return "cannot read the file";
    case LOGGER2CSV_ERROR_RANGE:
      return "a recording's block is not in the data";
    case LOGGER2CSV_ERROR_ARGUMENT:
      return "an argument is invalid";
    case LOGGER2CSV_ERROR_CHANGED:
      return "a recording's block is no longer the recording listed";
    default:
      return "unknown result";
  }
}

size_t logger2csv_list(const void* data, size_t size, uint64_t first_block, logger2csv_recording* out,
                       size_t capacity) {
  if ((data == nullptr && size != 0) || (out == nullptr && capacity != 0)) return LOGGER2CSV_INVALID_COUNT;
  if (data == nullptr) return 0;
  return list_blocks({static_cast<const std::uint8_t*>(data), size}, first_block, out, capacity, 0);
}

int logger2csv_list_file_ex(const char* path, logger2csv_recording* out, size_t capacity, size_t* found,
                            uint32_t* system_error) {
  if (found != nullptr) *found = 0;
  if (system_error != nullptr) *system_error = 0;
  std::uint32_t error = 0;
  if (path == nullptr || (out == nullptr && capacity != 0)) return LOGGER2CSV_ERROR_ARGUMENT;
  file_handle file;
  if (!open_shared_input(path, file, error)) {
    if (system_error != nullptr) *system_error = error;
    return LOGGER2CSV_ERROR_OPEN;
  }
  // Read in pieces of whole blocks; a piece that ends the file may end in a
  // part of a block, which is ignored.
  constexpr std::size_t piece_blocks = 64;
  std::uint8_t piece[piece_blocks * block_size];
  std::size_t listed = 0;
  std::uint64_t block = 0;
  int result = LOGGER2CSV_OK;
  for (;;) {
    const read_outcome got = read_fully(file, piece);
    if (got.result == read_result::error) {
      error = last_system_error();
      result = LOGGER2CSV_ERROR_READ;
    }
    listed = list_blocks({piece, got.bytes}, block, out, capacity, listed);
    block += got.bytes / block_size;
    if (got.result != read_result::full) break;
  }
  if (!close_file(file) && result == LOGGER2CSV_OK) {
    error = last_system_error();
    result = LOGGER2CSV_ERROR_READ;
  }
  if (found != nullptr) *found = listed;
  if (system_error != nullptr) *system_error = error;
  return result;
}

int logger2csv_list_file(const char* path, logger2csv_recording* out, size_t capacity, size_t* found) {
  return logger2csv_list_file_ex(path, out, capacity, found, nullptr);
}

int logger2csv_rows(const void* data, size_t size, uint64_t first_block, const logger2csv_recording* recordings,
                    size_t n, double* elapsed, int8_t* values, int64_t* times, int32_t* numbers, size_t* rows) {
  if (rows != nullptr) *rows = 0;
  if ((recordings == nullptr && n != 0) || n > max_numbered || (data == nullptr && size != 0))
    return LOGGER2CSV_ERROR_ARGUMENT;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const std::uint64_t blocks = bytes == nullptr ? 0 : size / block_size;
  std::size_t row = 0;
  int result = LOGGER2CSV_OK;
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint64_t block = recordings[k].block;
    if (block < first_block || block - first_block >= blocks) {
      result = LOGGER2CSV_ERROR_RANGE;
      break;
    }
    const block_bytes record{bytes + (block - first_block) * block_size, block_size};
    if (!still_listed(record, recordings[k])) {
      result = LOGGER2CSV_ERROR_CHANGED;
      break;
    }
    row = put_rows(record, {elapsed, values, times, numbers}, row, k);
  }
  if (rows != nullptr) *rows = row;
  return result;
}

int logger2csv_rows_file_ex(const char* path, const logger2csv_recording* recordings, size_t n, double* elapsed,
                            int8_t* values, int64_t* times, int32_t* numbers, size_t* rows, uint32_t* system_error) {
  if (rows != nullptr) *rows = 0;
  if (system_error != nullptr) *system_error = 0;
  std::uint32_t error = 0;
  if (path == nullptr || (recordings == nullptr && n != 0) || n > max_numbered) return LOGGER2CSV_ERROR_ARGUMENT;
  file_handle file;
  if (!open_shared_input(path, file, error)) {
    if (system_error != nullptr) *system_error = error;
    return LOGGER2CSV_ERROR_OPEN;
  }
  std::uint8_t block[block_size];
  std::size_t row = 0;
  int result = LOGGER2CSV_OK;
  for (std::size_t k = 0; k < n && result == LOGGER2CSV_OK; ++k) {
    // Offsets the system takes (a signed 64-bit number).
    constexpr std::uint64_t last_block = std::numeric_limits<std::int64_t>::max() / block_size - 1;
    if (recordings[k].block > last_block) {
      result = LOGGER2CSV_ERROR_RANGE;
      break;
    }
    const read_outcome got = read_at(file, recordings[k].block * block_size, block);
    if (got.result == read_result::error) error = last_system_error();
    if (got.result == read_result::full && !still_listed(block_bytes{block, block_size}, recordings[k]))
      result = LOGGER2CSV_ERROR_CHANGED;
    else if (got.result == read_result::full)
      row = put_rows(block_bytes{block, block_size}, {elapsed, values, times, numbers}, row, k);
    else
      result = got.result == read_result::end ? LOGGER2CSV_ERROR_RANGE : LOGGER2CSV_ERROR_READ;
  }
  close_file(file);  // only read from: nothing to lose
  if (rows != nullptr) *rows = row;
  if (system_error != nullptr) *system_error = error;
  return result;
}

int logger2csv_rows_file(const char* path, const logger2csv_recording* recordings, size_t n, double* elapsed,
                         int8_t* values, int64_t* times, int32_t* numbers, size_t* rows) {
  return logger2csv_rows_file_ex(path, recordings, n, elapsed, values, times, numbers, rows, nullptr);
}

size_t logger2csv_format_elapsed(double value, char* out, size_t capacity) {
  char text[two_decimals_max_chars];
  const auto length = static_cast<std::size_t>(write_two_decimals(text, value) - text);
  if (out != nullptr && length < capacity) {
    std::memcpy(out, text, length);
    out[length] = '\0';
  }
  return length;
}

size_t logger2csv_format_elapsed_array(const double* values, size_t n, char* out, size_t width) {
  if (n == 0) return 0;
  if (values == nullptr || out == nullptr) return LOGGER2CSV_INVALID_COUNT;
  char text[two_decimals_max_chars];
  for (std::size_t k = 0; k < n; ++k) {
    const auto length = static_cast<std::size_t>(write_two_decimals(text, values[k]) - text);
    if (length >= width) return k;
    char* field = out + k * width;
    std::memcpy(field, text, length);
    std::memset(field + length, 0, width - length);
  }
  return n;
}

}  // extern "C"
