"use strict";
// The page: takes logger.bin from the file chooser or a drop, has a worker
// convert it, then lists the recordings, plots the selected ones against the
// logger's clock (or elapsed seconds) with zoom and a readout, and offers
// logger.csv, the selection as CSV and the plot as PNG for saving. Text from
// the file is only ever set as text, never parsed as HTML.
//
// One file at a time: a new file ends the worker of the last one, and every
// message from a worker carries the number of its file, so a late one is
// dropped.
//
// For tests: document.body.dataset.state is idle, converting, done or error;
// #summary holds the console lines; a#logger-csv the saved file; #chart's
// data-range the shown x range ("min max"), data-axis "clock" or "elapsed",
// data-points the number of points plotted; #readout and #statistics hold
// their values in dd[data-field].

/* global uPlot */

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
  summary: document.getElementById("summary"),
};

const workerUrl = URL.createObjectURL(
    new Blob([document.getElementById("worker-source").textContent], {type: "text/javascript"}));
// The most recordings plotted at once: about 450,000 points.
const maxSelected = 2000;

let worker = null;
let spare = null;      // a worker started ahead, its converter loaded while the page is idle
let conversion = 0;    // the number of the file shown; its worker's messages carry it
let recordings = [];   // {offset, statedCount, rows, line, header, startText, stopText}, in file order
let consoleText = [];  // the console lines, a piece at a time
let objectUrls = [];   // of logger.csv and of saved selections and plots: revoked with their file
let selection = {anchor: -1, focus: -1, first: -1, last: -1};
let plotRequest = 0;   // the id of the newest request for the selection's rows
let plotPending = false;
let requested = null;  // {first, last}: the recordings of the request sent last
let shown = null;      // the plotted selection: see buildPlot()
let chart = null;      // the uPlot instance

function setState(state, message) {
  page.body.dataset.state = state;
  page.status.textContent = message;
}

function plural(count, word) {
  return `${count.toLocaleString("en")} ${word}${count === 1 ? "" : "s"}`;
}

function remember(url) {
  objectUrls.push(url);
  return url;
}

function startWorker() {
  const started = new Worker(workerUrl);
  started.onmessage = (event) => receive(event.data);
  started.postMessage({type: "load"});
  return started;
}

// Everything of the last file goes: its worker, its list, plot and links.
function start(file) {
  if (!file) return;
  conversion += 1;
  if (worker) worker.terminate();
  worker = spare ?? startWorker();
  spare = null;
  for (const url of objectUrls) URL.revokeObjectURL(url);
  objectUrls = [];
  recordings = [];
  consoleText = [];
  selection = {anchor: -1, focus: -1, first: -1, last: -1};
  clearPlot();
  page.list.removeAttribute("aria-activedescendant");
  page.list.scrollTop = 0;
  renderList();
  page.summary.textContent = "";
  page.link.removeAttribute("href");
  page.link.removeAttribute("download");
  page.csvSize.textContent = "";
  page.results.hidden = true;
  page.progress.hidden = false;
  page.progress.max = Math.max(file.size, 1);
  page.progress.value = 0;
  setState("converting", `Converting ${file.name}…`);
  worker.postMessage({type: "convert", conversion, file});
}

function receive(message) {
  if (message.conversion !== conversion) return;  // from a file since replaced
  if (message.type === "piece") addPiece(message);
  else if (message.type === "done") finish(message.csv);
  else if (message.type === "rows" && message.id === plotRequest) showPlot(message.recordings, requested);
  else if (message.type === "error") {
    page.progress.hidden = true;
    setState("error", `The file could not be converted: ${message.message}`);
  }
}

// A console line is "header,start,stop"; the header text may itself hold
// commas, the stamps never do.
function describe(recording) {
  const line = recording.line;
  const stopComma = line.lastIndexOf(",");
  const startComma = line.lastIndexOf(",", stopComma - 1);
  recording.header = line.slice(0, startComma);
  recording.startText = line.slice(startComma + 1, stopComma);
  recording.stopText = line.slice(stopComma + 1);
}

function listText(recording) {
  let samples = plural(recording.statedCount, "sample");
  if (recording.rows < recording.statedCount) samples += `, ${recording.rows} in the block`;
  return `${recording.header}  (${samples})\n${recording.startText} – ${recording.stopText}`;
}

