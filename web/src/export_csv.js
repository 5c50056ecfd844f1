// The selection saved as CSV: RFC 4180, UTF-8, CR LF line ends, a header row,
// then every sample of the recordings in file order: header text, date and
// time (ISO 8601, to the hundredth; empty where the start stamp is no date),
// elapsed seconds, value. Times are the viewer's: logger.csv's, except for
// recordings spread over their stamps' whole days (see recording_times.js).
// With unit settings each row also says its unit (see unitName()); for
// recordings of several files each row begins with its file's label.

import {clockText} from "./stamps.js";
import {compareRecordings, filesOf, sampleKey} from "./recording_identity.js";
import {elapsedText} from "./recording_times.js";
import {convert, formulaText, unitName, valueText} from "./units.js";

// A field with a comma, a quote or a line break is quoted, its quotes doubled.
export function csvField(text) {
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, "\"\"")}"` : text;
}

// The samples of `parts` ({recording: {header, offset, file, fileOrder},
// times, samples, setting}) in file order (see compareRecordings()), each
// [part, sample index], those of `points` only when given (a Set of
// sampleKey()s: "offset:index" for a file open alone).
function samplesInFileOrder(parts, points) {
  const out = [];
  for (const part of [...parts].sort((a, b) => compareRecordings(a.recording, b.recording))) {
    for (let i = 0; i < part.samples.length; i++) {
      if (!points || points.has(sampleKey(part.recording, i))) out.push([part, i]);
    }
  }
  return out;
}

// The recordings exported: the selection's, or those with a sample among
// `points` when given; `samples` as samplesInFileOrder() gives them.
function exportedParts(parts, points, samples) {
  return points ? [...new Set(samples.map(([part]) => part))] : parts;
}

// The column of a value in its unit: none when no exported part has a
// setting; named by the formula when all share one.
function valueColumn(parts) {
  const settings = parts.map((part) => part.setting ?? null);
  if (settings.every((s) => s === null)) return null;
  const same = settings.every((s) => JSON.stringify(s) === JSON.stringify(settings[0]));
  return same ? formulaText(settings[0]) : "value in each recording's own unit";
}

// What the CSV and the workbook both export: the header row (the raw sample
// is "value" when it is the only one), whether a file column comes first (a
// selection of recordings of several files, also where the points given
// are of one of them, so that a selection's exports have one shape), whether
// values in their units and units follow the raw sample, and the samples as
// samplesInFileOrder() gives them. The rows are made by each format from
// these, with sampleTime() and valueCell(), without a row object between.
function exported(parts, points) {
  const samples = samplesInFileOrder(parts, points);
  const unitColumn = valueColumn(exportedParts(parts, points, samples));
  const withFiles = filesOf(parts.map((part) => part.recording)).length > 1;
  const header = [...(withFiles ? ["file"] : []), "recording", "date_time", "elapsed_seconds",
    unitColumn ? "raw" : "value", ...(unitColumn ? [unitColumn, "unit"] : [])];
  return {header, withFiles, withUnits: unitColumn !== null, samples};
}

// Sample `i`'s time in hundredths since 1970; null where its recording's
// start stamp is no date.
function sampleTime(part, i) {
  const {start, hundredths} = part.times;
  return start === null ? null : start * 100 + hundredths[i];
}

// A sample's value in its recording's unit as text with the setting's
// decimals; the raw sample for a recording without a setting.
function valueCell(part, raw) {
  return part.setting ? valueText(convert(raw, part.setting), part.setting, false) : String(raw);
}

// The samples as CSV: the file's label (recordings of several files),
// then without unit settings, header text, date and time,
// elapsed seconds and the raw value; with them, the raw sample, the value in
// its unit, the column named by its formula, and the unit (see unitName()).
export function selectionCsv(parts, points = null) {
  const {header, withFiles, withUnits, samples} = exported(parts, points);
  const lines = [header.map(csvField).join(",")];
  for (const [part, i] of samples) {
    const time = sampleTime(part, i);
    const raw = part.samples[i];
    lines.push(`${withFiles ? `${csvField(part.recording.file)},` : ""}${csvField(part.recording.header)},${time === null ? "" : clockText(time, "T")},` +
      `${elapsedText(part.times.hundredths[i])},${raw}` +
      (withUnits ? `,${valueCell(part, raw)},${csvField(unitName(part.setting))}` : ""));
  }
  return `${lines.join("\r\n")}\r\n`;
}

// The same samples as a workbook's rows: the file's label (recordings of
// several files), header text, a date cell (empty
// where the start stamp is no date), elapsed seconds, the raw sample and,
// when set, the value in its unit and the unit (an empty cell for none).
export function selectionSheet(parts, points = null) {
  const {header, withFiles, withUnits, samples} = exported(parts, points);
  const rows = samples.map(([part, i]) => {
    const time = sampleTime(part, i);
    const raw = part.samples[i];
    const row = [...(withFiles ? [part.recording.file] : []), part.recording.header, time === null ? null : {date: time}, part.times.hundredths[i] / 100, raw];
    if (withUnits) row.push(Number(valueCell(part, raw)), unitName(part.setting) || null);
    return row;
  });
  return {header, rows};
}

// A file name from a header text, without the spaces that pad it: letters,
// digits, "-" and "_" kept, anything else "_"; "recording" for an empty one.
// `more` other recordings in the file are named too.
export function fileName(header, extension, more = 0) {
  const base = header.trim().replace(/[^A-Za-z0-9_-]/g, "_") || "recording";
  return `${base}${more > 0 ? `-and-${more}-more` : ""}.${extension}`;
}
