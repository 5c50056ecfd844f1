// The page's wiring: takes logger.bin from the file chooser or a drop, has a
// worker convert it, then lists the recordings, plots the selected ones
// against the logger's clock (or elapsed seconds) with zoom and a readout,
// and offers logger.csv, the selection as CSV and the plot as PNG for saving.
// Text from the file is only ever set as text, never parsed as HTML. This
// module alone holds the page's state; the others are given what they need.
//
// One file at a time: a new file ends the worker of the last one, and every
// message from a worker carries the number of its file, so a late one is
// dropped. Plot requests carry an id too, and only the newest is answered.
//
// For tests and users' scripts: document.body.dataset.state is idle,
// converting, done or error, and dataset.listed is "true" once the
// recordings are listed (logger.csv is made after); #summary holds the console lines; a#logger-csv
// the saved file; #chart's data-range the shown x range in seconds ("min
// max"), data-axis "clock" or "elapsed", data-points the number of samples
// plotted; #readout and #statistics hold their values in dd[data-field].
// window.logger2csvPage offers select(anchor, focus), moveReadout(point),
// zoomTo(min, max) in seconds, csv() (logger.csv's Blob once made),
// prepareReport() (fills #report and readies print media to show it alone),
// receive(message) and the state as now():
// {conversion, plotRequest, replies (rows replies received), selection,
// plot}.

import {recordingTimes, spanText, elapsedText} from "./recording_times.js";
import {buildPlot, pointClock} from "./plot_data.js";
import {shownRange} from "./ranges.js";
import {rangeStatistics, numberText, intervalText} from "./statistics.js";
import {selectionCsv, fileName} from "./export_csv.js";
import {createList, plural} from "./list.js";
import {createChart, chartHeight} from "./chart.js";
import {fullRange, zoomRange, nearestSample} from "./zoom.js";
import {clockText} from "./stamps.js";
import {slicesOf, readBlocks} from "./reading.js";
import {selectionSheet} from "./export_csv.js";
import {workbook} from "./xlsx.js";
import {convert, valueText, formulaText, settingFor, loggerKey, recordingKey, settingsJson, parseSettings, kelvin,
  fromKelvin, isTemperature} from "./units.js";
import {rangeLimits} from "./limits.js";
import {readSetting, showSetting, showEnergy, scope as unitScope} from "./units_panel.js";
import {fillReport} from "./report.js";

const page = {
  body: document.body,
  input: document.getElementById("logger-bin"),
  dropZone: document.getElementById("drop-zone"),
  progress: document.getElementById("progress"),
  status: document.getElementById("status"),
  results: document.getElementById("results"),
  link: document.getElementById("logger-csv"),
  csvSize: document.getElementById("csv-size"),
  list: document.getElementById("recordings"),
  listRows: document.querySelector("#recordings .rows"),
  chart: document.getElementById("chart"),
  caption: document.getElementById("chart-caption"),
  note: document.getElementById("chart-note"),
  elapsedAxis: document.getElementById("elapsed-axis"),
  zoomOut: document.getElementById("zoom-out"),
  saveSelection: document.getElementById("save-selection"),
  savePng: document.getElementById("save-png"),
  readout: document.getElementById("readout"),
  statistics: document.getElementById("statistics"),
  limits: document.getElementById("limits"),
  excursions: document.getElementById("excursions"),
  unitsForm: document.getElementById("units-form"),
  unitsMessage: document.getElementById("units-message"),
  unitsImport: document.getElementById("units-import"),
  report: document.getElementById("report"),
  summary: document.getElementById("summary"),
};

const workerUrl = URL.createObjectURL(
  new Blob([document.getElementById("worker-source").textContent], {type: "text/javascript"}));
// The most recordings plotted at once: about 450,000 points.
const maxSelected = 2000;
// A saved file's object URL is revoked this long after its save began: the
// browser has taken the file by then.
const revokeDelayMs = 1000;
const accent = getComputedStyle(document.documentElement).getPropertyValue("--accent").trim() || "#1d5fa8";