function addPiece(message) {
  page.progress.value = message.done;
  consoleText.push(message.console);
  const lines = message.console.split("\n");
  message.recordings.forEach((recording, i) => {
    recording.line = lines[i];
    describe(recording);
    recordings.push(recording);
  });
  scheduleRenderList();
}

function finish(csv) {
  page.link.href = remember(URL.createObjectURL(csv));
  page.link.download = "logger.csv";
  page.csvSize.textContent = `(${plural(csv.size, "byte")})`;
  page.summary.textContent = consoleText.join("");
  page.progress.hidden = true;
  page.results.hidden = false;
  renderList();
  setState("done", `${plural(recordings.length, "recording")} converted.`);
  setTimeout(() => { spare ??= startWorker(); }, 500);  // for the next file, once this one is shown
  if (recordings.length > 0) {
    select(0, 0);
  } else {
    page.caption.textContent = "No recordings in this file.";
  }
}

// ---- The list of recordings: a listbox that makes elements only for the
// rows in view, so that a file of 40,000 recordings costs the page nothing.
// The selection is a run of consecutive recordings, from `anchor` to `focus`.

const rowPool = [];
let rowHeight = 0;
let renderPending = false;

function scheduleRenderList() {
  if (renderPending) return;
  renderPending = true;
  requestAnimationFrame(() => {
    renderPending = false;
    renderList();
  });
}

// The height of a row as the style sheet makes it; measured once the list is
// shown (a hidden element measures 0).
function measureRowHeight() {
  const probe = document.createElement("div");
  probe.setAttribute("role", "option");
  page.listRows.append(probe);
  const height = probe.offsetHeight;
  probe.remove();
  return height;
}

function renderList() {
  rowHeight ||= measureRowHeight();
  if (!rowHeight) return;  // not shown yet
  page.listRows.style.height = `${recordings.length * rowHeight}px`;
  const first = Math.floor(page.list.scrollTop / rowHeight);
  const visible = Math.ceil((page.list.clientHeight || 12 * rowHeight) / rowHeight) + 1;
  for (let i = 0; i < Math.max(visible, rowPool.length); i++) {
    let row = rowPool[i];
    if (!row) {
      row = document.createElement("div");
      row.setAttribute("role", "option");
      row.addEventListener("click", (event) => clicked(Number(row.dataset.index), event));
      page.listRows.append(row);
      rowPool.push(row);
    }
    const index = first + i;
    row.hidden = i >= visible || index >= recordings.length;
    if (row.hidden) continue;
    row.dataset.index = String(index);
    row.id = `recording-${index}`;
    row.style.top = `${index * rowHeight}px`;
    row.setAttribute("aria-posinset", String(index + 1));
    row.setAttribute("aria-setsize", String(recordings.length));
    row.setAttribute("aria-selected", String(index >= selection.first && index <= selection.last));
    row.classList.toggle("focus", index === selection.focus);
    row.textContent = listText(recordings[index]);
  }
}

