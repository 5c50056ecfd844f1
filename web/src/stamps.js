// Dates and times as text. Times here are integers, in seconds or hundredths
// of a second since 1970-01-01 00:00:00 on the logger's own clock, which has
// no time zone: they are shown as stored, through the UTC functions of Date.
// Which stamps are dates, and when, the converter says (src/clock_times.hpp):
// the worker gives its answers with the listing and the rows.

export function twoDigits(n) {
  return String(n).padStart(2, "0");
}

// "YYYY-MM-DD hh:mm:ss.ss" of a time in hundredths since 1970; with "T" as
// `separator`, ISO 8601. At most 22 characters for years 1969-2068.
export function clockText(hundredths, separator = " ") {
  const whole = Math.floor(hundredths / 100);
  const date = new Date(whole * 1000);
  return `${date.getUTCFullYear()}-${twoDigits(date.getUTCMonth() + 1)}-${twoDigits(date.getUTCDate())}` +
    `${separator}${twoDigits(date.getUTCHours())}:${twoDigits(date.getUTCMinutes())}:` +
    `${twoDigits(date.getUTCSeconds())}.${twoDigits(hundredths - whole * 100)}`;
}

// "YYYY-MM-DD hh:mm:ss" of whole seconds since 1970, as the list and the
// caption write a stamp; at most 19 characters.
export function secondsText(secondsSince1970) {
  return clockText(secondsSince1970 * 100).slice(0, 19);
}

// A stamp on screen: its date and time, or the text as stored (as logger.csv
// has it) when it is no date.
export function stampText(secondsSince1970, storedText) {
  return secondsSince1970 === null ? `${storedText} (no date)` : secondsText(secondsSince1970);
}

// A count of hundredths as seconds with two decimals, as logger.csv writes
// elapsed times: "0.00", "12.50", "-0.25".
export function hundredthsText(hundredths) {
  const sign = hundredths < 0 ? "-" : "";
  const size = Math.abs(hundredths);
  return `${sign}${Math.floor(size / 100)}.${twoDigits(size % 100)}`;
}
