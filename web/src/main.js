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
// recordings are listed (logger.csv is made after); #summary holds the console lines; the
// button #logger-csv saves logger.csv; #chart's data-range the shown x range in seconds ("min
// max"), data-axis "clock" or "elapsed", data-points the number of samples
// plotted; #readout and #statistics hold their values in dd[data-field].
// window.logger2csvPage offers select(anchor, focus) (the run between),
// toggle(index) (as a Ctrl-click), moveReadout(point),
// zoomTo(min, max) in seconds, csv() (logger.csv's Blob once made),
// prepareReport() (fills #report and readies print media to show it alone),
// receive(message) and the state as now():
// {conversion, plotRequest, replies (rows replies received), spareWarmed
// (a worker is ready, warmed up, for the next file), selection
// ({anchor, focus, indices, first, last}), plot, strokes (the chart's
// series' colours)}.

import {recordingTimes, spanText, elapsedText} from "./recording_times.js";
import {buildPlot, pointClock} from "./plot_data.js";
import {shownRange} from "./ranges.js";
import {rangeStatistics, numberText, intervalText} from "./statistics.js";
import {selectionCsv, selectionSheet, fileName} from "./export_csv.js";
import {createList, plural} from "./list.js";
import {createChart, chartHeight, narrowChartHeight, pageTheme} from "./chart.js";
import {fullRange, zoomRange, nearestSample, touchRange} from "./zoom.js";
import {clockText, stampText} from "./stamps.js";
import {ListedRecording} from "./listing.js";
import {slicesOf, readBlocks, blockSize} from "./reading.js";
import {noSelection, only, extend, toggle, moveFocus, sameIndices} from "./selection.js";
import {createSamplesTable} from "./samples_table.js";
import {plotPng} from "./export_png.js";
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
  saveCsv: document.getElementById("logger-csv"),
  csvSize: document.getElementById("csv-size"),
  list: document.getElementById("recordings"),
  listMessage: document.getElementById("list-message"),
  chooseSeveral: document.getElementById("choose-several"),
  listRows: document.querySelector("#recordings .rows"),
  chart: document.getElementById("chart"),
  caption: document.getElementById("chart-caption"),
  note: document.getElementById("chart-note"),
  elapsedAxis: document.getElementById("elapsed-axis"),
  zoomOut: document.getElementById("zoom-out"),
  saveShown: document.getElementById("save-shown"),
  saveSelection: document.getElementById("save-selection"),
  savePng: document.getElementById("save-png"),
  exports: document.querySelectorAll(".exports button"),
  legend: document.getElementById("legend"),
  readout: document.getElementById("readout"),
  announce: document.getElementById("readout-announce"),
  tableView: document.getElementById("table-view"),
  samples: document.getElementById("samples"),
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
// Recordings named in the legend; the rest are counted.
const legendEntries = 12;
const narrow = matchMedia("(max-width: 40rem)");

let worker = null;
let spare = null;      // a worker started ahead, its converter loaded while the page is idle
let conversion = 0;    // the number of the file shown; its worker's messages carry it
let recordings = [];   // ListedRecording, in file order
let selection = noSelection;
let plotRequest = 0;   // the id of the newest request for the selection's rows
let plotPending = false;
let replies = 0;       // rows replies received, answered or dropped
let requested = null;  // the indices of the recordings of the request sent last
let shown = null;      // the plot shown: see buildPlot()
let chart = null;      // its uPlot instance
let readoutIndex = -1; // the point in the readout
let keyboardIndex = null;  // the point the keyboard chose, kept until the pointer moves
let pendingCursor = null;  // a point whose cursor waits for the range that brings it into view
const touches = new Map();  // fingers on the plot: see touched()
let gesture = null;
let renderPending = false;
let lastRows = null;   // {items, indices}: the rows of the plot shown, to redraw it in another unit
let shownValues = null;  // the shown chart's y label and limits, for its PNG
// The unit settings, by logger or recording (see units.js), kept in the
// browser.
const settingsStore = "logger2csv-units";
let settings = loadSettings();
let source = null;     // the File being shown
let csvBlob = null;    // its logger.csv, once made
let answers = 0;       // slices the worker has listed
let madeSlices = 0;    // slices the worker has made into logger.csv
let waiting = [];      // resolvers of the waits for the worker's answers
let madeCsv = null;    // logger.csv as the worker's last answer gave it
let madeBytes = 0;     // how far into the file logger.csv is made
let failed = false;    // the current file's conversion failed
// Slices read ahead of the worker's answers: one listed while the next is
// read and given over.
const slicesAhead = 2;
// Slices listed ahead of logger.csv: the worker keeps each listed slice until
// it is made, and making is the slower (the browser stores the CSV), so
// this bounds what it keeps (256 MiB) for files of several GB; a 100 MB file
// is listed whole at once. The worker begins the rows once 32 slices wait
// (slicesListedAhead in worker.js), which must not exceed this, or neither
// would go on.
const slicesUnmade = 64;

