// Notes for standard error on what a complete conversion met that its outputs
// do not show: a logger.bin without a single recording (most likely some other
// file under that name), recordings whose rows in logger.csv are spread over
// their times of day although their stamps lie whole days further apart, and a
// part of a block at the end, which is no block and was ignored. They only
// inform: standard output, logger.csv and the exit status are the
// conversion's, with or without them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace logger2csv {

// What a conversion of logger.bin met, added up in file order.
struct conversion_tally {
  std::uint64_t bytes = 0;       // of logger.bin, a part of a block at the end among them
  std::uint64_t recordings = 0;  // converted
  std::uint64_t multi_day = 0;   // of those, converted_blocks::multi_day
};

// The most write_notes() writes: room for the two notes that can come
// together, a multi-day one and one of the end, with numbers of 20 digits.
inline constexpr std::size_t notes_max_chars = 256;

// Writes the notes the tally of a complete conversion calls for, each one line
// ended by '\n', at most notes_max_chars, and returns the end: nothing for an
// empty logger.bin, nor for one of whole blocks whose recordings all last as
// their rows show.
char* write_notes(char* out, const conversion_tally& tally) noexcept;

}  // namespace logger2csv
