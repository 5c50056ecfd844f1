// Rows on their way to logger.csv, written in pieces that begin and end on
// multiples of write_alignment in the file: the page cache then keeps the
// file in large pieces, which makes writing it (and emptying it on the next
// run) about a tenth faster than writes that end wherever a chunk's rows do.
// What is left over after a write waits in the caller's carry buffer for the
// next rows, or the end.
#pragma once

#include <cstddef>
#include <span>

#include "platform.hpp"

namespace logger2csv {

inline constexpr std::size_t write_alignment = std::size_t{64} * 1024;

// The output and the rows it has been given but not yet written:
// carry[0, carried). All of its state is here; one thread at a time uses it.
struct row_writer {
  file_handle output;
  std::span<char, write_alignment> carry;
  std::size_t carried = 0;
};

// Writes the carried rows and those of `rows` up to the last multiple of
// write_alignment in the file, or all of them when `last`, and carries the
// rest (fewer than write_alignment bytes). `rows` may be of any length. Every
// write hands the system at most two buffers, the carried rows and a part of
// `rows`. False when a write fails, with the writer left as it was.
bool write_rows(row_writer& writer, std::span<const char> rows, bool last) noexcept;

}  // namespace logger2csv