let worker = null;
let spare = null;      // a worker started ahead, its converter loaded while the page is idle
let conversion = 0;    // the number of the file shown; its worker's messages carry it
let recordings = [];   // {offset, statedCount, rowCount, header, startText, stopText}, in file order
let consoleText = [];  // the console lines, a piece at a time
let csvUrl = null;     // logger.csv's object URL, revoked with its file
let selection = {anchor: -1, focus: -1, first: -1, last: -1};
let plotRequest = 0;   // the id of the newest request for the selection's rows
let plotPending = false;
let replies = 0;       // rows replies received, answered or dropped
let requested = null;  // {first, last}: the recordings of the request sent last
let shown = null;      // the plot shown: see buildPlot()
let chart = null;      // its uPlot instance
let readoutIndex = -1; // the point in the readout
let keyboardIndex = null;  // set while the keyboard moves the cursor
let renderPending = false;
let lastRows = null;   // {items, range}: the rows of the plot shown, to redraw it in another unit
// The unit settings, by logger or recording (see units.js), kept in the
// browser.
const settingsStore = "logger2csv-units";
let settings = loadSettings();
let source = null;     // the File being shown
let csvBlob = null;    // its logger.csv, once made
let answers = 0;       // slices of the current pass the worker has answered
let waiting = [];      // resolvers of pass()'s waits for answers
let failed = false;    // the current file's conversion failed
// Slices read ahead of the worker's answers: one converted while the next is
// read and given over.
const slicesAhead = 2;

const list = createList(page.list, page.listRows, clicked);

function setState(state, message) {
  page.body.dataset.state = state;
  page.status.textContent = message;
}

function startWorker() {
  const started = new Worker(workerUrl);
  started.onmessage = (event) => receive(event.data);
  started.postMessage({type: "load"});
  return started;
}

// Everything of the last file goes: its worker, its list, plot and links.
// Then the file is read twice: a pass that lists its recordings, shown at
// once with the first one's plot, and a pass that makes logger.csv.
async function start(file) {
  if (!file) return;
  conversion += 1;
  failed = false;
  const mine = conversion;
  if (worker) worker.terminate();
  worker = spare ?? startWorker();
  spare = null;
  answered();  // waits of the last file's passes end
  if (csvUrl) URL.revokeObjectURL(csvUrl);
  csvUrl = null;
  csvBlob = null;
  source = file;
  recordings = [];
  consoleText = [];
  selection = {anchor: -1, focus: -1, first: -1, last: -1};
  requested = null;
  clearPlot();
  page.list.removeAttribute("aria-activedescendant");
  page.list.scrollTop = 0;
  renderList();
  page.summary.textContent = "";
  page.link.removeAttribute("href");
  page.link.removeAttribute("download");
  page.link.hidden = true;
  page.csvSize.textContent = "";
  page.results.hidden = true;
  delete page.body.dataset.listed;
  page.progress.hidden = false;
  page.progress.max = Math.max(file.size, 1);
  page.progress.value = 0;
  setState("converting", `Reading ${file.name}…`);
  try {
    if (!await pass(file, "list", mine)) return;
    showListed(file);
    await pass(file, "csv", mine);
  } catch (error) {
    if (mine === conversion) fail(`The file could not be read: ${(error && error.message) || error}`);
  }
}

// Resolves the waits of pass(): a slice answered, or the file replaced.
function answered() {
  for (const resolve of waiting) resolve();
  waiting = [];
}

// Reads `file` a slice at a time and gives each to the worker as a `type`
// message, at most slicesAhead slices ahead of its answers. True once every
// slice is answered; false when the file was replaced or failed.
async function pass(file, type, mine) {
  const slices = slicesOf(file.size);
  answers = 0;
  let next = file.slice(slices[0].at, slices[0].end).arrayBuffer();
  for (let k = 0; k < slices.length; k++) {
    const bytes = await next;
    if (mine !== conversion || failed) return false;
    if (k + 1 < slices.length) next = file.slice(slices[k + 1].at, slices[k + 1].end).arrayBuffer();
    while (k - answers >= slicesAhead && mine === conversion && !failed) await new Promise((r) => waiting.push(r));
    if (mine !== conversion || failed) return false;
    worker.postMessage({type, conversion: mine, at: slices[k].at, bytes, last: slices[k].last}, [bytes]);
  }
  while (answers < slices.length && mine === conversion && !failed) await new Promise((r) => waiting.push(r));
  return mine === conversion && !failed;
}

