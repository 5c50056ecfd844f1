// The selected recordings laid out for the plot: on the logger's clock when
// every start stamp is a date and each file's recordings follow one another
// in time, else on elapsed seconds, the recordings end to end. Points of one
// recording are joined; a point with value null between two recordings
// leaves a gap. Recordings of several files (loggers side by side) may
// overlap in time: their points are then merged in time order, each
// recording its own line (see colourSeries()), and the plot is
// `interleaved`.
//
// Every point has an integer time, t, in hundredths of a second (since 1970 on
// the clock, since the first sample on elapsed seconds); x = t / 100 is what
// the chart draws. Ranges are decided on these integers (see ranges.js).

import {compareRecordings, filesOf} from "./recording_identity.js";

// `parts`: one per recording, in file order, each {recording, times, samples,
// values}: recording as listed (header, offset, ...), times from
// recording_times.js, samples the signed values, values (optional) the same in
// a unit, which the points then carry. `elapsedAxis` asks for elapsed seconds.
// A recording may carry `file` and `fileOrder` (see recording_identity.js).
// Returns {parts (in plot order), axis ("clock" or "elapsed"), note,
// interleaved, files (the labels of the recordings' files, none for a file
// open alone), t, x, y, owner (the part of each point, -1 for a gap), sample
// (its index in the part), count}.
export function buildPlot(parts, elapsedAxis) {
  parts = parts.map((part) => {
    const order = [...part.times.hundredths.keys()];
    if (part.times.interval < 0) order.reverse();  // stamps that are not BCD: elapsed times fall
    return {...part, order};
  });
  let axis = "clock";
  let note = "";
  let interleaved = false;
  if (elapsedAxis) {
    axis = "elapsed";
    if (parts.length > 1) {
      note = "On elapsed seconds the recordings are laid end to end, each from its own start; the readout, " +
        "the table and the statistics give a sample's elapsed seconds in its recording.";
    }
  } else if (parts.some((part) => part.times.start === null)) {
    axis = "elapsed";
    note = parts.length === 1 ? "Its start stamp is not a valid date, so it is plotted against elapsed seconds." :
      "Some start stamps are not valid dates, so the recordings are plotted against elapsed seconds, end to end.";
  } else {
    parts.sort((a, b) => a.times.start - b.times.start || compareRecordings(a.recording, b.recording));
    // Recordings of one file that overlap are one logger's clock gone wrong:
    // elapsed seconds. Those of several files overlap as loggers side by side.
    const fileEnds = new Map();
    let end = -Infinity;
    for (const part of parts) {
      const file = part.recording.file ?? "";
      const start = part.times.start * 100;
      if (start < (fileEnds.get(file) ?? -Infinity)) {
        axis = "elapsed";
        note = "The recordings overlap in time, so they are plotted against elapsed seconds, end to end.";
        parts.sort((a, b) => compareRecordings(a.recording, b.recording));
        interleaved = false;
        break;
      }
      if (start < end) interleaved = true;
      fileEnds.set(file, Math.max(fileEnds.get(file) ?? -Infinity, partEnd(part)));
      end = Math.max(end, partEnd(part));
    }
  }
  const files = filesOf(parts.map((part) => part.recording));
  if (interleaved) return interleavedPlot(parts, note, files);
  const total = parts.reduce((sum, part) => sum + part.order.length + 1, 0);
  const t = new Float64Array(total);
  const y = new Array(total);
  const owner = new Int32Array(total);
  const sample = new Int32Array(total);
  let n = 0;
  let next = 0;  // on elapsed seconds: where the next recording begins
  parts.forEach((part, k) => {
    const h = part.times.hundredths;
    if (h.length === 0) return;
    const low = h[part.order[0]];
    // On elapsed seconds one recording keeps its own times; several are laid
    // end to end, each one interval (at least 1 s) after the last.
    const base = axis === "clock" ? part.times.start * 100 : parts.length === 1 ? 0 : next - low;
    if (n > 0) {
      // The gap halfway: at the next recording's first time, it would take
      // that x from its sample (the chart finds the first of equal xs).
      t[n] = Math.max(t[n - 1], Math.floor((t[n - 1] + base + low) / 2));
      y[n] = null;
      owner[n] = -1;
      n++;
    }
    for (const i of part.order) {
      t[n] = base + h[i];
      y[n] = part.values ? part.values[i] : part.samples[i];
      owner[n] = k;
      sample[n] = i;
      n++;
    }
    next = t[n - 1] + Math.round(Math.max(Math.abs(part.times.interval), 1) * 100);
  });
  const x = new Float64Array(n);
  for (let i = 0; i < n; i++) x[i] = t[i] / 100;
  return {parts, axis, note, interleaved: false, files, t: t.subarray(0, n), x, y: y.slice(0, n),
    owner: owner.subarray(0, n), sample: sample.subarray(0, n), count: n};
}