const list = createList(page.list, page.listRows, clicked);
const samplesTable = createSamplesTable(page.samples, page.samples.querySelector(".body"),
  page.samples.querySelector(".body .rows"));

function setState(state, message) {
  page.body.dataset.state = state;
  page.status.textContent = message;
}

function startWorker() {
  const started = new Worker(workerUrl);
  started.onmessage = (event) => {
    if (event.data.type === "warmed") started.warmed = true;  // for tests: see now()
    else receive(event.data);
  };
  // A worker that ends unasked (its memory refused, say) sends nothing more.
  started.onerror = (event) => {
    if (started === worker) fail(`The converter stopped: ${event.message || "the browser ended it"}`);
    else if (started === spare) spare = null;  // the next file starts a worker of its own
  };
  started.postMessage({type: "load"});
  return started;
}

// Everything of the last file goes: its worker, its list, plot and links.
// Then the file is read once, a slice at a time: the worker lists each
// slice's recordings, shown at once with the first one's plot, and makes the
// rows into logger.csv once the file is listed (or once many slices wait:
// see slicesUnmade), since the browser storing the CSV while the file was
// still read held up the list of a large file. While the browser stores the
// rows made, the worker answers plot requests.
async function start(file) {
  if (!file) return;
  conversion += 1;
  failed = false;
  const mine = conversion;
  if (worker) worker.terminate();
  worker = spare ?? startWorker();
  spare = null;
  answered();  // waits of the last file's passes end
  csvBlob = null;
  source = file;
  recordings = [];
  selection = noSelection;
  requested = null;
  lastRows = null;
  clearPlot();
  page.list.removeAttribute("aria-activedescendant");
  page.listMessage.textContent = "";
  page.list.scrollTop = 0;
  renderList();
  page.summary.textContent = "";
  page.saveCsv.hidden = true;
  page.csvSize.textContent = "";
  page.results.hidden = true;
  delete page.body.dataset.listed;
  page.progress.hidden = false;
  page.progress.max = Math.max(file.size, 1);
  page.progress.value = 0;
  setState("converting", `Reading ${file.name}…`);
  try {
    answers = 0;
    madeSlices = 0;
    madeCsv = null;
    madeBytes = 0;
    if (!await giveSlices(file, mine)) return;
    showListed(file);
    while (madeCsv === null && mine === conversion && !failed) await new Promise((r) => waiting.push(r));
    if (mine === conversion && !failed) finish(madeCsv);
  } catch (error) {
    if (mine === conversion) fail(`The file could not be read: ${(error && error.message) || error}`);
  }
}

// Resolves the waits of start() and giveSlices(): a slice answered, or the
// file replaced.
function answered() {
  for (const resolve of waiting) resolve();
  waiting = [];
}

// Reads `file` a slice at a time and gives each to the worker to list (and
// then make into logger.csv), at most slicesAhead slices ahead of its
// listing and slicesUnmade ahead of its making. True once every slice is
// listed; false when the file was replaced or failed.
async function giveSlices(file, mine) {
  const slices = slicesOf(file.size);
  let next = file.slice(slices[0].at, slices[0].end).arrayBuffer();
  for (let k = 0; k < slices.length; k++) {
    const bytes = await next;
    if (mine !== conversion || failed) return false;
    if (k + 1 < slices.length) next = file.slice(slices[k + 1].at, slices[k + 1].end).arrayBuffer();
    while ((k - answers >= slicesAhead || k - madeSlices >= slicesUnmade) && mine === conversion && !failed) {
      await new Promise((r) => waiting.push(r));
    }
    if (mine !== conversion || failed) return false;
    worker.postMessage({type: "list", conversion: mine, at: slices[k].at, bytes, last: slices[k].last}, [bytes]);
  }
  while (answers < slices.length && mine === conversion && !failed) await new Promise((r) => waiting.push(r));
  return mine === conversion && !failed;
}

