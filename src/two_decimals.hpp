// Fixed-point text with exactly two decimals, rounded the way logger.csv has
// always been written: the value is first rounded to 17 significant decimal
// digits (ties to even at the 17th digit), and that digit string is then
// rounded at the second decimal with a following digit of 5 or more rounding
// up, that is away from zero. So an exact half rounds away from zero
// (0.125 -> "0.13") and so does a value whose 17 digits end in a half
// (0.104999999999999996... has the digits 0.10500000000000000 -> "0.11").
// For |value| < 1e13 the tie rule at the 17th digit never shows in the output.
//
// Text: an optional '-' (whenever the sign bit is set, so -0.001 and -0.0 give
// "-0.00"), at least one integer digit, '.', two digits; digits past the 17th
// significant one are zeros. Infinities and NaNs give "inf", "-inf", "nan",
// "-nan".
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace logger2csv {

// Sign, every integer digit of the largest double, point, two decimals.
inline constexpr std::size_t two_decimals_max_chars = 1 + (std::numeric_limits<double>::max_exponent10 + 1) + 1 + 2;

// Writes `value` as described above into `out` and returns the end. `out`
// must have room for two_decimals_max_chars: the text is shorter, but a few
// bytes after it may be overwritten as well (the fast path copies fixed-size
// pieces). Double arithmetic with a proven error bound settles nearly every
// value, exact integer arithmetic the ones near a rounding tie, and
// write_two_decimals_slow only values within a hair of one, magnitudes of
// 2^43 and more, infinities and NaNs.
char* write_two_decimals(char* out, double value) noexcept;

// Values below this have at most six integer digits in the text, however
// they round: every elapsed time a recording's stamps can give (below
// 604,067 s) is one.
inline constexpr double six_digit_limit = 999999.99;

// The longest text of a value below six_digit_limit: six integer digits, the
// point and two decimals.
inline constexpr std::size_t small_two_decimals_max_chars = 6 + 1 + 2;

// The most bytes write_small_two_decimals writes: its text and scratch bytes
// after it (the fast path stores whole 4- and 8-byte pieces).
inline constexpr std::size_t small_two_decimals_max_bytes = 12;

// The text write_two_decimals gives, for 0 <= value < six_digit_limit only
// (a positive zero included), made with neither sign nor range tests: a row
// of logger.csv takes about a fifth less time with it. Its callers know the
// range of their values beforehand. Writes at most
// small_two_decimals_max_bytes: up to small_two_decimals_max_chars of text and
// scratch bytes after it.
char* write_small_two_decimals(char* out, double value) noexcept;

// The value of the text write_two_decimals gives, in hundredths: 0.125 gives
// 13, -2.5 gives -250, and "-0.00" gives 0. For |value| < 2^62 / 100 (every
// elapsed time is far below); larger values, infinities and NaNs are not
// defined here. Quicker than making and reading the text.
std::int64_t two_decimals_hundredths(double value) noexcept;

// The same text made the slow, literal way: 17 significant digits from an
// exactly rounded conversion, then rounding of that digit string.
char* write_two_decimals_slow(char* out, double value) noexcept;

}  // namespace logger2csv