function receive(message) {
  if (message.conversion !== conversion) return;  // from a file since replaced
  if (message.type === "listed") addListed(message);
  else if (message.type === "made") page.progress.value = message.done;
  else if (message.type === "done") finish(message.csv);
  else if (message.type === "rows") {
    replies += 1;
    if (message.id === plotRequest) showPlot(message.recordings, requested);
  } else if (message.type === "error") {
    fail(`The file could not be converted: ${message.message}`);
  }
  if ((message.type === "listed" && message.sliceEnd) || message.type === "made" || message.type === "done") {
    answers += 1;
    answered();
  }
}

function fail(message) {
  failed = true;
  answered();
  page.progress.hidden = true;
  setState("error", message);
}

// A recording from the worker's three numbers and its console line,
// "header,start,stop"; the header text may itself hold commas, the stamps
// never do.
function listed(entries, i, line) {
  const stopComma = line.lastIndexOf(",");
  const startComma = line.lastIndexOf(",", stopComma - 1);
  return {offset: entries[3 * i], statedCount: entries[3 * i + 1], rowCount: entries[3 * i + 2],
    header: line.slice(0, startComma), startText: line.slice(startComma + 1, stopComma),
    stopText: line.slice(stopComma + 1)};
}

function addListed(message) {
  page.progress.value = message.done;
  consoleText.push(message.console);
  const lines = message.console.split("\n");
  for (let i = 0; i < message.recordings.length / 3; i++) recordings.push(listed(message.recordings, i, lines[i]));
  scheduleRenderList();
}

// The recordings are listed: shown, with the first one plotted, while
// logger.csv is made.
function showListed(file) {
  page.summary.textContent = consoleText.join("");
  page.results.hidden = false;
  page.body.dataset.listed = "true";
  page.progress.value = 0;
  renderList();
  setState("converting", `${plural(recordings.length, "recording")} listed; making logger.csv from ${file.name}…`);
  if (recordings.length > 0) {
    select(0, 0);
  } else {
    page.caption.textContent = "No recordings in this file.";
  }
}

function finish(csv) {
  csvBlob = csv;
  csvUrl = URL.createObjectURL(csv);
  page.link.href = csvUrl;
  page.link.download = "logger.csv";
  page.link.hidden = false;
  page.csvSize.textContent = `(${plural(csv.size, "byte")})`;
  page.progress.hidden = true;
  setState("done", `${plural(recordings.length, "recording")} converted.`);
  setTimeout(() => { spare ??= startWorker(); }, 500);  // for the next file, once this one is shown
}

// ---- The list and the selection: a run of consecutive recordings, from
// `anchor` to `focus`.

function scheduleRenderList() {
  if (renderPending) return;
  renderPending = true;
  requestAnimationFrame(() => {
    renderPending = false;
    renderList();
  });
}

function renderList() {
  list.render(recordings, selection);
}

// Selects the recordings from `anchor` to `focus`, at most maxSelected of
// them counted from the anchor, and plots them. The same recordings chosen
// again keep their plot and its zoom.
function select(anchor, focus) {
  if (recordings.length === 0) return;
  const clamp = (i) => Math.min(Math.max(i, 0), recordings.length - 1);
  anchor = clamp(anchor);
  focus = clamp(focus);
  if (Math.abs(focus - anchor) >= maxSelected) focus = anchor + Math.sign(focus - anchor) * (maxSelected - 1);
  const before = selection;
  selection = {anchor, focus, first: Math.min(anchor, focus), last: Math.max(anchor, focus)};
  list.reveal(focus, recordings.length);
  renderList();
  page.list.setAttribute("aria-activedescendant", `recording-${focus}`);
  if (selection.first !== before.first || selection.last !== before.last) requestPlot();
}

function clicked(index, event) {
  if (event.shiftKey && selection.anchor >= 0) select(selection.anchor, index);
  else if ((event.ctrlKey || event.metaKey) && selection.anchor >= 0) {
    // Adds the recording and those between: the selection stays one run.
    if (index < selection.first) select(selection.last, index);
    else if (index > selection.last) select(selection.first, index);
    else select(selection.anchor, index);
  } else select(index, index);
}

