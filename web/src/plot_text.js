// The texts of a shown plot (see buildPlot()): a point's time and the
// readout's and the table's cells, the caption, notes and titles, and the
// figures of a range (statistics, limits and excursions). Text only: the
// rooms that show them set it as text, never as HTML.

import {clockText, stampText} from "./stamps.js";
import {elapsedText, spanText} from "./recording_times.js";
import {pointClock, shownParts} from "./plot_data.js";
import {rangeStatistics, numberText, intervalText} from "./statistics.js";
import {rangeLimits} from "./limits.js";
import {valueText, exactMeanText, kelvin, fromKelvin, isTemperature, decimalsOf, offsetText} from "./units.js";
import {plural} from "./list.js";
import {compareRecordings, recordingName} from "./recording_identity.js";

export const statisticsNames = ["samples", "interval", "first", "last", "minimum", "maximum", "mean"];
export const readoutNames = ["recording", "sample", "clock", "elapsed", "value", "row"];

// The setting every part has, or null (none, or not the same).
export function commonSetting(parts) {
  const first = JSON.stringify(parts[0]?.setting ?? null);
  return parts.every((part) => JSON.stringify(part.setting ?? null) === first) ? parts[0]?.setting ?? null : null;
}

// The part first in the file: the one the units form edits and files are
// named after.
export function firstPart(plot) {
  return plot.parts.reduce((a, b) => (compareRecordings(a.recording, b.recording) <= 0 ? a : b));
}

// What the plot says in its place when the file could not be read for it
// (moved, changed or its permission gone since it was chosen): only
// choosing it again mends that. logger.csv, made or being made, is not
// touched by it. A file changed since it was read (session.js's
// FileChanged) says so in its own words, and so does a plot whose rows the
// worker could not make (RowsFailed).
export function plotReadFailure(error) {
  if (error?.name === "FileChanged") return error.message;
  if (error?.name === "RowsFailed") return `The rows of this plot could not be made: ${error.message}`;
  return "The file could not be read for the plot: choose it again to plot its recordings. " +
    `The browser said: ${(error && error.message) || error}`;
}

// A point's clock time as the readout and the table give it.
export function clockCell(plot, index) {
  const clock = pointClock(plot, index);
  return clock === null ? "not a valid date" : clockText(clock);
}

// A point's time: on the clock its date and time; on elapsed seconds its
// seconds in its recording, named when there are several.
export function pointTime(plot, index) {
  const clock = plot.axis === "clock" ? pointClock(plot, index) : null;
  if (clock !== null) return clockText(clock);
  const part = plot.parts[plot.owner[index]];
  const seconds = `${elapsedText(part.times.hundredths[plot.sample[index]])} s`;
  return plot.parts.length > 1 ? `${seconds} of ${part.recording.header.trim()}` : seconds;
}

// Why a plot is on elapsed seconds though the clock was asked for (see
// buildPlot()): a start stamp that is no date, or recordings overlapping.
export function elapsedReason(plot) {
  if (!plot.parts.some((part) => part.times.start === null)) return "the recordings overlap in time";
  return plot.parts.length === 1 ? "its start stamp is not a date" : "a start stamp is not a date";
}

// "12 s", or "1 h 2 min (3,720 s)" from a minute on.
export function secondsText(seconds) {
  return seconds >= 60 ? `${spanText(Math.round(seconds))} (${numberText(seconds)} s)` : `${numberText(seconds)} s`;
}

// The row of sample `i` in logger.csv, as written there.
export function csvRow(part, i) {
  part.rowLines ??= part.rows.split("\r\n");
  return part.rowLines[i];
}

// A sample's elapsed seconds in the readout: logger.csv's. A recording
// longer than a day by its stamps has its own, over the stamps' days (see
// recording_times.js): given with logger.csv's and why the two differ.
export function readoutElapsed(part, i) {
  const elapsed = elapsedText(part.times.hundredths[i]);
  if (!part.times.multiDay) return elapsed;
  return `${elapsed} by the stamps' days; logger.csv's ${csvRow(part, i).split(",")[1]} counts the time of day only`;
}

// A part's recording as the readout and the table name it: its header,
// after its file's label when the plot holds recordings of several files.
function partName(plot, part) {
  return recordingName(part.recording, plot.files?.length > 1);
}