// The clock plot of `parts` (in order of their starts) of several files
// overlapping in time: every sample a point, in time order (of equal times,
// the part first in plot order first), and after each part's last sample a
// gap at its time, which ends its line (the chart finds the first of equal
// xs, the sample).
function interleavedPlot(parts, note, files) {
  // Each part's points are in time order already (its samples, then its
  // gap): they are merged, a heap of the parts by their next point's time
  // (then plot order) giving the next, with no object a point; a selection
  // of thousands of recordings has millions of points.
  const last = parts.length - 1;
  const lengths = parts.map((part, k) => part.order.length + (part.order.length > 0 && k < last ? 1 : 0));
  const n = lengths.reduce((sum, length) => sum + length, 0);
  const next = new Int32Array(parts.length);  // each part's next point
  const pointTime = (k) => {
    const {order, times} = parts[k];
    return times.start * 100 + times.hundredths[order[Math.min(next[k], order.length - 1)]];
  };
  const heads = new Float64Array(parts.length);  // the time of each part's next point
  const before = (a, b) => heads[a] < heads[b] || (heads[a] === heads[b] && a < b);
  const heap = new Int32Array(parts.length);
  let size = 0;
  function siftDown(at) {
    for (;;) {
      const left = 2 * at + 1, right = left + 1;
      let least = at;
      if (left < size && before(heap[left], heap[least])) least = left;
      if (right < size && before(heap[right], heap[least])) least = right;
      if (least === at) return;
      [heap[at], heap[least]] = [heap[least], heap[at]];
      at = least;
    }
  }
  parts.forEach((part, k) => {
    if (lengths[k] === 0) return;
    heads[k] = pointTime(k);
    heap[size++] = k;
  });
  for (let at = (size >> 1) - 1; at >= 0; at--) siftDown(at);
  const t = new Float64Array(n);
  const x = new Float64Array(n);
  const y = new Array(n);
  const owner = new Int32Array(n);
  const sample = new Int32Array(n);
  const gapOf = new Int32Array(n).fill(-1);
  for (let m = 0; m < n; m++) {
    const k = heap[0];
    const part = parts[k];
    t[m] = heads[k];
    x[m] = t[m] / 100;
    if (next[k] < part.order.length) {
      const i = part.order[next[k]];
      y[m] = part.values ? part.values[i] : part.samples[i];
      owner[m] = k;
      sample[m] = i;
    } else {
      y[m] = null;  // the gap after its last sample
      owner[m] = -1;
      gapOf[m] = k;
    }
    next[k] += 1;
    if (next[k] < lengths[k]) heads[k] = pointTime(k);
    else heap[0] = heap[--size];
    siftDown(0);
  }
  note ||= "The files' recordings overlap in time: each recording is a line of its own on the clock.";
  return {parts, axis: "clock", note, interleaved: true, files, t, x, y, owner, sample, gapOf, count: n};
}

// The end of a part on the clock, in hundredths since 1970.
function partEnd(part) {
  const h = part.times.hundredths;
  return part.times.start * 100 + (h.length ? h[part.order.at(-1)] : 0);
}

// The time of a point as the readout and the exports give it: the clock time
// on the clock, else "elapsed s". Also for points of a part with a date
// plotted on elapsed seconds.
export function pointClock(plot, index) {
  const part = plot.parts[plot.owner[index]];
  return part.times.start === null ? null : part.times.start * 100 + part.times.hundredths[plot.sample[index]];
}

// Colours of the recordings, in turn: the Okabe-Ito set, darkened on white
// and lightened on a dark page where needed for 3:1 contrast; told apart by
// readers with any common colour-vision deficiency.
export const palettes = {
  light: ["#0072B2", "#D55E00", "#007756", "#AA3377", "#8C6D00", "#5F5F5F"],
  dark: ["#56B4E9", "#E69F00", "#3DCCA0", "#E58BC1", "#F0E442", "#BBBBBB"],
};