page.list.addEventListener("scroll", scheduleRenderList);
page.list.addEventListener("keydown", (event) => {
  const pageRows = list.pageRows();
  const moves = {ArrowDown: 1, ArrowUp: -1, PageDown: pageRows, PageUp: -pageRows};
  let focus;
  if (event.key in moves) focus = selection.focus + moves[event.key];
  else if (event.key === "Home") focus = 0;
  else if (event.key === "End") focus = recordings.length - 1;
  else return;
  event.preventDefault();
  if (event.shiftKey) select(selection.anchor, focus);
  else select(focus, focus);
});

// Asks the worker for the selection's rows once the current event is over, so
// that a key held down asks once per step the page can show. Each call takes
// a new id at once, so a reply to any request sent before it is dropped, and
// the worker skips a request a newer one has overtaken.
function requestPlot() {
  plotRequest += 1;
  if (plotPending) return;
  plotPending = true;
  setTimeout(async () => {
    plotPending = false;
    if (selection.first < 0) return;
    const mine = conversion;
    const id = plotRequest;
    const range = {first: selection.first, last: selection.last};
    const offsets = recordings.slice(range.first, range.last + 1).map((r) => r.offset);
    try {
      const blocks = await readBlocks(source, offsets);
      if (mine !== conversion || id !== plotRequest) return;  // overtaken while read
      requested = range;
      worker.postMessage({type: "rows", conversion, id, offsets, blocks}, [blocks]);
    } catch (error) {
      if (mine === conversion) fail(`The file could not be read: ${(error && error.message) || error}`);
    }
  }, 0);
}

// ---- The plot.

function clearPlot() {
  if (chart) chart.destroy();
  chart = null;
  shown = null;
  page.chart.replaceChildren();
  delete page.chart.dataset.range;
  delete page.chart.dataset.axis;
  delete page.chart.dataset.points;
  page.caption.textContent = "";
  page.note.textContent = "";
  showReadout(-1);
  showStatistics();
}

// The note on recordings whose stamps span whole days more than logger.csv's
// elapsed times.
function multiDayNote(parts) {
  const long = parts.filter((part) => part.times.multiDay);
  if (long.length === 0) return "";
  const rule = "logger.csv's elapsed times count the time of day only.";
  if (parts.length === 1) return `It lasts ${spanText(long[0].times.span)} by its stamps; ${rule}`;
  return `${plural(long.length, "recording")} last more than a day by their stamps, and are shown so; ${rule}`;
}

function showPlot(items, range, keepRange = null) {
  lastRows = {items, range};
  const parts = items.map((item, k) => {
    const recording = recordings[range.first + k];
    const times = recordingTimes({...item, statedCount: recording.statedCount, rowCount: item.samples.length});
    const setting = settingFor(settings, recording.header, recording.startText);
    const values = setting ? Float64Array.from(item.samples, (raw) => convert(raw, setting)) : null;
    return {recording, times, samples: item.samples, setting, values};
  });
  const plot = buildPlot(parts, page.elapsedAxis.checked);
  clearPlot();
  shown = plot;
  const samples = plot.parts.reduce((sum, part) => sum + part.samples.length, 0);
  const first = recordings[range.first];
  const last = recordings[range.last];
  const against = plot.axis === "clock" ? "against the logger's clock" : "against elapsed seconds";
  page.caption.textContent = plot.parts.length === 1 ?
    `${first.header}: ${plural(samples, "sample")} from ${first.startText} to ${first.stopText}, ${against}.` :
    `${plural(plot.parts.length, "recording")}, ${first.header} to ${last.header}: ${plural(samples, "sample")}, ` +
      `${against}.`;
  page.note.textContent = [plot.note, multiDayNote(plot.parts)].filter(Boolean).join(" ");
  page.chart.dataset.axis = plot.axis;
  page.chart.dataset.points = String(samples);
  if (samples === 0) {
    showStatistics();
    return;
  }
  const common = commonSetting(plot.parts);
  const label = common?.unit ? `value (${common.unit})` : plot.parts.some((part) => part.setting) && !common ?
    "value (units differ)" : "value";
  const limits = common && (common.low !== null || common.high !== null) ? {low: common.low, high: common.high} : null;
  chart = createChart(page.chart, plot, chartWidth(), accent, cursorMoved, rangeChanged, {label, limits});
  page.chart.querySelector(".u-over").addEventListener("wheel", wheelZoom, {passive: false});
  if (keepRange) chart.setScale("x", keepRange);
  rangeChanged(chart);
  showUnits();
  if (document.activeElement === page.chart) moveReadout(shownPoints().from);
}

