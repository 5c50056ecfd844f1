// Converts logger.bin on every core: each thread takes the next chunk of blocks
// (up to 64 recordings), formats its rows and console lines into buffers of its
// own, and then, in chunk order, prints the lines and writes the rows. Reading
// is sequential and so is writing; formatting runs on all threads at once, and
// a thread whose chunk waits for its turn formats its next one meanwhile, so
// the writes follow one another closely.
//
// logger.csv and the console receive exactly what one thread converting the
// chunks one after the other would give them. The console lines of a chunk are
// printed just before the chunk's rows are written, and on an interactive
// console handed over at once, so that what it shows keeps pace with
// logger.csv. (Rows go out in writes of whole 64 KiB pieces of the file, so up
// to that much of them waits for the next chunk or the end.)
#pragma once

#include <cstddef>

#include "console_output.hpp"
#include "conversion_notes.hpp"
#include "platform.hpp"
#include "recording.hpp"

namespace logger2csv {

// Recordings per chunk, at most; a chunk of full recordings ends sooner, when
// its rows could outgrow their buffer (after 58, about 350 KB of rows). The
// writes, one after another, are what limits a run once the rows are made
// fast enough, and fewer, larger ones cost less (a tenth less writing than
// with 32 per chunk). The chunks still fit the caches and keep peak memory
// small; larger ones format slower. A chunk ends earlier at the end of what
// was read at once, so a stretch without recordings costs few chunks.
inline constexpr std::size_t chunk_recordings = 64;
// logger.bin is read this many blocks at a time, for few system calls (they
// cost most under Wine), and handed out a chunk at a time.
inline constexpr std::size_t read_ahead_blocks = 1024;
// Except the first read, which is only this many: its chunk is then made and
// written within a millisecond of the start, sooner than one from a full read
// (fresh memory is slow to touch the first time), and the writes, which limit
// a run, begin that much sooner.
inline constexpr std::size_t first_read_blocks = 16;
// At most this many threads convert, the caller's among them.
inline constexpr std::size_t max_conversion_threads = 4;

// Converts all of `input` into `output`, printing the console lines on
// `console`: on an interactive one with control bytes masked
// (header_style::terminal_safe), elsewhere exactly. Uses a thread per core the
// process may use (usable_core_count()), the calling one among them, up to
// max_conversion_threads; with one core, or no thread to spare, it converts on
// the caller's alone, starting none, with the same results. Returns
// the failure message ("bin file read error\n" or "csv file write error\n"), or
// nullptr when every block was read and every row written; `tally` gets what
// the chunks put out held, all of the input when nothing failed. Not
// reentrant: its buffers are static.
const char* convert_all(file_handle input, file_handle output, console_output& console,
                        conversion_tally& tally) noexcept;

}  // namespace logger2csv
