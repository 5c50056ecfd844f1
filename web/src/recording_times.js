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
// The converter works them out (see the end of this file); here they are
// shifted and written.

import {hundredthsText} from "./stamps.js";

export const secondsPerDay = 86400;

// A recording's times (see below) on a clock shifted by `seconds`: its start
// moved, its elapsed times as they are.
export function shiftedTimes(times, seconds) {
  return seconds === 0 || times.start === null ? times : {...times, start: times.start + seconds};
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

// A recording's times are the converter's (src/clock_times.hpp), as the
// worker gives them with its rows (see Converter.convertRecording()):
//   start: seconds since 1970 of its start stamp, null when that is no date;
//   hundredths: a Float64Array of the samples' elapsed times (-0 where
//     logger.csv writes "-0.00");
//   interval: seconds between samples (negative when stamps that are not BCD
//     make logger.csv's times fall);
//   multiDay: true when the times are spread over the stamps' whole days, and
//     then span: those seconds, the stop second counted in.