function chartWidth() {
  return Math.max(240, Math.floor(page.chart.clientWidth || page.chart.parentElement.clientWidth || 640));
}

window.addEventListener("resize", () => { if (chart) chart.setSize({width: chartWidth(), height: chartHeight}); });

// The points in the shown range.
function shownPoints() {
  return shownRange(shown, chart.scales.x.min, chart.scales.x.max);
}

// ---- The readout: the point under the pointer, or the one the keyboard chose.

function cursorMoved(u) {
  if (keyboardIndex !== null) {
    showReadout(keyboardIndex);
    keyboardIndex = null;
    return;
  }
  if (u.cursor.idx === null || u.cursor.idx === undefined) return;  // the pointer left: keep the last
  showReadout(nearestSample(shown, u.cursor.idx));
}

function field(list, name, text) {
  list.querySelector(`[data-field="${name}"]`).textContent = text;
}

function showReadout(index) {
  readoutIndex = index;
  if (!shown || index < 0) {
    for (const name of ["recording", "sample", "clock", "elapsed", "value"]) field(page.readout, name, "–");
    return;
  }
  const part = shown.parts[shown.owner[index]];
  const i = shown.sample[index];
  const clock = pointClock(shown, index);
  field(page.readout, "recording", part.recording.header);
  field(page.readout, "sample", `${i + 1} of ${part.samples.length}`);
  field(page.readout, "clock", clock === null ? "not a valid date" : clockText(clock));
  field(page.readout, "elapsed", elapsedText(part.times.hundredths[i]));
  field(page.readout, "value", part.setting ?
    `${valueText(shown.y[index], part.setting)} (raw ${part.samples[i]})` : String(part.samples[i]));
}

// Moves the readout to point `index` and the cursor with it, bringing the
// point into view.
function moveReadout(index) {
  if (!chart) return;
  index = nearestSample(shown, index);
  if (index < 0) return;
  const scale = chart.scales.x;
  if (shown.x[index] < scale.min || shown.x[index] > scale.max) {
    const width = scale.max - scale.min;
    const min = Math.max(fullRange(shown).min, shown.x[index] - width / 2);
    chart.setScale("x", {min, max: min + width});
  }
  keyboardIndex = index;
  chart.setCursor({left: chart.valToPos(shown.x[index], "x"), top: chart.valToPos(shown.y[index], "y")});
  if (keyboardIndex !== null) showReadout(index);  // no hook came
  keyboardIndex = null;
}

// ---- Zoom.

function zoom(factor, at) {
  if (chart) chart.setScale("x", zoomRange(chart.scales.x, fullRange(shown), factor, at));
}

function zoomOut() {
  if (chart) chart.setScale("x", fullRange(shown));
}

function wheelZoom(event) {
  event.preventDefault();
  zoom(event.deltaY < 0 ? 0.75 : 1 / 0.75, chart.posToVal(event.offsetX, "x"));
}

function rangeChanged(u) {
  const {min, max} = u.scales.x;
  page.chart.dataset.range = `${min} ${max}`;
  showStatistics();
}

page.zoomOut.addEventListener("click", zoomOut);
page.chart.addEventListener("dblclick", zoomOut);
page.chart.addEventListener("focus", () => { if (chart && readoutIndex < 0) moveReadout(shownPoints().from); });
page.chart.addEventListener("keydown", (event) => {
  if (!chart) return;
  const at = readoutIndex >= 0 ? shown.x[readoutIndex] : (chart.scales.x.min + chart.scales.x.max) / 2;
  const step = event.shiftKey ? 10 : 1;
  const keys = {
    ArrowRight: () => moveReadout(readoutIndex + step),
    ArrowLeft: () => moveReadout(readoutIndex - step),
    Home: () => moveReadout(shownPoints().from),
    End: () => moveReadout(shownPoints().to),
    "+": () => zoom(0.5, at),
    "=": () => zoom(0.5, at),
    "-": () => zoom(2, at),
    "0": zoomOut,
    Escape: zoomOut,
  };
  if (!(event.key in keys)) return;
  event.preventDefault();
  keys[event.key]();
});