// Dash patterns in CSS pixels (empty: solid), one a round of the palette:
// recording k of the plot, of a palette of n colours, is drawn in colour
// k % n with dash ((k / n) | 0) % dashes.length (see recordingStyle()), so
// that n × dashes.length recordings side by side differ in colour or dash,
// told apart by readers with any colour vision.
export const dashes = [[], [8, 4], [2, 3], [12, 3, 3, 3]];

// The parts the points `from` to `to` show, in plot order: {first, last},
// or null when they show no sample. A part's points follow one another, so
// these are the parts from the first point's to the last's, recordings of
// no samples between them included; with every point shown, all parts.
export function partsInRange(plot, from, to) {
  from = Math.max(from, 0);
  to = Math.min(to, plot.count - 1);
  if (from === 0 && to === plot.count - 1 && plot.count > 0) return {first: 0, last: plot.parts.length - 1};
  if (plot.interleaved) {
    // Points of parts merged in time: the first and last parts in plot
    // order with a sample among them.
    let first = Infinity, last = -1;
    for (let i = from; i <= to; i++) {
      if (plot.owner[i] < 0) continue;
      first = Math.min(first, plot.owner[i]);
      last = Math.max(last, plot.owner[i]);
    }
    return last >= 0 ? {first, last} : null;
  }
  if (from <= to && plot.owner[from] < 0) from++;  // a gap lies between two samples
  if (from <= to && plot.owner[to] < 0) to--;
  return from <= to ? {first: plot.owner[from], last: plot.owner[to]} : null;
}

// The parts with a sample among the points `from` to `to`, in plot order:
// the recordings whose values a range shows.
export function shownParts(plot, from, to) {
  const range = partsInRange(plot, from, to);
  return range ? plot.parts.slice(range.first, range.last + 1).filter((part) => part.samples.length > 0) : [];
}

// How many recordings side by side a palette tells apart by colour or dash.
export function styleCount(palette) {
  return palette.length * dashes.length;
}

// The colour and dash ({colour, dash}) of the part in plot order k.
export function recordingStyle(k, palette) {
  return {colour: palette[k % palette.length], dash: dashes[Math.floor(k / palette.length) % dashes.length]};
}

// The plot's values as `styles` series for the chart: the points of the
// part in plot order k are in series k % styles, null in the others, so
// that recordings side by side differ in style (see recordingStyle(), of
// which series s has style s) while a plot of 2,000 costs only that many
// series. Also the x of each part's first point after the first part
// (where the chart draws a boundary), and for each series the indices of
// points alone between gaps (recordings of one sample), which the chart
// marks however dense the plot. In an interleaved plot a series is
// undefined (joined over, not a gap) at the other parts' points and null at
// the gap after each of its own parts.
export function colourSeries(plot, styles) {
  if (plot.interleaved) return interleavedSeries(plot, styles);
  const count = Math.max(1, Math.min(styles, plot.parts.length));
  const series = Array.from({length: count}, () => new Array(plot.count).fill(null));
  const lone = Array.from({length: count}, () => []);
  const starts = [];
  let last = -1;
  for (let i = 0; i < plot.count; i++) {
    const k = plot.owner[i];
    if (k < 0) continue;
    series[k % count][i] = plot.y[i];
    if (k !== last && last >= 0) starts.push(plot.x[i]);
    if (k !== last && plot.owner[i + 1] !== k) lone[k % count].push(i);
    last = k;
  }
  return {series, starts, lone};
}

function interleavedSeries(plot, styles) {
  const count = Math.max(1, Math.min(styles, plot.parts.length));
  const series = Array.from({length: count}, () => new Array(plot.count).fill(undefined));
  const lone = Array.from({length: count}, () => []);
  const firsts = new Map();
  for (let i = 0; i < plot.count; i++) {
    const k = plot.owner[i];
    if (k < 0) {
      series[plot.gapOf[i] % count][i] = null;
      continue;
    }
    series[k % count][i] = plot.y[i];
    if (!firsts.has(k)) firsts.set(k, i);
    if (plot.parts[k].order.length === 1) lone[k % count].push(i);
  }
  const starts = [...firsts].filter(([k]) => k > 0).map(([, i]) => plot.x[i]).sort((a, b) => a - b);
  return {series, starts, lone};
}