function receive(message) {
  if (message.conversion !== conversion) return;  // from a file since replaced
  if (message.type === "listed") addListed(message);
  else if (message.type === "made") made(message.done);
  else if (message.type === "done") madeCsv = message.csv;
  else if (message.type === "rows") {
    replies += 1;
    if (message.id === plotRequest) showPlot(message.recordings, requested);
  } else if (message.type === "error") {
    fail(`The file could not be converted: ${message.message}`);
  }
  if (message.type === "listed") {
    answers += 1;
    answered();
  } else if (message.type === "made" || message.type === "done") {
    madeSlices += 1;
    answered();
  }
}

function fail(message) {
  failed = true;
  answered();
  page.progress.hidden = true;
  setState("error", message);
}

// The progress shown is the listing's until the list is shown, then
// logger.csv's.
function made(done) {
  madeBytes = done;
  if (page.body.dataset.listed) page.progress.value = done;
}

function addListed(message) {
  page.progress.value = message.done;
  // A text node a slice, in the hidden results: 18 MB of console lines set
  // at once held the page's thread for a tenth of a second.
  page.summary.append(message.console);
  for (let i = 0; i < message.recordings.length / 3; i++) recordings.push(new ListedRecording(message, i));
  // The list is shown once complete (showListed()); a hidden list is not
  // laid out again for every slice.
}

// What the file held, when that is not simply recordings: none at all (an
// empty file, or one that is no logger.bin), and a cut-off end, which the
// converter does not read.
function fileRemarks(file) {
  const remarks = [];
  if (file.size === 0) {
    remarks.push(`${file.name} is empty: there is nothing to convert. A logger.bin holds a data logger's ` +
      `recordings, one block of ${blockSize} bytes each.`);
  } else if (recordings.length === 0) {
    remarks.push(`${file.name} holds no recordings: is this a logger.bin? A logger.bin holds a data logger's ` +
      `recordings, one block of ${blockSize} bytes each, and ` +
      `${file.size < blockSize ? "this file is shorter than one block." : "none of its blocks is one."}`);
  }
  const rest = file.size % blockSize;
  if (rest === 1) remarks.push("The last byte is not a whole block and was not read.");
  else if (rest > 1) remarks.push(`The last ${rest} bytes are not a whole block and were not read.`);
  return remarks.join(" ");
}

// The recordings are listed: shown, with the first one plotted, while
// logger.csv is made.
function showListed(file) {
  page.results.hidden = false;
  page.body.dataset.listed = "true";
  page.progress.value = madeBytes;
  renderList();
  if (recordings.length > 0) {
    setState("converting", `${plural(recordings.length, "recording")} listed; making logger.csv from ${file.name}…`);
    select(0, 0);
  } else {
    setState("converting", fileRemarks(file));
    page.caption.textContent = "No recordings in this file.";
  }
}

// logger.csv is made: offered for saving, unless it is empty.
function finish(csv) {
  csvBlob = csv;
  page.saveCsv.hidden = csv.size === 0;
  page.csvSize.textContent = csv.size === 0 ? "" : `(${plural(csv.size, "byte")})`;
  page.progress.hidden = true;
  const remarks = fileRemarks(source);
  setState("done", recordings.length === 0 ? remarks :
    `${plural(recordings.length, "recording")} converted.${remarks ? ` ${remarks}` : ""}`);
  setTimeout(() => { spare ??= startWorker(); }, 500);  // for the next file, once this one is shown
}

// ---- The list and the selection: any recordings, up to maxSelected (see
// selection.js).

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