// ---- Statistics of what is shown.

function pointTime(index) {
  const clock = shown.axis === "clock" ? pointClock(shown, index) : null;
  if (clock !== null) return clockText(clock);
  return `${elapsedText(shown.parts[shown.owner[index]].times.hundredths[shown.sample[index]])} s`;
}

function showStatistics() {
  const names = ["samples", "interval", "first", "last", "minimum", "maximum", "mean"];
  let statistics = null;
  if (shown && chart) {
    const {from, to} = shownPoints();
    statistics = rangeStatistics(shown, from, to);
  }
  if (!statistics) {
    for (const name of names) field(page.statistics, name, "–");
    if (shown) field(page.statistics, "samples", "0");
    showLimits(null, null);
    return;
  }
  field(page.statistics, "samples", statistics.count.toLocaleString("en"));
  field(page.statistics, "interval", intervalText(statistics.intervals));
  field(page.statistics, "first", pointTime(statistics.first));
  field(page.statistics, "last", pointTime(statistics.last));
  const common = commonSetting(shown.parts);
  const mixed = !common && shown.parts.some((part) => part.setting);
  const extreme = (v) => (common ? valueText(v, common) : mixed ? numberText(v) : String(v));
  field(page.statistics, "minimum", extreme(statistics.minimum));
  field(page.statistics, "maximum", extreme(statistics.maximum));
  field(page.statistics, "mean", `${numberText(statistics.mean)}${common?.unit ? ` ${common.unit}` : ""}`);
  showLimits(common, statistics);
}

// ---- Units and limits.

function loadSettings() {
  try {
    const text = localStorage.getItem(settingsStore);
    return text ? parseSettings(text) : {};
  } catch {
    return {};  // storage refused, or a file from elsewhere: no settings
  }
}

function storeSettings() {
  try {
    localStorage.setItem(settingsStore, settingsJson(settings));
  } catch {
    page.unitsMessage.textContent = "The browser keeps no settings for this page; save them as a file.";
  }
}

// The setting every shown recording has, or null (none, or not the same).
function commonSetting(parts) {
  const first = JSON.stringify(parts[0]?.setting ?? null);
  return parts.every((part) => JSON.stringify(part.setting ?? null) === first) ? parts[0]?.setting ?? null : null;
}

// The first shown recording, whose setting the form edits.
function unitsTarget() {
  return shown ? shown.parts.reduce((a, b) => (a.recording.offset <= b.recording.offset ? a : b)).recording : null;
}

function showUnits() {
  const target = unitsTarget();
  if (!target) return;
  const own = settings[recordingKey(target.header, target.startText)];
  const kind = own ? "recording" : "logger";
  showSetting(own ?? settings[loggerKey(target.header)] ?? null, kind,
    `${target.header}${kind === "recording" ? `, started ${target.startText}` : ""}`);
}

function redraw() {
  if (!lastRows) return;
  const range = chart ? {min: chart.scales.x.min, max: chart.scales.x.max} : null;
  showPlot(lastRows.items, lastRows.range, range);
}

function secondsText(seconds) {
  return seconds >= 60 ? `${spanText(Math.round(seconds))} (${numberText(seconds)} s)` : `${numberText(seconds)} s`;
}

// The limits of what is shown, when every shown recording has the same
// setting and it sets a limit or a temperature.
function showLimits(common, statistics) {
  const rows = page.excursions.tBodies[0];
  rows.replaceChildren();
  const wanted = common && statistics && (common.low !== null || common.high !== null || isTemperature(common.unit));
  page.limits.hidden = !wanted;
  page.excursions.hidden = true;
  if (!wanted) return;
  const {from, to} = shownPoints();
  const result = rangeLimits(shown, from, to, common, (v) => kelvin(v, common.unit));
  const limited = common.low !== null || common.high !== null;
  field(page.limits, "below", common.low !== null ? secondsText(result.seconds.below) : "–");
  field(page.limits, "within", limited ? secondsText(result.seconds.within) : "–");
  field(page.limits, "above", common.high !== null ? secondsText(result.seconds.above) : "–");
  field(page.limits, "excursions", limited ? String(result.runs.length) : "–");
  field(page.limits, "mkt", result.mktKelvin === null ? "–" :
    `${fromKelvin(result.mktKelvin, common.unit).toFixed(2)} ${common.unit} (${common.activationEnergy} kJ/mol)`);
  page.limits.dataset.mktKelvin = result.mktKelvin === null ? "" : String(result.mktKelvin);
  for (const run of result.runs) {
    const tr = document.createElement("tr");
    for (const text of [run.kind, pointTime(run.first), pointTime(run.last), secondsText(run.seconds),
      valueText(run.extreme, common)]) {
      const td = document.createElement("td");
      td.textContent = text;
      tr.append(td);
    }
    rows.append(tr);
  }
  page.excursions.hidden = !limited;
  page.excursions.dataset.count = String(result.runs.length);
}

