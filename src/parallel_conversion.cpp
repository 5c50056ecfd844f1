#include "parallel_conversion.hpp"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>

#include "block_conversion.hpp"
#include "row_writer.hpp"

namespace logger2csv {

namespace {

static_assert(chunk_recordings * console_line_max_chars <= console_print_max_chars,
              "a chunk's console lines go to the console in one print");

// A chunk's rows: room for chunk_rows_bound characters of rows_chars_bound()
// (58 full recordings, about 350 KB of real rows) and then for one recording
// at its worst, so that every recording's rows start with rows_max_chars of
// room. So small that the rows of two threads fill one large page: they are
// most of what a conversion touches, and touched 4 KiB at a time they cost
// a tenth of a run on a virtual machine (docs/performance.md).
constexpr std::size_t chunk_rows_chars = large_page_size / 4;
constexpr std::size_t chunk_rows_bound = chunk_rows_chars - rows_max_chars;
static_assert(chunk_rows_bound >= rows_max_chars, "a chunk takes any one recording");

// One thread's buffers for a chunk, each sized for the worst a chunk can
// hold. Only the pages a chunk really fills are ever touched.
struct chunk_buffers {
  std::uint8_t blocks[read_ahead_blocks * block_size];
  char console[chunk_recordings * console_line_max_chars];
  char* rows;  // chunk_rows_chars in rows_area
};

// The rows carried from one chunk's write to the next (see row_writer.hpp).
char carried_rows[write_alignment];

// Two per thread: while one waits for its turn, the next chunk is formatted
// into the other.
constexpr std::size_t slots_per_thread = 2;
chunk_buffers buffers[max_conversion_threads][slots_per_thread];

// The rows of every chunk_buffers, thread after thread, from the first large
// page boundary in here on.
constexpr std::size_t all_rows_chars = max_conversion_threads * slots_per_thread * chunk_rows_chars;
char rows_area[all_rows_chars + large_page_size];

struct conversion {
  file_handle input;
  console_output* console = nullptr;
  header_style style = header_style::raw;

  // Held while a chunk is taken from what has been read ahead, and numbered.
  std::mutex reading;
  std::uint64_t next_chunk = 0;  // the number the next chunk taken gets
  std::size_t ahead_at = 0;      // read_ahead[ahead_at, ahead_end) is not taken yet
  std::size_t ahead_end = 0;
  read_result last_read = read_result::full;  // of the last read into read_ahead

