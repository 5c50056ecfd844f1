// The one-page report of what is shown, for the browser's print (and so its
// PDF): made of text nodes only, from what the wiring gives. It claims no
// compliance with any regulation: it states what the file holds. Each
// recording is given with its own unit and limits, and its excursions beyond
// them in its unit, whether or not the others share them.

import {rangeLimits} from "./limits.js";
import {valueText, formulaText, isTemperature, unitName} from "./units.js";
import {numberText} from "./statistics.js";
import {commonSetting, excursionCells} from "./plot_text.js";
import {sentence} from "./list.js";
import {compareRecordings, filesOf, recordingName} from "./recording_identity.js";

function inFileOrder(parts) {
  return [...parts].sort((a, b) => compareRecordings(a.recording, b.recording));
}

const hasLimit = (setting) => Boolean(setting && (setting.low !== null || setting.high !== null));

// "2.00 °C to 8.00 °C", "none to 8 bar", or "none": each limit with the
// values' decimals, or its own where it has more (-2.5 with whole values).
function limitsText(setting) {
  if (!hasLimit(setting)) return "none";
  const limit = (value) => {
    if (value === null) return "none";
    const text = valueText(value, setting, false);
    return `${Number(text) === value ? text : String(value)}${setting.unit ? ` ${setting.unit}` : ""}`;
  };
  return `${limit(setting.low)} to ${limit(setting.high)}`;
}

// A setting in sentences, the first in lower case: its formula, limits and
// activation energy.
function settingSentences(setting) {
  if (!setting) return `${formulaText(null)}.`;
  return `${formulaText(setting)}.` + (hasLimit(setting) ? ` Limits: ${limitsText(setting)}.` : "") +
    (isTemperature(setting.unit) ? ` Activation energy ${setting.activationEnergy} kJ/mol.` : "");
}

export const recordingColumns = ["Recording", "Start (as stored)", "Stop (as stored)", "Samples", "Interval", "Unit",
  "Limits"];

// The rows of the table of recordings (by recordingColumns), in file order
// (the files in the order opened), each with its unit (unitName(), "no unit"
// for a setting without a name); recordings of several files named after
// their file's label.
export function recordingRows(parts) {
  const several = filesOf(parts.map((part) => part.recording)).length > 1;
  return inFileOrder(parts).map(({recording, samples, times, setting}) => [
    recordingName(recording, several), recording.startText,
    recording.stopText, samples.length.toLocaleString("en"), `${numberText(times.interval)} s`,
    unitName(setting) || "no unit", limitsText(setting)]);
}

// "A", "A and B", "A, B and C".
function andList(names) {
  return names.length < 2 ? names.join("") : `${names.slice(0, -1).join(", ")} and ${names.at(-1)}`;
}

// The values' settings in sentences: the one all the recordings share, or
// each setting with the recordings it is theirs (a recording named by its
// start too when its logger has several here).
export function valuesText(parts) {
  const ordered = inFileOrder(parts);
  if (commonSetting(ordered) || ordered.every((part) => !part.setting)) {
    return sentence(settingSentences(ordered[0]?.setting));
  }
  const groups = new Map();
  for (const part of ordered) {
    const key = JSON.stringify(part.setting ?? null);
    groups.set(key, [...(groups.get(key) ?? []), part]);
  }
  const name = ({recording}) => (ordered.filter((p) => p.recording.header === recording.header).length > 1 ?
    `${recording.header} of ${recording.startText}` : recording.header);
  return [...groups.values()].map((group) => `In ${andList(group.map(name))}, ${settingSentences(group[0].setting)}`)
    .join(" ");
}

export const excursionColumns = ["Recording", "Beyond", "Start", "End", "Duration", "Extreme"];

// The excursions among the points `from` to `to` (`points`, null for none)
// beyond each recording's own limits, in its unit, in the plot's order: rows
// by excursionColumns; `limited` whether any recording plotted has a limit.
export function recordingExcursions(plot, points) {
  const limited = plot.parts.some((part) => hasLimit(part.setting));
  // A recording's points follow one another in the plot: its first to its last.
  const first = new Map();
  const last = new Map();
  for (let i = Math.max(points?.from ?? 0, 0); points && i <= points.to && i < plot.count; i++) {
    const k = plot.owner[i];
    if (k < 0) continue;
    if (!first.has(k)) first.set(k, i);
    last.set(k, i);
  }
  const runs = [];
  for (const [k, from] of first) {
    const part = plot.parts[k];
    if (!hasLimit(part.setting)) continue;
    for (const run of rangeLimits(plot, from, last.get(k), part.setting, () => null).runs) runs.push({part, run});
  }
  runs.sort((a, b) => a.run.first - b.run.first);
  return {
    limited,
    rows: runs.map(({part, run}) => [part.recording.header, ...excursionCells(plot, run, part.setting)]),
  };
}

function element(tag, text, attributes = {}) {
  const made = document.createElement(tag);
  if (text !== undefined && text !== null) made.textContent = text;
  for (const [name, value] of Object.entries(attributes)) made.setAttribute(name, value);
  return made;
}

function table(caption, header, rows) {
  const t = element("table");
  t.append(element("caption", caption));
  const head = element("tr");
  for (const h of header) head.append(element("th", h, {scope: "col"}));
  t.append(element("thead"));
  t.tHead.append(head);
  const body = element("tbody");
  for (const row of rows) {
    const tr = element("tr");
    for (const cell of row) tr.append(element("td", cell));
    body.append(tr);
  }
  t.append(body);
  return t;
}

function list(pairs) {
  const dl = element("dl");
  for (const [term, value] of pairs) {
    const div = element("div");
    div.append(element("dt", term), element("dd", value));
    dl.append(div);
  }
  return dl;
}

export const fileColumns = ["File", "Size", "SHA-256"];

// The files the recordings shown come from, said: one by its name, size and
// SHA-256 as before several could be open; several in a table of them.
function filesPart(files) {
  if (files.length === 1) {
    return {pairs: [["File", files[0].name], ["Size", files[0].size]],
      after: [element("p", `SHA-256 of the file: ${files[0].sha256}`, {class: "digest"})]};
  }
  return {pairs: [["Files", String(files.length)]],
    after: [table("Files", fileColumns, files.map(({name, size, sha256}) => [name, size, sha256]))]};
}

// Fills `report` with: title, the files (`files`: name, size and SHA-256 of each), the program's
// version and when the report was made; the recordings (rows by
// recordingColumns) with their units and limits; the units' settings; the
// statistics and limits of what is shown; the plot (an image URL); the
// excursions (rows by excursionColumns; `limitsSet`: a recording has a
// limit).
export function fillReport(report, data) {
  const files = filesPart(data.files);
  report.replaceChildren(
    element("h2", `logger2csv report: ${data.title}`),
    list([...files.pairs, ["Made by", `logger2csv ${data.version}`], ["Made", data.made]]),
    ...files.after,
    element("p", `Shown: ${data.span}`),
    table("Recordings", recordingColumns, data.recordings),
    element("h3", "Values"),
    element("p", data.settingText),
    element("h3", "Statistics of what is shown"),
    list(data.statistics),
    element("img", null, {src: data.plotUrl, alt: `Plot of ${data.title}`}),
    data.excursions.length ?
      table("Excursions", excursionColumns, data.excursions) :
      element("p", data.limitsSet ? "No excursions beyond the limits." : "No limits are set."),
    element("p", "Times are the logger's own clock, without time zone. This report states what the file " +
      "holds; it makes no claim of compliance with any regulation.", {class: "note"}),
  );
}