// Selects the recordings from `anchor` to `focus`, at most maxSelected of
// them counted from the anchor, and plots them.
function select(anchor, focus) {
  if (recordings.length === 0) return;
  const clamp = (i) => Math.min(Math.max(i, 0), recordings.length - 1);
  anchor = clamp(anchor);
  focus = clamp(focus);
  if (Math.abs(focus - anchor) >= maxSelected) focus = anchor + Math.sign(focus - anchor) * (maxSelected - 1);
  selection = {anchor, focus, first: Math.min(anchor, focus), last: Math.max(anchor, focus)};
  // Scrolled so that the focused row is in view, and drawn so that it exists.
  const top = focus * rowHeight;
  if (top < page.list.scrollTop) page.list.scrollTop = top;
  else if (top + rowHeight > page.list.scrollTop + page.list.clientHeight) {
    page.list.scrollTop = top + rowHeight - page.list.clientHeight;
  }
  renderList();
  page.list.setAttribute("aria-activedescendant", `recording-${focus}`);
  requestPlot();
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
  const pageRows = Math.max(1, Math.floor(page.list.clientHeight / rowHeight) - 1);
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
// a new id at once, so a reply to any request sent before it is dropped.
function requestPlot() {
  plotRequest += 1;
  if (plotPending) return;
  plotPending = true;
  setTimeout(() => {
    plotPending = false;
    if (selection.first < 0) return;
    requested = {first: selection.first, last: selection.last};
    const offsets = recordings.slice(selection.first, selection.last + 1).map((r) => r.offset);
    worker.postMessage({type: "rows", conversion, id: plotRequest, offsets});
  }, 0);
}

// ---- Dates. A stamp is seven packed BCD bytes: seconds, minutes, hours,
// day, (unused), month, year of the century.

const stampSeconds = 0, stampMinutes = 1, stampHours = 2, stampDay = 3, stampMonth = 5, stampYear = 6;

function bcd(byte) {
  return (byte >> 4) <= 9 && (byte & 15) <= 9 ? (byte >> 4) * 10 + (byte & 15) : null;
}

// The year of a two-digit year: 00-68 are 2000-2068, 69-99 are 1969-1999,
// as POSIX's %y reads them (and the README's recipes for logger.csv).
function fullYear(twoDigits) {
  return twoDigits < 69 ? 2000 + twoDigits : 1900 + twoDigits;
}

// Seconds from 1970-01-01 00:00:00 to the stamp, read as a time without a
// zone; null when its bytes are not a real date and time.
function stampTime(stamp) {
  const fields = [stampYear, stampMonth, stampDay, stampHours, stampMinutes, stampSeconds].map((i) => bcd(stamp[i]));
  if (fields.includes(null)) return null;
  const [yy, month, day, hours, minutes, seconds] = fields;
  const year = fullYear(yy);
  const daysInMonth = new Date(Date.UTC(year, month, 0)).getUTCDate();
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth || hours > 23 || minutes > 59 || seconds > 59) {
    return null;
  }
  return Date.UTC(year, month - 1, day, hours, minutes, seconds) / 1000;
}

function twoDigits(n) {
  return String(n).padStart(2, "0");
}

// The clock time of a sample as "YYYY-MM-DD hh:mm:ss.ss" (with "T" for ISO
// 8601): the start plus the elapsed time as logger.csv writes it, in exact
// hundredths.
function clockText(start, elapsedText, separator = " ") {
  const negative = elapsedText.startsWith("-");
  const [whole, hundredths] = elapsedText.replace("-", "").split(".");
  const total = start * 100 + (negative ? -1 : 1) * (Number(whole) * 100 + Number(hundredths));
  const seconds = Math.floor(total / 100);
  const date = new Date(seconds * 1000);
  return `${date.getUTCFullYear()}-${twoDigits(date.getUTCMonth() + 1)}-${twoDigits(date.getUTCDate())}` +
      `${separator}${twoDigits(date.getUTCHours())}:${twoDigits(date.getUTCMinutes())}:` +
      `${twoDigits(date.getUTCSeconds())}.${twoDigits(total - seconds * 100)}`;
}

// ---- The plot.

// The selection's recordings from the worker, laid out for the plot: on the
// logger's clock when every stamp is a date and the recordings follow one
// another in time, else on elapsed seconds, the recordings end to end. Points
// of one recording are joined; a null between recordings leaves a gap.
function buildPlot(items, range) {
  const parts = items.map((item, k) => {
    const recording = recordings[range.first + k];
    const start = stampTime(item.start);
    const dated = start !== null && stampTime(item.stop) !== null;
    const order = [...item.elapsed.keys()];
    if (item.interval < 0) order.reverse();  // stamps that are not BCD: elapsed times fall
    return {...item, recording, start: dated ? start : null, order, lines: null};
  });
  let axis = "clock";
  let note = "";
  if (page.elapsedAxis.checked) {
    axis = "elapsed";
  } else if (parts.some((part) => part.start === null)) {
    axis = "elapsed";
    note = parts.length === 1 ? "Its stamps are not valid dates, so it is plotted against elapsed seconds." :
      "Some stamps are not valid dates, so the recordings are plotted against elapsed seconds, end to end.";
  } else {
    parts.sort((a, b) => a.start - b.start);
    for (let k = 1; k < parts.length; k++) {
      const before = parts[k - 1];
      const end = before.start + (before.elapsed.length ? before.elapsed[before.order.at(-1)] : 0);
      if (parts[k].start < end) {
        axis = "elapsed";
        note = "The recordings overlap in time, so they are plotted against elapsed seconds, end to end.";
        parts.sort((a, b) => a.offset - b.offset);
        break;
      }
    }
  }
  const total = parts.reduce((sum, part) => sum + part.elapsed.length + 1, 0);
  const x = new Float64Array(total);
  const y = new Array(total);
  const owner = new Int32Array(total);
  const sample = new Int32Array(total);
  let n = 0;
  let offset = 0;
  parts.forEach((part, k) => {
    const e = part.elapsed;
    if (e.length === 0) return;
    const low = e[part.order[0]];
    // On elapsed seconds one recording keeps its own values; several are laid
    // end to end, each from where the last ended, one interval on.
    const base = axis === "clock" ? part.start : parts.length === 1 ? 0 : offset - low;
    if (n > 0) {  // the gap
      x[n] = Math.max(x[n - 1], base + low);
      y[n] = null;
      owner[n] = -1;
      n++;
    }
    for (const i of part.order) {
      x[n] = base + e[i];
      y[n] = part.samples[i];
      owner[n] = k;
      sample[n] = i;
      n++;
    }
    offset = x[n - 1] + Math.max(Math.abs(part.interval), 1);
  });
  return {parts, axis, note, x: x.subarray(0, n), y: y.slice(0, n), owner, sample, count: n};
}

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

