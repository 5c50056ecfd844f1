#include "two_decimals.hpp"

#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace logger2csv {

namespace {

constexpr int significant_digits = 17;

char* write_special(char* out, double value) noexcept {
  if (std::signbit(value)) *out++ = '-';
  const char* text = std::isnan(value) ? "nan" : "inf";
  std::memcpy(out, text, 3);
  return out + 3;
}

constexpr auto two_digit_table = [] {
  std::array<char, 200> table{};
  for (std::size_t i = 0; i < 100; ++i) {
    table[2 * i] = static_cast<char>('0' + i / 10);
    table[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return table;
}();

// "ab.cd" for each value abcd of the last four digits of the hundredths,
// padded to 8 bytes so that every entry is copied whole (80 KB in all).
constexpr std::size_t four_digits_text = 5;
constexpr std::size_t four_digit_entry = 8;
constexpr auto four_digit_table = [] {
  std::array<std::array<char, four_digit_entry>, 10000> table{};
  for (std::size_t i = 0; i < table.size(); ++i)
    table[i] = {static_cast<char>('0' + i / 1000), static_cast<char>('0' + i / 100 % 10), '.',
                static_cast<char>('0' + i / 10 % 10), static_cast<char>('0' + i % 10)};
  return table;
}();

// "abc" for each value abc from 100 to 999, padded to 4 bytes (4 KB), so
// that each is copied whole.
constexpr auto three_digit_table = [] {
  std::array<std::array<char, 4>, 1000> table{};
  for (std::size_t i = 100; i < table.size(); ++i)
    table[i] = {static_cast<char>('0' + i / 100), static_cast<char>('0' + i / 10 % 10),
                static_cast<char>('0' + i % 10)};
  return table;
}();

const char* digit_pair(std::uint32_t below_hundred) noexcept {
  return &two_digit_table[2 * std::size_t{below_hundred}];
}

// `value` in decimal without leading zeros. Values below 10^8, all that
// elapsed times reach, go by digit pairs with no loop over single digits.
char* write_unsigned(char* out, std::uint64_t value) noexcept {
  constexpr std::uint64_t pairs_limit = 100'000'000;
  if (value >= pairs_limit)
    return std::to_chars(out, out + std::numeric_limits<std::uint64_t>::digits10 + 1, value).ptr;
  auto v = static_cast<std::uint32_t>(value);
  const int digits = v < 10         ? 1
                     : v < 100      ? 2
                     : v < 1000     ? 3
                     : v < 10000    ? 4
                     : v < 100000   ? 5
                     : v < 1000000  ? 6
                     : v < 10000000 ? 7
                                    : 8;
  char* p = out + digits;
  while (v >= 100) {
    p -= 2;
    std::memcpy(p, digit_pair(v % 100), 2);
    v /= 100;
  }
  if (v >= 10)
    std::memcpy(p - 2, digit_pair(v), 2);
  else
    p[-1] = static_cast<char>('0' + v);
  return out + digits;
}

// The quick path's rounding of 100 * magnitude, for 0 <= magnitude < 2^43
// (see write_two_decimals): whether it decides, and if so the hundredths.
// Below 1/4, 100 * magnitude has a fraction less one half under -1/4 however
// it rounds, so it decides on 0 hundredths, as it should.
struct quick_rounding {
  std::int64_t whole;  // the integer part of 100 * magnitude rounded to a double
  double past_half;    // its fraction less one half, exact
  bool decided;
  [[nodiscard]] std::uint64_t hundredths() const noexcept {
    return static_cast<std::uint64_t>(whole) + (past_half > 0 ? 1 : 0);
  }
};

[[gnu::always_inline]] inline quick_rounding round_quickly(double magnitude) noexcept {
  constexpr double window = 0x1p-51;  // the margin, at least two units in the last place
  const double scaled = magnitude * 100;
  const auto whole = static_cast<std::int64_t>(scaled);
  const double past_half = scaled - static_cast<double>(whole) - 0.5;
  return {whole, past_half, std::fabs(past_half) > scaled * window};
}

// Hundredths below this have at most six integer digits.
constexpr std::uint32_t six_digit_hundredths = 100'000'000;

// `hundredths` / 100 as "integer.dd", for hundredths < six_digit_hundredths
// (every elapsed time): the integer part's digits above its last two from a
// table of three digits (100 to 999) or a digit pair, and its last two
// digits, the point and the decimals as one 8-byte copy from another table.
// Tables rather than a division by 100, and branches rather than arithmetic
// to find where the text ends, so that the next row's bytes need not wait for
// this value's digits: with the division, rows of a day-long recording
// (elapsed times past 10,000 s) cost a fifth more than an hour-long one's.
// The branches test the commonest lengths first. Writes up to 4 bytes past
// the text, 12 in all at most.
[[gnu::always_inline]] inline char* write_six_digit_hundredths(char* out, std::uint32_t hundredths) noexcept {
  const std::uint32_t high = hundredths / 10000;              // the integer part's digits above its tens
  const std::uint32_t last_four = hundredths - high * 10000;  // its tens and units, and the decimals
  if (high >= 10) {
    if (high < 100) {
      std::memcpy(out, digit_pair(high), 2);
      out += 2;
    } else if (high < 1000) [[likely]] {
      std::memcpy(out, three_digit_table[high].data(), 4);
      out += 3;
    } else {  // 100,000 s and more: only stamps that are not BCD
      std::memcpy(out, digit_pair(high / 100), 2);
      std::memcpy(out + 2, digit_pair(high % 100), 2);
      out += 4;
    }
  } else if (high > 0) {
    *out++ = static_cast<char>('0' + high);
  }
  std::uint64_t text;
  static_assert(sizeof text == four_digit_entry);
  std::memcpy(&text, four_digit_table[last_four].data(), four_digit_entry);
  // An integer part below 10 has no tens: the entry's first character is
  // shifted out, so the read stays inside it.
  if (high == 0 && last_four < 1000) [[unlikely]] {
    text = std::endian::native == std::endian::little ? text >> 8 : text << 8;
    std::memcpy(out, &text, four_digit_entry);
    return out + four_digits_text - 1;
  }
  std::memcpy(out, &text, four_digit_entry);
  return out + four_digits_text;
}

// `hundredths` / 100 as "integer.dd", with a leading '-' when `negative`.
// Inlined into each of its calls, which GCC would not do for its size: a row
// costs 8 % less so.
[[gnu::always_inline]] inline char* write_hundredths(char* out, bool negative, std::uint64_t hundredths) noexcept {
  if (negative) *out++ = '-';
  if (hundredths < six_digit_hundredths) return write_six_digit_hundredths(out, static_cast<std::uint32_t>(hundredths));
  out = write_unsigned(out, hundredths / 100);
  *out++ = '.';
  std::memcpy(out, digit_pair(static_cast<std::uint32_t>(hundredths % 100)), 2);
  return out + 2;
}

}  // namespace

char* write_two_decimals_slow(char* out, double value) noexcept {
  if (!std::isfinite(value)) return write_special(out, value);

  // d.dddddddddddddddde±x: the 17 significant digits and the decimal exponent
  // of the leading one.
  char sci[32];
  const auto converted =
      std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific, significant_digits - 1);
  assert(converted.ec == std::errc{});
  char digits[significant_digits];
  digits[0] = sci[0];
  std::memcpy(digits + 1, sci + 2, significant_digits - 1);
  int exponent = 0;
  std::from_chars(sci + significant_digits + 2 + (sci[significant_digits + 2] == '+'), converted.ptr, exponent);

  // Digit i of the string has weight 10^(exponent - i). The kept digits run
  // down to weight 10^-2; the digit of weight 10^-3 decides the rounding.
  // So digits[kept] is the one of weight 10^-3.
  const int kept = exponent + 3;
  const bool round_up = kept >= 0 && kept < significant_digits && digits[kept] >= '5';

  // The hundredths as a decimal digit string after three zeros, which give
  // "0.dd" its digits when the value is small and take a carry out of 9s.
  constexpr int leading_zeros = 3;
  char hundredths[leading_zeros + std::numeric_limits<double>::max_exponent10 + 3];
  int length = 0;
  while (length < leading_zeros) hundredths[length++] = '0';
  for (int i = 0; i < kept; ++i) hundredths[length++] = i < significant_digits ? digits[i] : '0';
  if (round_up) {
    int i = length - 1;
    while (hundredths[i] == '9') hundredths[i--] = '0';
    ++hundredths[i];
  }
  // Drop leading zeros but keep at least three digits: "0.dd".
  int first = 0;
  while (first < length - 3 && hundredths[first] == '0') ++first;

  if (std::signbit(value)) *out++ = '-';
  const int integer_digits = length - first - 2;
  std::memcpy(out, hundredths + first, static_cast<std::size_t>(integer_digits));
  out += integer_digits;
  *out++ = '.';
  std::memcpy(out, hundredths + length - 2, 2);
  return out + 2;
}

namespace {

// Exact path. With |value| = m * 2^-s (m the 53-bit significand), 100 * |value|
// = q + rem / 2^s exactly. Rounding to 17 significant digits moves |value| by
// at most half a unit of its 17th digit, at most |value| * 5e-17, which is
// m * 5e-15 in units of rem. When rem is farther than that from the half, the
// 17-digit rounding cannot carry the value across x.xx5 and the exact value
// decides; the window used, m / 2^46 + 1, is about three times wider.
// An exact half has at most three decimals, so for |value| < 2^43 (at most 16
// significant digits) the 17-digit rounding leaves it alone and it rounds up.
// Kept out of line: the quick path below settles nearly every value.
[[gnu::noinline]] char* write_two_decimals_exact(char* out, double value) noexcept {
  constexpr int mantissa_bits = std::numeric_limits<double>::digits - 1;                        // 52
  constexpr int exponent_bias = std::numeric_limits<double>::max_exponent - 1 + mantissa_bits;  // 1075
  constexpr int max_fast_shift = 63;                      // 100 * m < 2^60 and rem fit in 64 bits
  constexpr int min_fast_shift = mantissa_bits + 1 - 43;  // |value| < 2^43

  const auto bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const int biased_exponent = static_cast<int>((bits >> mantissa_bits) & 0x7FF);
  const int shift = exponent_bias - biased_exponent;
  if (shift < min_fast_shift || shift > max_fast_shift) return write_two_decimals_slow(out, value);

  const std::uint64_t significand =
      (bits & ((std::uint64_t{1} << mantissa_bits) - 1)) | (std::uint64_t{1} << mantissa_bits);
  const std::uint64_t scaled = significand * 100;
  const std::uint64_t whole = scaled >> shift;
  const std::uint64_t rem = scaled & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  const std::uint64_t distance = rem > half ? rem - half : half - rem;
  if (distance == 0) return write_hundredths(out, negative, whole + 1);
  if (distance <= (significand >> 46) + 1) return write_two_decimals_slow(out, value);
  return write_hundredths(out, negative, whole + (rem > half ? 1 : 0));
}

}  // namespace

// Quick path, in double arithmetic, for 0.004 <= |value| < 2^43. The product
// p = 100 * |value| rounded to a double is within half a unit in its last
// place (ulp) of the exact one, and the 17-digit rounding moves the exact one
// by at most 100 * |value| * 5e-17, less than another half ulp: 100 times the
// 17 digits is less than one ulp from p. p's integer part, its fraction and
// the fraction less one half are exact (p < 2^50), the last a whole number of
// ulps; so when it is not zero, the 17 digits lie on the same side of the
// half as p, and p's integer part and that side give the hundredths. The
// test asks for more than p * 2^-51 (at least two ulps) as a margin; exact
// halves and values closer to one go the exact way, as do values outside the
// range, infinities and NaNs. The exact path alone costs a row a tenth more.
// write_small_two_decimals below rounds the same way.
char* write_two_decimals(char* out, double value) noexcept {
  // Below this even the 17-digit rounding stays under 0.005.
  constexpr double below_half_hundredth = 0.004;
  constexpr double quick_limit = 0x1p43;

  const double magnitude = std::fabs(value);
  if (magnitude < below_half_hundredth) return write_hundredths(out, std::signbit(value), 0);
  if (magnitude < quick_limit) {
    const quick_rounding rounded = round_quickly(magnitude);
    if (rounded.decided) return write_hundredths(out, std::signbit(value), rounded.hundredths());
  }
  return write_two_decimals_exact(out, value);
}

// The quick path of write_two_decimals, with neither sign nor range to test,
// and at most six integer digits: a row takes a fifth less time.
char* write_small_two_decimals(char* out, double value) noexcept {
  assert(value >= 0 && value < six_digit_limit && !std::signbit(value));
  const quick_rounding rounded = round_quickly(value);
  if (rounded.decided) [[likely]]
    return write_six_digit_hundredths(out, static_cast<std::uint32_t>(rounded.hundredths()));
  return write_two_decimals(out, value);
}

std::int64_t two_decimals_hundredths(double value) noexcept {
  constexpr double below_half_hundredth = 0.004;
  constexpr double quick_limit = 0x1p43;
  const double magnitude = std::fabs(value);
  if (magnitude < below_half_hundredth) return 0;
  std::uint64_t hundredths = 0;
  const quick_rounding rounded = magnitude < quick_limit ? round_quickly(magnitude) : quick_rounding{0, 0, false};
  if (rounded.decided) {
    hundredths = rounded.hundredths();
  } else {
    // Near a tie, or large: the text's own digits.
    char text[two_decimals_max_chars];
    const char* const end = write_two_decimals(text, magnitude);
    for (const char* at = text; at != end; ++at)
      if (*at != '.') hundredths = hundredths * 10 + static_cast<std::uint64_t>(*at - '0');
  }
  const auto signed_hundredths = static_cast<std::int64_t>(hundredths);
  return value < 0 ? -signed_hundredths : signed_hundredths;
}

}  // namespace logger2csv
