/*
 * Writes the notes for a conversion_tally into the caller's buffer. Each put() copies text or
 * formats a number and returns the new end, so nested calls write left to right. A static_assert
 * checks that the longest pair of notes fits in notes_max_chars.
 */
#include "conversion_notes.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>

#include "recording.hpp"

namespace logger2csv {

namespace {

// uint64 digits10 is 19, plus one gives 20, the length of its largest value, so to_chars below
// always has room.
constexpr std::size_t number_max_chars = std::numeric_limits<std::uint64_t>::digits10 + 1;

char* put(char* out, std::string_view text) noexcept { return std::copy(text.begin(), text.end(), out); }

char* put(char* out, std::uint64_t number) noexcept { return std::to_chars(out, out + number_max_chars, number).ptr; }

constexpr std::string_view no_recording = "logger.bin holds no recording in its ";
constexpr std::string_view byte = " byte\n";
constexpr std::string_view bytes = " bytes\n";
constexpr std::string_view multi_day_one =
    " recording lasts whole days longer than its times of day in logger.csv show;"
    " the web page and the Python reader place it on its days\n";
constexpr std::string_view multi_day_many =
    " recordings last whole days longer than their times of day in logger.csv show;"
    " the web page and the Python reader place them on their days\n";
constexpr std::string_view last_byte = "the last byte of logger.bin is not a whole block and was ignored\n";
constexpr std::string_view last_bytes_before = "the last ";
constexpr std::string_view last_bytes_after = " bytes of logger.bin are not a whole block and were ignored\n";

// A file without recordings has no multi-day one: at most two notes come
// together, the first of them one of these two.
static_assert(std::max(no_recording.size() + bytes.size(), multi_day_many.size()) + number_max_chars +
                  std::max(last_byte.size(), last_bytes_before.size() + number_max_chars + last_bytes_after.size()) <=
              notes_max_chars);

}  // namespace

char* write_notes(char* out, const conversion_tally& tally) noexcept {
  // An empty logger.bin has zero bytes and gets no note here.
  if (tally.bytes > 0 && tally.recordings == 0)
    out = put(put(put(out, no_recording), tally.bytes), tally.bytes == 1 ? byte : bytes);
  // A count of exactly 1 takes the singular wording; any other count takes the plural.
  if (tally.multi_day > 0) out = put(put(out, tally.multi_day), tally.multi_day == 1 ? multi_day_one : multi_day_many);
  // rest is the bytes past the last whole block: 1 gives last_byte, and 3 gives "the last 3 bytes
  // of logger.bin …".
  if (const std::uint64_t rest = tally.bytes % block_size; rest == 1)
    out = put(out, last_byte);
  else if (rest > 1)
    out = put(put(put(out, last_bytes_before), rest), last_bytes_after);
  return out;
}

}  // namespace logger2csv
