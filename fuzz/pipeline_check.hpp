// The whole conversion, threads and all, checked on one input: convert_all()
// reads a logger.bin from a real descriptor, in the sizes it asks for and
// with a read error wherever the input says, writes logger.csv and the console
// to real files, and both are compared with a plain block-by-block conversion
// of the same bytes. Linux only (socketpair, memfd_create). Used by the second
// fuzz target and by a test that replays its committed inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace logger2csv::checking {

// An input of the pipeline check: a few settings, then a pattern of bytes that
// is repeated to make logger.bin, so that a short input reaches past the
// conversion's chunks, its first read and the reads after it.
//
//   byte 0      bit 0: the read after the delivered bytes fails (else the
//               file ends there); bit 1: the console is interactive
//   bytes 1-2   repetitions of the pattern, less one (little-endian)
//   bytes 3-6   bytes delivered before the end or the failure, when fewer
//               than the repeated pattern (little-endian; 0: all of it)
//   the rest    the pattern
//
// logger.bin is capped at pipeline_max_input bytes.
inline constexpr std::size_t pipeline_settings_size = 7;
std::size_t pipeline_max_input() noexcept;

// Returns "" when logger.csv, the console text, the failure reported and the
// tally are those of the block-by-block conversion of the delivered bytes,
// else what differs.
std::string check_pipeline(std::span<const std::uint8_t> input);

}  // namespace logger2csv::checking