// Takes `next` as the selection, or says why not; plots it when its
// recordings changed (the same chosen again keeps its plot and zoom).
function choose(next) {
  if (recordings.length === 0) return;
  const most = `At most ${plural(maxSelected, "recording")} are plotted at once`;
  page.listMessage.textContent = next.refused ? `${most}: take one out first.` :
    next.cut ? `${most}: the run ends at the ${maxSelected.toLocaleString("en")}th from where it began.` : "";
  if (next.refused) return;
  const before = selection;
  selection = next;
  list.reveal(selection.focus, recordings.length);
  renderList();
  page.list.setAttribute("aria-activedescendant", `recording-${selection.focus}`);
  if (!sameIndices(selection, before)) requestPlot();
}

// The recordings from `anchor` to `focus`, at most maxSelected of them
// counted from the anchor.
function select(anchor, focus) {
  choose(extend(only(anchor, recordings.length), focus, recordings.length, maxSelected));
}

function clicked(index, event) {
  const count = recordings.length;
  const add = event.ctrlKey || event.metaKey || page.chooseSeveral.checked;
  if (event.shiftKey) choose(extend(selection, index, count, maxSelected, add));
  else if (add) choose(toggle(selection, index, count, maxSelected));
  else choose(only(index, count));
  // On a phone's width the plot below the list is brought into view.
  if (narrow.matches) page.chart.scrollIntoView({block: "nearest"});
}