  // The chunk whose output goes next; changed under `turns`, read without it
  // to see whether to wait.
  std::mutex turns;
  std::condition_variable turn_passed;
  std::atomic<std::uint64_t> turn = 0;
  // Used by the turn alone, and after all threads are done.
  row_writer rows{.output = {}, .carry = carried_rows};
  conversion_tally tally;  // of the chunks put out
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
// and including its chunk_recordings-th recording, or before the first one
// whose rows could overflow the chunk's. False once everything read has been
// taken and there is nothing more to read, or a chunk has failed.
// The chunk that takes the last bytes before a read error carries it (with no
// bytes, if the read got none).
bool take_chunk(conversion& c, std::span<std::uint8_t, read_ahead_blocks * block_size> blocks, read_chunk& chunk) {
  std::lock_guard held(c.reading);
  if (c.failure != nullptr) return false;
  if (c.ahead_at == c.ahead_end) {
    if (c.last_read != read_result::full) return false;
    const std::size_t blocks_now = c.next_chunk == 0 ? first_read_blocks : read_ahead_blocks;
    const read_outcome got = read_fully(c.input, std::span{read_ahead}.first(blocks_now * block_size));
    c.ahead_at = 0;
    c.ahead_end = got.bytes;
    c.last_read = got.result;
    if (got.bytes == 0 && got.result == read_result::end) return false;
  }
  std::size_t end = c.ahead_at;
  std::size_t rows_bound = 0;
  for (std::size_t recordings = 0; recordings < chunk_recordings && end + block_size <= c.ahead_end;
       end += block_size) {
    const block_bytes block{read_ahead + end, block_size};
    if (!is_recording(block)) continue;
    const std::size_t bound = rows_chars_bound(block);
    if (rows_bound + bound > chunk_rows_bound) break;
    rows_bound += bound;
    ++recordings;
  }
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
  std::size_t recordings;
  std::size_t multi_day;
};

// The rows and console lines of the chunk's whole blocks, and their counts.
formatted format_chunk(chunk_buffers& b, std::size_t bytes, header_style style) noexcept {
  const converted_blocks ends = convert_blocks({b.blocks, bytes}, b.rows, b.console, style);
  assert(ends.rows_end <= b.rows + chunk_rows_bound);  // take_chunk() kept to the bound
  return {static_cast<std::size_t>(ends.rows_end - b.rows), static_cast<std::size_t>(ends.console_end - b.console),
          ends.recordings, ends.multi_day};
}

// A chunk formatted and waiting for its turn.
struct held_chunk {
  read_chunk chunk;
  chunk_buffers* buffers;
  formatted sizes;
};

bool has_turn(const conversion& c, const read_chunk& chunk) noexcept {
  return c.turn.load(std::memory_order_acquire) == chunk.number;
}

// A thread about to wait for its turn spins this long first: a turn often
// comes sooner than a sleeping thread is woken, and the thread has nothing
// else to do meanwhile. Longer spins saved no more, and a thread spinning on
// the core of the one whose turn it waits for would hold that one up
// (docs/performance.md).
constexpr auto spin_before_sleeping = std::chrono::microseconds(20);

void relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();  // lets the core's other thread run, if any
#endif
}

// Waits for the chunk's turn, puts out its lines and rows and counts them
// unless an earlier chunk has failed, and passes the turn on.
void put_out(conversion& c, const held_chunk& out) {
  const read_chunk& chunk = out.chunk;
  const chunk_buffers& b = *out.buffers;
  const auto stop_spinning = std::chrono::steady_clock::now() + spin_before_sleeping;
  while (!has_turn(c, chunk) && std::chrono::steady_clock::now() < stop_spinning) relax();
  if (!has_turn(c, chunk)) {
    std::unique_lock held(c.turns);
    c.turn_passed.wait(held, [&] { return has_turn(c, chunk); });
  }
  // This thread alone has the turn: the console and the output are its own
  // until it passes the turn on, and failure is written only by the turn.
  if (c.failure == nullptr) {
    c.tally.bytes += chunk.bytes;
    c.tally.recordings += out.sizes.recordings;
    c.tally.multi_day += out.sizes.multi_day;
    print(*c.console, {b.console, out.sizes.console});
    if (c.console->interactive) flush(*c.console);  // elsewhere a write per chunk only costs time
    if (!write_rows(c.rows, {b.rows, out.sizes.rows}, chunk.read_failed))
      c.failure = "csv file write error\n";
    else if (chunk.read_failed)
      c.failure = "bin file read error\n";
  }
  std::lock_guard held(c.turns);
  c.turn.fetch_add(1, std::memory_order_release);
  c.turn_passed.notify_all();
}

// Takes and formats chunks and puts them out in turn. A thread holds up to
// two formatted chunks: rather than wait for the first one's turn it formats
// another, and it waits only when both are held or nothing is left to take.
// It puts its chunks out in the order it took them, so it never waits on a
// chunk of its own; the lowest chunk not yet put out belongs to a thread that
// can always go on.
void convert_chunks(conversion& c, std::span<chunk_buffers, slots_per_thread> slots) noexcept {
  held_chunk held[slots_per_thread];
  std::size_t first = 0;  // held[first] is the earliest held chunk
  std::size_t count = 0;
  bool input_left = true;
  for (;;) {
    if (count < slots_per_thread && input_left && (count == 0 || !has_turn(c, held[first].chunk))) {
      held_chunk& next = held[(first + count) % slots_per_thread];
      next.buffers = &slots[(first + count) % slots_per_thread];
      input_left = take_chunk(c, next.buffers->blocks, next.chunk);
      if (!input_left) continue;
      next.sizes = format_chunk(*next.buffers, next.chunk.bytes, c.style);
      ++count;
      continue;
    }
    if (count == 0) return;
    put_out(c, held[first]);
    first = (first + 1) % slots_per_thread;
    --count;
  }
}

// Gives every chunk_buffers its rows in rows_area, and asks for large pages
// for those of the first `threads` threads.
void place_rows(std::size_t threads) noexcept {
  char* const rows = rows_area + (large_page_size - reinterpret_cast<std::uintptr_t>(rows_area) % large_page_size);
  for (std::size_t i = 0; i < all_rows_chars / chunk_rows_chars; ++i)
    buffers[i / slots_per_thread][i % slots_per_thread].rows = rows + i * chunk_rows_chars;
  const std::size_t used = threads * slots_per_thread * chunk_rows_chars;
  prefer_large_pages({rows, (used + large_page_size - 1) / large_page_size * large_page_size});
}

}  // namespace

const char* convert_all(file_handle input, file_handle output, console_output& console,
                        conversion_tally& tally) noexcept {
  conversion c;
  c.input = input;
  c.rows.output = output;
  c.console = &console;
  c.style = console.interactive ? header_style::terminal_safe : header_style::raw;
  const std::size_t threads = std::min(usable_core_count(), max_conversion_threads);
  place_rows(threads);
  // A helper's work: the conversion, with buffers[number] as its own.
  struct helper {
    conversion* c;
    std::size_t number;
    thread_handle thread;
  } helpers[max_conversion_threads - 1];
  std::size_t started = 0;
  for (; started + 1 < threads; ++started) {
    helper& h = helpers[started];
    h.c = &c;
    h.number = started + 1;
    const auto run = [](void* work) {
      const helper& self = *static_cast<const helper*>(work);
      convert_chunks(*self.c, buffers[self.number]);
    };
    if (!start_thread(h.thread, run, &h)) break;  // fewer threads, same results
  }
  convert_chunks(c, buffers[0]);
  for (std::size_t i = 0; i < started; ++i) join_thread(helpers[i].thread);
  tally = c.tally;
  if (c.failure == nullptr && !write_rows(c.rows, {}, true)) return "csv file write error\n";
  return c.failure;
}

}  // namespace logger2csv