// The readout of point `index` (a sample, not a gap), by readoutNames.
export function readoutFields(plot, index) {
  const part = plot.parts[plot.owner[index]];
  const i = plot.sample[index];
  return {
    recording: partName(plot, part),
    sample: `${i + 1} of ${part.samples.length}`,
    clock: clockCell(plot, index),
    elapsed: readoutElapsed(part, i),
    value: part.setting ? `${valueText(plot.y[index], part.setting)} (raw ${part.samples[i]})` :
      String(part.samples[i]),
    row: `${part.recording.firstRow + i}: ${csvRow(part, i)}`,
  };
}

// The five cells of point `index` in the table of the shown samples.
export function tableCells(plot, index) {
  const part = plot.parts[plot.owner[index]];
  const i = plot.sample[index];
  return [partName(plot, part), `${i + 1} of ${part.samples.length}`, clockCell(plot, index),
    elapsedText(part.times.hundredths[i]),
    part.setting ? valueText(plot.y[index], part.setting) : String(part.samples[i])];
}

// "first to last (n samples)" of the samples from point `from` to `to`.
export function rangeSpanText(plot, from, to) {
  const statistics = rangeStatistics(plot, from, to);
  return statistics ? `${pointTime(plot, statistics.first)} to ${pointTime(plot, statistics.last)} ` +
    `(${plural(statistics.count, "sample")})` : "no samples in the range shown";
}

export function sampleCount(plot) {
  return plot.parts.reduce((sum, part) => sum + part.samples.length, 0);
}

// The plot's caption: the recording, its samples and stamps, or how many.
export function captionText(plot) {
  const samples = sampleCount(plot);
  const first = plot.parts[0]?.recording;
  const against = plot.axis === "clock" ? "against the logger's clock" : "against elapsed seconds";
  return plot.parts.length === 1 ?
    `${first.header}: ${plural(samples, "sample")} from ${stampText(first.startSeconds, first.startText)} to ` +
      `${stampText(first.stopSeconds, first.stopText)}, ${against}.` :
    `${plural(plot.parts.length, "recording")}: ${plural(samples, "sample")}, ${against}, each drawn as the legend shows.`;
}

// The note under the plot: the axis chosen, recordings whose stamps span
// whole days more than logger.csv's elapsed times, and samples missing.
export function noteText(plot) {
  const long = plot.parts.filter((part) => part.times.multiDay);
  const rule = "logger.csv's elapsed times count the time of day only.";
  const multiDay = long.length === 0 ? "" : plot.parts.length === 1 ?
    `It lasts ${spanText(long[0].times.span)} by its stamps; ${rule}` :
    long.length === 1 ? `1 recording lasts more than a day by its stamps, and is shown so; ${rule}` :
    `${plural(long.length, "recording")} last more than a day by their stamps, and are shown so; ${rule}`;
  const empty = sampleCount(plot) > 0 ? "" : plot.parts.length === 1 ? "It holds no samples." : "They hold no samples.";
  return [plot.note, multiDay, empty, shiftedText(plot)].filter(Boolean).join(" ");
}

// The files whose times the plot shifts (plot.clockOffsets: each file's
// label to its offset in seconds), said; "" for none or off the clock.
function shiftedText(plot) {
  if (plot.axis !== "clock" || !plot.clockOffsets) return "";
  const shifted = [...plot.clockOffsets].filter(([, seconds]) => seconds !== 0);
  if (shifted.length === 0) return "";
  if (plot.clockOffsets.size === 1) {
    return `Times are shifted by ${offsetText(shifted[0][1])} from the logger's clock, as set for this file; ` +
      "the list and the caption give its stamps as stored.";
  }
  const each = shifted.map(([label, seconds]) => `${label} by ${offsetText(seconds)}`).join(", ");
  return `Times are shifted from the loggers' clocks as set for their files: ${each}; the list and the caption ` +
    "give the stamps as stored.";
}

// The y axis's name and the limits to shade ({low, high}, or null), from the
// parts' settings.
export function axisValues(parts) {
  const common = commonSetting(parts);
  const label = common?.unit ? `value (${common.unit})` : parts.some((part) => part.setting) && !common ?
    "value (units differ)" : "value";
  const limits = common && (common.low !== null || common.high !== null) ? {low: common.low, high: common.high} : null;
  return {label, limits};
}