function showPlot(items, range) {
  const plot = buildPlot(items, range);
  clearPlot();
  shown = plot;
  const samples = plot.parts.reduce((sum, part) => sum + part.elapsed.length, 0);
  const first = recordings[range.first];
  const last = recordings[range.last];
  const against = plot.axis === "clock" ? "against the logger's clock" : "against elapsed seconds";
  page.caption.textContent = plot.parts.length === 1 ?
    `${first.header}: ${plural(samples, "sample")} from ${first.startText} to ${first.stopText}, ${against}.` :
    `${plural(plot.parts.length, "recording")}, ${first.header} to ${last.header}: ${plural(samples, "sample")}, ` +
      `${against}.`;
  page.note.textContent = plot.note;
  page.chart.dataset.axis = plot.axis;
  page.chart.dataset.points = String(samples);
  if (samples === 0) {
    showStatistics();
    return;
  }
  chart = new uPlot(chartOptions(plot), [plot.x, plot.y], page.chart);
  page.chart.querySelector(".u-over").addEventListener("wheel", wheelZoom, {passive: false});
  scaleChanged(chart);
  if (document.activeElement === page.chart) moveReadout(firstShown());
}

const accent = getComputedStyle(document.documentElement).getPropertyValue("--accent").trim() || "#1d5fa8";

function chartOptions(plot) {
  const clock = plot.axis === "clock";
  const many = plot.count > 2000;
  const text = getComputedStyle(page.chart).color;
  return {
    width: chartWidth(),
    height: 320,
    scales: {x: {time: clock}},
    // The logger's clock has no zone: its times are shown as stored.
    tzDate: (seconds) => uPlot.tzDate(new Date(seconds * 1000), "Etc/UTC"),
    series: [
      {},
      {label: "value", stroke: accent, width: 1.5, spanGaps: false, points: {show: !many, size: 4, fill: accent}},
    ],
    axes: [
      {label: clock ? "logger clock" : "elapsed seconds", values: clock ? clockTicks : undefined, space: 80,
       stroke: text, grid: {stroke: "#8884"}, ticks: {stroke: "#8884"}},
      {label: "value", stroke: text, grid: {stroke: "#8884"}, ticks: {stroke: "#8884"}},
    ],
    legend: {show: false},
    cursor: {drag: {x: true, y: false}, points: {size: 8}},
    hooks: {
      setCursor: [(u) => cursorMoved(u)],
      setScale: [(u, key) => { if (key === "x") scaleChanged(u); }],
    },
  };
}

function chartWidth() {
  return Math.max(240, Math.floor(page.chart.clientWidth || page.chart.parentElement.clientWidth || 640));
}

