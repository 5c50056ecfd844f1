// Stamps and dates. A stamp is the seven packed BCD bytes a recording holds
// twice: seconds, minutes, hours, day, (unused), month, year of the century.
// Times here are integers, in seconds or hundredths of a second since
// 1970-01-01 00:00:00 on the logger's own clock, which has no time zone: they
// are shown as stored, through the UTC functions of Date.

const seconds = 0, minutes = 1, hours = 2, day = 3, month = 5, year = 6;

// The decimal value of a BCD byte; null when a nibble is above 9.
export function bcdDigits(byte) {
  const tens = byte >> 4, units = byte & 15;
  return tens <= 9 && units <= 9 ? tens * 10 + units : null;
}

// The year of a two-digit year: 00-68 are 2000-2068, 69-99 are 1969-1999, as
// POSIX's %y reads them (and the README's recipes for logger.csv).
export function fullYear(twoDigits) {
  return twoDigits < 69 ? 2000 + twoDigits : 1900 + twoDigits;
}

function daysInMonth(fullYearValue, monthValue) {
  return new Date(Date.UTC(fullYearValue, monthValue, 0)).getUTCDate();
}

// Seconds since 1970 of the stamp's date and time; null when its bytes are no
// real date and time (a nibble above 9, month 0 or 13, 30 February, hour 24).
export function stampSeconds(stamp) {
  const fields = [year, month, day, hours, minutes, seconds].map((i) => bcdDigits(stamp[i]));
  if (fields.includes(null)) return null;
  const [yy, mm, dd, h, m, s] = fields;
  const y = fullYear(yy);
  if (mm < 1 || mm > 12 || dd < 1 || dd > daysInMonth(y, mm) || h > 23 || m > 59 || s > 59) return null;
  return Date.UTC(y, mm - 1, dd, h, m, s) / 1000;
}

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