page.unitsForm.addEventListener("submit", (event) => {
  event.preventDefault();
  const target = unitsTarget();
  if (!target) return;
  try {
    const setting = readSetting();
    const key = unitScope() === "recording" ? recordingKey(target.header, target.startText) : loggerKey(target.header);
    settings = {...settings, [key]: setting};
    storeSettings();
    page.unitsMessage.textContent = `Applied: ${formulaText(setting)}.`;
    redraw();
  } catch (error) {
    page.unitsMessage.textContent = `Not applied: ${error.message}.`;
  }
});
document.getElementById("units-remove").addEventListener("click", () => {
  const target = unitsTarget();
  if (!target) return;
  const key = unitScope() === "recording" ? recordingKey(target.header, target.startText) : loggerKey(target.header);
  settings = Object.fromEntries(Object.entries(settings).filter(([k]) => k !== key));
  storeSettings();
  page.unitsMessage.textContent = "Removed: raw values.";
  redraw();
});
document.getElementById("units-unit").addEventListener("input", showEnergy);
document.getElementById("units-export").addEventListener("click", () => {
  save(new Blob([settingsJson(settings)], {type: "application/json"}), "logger2csv-units.json");
});
page.unitsImport.addEventListener("change", async () => {
  const file = page.unitsImport.files[0];
  page.unitsImport.value = "";
  if (!file) return;
  try {
    const loaded = parseSettings(await file.text());
    settings = {...settings, ...loaded};
    storeSettings();
    page.unitsMessage.textContent = `Loaded ${Object.keys(loaded).length} setting(s) from ${file.name}.`;
    redraw();
  } catch (error) {
    page.unitsMessage.textContent = `${file.name} was not loaded: ${error.message}.`;
  }
});

// ---- Workbooks and the report.

const xlsxType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

function shownPointSet() {
  const {from, to} = shownPoints();
  const points = new Set();
  for (let i = from; i <= to; i++) {
    if (shown.owner[i] >= 0) points.add(`${shown.parts[shown.owner[i]].recording.offset}:${shown.sample[i]}`);
  }
  return points;
}

function saveWorkbook(points, suffix) {
  if (!shown) return;
  const {header, rows} = selectionSheet(shown.parts, points);
  const name = shownFileName("xlsx").replace(/\.xlsx$/, `${suffix}.xlsx`);
  save(new Blob([workbook(name.replace(/\.xlsx$/, ""), header, rows, [16, 24, 16, 8, 28])], {type: xlsxType}), name);
}

document.getElementById("save-xlsx-shown").addEventListener("click", () => { if (chart) saveWorkbook(shownPointSet(), "-shown"); });
document.getElementById("save-xlsx-selection").addEventListener("click", () => saveWorkbook(null, ""));

async function sha256Text(file) {
  try {
    const digest = await crypto.subtle.digest("SHA-256", await file.arrayBuffer());
    return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, "0")).join("");
  } catch (error) {
    return `not computed here (${(error && error.message) || error})`;
  }
}

