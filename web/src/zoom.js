// The plot's ranges and points, without the chart: the whole range, zooming
// within it, the nearest sample to a point, and the clock's tick labels.

import {twoDigits} from "./stamps.js";

// The whole x range of `plot`, in seconds; a plot of one instant gets a
// second either side.
export function fullRange(plot) {
  const min = plot.x[0];
  const max = plot.x[plot.count - 1];
  return max > min ? {min, max} : {min: min - 1, max: max + 1};
}

// The range `current` zoomed by `factor` (below 1: in) about `at`, kept
// within `whole`.
export function zoomRange(current, whole, factor, at) {
  let low = at - (at - current.min) * factor;
  let high = at + (current.max - at) * factor;
  if (high - low >= whole.max - whole.min) return {...whole};
  if (low < whole.min) [low, high] = [whole.min, whole.min + (high - low)];
  else if (high > whole.max) [low, high] = [whole.max - (high - low), whole.max];
  return {min: low, max: high};
}

// The range a touch gesture leaves, from the range `start` when it began:
// the values under the fingers stay under them. `from` and `to` are the
// fingers' x positions in pixels of a plot `width` pixels wide, at the start
// and now: one finger pans, two zoom about them. Kept within `whole`, and no
// narrower than `least` seconds.
export function touchRange(start, from, to, width, whole, least = 0.01) {
  const span = start.max - start.min;
  const valueAt = (x) => start.min + (x / width) * span;
  let newSpan = span;
  if (from.length >= 2 && to.length >= 2 && Math.abs(to[1] - to[0]) > 0 && Math.abs(from[1] - from[0]) > 0) {
    newSpan = Math.max(span * Math.abs((from[1] - from[0]) / (to[1] - to[0])), least);
  }
  if (newSpan >= whole.max - whole.min) return {...whole};
  let low = valueAt(from[0]) - (to[0] / width) * newSpan;
  let high = low + newSpan;
  if (low < whole.min) [low, high] = [whole.min, whole.min + newSpan];
  else if (high > whole.max) [low, high] = [whole.max - newSpan, whole.max];
  return {min: low, max: high};
}

// The nearest point to `index` (taken into the plot) that is a sample, not a
// gap; -1 for none.
export function nearestSample(plot, index) {
  index = Math.min(Math.max(index, 0), plot.count - 1);
  for (let d = 0; d < plot.count; d++) {
    if (index - d >= 0 && index - d < plot.count && plot.owner[index - d] >= 0) return index - d;
    if (index + d >= 0 && index + d < plot.count && plot.owner[index + d] >= 0) return index + d;
  }
  return -1;
}

// Tick labels on the clock, for ticks at `splits` seconds `increment` apart:
// the time of day, and the date at the first tick and wherever it changes;
// when ticks are days apart, month and day, and the year at the first tick
// and wherever it changes.
export function clockTicks(splits, increment) {
  let lastDay = "";
  let lastYear = "";
  return splits.map((seconds) => {
    const date = new Date(seconds * 1000);
    const year = String(date.getUTCFullYear());
    const monthDay = `${twoDigits(date.getUTCMonth() + 1)}-${twoDigits(date.getUTCDate())}`;
    const day = `${year}-${monthDay}`;
    const time = `${twoDigits(date.getUTCHours())}:${twoDigits(date.getUTCMinutes())}` +
      (increment < 60 ? `:${twoDigits(date.getUTCSeconds())}` : "") +
      (increment < 1 ? `.${String(date.getUTCMilliseconds()).padStart(3, "0").slice(0, 2)}` : "");
    let label;
    if (increment >= 86400) label = year !== lastYear ? `${monthDay}\n${year}` : monthDay;
    else label = day !== lastDay ? `${time}\n${day}` : time;
    lastDay = day;
    lastYear = year;
    return label;
  });
}