// The unit the values of `parts` share, as {setting} to show them with:
// null setting for raw samples alone; for settings of one unit name the one
// with the most decimals, so that no value is shown rounded. Settings without
// a unit name share one only when their formulas are the same. null when the
// units differ (raw samples beside converted values among them).
export function sharedUnit(parts) {
  const unitOf = (setting) => (!setting ? "raw" : setting.unit ? `unit ${setting.unit}` :
    `formula ${setting.scale} ${setting.offset}`);
  const settings = parts.map((part) => part.setting ?? null);
  if (new Set(settings.map(unitOf)).size > 1) return null;
  const setting = settings.reduce((a, b) => (decimalsOf(b) > decimalsOf(a) ? b : a), settings[0] ?? null);
  return {setting};
}

// The sum of the samples `from` to `to` of `plot` (gaps skipped), each as
// a whole number of hundredths, tenths... (`decimals`: the values have no
// more), exact while below 2^53.
function scaledSum(plot, from, to, decimals) {
  const scale = 10 ** decimals;
  let sum = 0;
  for (let i = Math.max(from, 0); i <= to && i < plot.count; i++) {
    if (plot.owner[i] >= 0) sum += Math.round(plot.y[i] * scale);
  }
  return sum;
}

// The statistics of the points `from` to `to` ({from, to}, or null with no
// range shown): {fields (by statisticsNames), statistics (see
// rangeStatistics(), null for no sample), common (the parts' setting)}. The
// extremes and mean are in the unit of the recordings the range shows, and
// said to differ only when those are in two units.
export function statisticsFigures(plot, points) {
  const statistics = points ? rangeStatistics(plot, points.from, points.to) : null;
  const fields = Object.fromEntries(statisticsNames.map((name) => [name, "–"]));
  const common = commonSetting(plot.parts);
  if (!statistics) return {fields: {...fields, samples: "0"}, statistics, common};
  fields.samples = statistics.count.toLocaleString("en");
  fields.interval = intervalText(statistics.intervals);
  fields.first = pointTime(plot, statistics.first);
  fields.last = pointTime(plot, statistics.last);
  const unit = sharedUnit(shownParts(plot, points.from, points.to));
  if (!unit) {
    // Values in different units (or raw beside converted) have no common
    // extremes or mean.
    for (const name of ["minimum", "maximum", "mean"]) fields[name] = "– (units differ)";
  } else {
    fields.minimum = valueText(statistics.minimum, unit.setting);
    fields.maximum = valueText(statistics.maximum, unit.setting);
    fields.mean = exactMeanText(scaledSum(plot, points.from, points.to, decimalsOf(unit.setting)),
      statistics.count, unit.setting);
  }
  return {fields, statistics, common};
}

// The limits of the points `from` to `to` (`points`; null when the range
// shows no sample), when every shown recording has the same setting
// (`common`) and it sets a limit or a temperature, else null: {fields
// (below, within, above, excursions, mkt), mktKelvin, limited (a limit is
// set), excursions (each the five cells of its table row)}.
export function limitsFigures(plot, points, common) {
  if (!common || !points || !(common.low !== null || common.high !== null || isTemperature(common.unit))) return null;
  const result = rangeLimits(plot, points.from, points.to, common, (v) => kelvin(v, common.unit));
  const limited = common.low !== null || common.high !== null;
  return {
    fields: {
      below: common.low !== null ? secondsText(result.seconds.below) : "–",
      within: limited ? secondsText(result.seconds.within) : "–",
      above: common.high !== null ? secondsText(result.seconds.above) : "–",
      excursions: limited ? String(result.runs.length) : "–",
      mkt: result.mktKelvin === null ? "–" :
        `${fromKelvin(result.mktKelvin, common.unit).toFixed(2)} ${common.unit} (${common.activationEnergy} kJ/mol)`,
    },
    mktKelvin: result.mktKelvin,
    limited,
    excursions: result.runs.map((run) => excursionCells(plot, run, common)),
  };
}

// An excursion (a run of rangeLimits()) as its table's cells: beyond which
// limit, its first and last sample's times, how long, and its extreme in the
// unit of `setting`.
export function excursionCells(plot, run, setting) {
  return [run.kind, pointTime(plot, run.first), pointTime(plot, run.last), secondsText(run.seconds),
    valueText(run.extreme, setting)];
}

