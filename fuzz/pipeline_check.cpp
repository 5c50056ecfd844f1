/*
 * Runs the real threaded convert_all on bytes built from a fuzz input and compares everything it
 * produces with the block-by-block reference. parse turns the settings and the repeated pattern
 * into the delivered bytes. check_pipeline feeds them through a socket pair from a separate thread
 * and captures logger.csv and the console in memory files. It then compares the CSV text, the
 * console text, the failure message and the tally, which tally_of recomputes. The descriptors
 * struct closes whatever is still open on every return.
 */
#include "pipeline_check.hpp"

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <thread>
#include <vector>

#include "clock_times.hpp"
#include "conversion_check.hpp"
#include "parallel_conversion.hpp"

namespace logger2csv::checking {

namespace {

// Settings decoded from bytes 0-6; all false and empty when the input is shorter than the
// settings.
struct pipeline_input {
  bool read_fails;
  bool interactive;
  std::vector<std::uint8_t> delivered;  // the bytes that arrive before the end or the failure
};

std::uint32_t little_endian(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  // Walks from the last byte down, so the bytes {0x34, 0x12} give 0x1234.
  for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

pipeline_input parse(std::span<const std::uint8_t> input) {
  pipeline_input parsed{};
  if (input.size() < pipeline_settings_size) return parsed;
  parsed.read_fails = (input[0] & 1) != 0;
  parsed.interactive = (input[0] & 2) != 0;
  // Adding one after widening keeps 0xFFFF from wrapping, so repetitions run from 1 to 65536.
  const std::size_t repetitions = little_endian(input.subspan(1, 2)) + std::size_t{1};
  const std::size_t delivered = little_endian(input.subspan(3, 4));
  const std::span<const std::uint8_t> pattern = input.subspan(pipeline_settings_size);
  // Example: a 300-byte pattern repeated 4 times with delivered 1000 gives 1000 bytes, three whole
  // patterns and 100 bytes of the fourth. Delivered 0 leaves the cap at SIZE_MAX. An empty pattern
  // makes size 0, so the loop never spins.
  const std::size_t size =
      std::min({pattern.size() * repetitions, pipeline_max_input(), delivered > 0 ? delivered : SIZE_MAX});
  parsed.delivered.reserve(size);
  while (parsed.delivered.size() < size)
    parsed.delivered.insert(
        parsed.delivered.end(), pattern.begin(),
        pattern.begin() + static_cast<std::ptrdiff_t>(std::min(pattern.size(), size - parsed.delivered.size())));
  return parsed;
}

// Retries on EINTR and continues after short writes; a zero-length or failed write returns false.
bool write_everything(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(put));
  }
  return true;
}

std::string contents(int fd) {
  std::string text;
  char buffer[65536];
  for (off_t at = 0;;) {
    // pread from an explicit offset reads the memory file from its start, whatever position the
    // converter's writes left on the descriptor; a read error ends the text there.
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
    if (got <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
}

// Where two texts first differ, for the report.
std::string first_difference(std::string_view what, std::string_view made, std::string_view expected) {
  // at is the first differing byte, or the shorter length when one text is a prefix of the other.
  const auto [m, e] = std::mismatch(made.begin(), made.end(), expected.begin(), expected.end());
  const auto at = static_cast<std::size_t>(m - made.begin());
  return std::string(what) + " differs at byte " + std::to_string(at) + " of " + std::to_string(made.size()) +
         " (expected " + std::to_string(expected.size()) + ")";
}

// The tally of a conversion of `file`, block by block.
conversion_tally tally_of(std::span<const std::uint8_t> file) {
  // bytes counts every delivered byte, including a trailing piece, while recordings and multi_day
  // count whole blocks only.
  conversion_tally tally{.bytes = file.size()};
  for (std::size_t at = 0; at + block_size <= file.size(); at += block_size) {
    const block_bytes block = file.subspan(at).first<block_size>();
    if (!is_recording(block)) continue;
    ++tally.recordings;
    if (recording_clock(block).multi_day) ++tally.multi_day;
  }
  return tally;
}

std::string tally_text(const conversion_tally& tally) {
  return std::to_string(tally.bytes) + " bytes, " + std::to_string(tally.recordings) + " recordings, " +
         std::to_string(tally.multi_day) + " multi-day";
}

// Owns the four descriptors and closes those still open when check_pipeline returns by any path.
struct descriptors {
  int input = -1, feeder = -1, output = -1, console = -1;
  ~descriptors() {
    for (const int fd : {input, feeder, output, console})
      if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::size_t pipeline_max_input() noexcept {
  // Past the first read and two full ones, and a piece of a block after them.
  return (first_read_blocks + 2 * read_ahead_blocks + 3) * block_size + 100;
}

std::string check_pipeline(std::span<const std::uint8_t> input) {
  const pipeline_input parsed = parse(input);
  const header_style style = parsed.interactive ? header_style::terminal_safe : header_style::raw;
  const auto [expected_csv, expected_lines] = converted_in_order(parsed.delivered, style);
  // The message convert_all must return when the socket read fails; with no failure it must return
  // a null pointer.
  const char* const expected_failure = parsed.read_fails ? "bin file read error\n" : nullptr;

  // logger.bin is one end of a socket pair, fed from the other: reads then
  // arrive in whatever pieces the socket gives. A socket closed while bytes
  // sent to it are unread makes its peer's reads fail with ECONNRESET once the
  // bytes already delivered are taken: a read error after exactly those.
  descriptors fds;
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return "no socket pair";
  fds.input = pair[0];
  fds.feeder = pair[1];
  fds.output = ::memfd_create("logger.csv", MFD_CLOEXEC);
  fds.console = ::memfd_create("console", MFD_CLOEXEC);
  if (fds.output < 0 || fds.console < 0) return "no memory file";
  // The byte goes to the feeder's end, which never reads it, so closing the feeder with it unread
  // makes the input's reads fail once the delivered bytes are taken.
  if (parsed.read_fails && ::write(fds.input, "!", 1) != 1) return "cannot mark the socket";
  const int feeder = fds.feeder;
  // Ownership passes to the feeding thread, which closes it to end the input; clearing the field
  // keeps the destructor from closing it a second time.
  fds.feeder = -1;
  std::thread feeding([&parsed, feeder] {
    (void)write_everything(feeder, parsed.delivered);
    ::close(feeder);
  });

  static console_output console;
  // Reset on every call, since the static would otherwise keep the previous check's state.
  console = {};
  console.stream = {fds.console};
  console.interactive = parsed.interactive;
  conversion_tally tally;
  const char* const failure = convert_all({fds.input}, {fds.output}, console, tally);
  // Flushed before the console memory file is read back, so that buffered lines reach it.
  flush(console);
  // Joined before any comparison can return, as destroying a joinable std::thread calls
  // std::terminate.
  feeding.join();

  const std::string csv = contents(fds.output);
  const std::string lines = contents(fds.console);
  if (csv != expected_csv) return first_difference("logger.csv", csv, expected_csv);
  if (lines != expected_lines) return first_difference("console", lines, expected_lines);
  // Two null pointers match; one null is a mismatch; otherwise the texts are compared.
  if (failure != expected_failure &&
      (failure == nullptr || expected_failure == nullptr || std::string_view(failure) != expected_failure))
    return std::string("failure \"") + (failure ? failure : "none") + "\", expected \"" +
           (expected_failure ? expected_failure : "none") + "\"";
  // The expected tally covers all delivered bytes, even when the read after them fails.
  if (const std::string made = tally_text(tally), expected = tally_text(tally_of(parsed.delivered)); made != expected)
    return "tally " + made + ", expected " + expected;
  return "";
}

}  // namespace logger2csv::checking