// Tick labels on the clock: the time of day, and the date at the first tick
// and wherever it changes; when ticks are days apart, month and day, and the
// year at the first tick and wherever it changes.
function clockTicks(u, splits, axisIndex, space, increment) {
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

window.addEventListener("resize", () => { if (chart) chart.setSize({width: chartWidth(), height: 320}); });

// ---- The readout: the point under the pointer, or the one the keyboard chose.

let readoutIndex = -1;
let keyboardIndex = null;  // set while the keyboard moves the cursor

function cursorMoved(u) {
  if (keyboardIndex !== null) {
    showReadout(keyboardIndex);
    keyboardIndex = null;
    return;
  }
  if (u.cursor.idx === null || u.cursor.idx === undefined) return;  // the pointer left: keep the last
  showReadout(nearestPoint(u.cursor.idx));
}

// The nearest index that is a sample, not a gap.
function nearestPoint(index) {
  if (!shown) return -1;
  for (let d = 0; d < shown.count; d++) {
    if (index - d >= 0 && shown.owner[index - d] >= 0) return index - d;
    if (index + d < shown.count && shown.owner[index + d] >= 0) return index + d;
  }
  return -1;
}

function field(list, name, text) {
  list.querySelector(`[data-field="${name}"]`).textContent = text;
}

// The elapsed text of sample `i` of a part, as logger.csv has it.
function elapsedText(part, i) {
  part.lines ??= part.rows.split("\r\n");
  const row = part.lines[i];
  const first = row.lastIndexOf(",", row.lastIndexOf(",") - 1);
  return row.slice(first + 1, row.lastIndexOf(","));
}

function showReadout(index) {
  readoutIndex = index;
  if (!shown || index < 0) {
    for (const name of ["recording", "sample", "clock", "elapsed", "value"]) field(page.readout, name, "–");
    return;
  }
  const part = shown.parts[shown.owner[index]];
  const i = shown.sample[index];
  const text = elapsedText(part, i);
  field(page.readout, "recording", part.recording.header);
  field(page.readout, "sample", `${i + 1} of ${part.elapsed.length}`);
  field(page.readout, "clock", part.start === null ? "not a valid date" : clockText(part.start, text));
  field(page.readout, "elapsed", text);
  field(page.readout, "value", String(part.samples[i]));
}

// Moves the readout to point `index` and the cursor with it.
function moveReadout(index) {
  index = nearestPoint(Math.min(Math.max(index, 0), shown.count - 1));
  if (index < 0) return;
  const scale = chart.scales.x;
  if (shown.x[index] < scale.min || shown.x[index] > scale.max) {  // brought into view
    const width = scale.max - scale.min;
    const min = Math.max(fullRange().min, shown.x[index] - width / 2);
    chart.setScale("x", {min, max: min + width});
  }
  keyboardIndex = index;
  chart.setCursor({left: chart.valToPos(shown.x[index], "x"), top: chart.valToPos(shown.y[index], "y")});
  if (keyboardIndex !== null) showReadout(index);  // no hook came
  keyboardIndex = null;
}

// ---- Zoom.

function fullRange() {
  const min = shown.x[0];
  const max = shown.x[shown.count - 1];
  return max > min ? {min, max} : {min: min - 1, max: max + 1};
}

// Zooms by `factor` (below 1: in) about the x value `at`, within the whole.
function zoom(factor, at) {
  if (!chart) return;
  const {min, max} = chart.scales.x;
  const whole = fullRange();
  let low = at - (at - min) * factor;
  let high = at + (max - at) * factor;
  if (high - low >= whole.max - whole.min) ({min: low, max: high} = whole);
  else if (low < whole.min) [low, high] = [whole.min, whole.min + (high - low)];
  else if (high > whole.max) [low, high] = [whole.max - (high - low), whole.max];
  chart.setScale("x", {min: low, max: high});
}

function zoomOut() {
  if (chart) chart.setScale("x", fullRange());
}

function wheelZoom(event) {
  event.preventDefault();
  const at = chart.posToVal(event.offsetX, "x");
  zoom(event.deltaY < 0 ? 0.75 : 1 / 0.75, at);
}

function scaleChanged(u) {
  const {min, max} = u.scales.x;
  page.chart.dataset.range = `${min} ${max}`;
  showStatistics();
}

page.zoomOut.addEventListener("click", zoomOut);
page.chart.addEventListener("dblclick", zoomOut);
page.chart.addEventListener("focus", () => { if (chart && readoutIndex < 0) moveReadout(firstShown()); });
page.chart.addEventListener("keydown", (event) => {
  if (!chart) return;
  const at = readoutIndex >= 0 ? shown.x[readoutIndex] : (chart.scales.x.min + chart.scales.x.max) / 2;
  const step = event.shiftKey ? 10 : 1;
  const keys = {
    ArrowRight: () => moveReadout(readoutIndex + step),
    ArrowLeft: () => moveReadout(readoutIndex - step),
    Home: () => moveReadout(firstShown()),
    End: () => moveReadout(lastShown()),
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

// The first and last point in the shown range.
function firstShown() {
  return lowerBound(shown.x, chart.scales.x.min);
}

function lastShown() {
  return lowerBound(shown.x, chart.scales.x.max + 1e-9 * Math.abs(chart.scales.x.max)) - 1;
}

// The first index whose x is at least `value`.
function lowerBound(x, value) {
  let low = 0;
  let high = shown.count;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (x[middle] < value) low = middle + 1;
    else high = middle;
  }
  return low;
}

// ---- Statistics of what is shown.

function numberText(value) {
  return Number(value.toPrecision(6)).toLocaleString("en", {maximumFractionDigits: 6});
}

function pointTime(index) {
  const part = shown.parts[shown.owner[index]];
  const text = elapsedText(part, shown.sample[index]);
  return shown.axis === "clock" ? clockText(part.start, text) : `${text} s`;
}

function showStatistics() {
  const names = ["samples", "interval", "first", "last", "minimum", "maximum", "mean"];
  if (!shown || !chart) {
    for (const name of names) field(page.statistics, name, "–");
    if (shown) field(page.statistics, "samples", "0");
    return;
  }
  const from = firstShown();
  const to = lastShown();
  let count = 0, minimum = Infinity, maximum = -Infinity, sum = 0, first = -1, last = -1;
  const intervals = new Set();
  for (let i = from; i <= to; i++) {
    if (shown.owner[i] < 0) continue;
    const value = shown.y[i];
    count++;
    sum += value;
    if (value < minimum) minimum = value;
    if (value > maximum) maximum = value;
    if (first < 0) first = i;
    last = i;
    intervals.add(shown.parts[shown.owner[i]].interval);
  }
  if (count === 0) {
    for (const name of names) field(page.statistics, name, "–");
    field(page.statistics, "samples", "0");
    return;
  }
  const spread = [...intervals].sort((a, b) => a - b);
  field(page.statistics, "samples", count.toLocaleString("en"));
  field(page.statistics, "interval", spread.length === 1 ? `${numberText(spread[0])} s` :
    `${numberText(spread[0])} to ${numberText(spread.at(-1))} s`);
  field(page.statistics, "first", pointTime(first));
  field(page.statistics, "last", pointTime(last));
  field(page.statistics, "minimum", String(minimum));
  field(page.statistics, "maximum", String(maximum));
  field(page.statistics, "mean", numberText(sum / count));
}

page.elapsedAxis.addEventListener("change", () => {
  if (selection.first >= 0) requestPlot();
});

// ---- Saving the selection and the plot.

// The plotted recordings in file order. The selection may have moved on since
// they were plotted (its rows not yet back): what is saved is what is shown.
function shownInFileOrder() {
  return [...shown.parts].sort((a, b) => a.offset - b.offset);
}

// A name for saved files from the first shown recording's header: letters,
// digits, "-" and "_" kept, anything else "_".
function fileName(extension) {
  const header = shownInFileOrder()[0].recording.header;
  return `${header.replace(/[^A-Za-z0-9_-]/g, "_") || "recording"}.${extension}`;
}

function save(blob, name) {
  const link = document.createElement("a");
  link.href = remember(URL.createObjectURL(blob));
  link.download = name;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
}

// RFC 4180: a field with a comma, a quote or a line break is quoted, its
// quotes doubled.
function csvField(text) {
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, "\"\"")}"` : text;
}

// The selected recordings, every sample, in file order: header text, date and
// time (ISO 8601, empty where the stamps are not dates), elapsed seconds as in
// logger.csv, value. UTF-8 with CR LF line ends.
function selectionCsv() {
  const lines = ["recording,date_time,elapsed_seconds,value"];
  for (const part of shownInFileOrder()) {
    const header = csvField(part.recording.header);
    for (let i = 0; i < part.elapsed.length; i++) {
      const text = elapsedText(part, i);
      const time = part.start === null ? "" : clockText(part.start, text, "T");
      lines.push(`${header},${time},${text},${part.samples[i]}`);
    }
  }
  return `${lines.join("\r\n")}\r\n`;
}

page.saveSelection.addEventListener("click", () => {
  if (!shown) return;
  save(new Blob([new TextEncoder().encode(selectionCsv())], {type: "text/csv;charset=utf-8"}), fileName("csv"));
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
  const name = fileName("png");  // now: the blob comes later, perhaps after another plot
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