page.list.addEventListener("scroll", scheduleRenderList);
page.list.addEventListener("keydown", (event) => {
  const count = recordings.length;
  if (count === 0) return;
  const pageRows = list.pageRows();
  const moves = {ArrowDown: 1, ArrowUp: -1, PageDown: pageRows, PageUp: -pageRows};
  const add = event.ctrlKey || event.metaKey;
  let focus;
  if (event.key in moves) focus = selection.focus + moves[event.key];
  else if (event.key === "Home") focus = 0;
  else if (event.key === "End") focus = count - 1;
  else if (event.key === "a" && add) {
    event.preventDefault();
    choose(extend(only(0, count), count - 1, count, maxSelected));
    return;
  } else if (event.key === " ") {
    event.preventDefault();
    if (selection.focus >= 0) choose(toggle(selection, selection.focus, count, maxSelected));
    return;
  } else return;
  event.preventDefault();
  if (event.shiftKey) choose(extend(selection, focus, count, maxSelected, add));
  else if (add) choose(moveFocus(selection, focus, count));
  else choose(only(focus, count));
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
    if (selection.indices.length === 0) {
      requested = null;
      lastRows = null;
      clearPlot();
      page.caption.textContent = "No recording chosen: click one in the list.";
      return;
    }
    const mine = conversion;
    const id = plotRequest;
    const indices = selection.indices;
    const offsets = indices.map((i) => recordings[i].offset);
    try {
      const blocks = await readBlocks(source, offsets);
      if (mine !== conversion || id !== plotRequest) return;  // overtaken while read
      requested = indices;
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
  page.legend.replaceChildren();
  page.legend.hidden = true;
  touches.clear();
  gesture = null;
  keyboardIndex = null;
  pendingCursor = null;
  showReadout(-1);
  showStatistics();
  renderTable();
  enableExports();
}

// Save buttons only with something to save.
function enableExports() {
  for (const button of page.exports) button.disabled = !chart;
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

// The legend: each recording's colour, for the first legendEntries of them.
function showLegend(plot, palette) {
  page.legend.replaceChildren();
  page.legend.hidden = plot.parts.length < 2;
  if (page.legend.hidden) return;
  plot.parts.slice(0, legendEntries).forEach((part, k) => {
    const entry = document.createElement("li");
    const swatch = document.createElement("span");
    swatch.className = "swatch";
    swatch.style.backgroundColor = palette[k % palette.length];
    entry.append(swatch, `${part.recording.header}, ${stampText(part.recording.startSeconds, part.recording.startText)}`);
    entry.dataset.colour = palette[k % palette.length];
    page.legend.append(entry);
  });
  if (plot.parts.length > legendEntries) {
    const more = document.createElement("li");
    more.textContent = `and ${plural(plot.parts.length - legendEntries, "more recording")}; the colours repeat every ` +
      `${palette.length}, in the order of the plot.`;
    page.legend.append(more);
  }
}

function showPlot(items, indices, keepRange = null) {
  lastRows = {items, indices};
  const parts = items.map((item, k) => {
    const recording = recordings[indices[k]];
    const times = recordingTimes({...item, statedCount: recording.statedCount, rowCount: item.samples.length});
    const setting = settingFor(settings, recording.header, recording.startText);
    const values = setting ? Float64Array.from(item.samples, (raw) => convert(raw, setting)) : null;
    return {recording, times, samples: item.samples, setting, values, rows: item.rows};
  });
  const plot = buildPlot(parts, page.elapsedAxis.checked);
  clearPlot();
  shown = plot;
  const samples = plot.parts.reduce((sum, part) => sum + part.samples.length, 0);
  const first = plot.parts[0]?.recording;
  const against = plot.axis === "clock" ? "against the logger's clock" : "against elapsed seconds";
  page.caption.textContent = plot.parts.length === 1 ?
    `${first.header}: ${plural(samples, "sample")} from ${stampText(first.startSeconds, first.startText)} to ` +
      `${stampText(first.stopSeconds, first.stopText)}, ${against}.` :
    `${plural(plot.parts.length, "recording")}: ${plural(samples, "sample")}, ${against}, each in its colour.`;
  page.note.textContent = [plot.note, multiDayNote(plot.parts)].filter(Boolean).join(" ");
  page.chart.dataset.axis = plot.axis;
  page.chart.dataset.points = String(samples);
  if (samples === 0) {
    page.note.textContent = [page.note.textContent,
      plot.parts.length === 1 ? "It holds no samples." : "They hold no samples."].filter(Boolean).join(" ");
    showStatistics();
    return;
  }
  const common = commonSetting(plot.parts);
  const label = common?.unit ? `value (${common.unit})` : plot.parts.some((part) => part.setting) && !common ?
    "value (units differ)" : "value";
  const limits = common && (common.low !== null || common.high !== null) ? {low: common.low, high: common.high} : null;
  const theme = pageTheme(page.chart);
  chart = createChart(page.chart, plot, {width: chartWidth(), height: chartHeightNow(), theme,
    values: {label, limits}, cursorMoved, rangeChanged});
  shownValues = {label, limits};
  showLegend(plot, theme.palette);
  enableExports();
  const over = page.chart.querySelector(".u-over");
  over.addEventListener("wheel", wheelZoom, {passive: false});
  for (const name of ["pointerdown", "pointermove", "pointerup", "pointercancel", "lostpointercapture"]) {
    over.addEventListener(name, touched);
  }
  over.addEventListener("pointermove", () => { keyboardIndex = null; });
  // The whole range set, not left to the chart: of a single sample it would
  // make years.
  chart.setScale("x", keepRange ?? fullRange(plot));
  rangeChanged(chart);
  showUnits();
  if (document.activeElement === page.chart) moveReadout(shownPoints().from);
}

function chartWidth() {
  return Math.max(240, Math.floor(page.chart.clientWidth || page.chart.parentElement.clientWidth || 640));
}

function chartHeightNow() {
  return narrow.matches ? narrowChartHeight : chartHeight;
}

window.addEventListener("resize", () => { if (chart) chart.setSize({width: chartWidth(), height: chartHeightNow()}); });
// The plot drawn again in the colours of a scheme the system switches to
// (at dusk, say) while the page is open.
matchMedia("(prefers-color-scheme: dark)").addEventListener("change", () => redraw());

// The points in the shown range.
function shownPoints() {
  return shownRange(shown, chart.scales.x.min, chart.scales.x.max);
}

// ---- The readout: the point under the pointer, or the one the keyboard chose.

function cursorMoved(u) {
  if (keyboardIndex !== null) {
    showReadout(keyboardIndex);
    return;
  }
  if (u.cursor.idx === null || u.cursor.idx === undefined) return;  // the pointer left: keep the last
  showReadout(nearestSample(shown, u.cursor.idx));
}

function field(list, name, text) {
  list.querySelector(`[data-field="${name}"]`).textContent = text;
}

// The [label, value] pairs of a list of fields, as shown.
function fieldPairs(list) {
  return [...list.querySelectorAll("div")].map((d) => [d.querySelector("dt").textContent,
    d.querySelector("dd").textContent]);
}

// A point's clock time as the readout and the table give it.
function clockCell(index) {
  const clock = pointClock(shown, index);
  return clock === null ? "not a valid date" : clockText(clock);
}

// The row of sample `i` in logger.csv, as written there.
function csvRow(part, i) {
  part.rowLines ??= part.rows.split("\r\n");
  return part.rowLines[i];
}

function showReadout(index) {
  readoutIndex = index;
  if (!shown || index < 0) {
    for (const name of ["recording", "sample", "clock", "elapsed", "value", "row"]) field(page.readout, name, "–");
    return;
  }
  const part = shown.parts[shown.owner[index]];
  const i = shown.sample[index];
  field(page.readout, "recording", part.recording.header);
  field(page.readout, "sample", `${i + 1} of ${part.samples.length}`);
  field(page.readout, "clock", clockCell(index));
  field(page.readout, "elapsed", elapsedText(part.times.hundredths[i]));
  field(page.readout, "value", part.setting ?
    `${valueText(shown.y[index], part.setting)} (raw ${part.samples[i]})` : String(part.samples[i]));
  field(page.readout, "row", csvRow(part, i));
}

// The readout in one sentence, with its labels, for a screen reader: said
// only when the keyboard moves it, not at every move of the pointer.
function announceReadout() {
  page.announce.textContent = `${fieldPairs(page.readout).map(([label, value]) => `${label} ${value}`).join(", ")}.`;
}

// Moves the readout to point `index` and the cursor with it, bringing the
// point into view. The chart applies a new range later (in a microtask), so
// the cursor is then placed by rangeChanged(), on the new range.
function moveReadout(index) {
  if (!chart) return;
  index = nearestSample(shown, index);
  if (index < 0) return;
  keyboardIndex = index;
  showReadout(index);
  announceReadout();
  const scale = chart.scales.x;
  if (shown.x[index] < scale.min || shown.x[index] > scale.max) {
    const width = scale.max - scale.min;
    const whole = fullRange(shown);
    const min = Math.min(Math.max(whole.min, shown.x[index] - width / 2), Math.max(whole.min, whole.max - width));
    pendingCursor = index;
    chart.setScale("x", {min, max: min + width});
  } else {
    placeCursor(index);
  }
}

function placeCursor(index) {
  chart.setCursor({left: chart.valToPos(shown.x[index], "x"), top: chart.valToPos(shown.y[index], "y")});
}

// ---- Zoom.

function zoom(factor, at) {
  if (chart) chart.setScale("x", zoomRange(chart.scales.x, fullRange(shown), factor, at));
}

function zoomOut() {
  if (chart) chart.setScale("x", fullRange(shown));
}

// The wheel scrolls the page; with Ctrl (or Cmd) held, or a touchpad's
// pinch, which browsers send as a wheel with Ctrl, it zooms.
function wheelZoom(event) {
  if (!(event.ctrlKey || event.metaKey)) return;
  event.preventDefault();
  zoom(event.deltaY < 0 ? 0.75 : 1 / 0.75, chart.posToVal(event.offsetX, "x"));
}

// Touch: one finger drags the range sideways, two pinch it; a tap shows the
// nearest sample in the readout. Vertical drags scroll the page (the plot's
// touch-action). `touches` holds the fingers down: id -> {from, to} x in
// pixels; `gesture` the range when the last one went down or up. Both go
// with the plot they began on.
const tapSlop = 8;  // pixels a finger may move in a tap

function touched(event) {
  if (event.pointerType !== "touch" || !chart) return;
  if (event.type === "lostpointercapture" && !touches.has(event.pointerId)) return;
  const x = event.offsetX;
  if (event.type === "pointerdown") {
    try {
      event.currentTarget.setPointerCapture(event.pointerId);
    } catch {
      // a pointer the browser no longer knows: no capture, the gesture still counts
    }
    touches.set(event.pointerId, {from: x, to: x});
    for (const finger of touches.values()) finger.from = finger.to;
    gesture = {start: {min: chart.scales.x.min, max: chart.scales.x.max}, moved: touches.size > 1, y: event.offsetY};
  } else if (event.type === "pointermove" && touches.has(event.pointerId)) {
    touches.get(event.pointerId).to = x;
    const fingers = [...touches.values()];
    if (fingers.some((f) => Math.abs(f.to - f.from) > tapSlop) || Math.abs(event.offsetY - gesture.y) > tapSlop) {
      gesture.moved = true;
    }
    if (!gesture.moved) return;
    event.preventDefault();
    chart.setScale("x", touchRange(gesture.start, fingers.map((f) => f.from), fingers.map((f) => f.to),
      chart.bbox.width / devicePixelRatio, fullRange(shown)));
  } else if (touches.has(event.pointerId)) {
    if (event.type === "pointerup" && gesture && !gesture.moved && touches.size === 1) {
      keyboardIndex = null;
      showReadout(nearestSample(shown, chart.posToIdx(x)));
    }
    touches.delete(event.pointerId);
    for (const finger of touches.values()) finger.from = finger.to;
    if (gesture) gesture.start = {min: chart.scales.x.min, max: chart.scales.x.max};
  }
}

function rangeChanged(u) {
  const {min, max} = u.scales.x;
  page.chart.dataset.range = `${min} ${max}`;
  if (pendingCursor !== null && u === chart) {
    const index = pendingCursor;
    pendingCursor = null;
    placeCursor(index);
  }
  showStatistics();
  renderTable();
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

// "first to last (n samples)" of the samples in the shown range.
function shownSpanText() {
  const {from, to} = shownPoints();
  const statistics = rangeStatistics(shown, from, to);
  return statistics ? `${pointTime(statistics.first)} to ${pointTime(statistics.last)} ` +
    `(${plural(statistics.count, "sample")})` : "no samples in the range shown";
}

// A point's time: on the clock its date and time; on elapsed seconds its
// seconds in its recording, named when there are several.
function pointTime(index) {
  const clock = shown.axis === "clock" ? pointClock(shown, index) : null;
  if (clock !== null) return clockText(clock);
  const part = shown.parts[shown.owner[index]];
  const seconds = `${elapsedText(part.times.hundredths[shown.sample[index]])} s`;
  return shown.parts.length > 1 ? `${seconds} of ${part.recording.header.trim()}` : seconds;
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
  if (!common && shown.parts.some((part) => part.setting)) {
    // Values in different units (or raw beside converted) have no common
    // extremes or mean.
    for (const name of ["minimum", "maximum", "mean"]) field(page.statistics, name, "– (units differ)");
  } else {
    const extreme = (v) => (common ? valueText(v, common) : String(v));
    field(page.statistics, "minimum", extreme(statistics.minimum));
    field(page.statistics, "maximum", extreme(statistics.maximum));
    field(page.statistics, "mean", `${numberText(statistics.mean)}${common?.unit ? ` ${common.unit}` : ""}`);
  }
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
  if (!lastRows || !shown) return;
  const range = chart ? {min: chart.scales.x.min, max: chart.scales.x.max} : null;
  showPlot(lastRows.items, lastRows.indices, range);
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
  if (!target) {
    page.unitsMessage.textContent = "Choose a recording first.";
    return;
  }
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
  if (!target) {
    page.unitsMessage.textContent = "Choose a recording first.";
    return;
  }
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
  const shownStatistics = rangeStatistics(shown, from, to);
  const span = shownStatistics ? `${pointTime(shownStatistics.first)} to ${pointTime(shownStatistics.last)}` :
    "no samples";
  const plotUrl = chart.ctx.canvas.toDataURL("image/png");
  const fileShown = source;
  const statistics = [...fieldPairs(page.statistics), ...(page.limits.hidden ? [] : fieldPairs(page.limits))];
  const limitsText = common && (common.low !== null || common.high !== null) ?
    ` Limits: ${common.low === null ? "none" : valueText(common.low, common)} to ` +
      `${common.high === null ? "none" : valueText(common.high, common)}.` : "";
  const settingText = common ? `${formulaText(common)}.${limitsText}` +
    (isTemperature(common.unit) ? ` Activation energy ${common.activationEnergy} kJ/mol.` : "") :
    parts.some((part) => part.setting) ? "Each recording in its own unit; see the exports." : formulaText(null) + ".";
  // All taken from the page before the file is hashed, while the plot may change.
  const report = {
    title: parts.length === 1 ? parts[0].recording.header : `${parts.length} recordings`,
    fileName: fileShown.name,
    fileSize: plural(fileShown.size, "byte"),
    version: document.querySelector("h1 small").textContent,
    made: new Date().toISOString().replace("T", " ").replace(/\.\d+Z$/, " UTC"),
    span,
    recordings: parts.map((part) => [part.recording.header, part.recording.startText, part.recording.stopText,
      String(part.samples.length), `${numberText(part.times.interval)} s`]),
    settingText,
    statistics,
    plotUrl,
    excursions: [...page.excursions.tBodies[0].rows].map((tr) => [...tr.cells].map((td) => td.textContent)),
    limitsSet: Boolean(common && (common.low !== null || common.high !== null)),
  };
  report.sha256 = await sha256Text(fileShown);
  fillReport(page.report, report);
  page.body.classList.add("printing-report");
  return true;
}

document.getElementById("print-report").addEventListener("click", async () => {
  if (await prepareReport()) window.print();
});
window.addEventListener("afterprint", () => page.body.classList.remove("printing-report"));

page.elapsedAxis.addEventListener("change", () => {
  if (selection.indices.length > 0) requestPlot();
});

// ---- Saving the selection and the plot: what is shown, even when the
// selection has moved on and its rows are not back yet.

function shownFileName(extension) {
  const first = shown.parts.reduce((a, b) => (a.recording.offset <= b.recording.offset ? a : b));
  return fileName(first.recording.header, extension, shown.parts.length - 1);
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

function saveCsv(points, suffix) {
  if (!shown) return;
  save(new Blob([new TextEncoder().encode(selectionCsv(shown.parts, points))], {type: "text/csv;charset=utf-8"}),
    shownFileName("csv").replace(/\.csv$/, `${suffix}.csv`));
}

page.saveShown.addEventListener("click", () => { if (chart) saveCsv(shownPointSet(), "-shown"); });
page.saveSelection.addEventListener("click", () => saveCsv(null, ""));

// The plot as shown (its range), black on white under a title: the
// recordings and the span shown.
page.savePng.addEventListener("click", async () => {
  if (!chart) return;
  const name = shownFileName("png");  // now: the picture comes later, perhaps after another plot
  const title = shown.parts.length === 1 ? `${shown.parts[0].recording.header}` :
    `${plural(shown.parts.length, "recording")}: ${shown.parts.slice(0, 3).map((p) => p.recording.header).join(", ")}` +
      (shown.parts.length > 3 ? ", …" : "");
  const span = shownSpanText();
  const blob = await plotPng(shown, {min: chart.scales.x.min, max: chart.scales.x.max}, [title, span], shownValues,
    chartWidth(), chartHeight);
  save(blob, name);
});

page.saveCsv.addEventListener("click", () => { if (csvBlob) save(csvBlob, "logger.csv"); });

// ---- The table of the shown samples, when open.

let tablePoints = [];  // the points it lists: the samples in the shown range

// The five texts of the table's row k.
function tableCells(k) {
  const index = tablePoints[k];
  const part = shown.parts[shown.owner[index]];
  const i = shown.sample[index];
  return [part.recording.header, `${i + 1} of ${part.samples.length}`, clockCell(index),
    elapsedText(part.times.hundredths[i]),
    part.setting ? valueText(shown.y[index], part.setting) : String(part.samples[i])];
}

function renderTable() {
  if (!page.tableView.open) return;
  const {from, to} = shown && chart ? shownPoints() : {from: 0, to: -1};
  tablePoints = [];
  for (let i = from; i <= to; i++) if (shown.owner[i] >= 0) tablePoints.push(i);
  samplesTable.render(tablePoints.length, tableCells);
}

page.tableView.addEventListener("toggle", renderTable);
page.samples.querySelector(".body").addEventListener("scroll",
  () => samplesTable.render(tablePoints.length, tableCells));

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
  toggle: (index) => choose(toggle(selection, index, recordings.length, maxSelected)),
  moveReadout,
  receive,
  zoomTo: (min, max) => { if (chart) chart.setScale("x", {min, max}); },
  csv: () => csvBlob,
  prepareReport,
  now: () => ({conversion, plotRequest, replies, spareWarmed: spare?.warmed === true, plot: shown,
    strokes: chart ? chart.series.slice(1).map((series, k) => series.stroke(chart, k + 1)) : [],
    selection: {...selection, first: selection.indices[0] ?? -1, last: selection.indices.at(-1) ?? -1}}),
};
