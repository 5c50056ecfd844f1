// The times of a recording's samples, as the viewer shows them.
//
// logger.csv spreads the samples evenly over the recording's duration, which
// the file format takes from the two stamps' times of day alone: a stop
// earlier in the day than the start lies on the next day, and whole days
// between the stamps are not seen. Loggers that sample every 10 or 15 minutes
// fill a block in 37 to 56 hours, so logger.csv (kept as it is: stored files
// and other programs rely on it) gives them a fraction of their time. The
// viewer uses the span the stamps' dates give when it is the format's
// duration plus one or more whole days, and logger.csv's own elapsed times
// otherwise (a stop a day or more before the start, a stamp that is no date).
//
// Times are integers: hundredths of a second since the recording's start.

import {stampSeconds, hundredthsText} from "./stamps.js";

export const secondsPerDay = 86400;

// A recording's times (see recordingTimes()) on a clock shifted by
// `seconds`: its start moved, its elapsed times as they are.
export function shiftedTimes(times, seconds) {
  return seconds === 0 || times.start === null ? times : {...times, start: times.start + seconds};
}

// The elapsed times of logger.csv rows ("stamp,elapsed,value\r\n", the stamp
// without commas), in hundredths: exact, and -0 for "-0.00" so that
// elapsedText() gives back the very text. `count` is the number of rows.
export function csvHundredths(rows, count) {
  const out = new Float64Array(count);
  let at = 0;
  for (let i = 0; i < count; i++) {
    at = rows.indexOf(",", at) + 1;
    const negative = rows.charCodeAt(at) === 45;  // "-"
    if (negative) at++;
    let value = 0;
    for (let c = rows.charCodeAt(at); c !== 44; c = rows.charCodeAt(++at)) {  // up to ","
      if (c !== 46) value = value * 10 + (c - 48);  // digits, the point skipped
    }
    out[i] = negative ? -value : value;
    at = rows.indexOf("\n", at) + 1;
  }
  return out;
}

// An elapsed time as logger.csv writes it, from its hundredths.
export function elapsedText(hundredths) {
  return Object.is(hundredths, -0) ? "-0.00" : hundredthsText(hundredths);
}

// A span as "2 d 8 h": days, hours, minutes and seconds from the largest
// that is not zero to the smallest that is not zero.
export function spanText(seconds) {
  const units = [[Math.floor(seconds / secondsPerDay), "d"], [Math.floor(seconds / 3600) % 24, "h"],
    [Math.floor(seconds / 60) % 60, "min"], [seconds % 60, "s"]];
  const first = units.findIndex(([value]) => value > 0);
  if (first < 0) return "0 s";
  let last = units.length - 1;
  while (units[last][0] === 0) last--;
  return units.slice(first, last + 1).map(([value, unit]) => `${value} ${unit}`).join(" ");
}

// The times of one recording's samples:
//   start: seconds since 1970 of its start stamp, null when that is no date;
//   hundredths: a Float64Array of the samples' elapsed times;
//   interval: seconds between samples (negative when stamps that are not BCD
//     make logger.csv's times fall);
//   multiDay: true when the times are spread over the stamps' whole days, and
//     then span: those seconds, the stop second counted in.
// `recording` has start and stop (the stamps' bytes), statedCount (the
// block's count), rows (its logger.csv text), rowCount, duration and interval
// (the format's recording_duration and sample_interval, 0 for no samples).
export function recordingTimes(recording) {
  const start = stampSeconds(recording.start);
  const stop = stampSeconds(recording.stop);
  const count = recording.statedCount;
  if (start !== null && stop !== null && count > 0) {
    // Both stamps dates: the span and the duration differ by whole days,
    // since the duration is the times of day's difference within a day.
    const span = stop - start + 1;
    if (span > recording.duration) {
      // Sample i at i * span / count, rounded to hundredths, halves up. The
      // quotient is never within a rounding error of a half that it is not:
      // its denominator is at most 255.
      const hundredths = new Float64Array(recording.rowCount);
      for (let i = 0; i < hundredths.length; i++) hundredths[i] = Math.round((100 * i * span) / count);
      return {start, hundredths, interval: span / count, multiDay: true, span};
    }
  }
  return {start, hundredths: csvHundredths(recording.rows, recording.rowCount), interval: recording.interval,
    multiDay: false, span: recording.duration};
}