// Fills the report with what is shown and readies the page to print it.
async function prepareReport() {
  if (!shown || !chart) return false;
  const parts = [...shown.parts].sort((a, b) => a.recording.offset - b.recording.offset);
  const common = commonSetting(parts);
  const {from, to} = shownPoints();
  const span = from <= to ? `${pointTime(from)} to ${pointTime(to)}` : "no samples";
  const statistics = [...page.statistics.querySelectorAll("div")].map((d) => [d.querySelector("dt").textContent,
    d.querySelector("dd").textContent]);
  if (!page.limits.hidden) {
    statistics.push(...[...page.limits.querySelectorAll("div")].map((d) => [d.querySelector("dt").textContent,
      d.querySelector("dd").textContent]));
  }
  const limitsText = common && (common.low !== null || common.high !== null) ?
    ` Limits: ${common.low === null ? "none" : valueText(common.low, common)} to ` +
      `${common.high === null ? "none" : valueText(common.high, common)}.` : "";
  const settingText = common ? `${formulaText(common)}.${limitsText}` +
    (isTemperature(common.unit) ? ` Activation energy ${common.activationEnergy} kJ/mol.` : "") :
    parts.some((part) => part.setting) ? "Each recording in its own unit; see the exports." : formulaText(null) + ".";
  fillReport(page.report, {
    title: parts.length === 1 ? parts[0].recording.header : `${parts.length} recordings`,
    fileName: source.name,
    fileSize: plural(source.size, "byte"),
    sha256: await sha256Text(source),
    version: document.querySelector("h1 small").textContent,
    made: new Date().toISOString().replace("T", " ").replace(/\.\d+Z$/, " UTC"),
    span,
    recordings: parts.map((part) => [part.recording.header, part.recording.startText, part.recording.stopText,
      String(part.samples.length), `${numberText(part.times.interval)} s`]),
    settingText,
    statistics,
    plotUrl: chart.ctx.canvas.toDataURL("image/png"),
    excursions: [...page.excursions.tBodies[0].rows].map((tr) => [...tr.cells].map((td) => td.textContent)),
    limitsSet: Boolean(common && (common.low !== null || common.high !== null)),
  });
  page.body.classList.add("printing-report");
  return true;
}

document.getElementById("print-report").addEventListener("click", async () => {
  if (await prepareReport()) window.print();
});
window.addEventListener("afterprint", () => page.body.classList.remove("printing-report"));

page.elapsedAxis.addEventListener("change", () => {
  if (selection.first >= 0) requestPlot();
});

// ---- Saving the selection and the plot: what is shown, even when the
// selection has moved on and its rows are not back yet.

function shownFileName(extension) {
  const first = shown.parts.reduce((a, b) => (a.recording.offset <= b.recording.offset ? a : b));
  return fileName(first.recording.header, extension);
}

function save(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), revokeDelayMs);
}

page.saveSelection.addEventListener("click", () => {
  if (!shown) return;
  save(new Blob([new TextEncoder().encode(selectionCsv(shown.parts))], {type: "text/csv;charset=utf-8"}),
    shownFileName("csv"));
});

// The plot as the page shows it, on the page's background.
page.savePng.addEventListener("click", () => {
  if (!chart) return;
  const source = chart.ctx.canvas;
  const canvas = document.createElement("canvas");
  canvas.width = source.width;
  canvas.height = source.height;
  const context = canvas.getContext("2d");
  const background = getComputedStyle(document.body).backgroundColor;
  context.fillStyle = background && background !== "rgba(0, 0, 0, 0)" ? background : "#fff";
  context.fillRect(0, 0, canvas.width, canvas.height);
  context.drawImage(source, 0, 0);
  const name = shownFileName("png");  // now: the blob comes later, perhaps after another plot
  canvas.toBlob((blob) => save(blob, name), "image/png");
});

// ---- Choosing and dropping the file.

spare = startWorker();

page.input.addEventListener("change", () => start(page.input.files[0]));
for (const name of ["dragenter", "dragover"]) {
  page.dropZone.addEventListener(name, (event) => {
    event.preventDefault();
    page.dropZone.classList.add("dragging");
  });
}
for (const name of ["dragleave", "drop"]) {
  page.dropZone.addEventListener(name, () => page.dropZone.classList.remove("dragging"));
}
page.dropZone.addEventListener("drop", (event) => {
  event.preventDefault();
  start(event.dataTransfer.files[0]);
});
// A file dropped anywhere else would make the browser leave the page.
window.addEventListener("dragover", (event) => event.preventDefault());
window.addEventListener("drop", (event) => event.preventDefault());

window.logger2csvPage = {
  select,
  moveReadout,
  receive,
  zoomTo: (min, max) => { if (chart) chart.setScale("x", {min, max}); },
  csv: () => csvBlob,
  prepareReport,
  now: () => ({conversion, plotRequest, replies, selection: {...selection}, plot: shown}),
};
