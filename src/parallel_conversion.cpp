#include "parallel_conversion.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>

#include "block_conversion.hpp"

namespace logger2csv {

namespace {

static_assert(chunk_recordings * console_line_max_chars <= console_print_max_chars,
              "a chunk's console lines go to the console in one print");

// logger.bin is read this many blocks at a time, for few system calls (they
// cost most under Wine), and handed out a chunk at a time.
constexpr std::size_t read_ahead_blocks = 1024;

// One thread's buffers, each sized for the worst a chunk can hold. Only the
// pages a chunk really fills are ever touched: full recordings fill about a
// twelfth of `rows`.
struct chunk_buffers {
  std::uint8_t blocks[read_ahead_blocks * block_size];
  char rows[chunk_recordings * rows_max_chars];
  char console[chunk_recordings * console_line_max_chars];
};

chunk_buffers buffers[max_conversion_threads];

struct conversion {
  file_handle input;
  file_handle output;
  console_output* console = nullptr;
  header_style style = header_style::raw;

  // Held while a chunk is taken from what has been read ahead, and numbered.
  std::mutex reading;
  std::uint64_t next_chunk = 0;  // the number the next chunk taken gets
  std::size_t ahead_at = 0;      // read_ahead[ahead_at, ahead_end) is not taken yet
  std::size_t ahead_end = 0;
  read_result last_read = read_result::full;  // of the last read into read_ahead

  std::mutex turns;
  std::condition_variable turn_passed;
  std::uint64_t turn = 0;  // the chunk whose output goes next
  // Set by the first chunk that fails, during its turn; later chunks put out
  // nothing, and no more are read.
  std::atomic<const char*> failure = nullptr;
};

struct read_chunk {
  std::uint64_t number;
  std::size_t bytes;
  bool read_failed;
};

std::uint8_t read_ahead[read_ahead_blocks * block_size];

// Takes the next chunk into `blocks`: what is left of the last read, up to
// and including its chunk_recordings-th recording. False once everything read
// has been taken and there is nothing more to read, or a chunk has failed.
// The chunk that takes the last bytes before a read error carries it (with no
// bytes, if the read got none).
bool take_chunk(conversion& c, std::span<std::uint8_t, read_ahead_blocks * block_size> blocks, read_chunk& chunk) {
  std::lock_guard held(c.reading);
  if (c.failure != nullptr) return false;
  if (c.ahead_at == c.ahead_end) {
    if (c.last_read != read_result::full) return false;
    const read_outcome got = read_fully(c.input, read_ahead);
    c.ahead_at = 0;
    c.ahead_end = got.bytes;
    c.last_read = got.result;
    if (got.bytes == 0 && got.result == read_result::end) return false;
  }
  std::size_t end = c.ahead_at;
  for (std::size_t recordings = 0; recordings < chunk_recordings && end + block_size <= c.ahead_end; end += block_size)
    recordings += is_recording(block_bytes{read_ahead + end, block_size}) ? 1 : 0;
  if (end + block_size > c.ahead_end) end = c.ahead_end;  // with a part of a block at the end of the file
  const std::size_t bytes = end - c.ahead_at;
  std::copy_n(read_ahead + c.ahead_at, bytes, blocks.begin());
  c.ahead_at = end;
  const bool last = c.ahead_at == c.ahead_end && c.last_read != read_result::full;
  chunk = {c.next_chunk++, bytes, last && c.last_read == read_result::error};
  return true;
}

struct formatted {
  std::size_t rows;
  std::size_t console;
};

// The rows and console lines of the chunk's whole blocks.
formatted format_chunk(chunk_buffers& b, std::size_t bytes, header_style style) noexcept {
  const converted_blocks ends = convert_blocks({b.blocks, bytes}, b.rows, b.console, style);
  return {static_cast<std::size_t>(ends.rows_end - b.rows), static_cast<std::size_t>(ends.console_end - b.console)};
}

// Waits for the chunk's turn, puts out its lines and rows unless an earlier
// chunk has failed, and passes the turn on.
void put_out(conversion& c, const read_chunk& chunk, const chunk_buffers& b, formatted sizes) {
  {
    std::unique_lock held(c.turns);
    c.turn_passed.wait(held, [&] { return c.turn == chunk.number; });
  }
  // This thread alone has the turn: the console and the output are its own
  // until it passes the turn on, and failure is written only by the turn.
  if (c.failure == nullptr) {
    print(*c.console, {b.console, sizes.console});
    flush(*c.console);
    if (!write_all(c.output, {b.rows, sizes.rows}))
      c.failure = "csv file write error\n";
    else if (chunk.read_failed)
      c.failure = "bin file read error\n";
  }
  std::lock_guard held(c.turns);
  ++c.turn;
  c.turn_passed.notify_all();
}

void convert_chunks(conversion& c, chunk_buffers& b) noexcept {
  read_chunk chunk{};
  while (take_chunk(c, b.blocks, chunk)) put_out(c, chunk, b, format_chunk(b, chunk.bytes, c.style));
}

}  // namespace

const char* convert_all(file_handle input, file_handle output, console_output& console, header_style style) noexcept {
  conversion c;
  c.input = input;
  c.output = output;
  c.console = &console;
  c.style = style;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  std::thread helpers[max_conversion_threads - 1];
  std::size_t started = 0;
  for (; started + 1 < std::min(cores, max_conversion_threads); ++started) {
    try {
      helpers[started] = std::thread(convert_chunks, std::ref(c), std::ref(buffers[started + 1]));
    } catch (const std::system_error&) {
      break;  // fewer threads, same results
    }
  }
  convert_chunks(c, buffers[0]);
  for (std::size_t i = 0; i < started; ++i) helpers[i].join();
  return c.failure;
}

}  // namespace logger2csv
