// The plot's ranges and points, without the chart: the whole range, zooming
// within it, the nearest sample to a point, the clock's tick labels, and
// what keys, the wheel and touch ask of the range (chart_input.js applies
// it to the chart).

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

// The sample `steps` samples on from the sample at `index`, later for steps
// above 0, earlier below: gaps between recordings are not samples, so a step
// from a recording's last sample lands on the next one's first. It stops at
// the plot's first or last sample. From a point that is no sample, the
// nearest sample; -1 for a plot of none.
export function stepSample(plot, index, steps) {
  let at = nearestSample(plot, index);
  if (at < 0 || at !== index) return at;
  const direction = Math.sign(steps);
  let left = Math.abs(steps);
  while (left > 0) {
    let next = at + direction;
    while (next >= 0 && next < plot.count && plot.owner[next] < 0) next += direction;
    if (next < 0 || next >= plot.count) break;
    at = next;
    left -= 1;
  }
  return at;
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

// What a key on the plot does: {move: n} moves the readout n samples
// (Shift: ten at a time), {to: "from" | "to"} to the first or last shown,
// {zoom: factor} zooms about the readout's point, {whole: true} shows all;
// null for a key the plot leaves to the browser.
export function chartKey(key, shift) {
  const step = shift ? 10 : 1;
  const actions = {
    ArrowRight: {move: step},
    ArrowLeft: {move: -step},
    Home: {to: "from"},
    End: {to: "to"},
    "+": {zoom: 0.5},
    "=": {zoom: 0.5},
    "-": {zoom: 2},
    "0": {whole: true},
    Escape: {whole: true},
  };
  return key in actions ? actions[key] : null;
}

// The zoom factor of a wheel turn, or null: the wheel scrolls the page;
// with Ctrl (or Cmd) held, or a touchpad's pinch, which browsers send as a
// wheel with Ctrl, it zooms.
export function wheelFactor({ctrlKey, metaKey, deltaY}) {
  if (!(ctrlKey || metaKey)) return null;
  return deltaY < 0 ? 0.75 : 1 / 0.75;
}

// Touch on the plot: one finger drags the range sideways, two pinch it; a
// tap shows the nearest sample. The gesture keeps the fingers down (id ->
// {from, to}: x in pixels where the gesture's range was taken, and now) and
// the range when the last one went down or up; it is told each pointer
// event with the plot's range at that moment. A finger that moves more than
// `tapSlop` pixels either way makes it no tap.
export function touchGesture(tapSlop = 8) {
  const fingers = new Map();
  let gesture = null;  // {start (the range), moved, y (of the last finger down)}
  const rebase = () => { for (const finger of fingers.values()) finger.from = finger.to; };
  return {
    has: (id) => fingers.has(id),
    down(id, x, y, range) {
      fingers.set(id, {from: x, to: x});
      rebase();
      gesture = {start: range, moved: fingers.size > 1, y};
    },
    // The range the fingers ask for now, within `whole`, on a plot `width`
    // pixels wide; null while they stay within a tap.
    move(id, x, y, width, whole) {
      if (!fingers.has(id)) return null;
      fingers.get(id).to = x;
      const all = [...fingers.values()];
      if (all.some((f) => Math.abs(f.to - f.from) > tapSlop) || Math.abs(y - gesture.y) > tapSlop) gesture.moved = true;
      if (!gesture.moved) return null;
      return touchRange(gesture.start, all.map((f) => f.from), all.map((f) => f.to), width, whole);
    },
    // A finger lifted (`lifted`) or lost; the range is the plot's now. True
    // for the end of a tap.
    up(id, lifted, range) {
      if (!fingers.has(id)) return false;
      const tap = lifted && gesture !== null && !gesture.moved && fingers.size === 1;
      fingers.delete(id);
      rebase();
      if (gesture) gesture.start = range;
      return tap;
    },
    clear() {
      fingers.clear();
      gesture = null;
    },
  };
}
