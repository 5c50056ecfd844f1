"use strict";
// The page: takes logger.bin from the file chooser or a drop, has the worker
// convert it, then lists the recordings, plots the selected one and offers
// logger.csv for saving. Text from the file is only ever set as text, never
// parsed as HTML.
//
// For tests: document.body.dataset.state is idle, converting, done or error;
// #summary holds the console lines; a#logger-csv the saved file.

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
  summary: document.getElementById("summary"),
};

const worker = new Worker(URL.createObjectURL(
    new Blob([document.getElementById("worker-source").textContent], {type: "text/javascript"})));
let recordings = [];   // {offset, statedCount, rows, line}, in file order
let selected = -1;     // the index of the recording shown
let consoleText = [];  // the console lines, a piece at a time
let csvUrl = null;
let rowsRequest = 0;   // the id of the newest request for a recording's rows

function setState(state, message) {
  page.body.dataset.state = state;
  page.status.textContent = message;
}

function plural(count, word) {
  return `${count.toLocaleString("en")} ${word}${count === 1 ? "" : "s"}`;
}

function start(file) {
  if (!file) return;
  if (csvUrl) URL.revokeObjectURL(csvUrl);
  csvUrl = null;
  recordings = [];
  consoleText = [];
  selected = -1;
  page.list.removeAttribute("aria-activedescendant");
  renderList();
  page.chart.replaceChildren();
  page.caption.textContent = "";
  page.summary.textContent = "";
  page.link.removeAttribute("href");
  page.link.removeAttribute("download");
  page.results.hidden = true;
  page.progress.hidden = false;
  page.progress.max = Math.max(file.size, 1);
  page.progress.value = 0;
  setState("converting", `Converting ${file.name}…`);
  worker.postMessage({type: "convert", file});
}

// A console line is "header,start,stop"; the header text may itself hold
// commas, the stamps never do.
function describe(recording) {
  const line = recording.line;
  const stopComma = line.lastIndexOf(",");
  const startComma = line.lastIndexOf(",", stopComma - 1);
  const header = line.slice(0, startComma);
  const startText = line.slice(startComma + 1, stopComma);
  const stopText = line.slice(stopComma + 1);
  let samples = plural(recording.statedCount, "sample");
  if (recording.rows < recording.statedCount) samples += `, ${recording.rows} in the block`;
  return {header, startText, stopText, text: `${header}  (${samples})\n${startText} – ${stopText}`};
}

function addPiece(message) {
  page.progress.value = message.done;
  consoleText.push(message.console);
  const lines = message.console.split("\n");
  message.recordings.forEach((recording, i) => {
    recording.line = lines[i];
    recordings.push(recording);
  });
  scheduleRenderList();
}

function finish(csv) {
  csvUrl = URL.createObjectURL(csv);
  page.link.href = csvUrl;
  page.link.download = "logger.csv";
  page.csvSize.textContent = `(${plural(csv.size, "byte")})`;
  page.summary.textContent = consoleText.join("");
  page.progress.hidden = true;
  page.results.hidden = false;
  renderList();
  setState("done", `${plural(recordings.length, "recording")} converted.`);
  if (recordings.length > 0) {
    select(0);
  } else {
    page.caption.textContent = "No recordings in this file.";
  }
}

// ---- The list of recordings: a listbox that makes elements only for the
// rows in view, so that a file of 40,000 recordings costs the page nothing.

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
      row.addEventListener("click", () => select(Number(row.dataset.index)));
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
    row.setAttribute("aria-selected", String(index === selected));
    row.textContent = describe(recordings[index]).text;
  }
}

function select(index) {
  if (index < 0 || index >= recordings.length) return;
  selected = index;
  // Scrolled so that the row is in view, and drawn so that it exists.
  const top = index * rowHeight;
  if (top < page.list.scrollTop) page.list.scrollTop = top;
  else if (top + rowHeight > page.list.scrollTop + page.list.clientHeight) {
    page.list.scrollTop = top + rowHeight - page.list.clientHeight;
  }
  renderList();
  page.list.setAttribute("aria-activedescendant", `recording-${index}`);
  rowsRequest += 1;
  worker.postMessage({type: "rows", id: rowsRequest, offset: recordings[index].offset});
}

page.list.addEventListener("scroll", scheduleRenderList);
page.list.addEventListener("keydown", (event) => {
  const pageRows = Math.max(1, Math.floor(page.list.clientHeight / rowHeight) - 1);
  const moves = {ArrowDown: 1, ArrowUp: -1, PageDown: pageRows, PageUp: -pageRows};
  let index;
  if (event.key in moves) index = Math.min(Math.max(selected + moves[event.key], 0), recordings.length - 1);
  else if (event.key === "Home") index = 0;
  else if (event.key === "End") index = recordings.length - 1;
  else return;
  event.preventDefault();
  select(index);
});

worker.onmessage = (event) => {
  const message = event.data;
  if (message.type === "piece") addPiece(message);
  else if (message.type === "done") finish(message.csv);
  else if (message.type === "rows" && message.id === rowsRequest) {
    drawChart(message.elapsed, message.samples, describe(recordings[selected]));
  } else if (message.type === "error") {
    page.progress.hidden = true;
    setState("error", `The file could not be converted: ${message.message}`);
  }
};

// ---- The plot: samples against elapsed seconds, in plain SVG.

const svgNamespace = "http://www.w3.org/2000/svg";
const plot = {width: 640, height: 320, left: 52, right: 14, top: 14, bottom: 42};

function svg(name, attributes, text) {
  const element = document.createElementNS(svgNamespace, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, String(value));
  if (text !== undefined) element.textContent = text;
  return element;
}

// About `count` round tick values covering [low, high].
function ticks(low, high, count) {
  if (high <= low) return [low];
  const raw = (high - low) / count;
  const power = 10 ** Math.floor(Math.log10(raw));
  const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= raw);
  const values = [];
  for (let v = Math.ceil(low / step) * step; v <= high + step * 1e-9; v += step) values.push(Number(v.toPrecision(12)));
  return values;
}

function drawChart(elapsed, samples, recording) {
  const n = samples.length;
  page.chart.replaceChildren();
  page.caption.textContent =
      `${recording.header}: ${plural(n, "sample")} from ${recording.startText} to ${recording.stopText}, ` +
      "against elapsed seconds.";
  if (n === 0) return;
  const xMax = Math.max(elapsed[n - 1], 1e-9);
  let yMin = Math.min(...samples);
  let yMax = Math.max(...samples);
  if (yMin === yMax) { yMin -= 1; yMax += 1; }
  const innerWidth = plot.width - plot.left - plot.right;
  const innerHeight = plot.height - plot.top - plot.bottom;
  const x = (v) => plot.left + (v / xMax) * innerWidth;
  const y = (v) => plot.top + (1 - (v - yMin) / (yMax - yMin)) * innerHeight;
  const bottom = plot.top + innerHeight;

  for (const v of ticks(yMin, yMax, 5)) {
    page.chart.append(svg("line", {class: "grid", x1: plot.left, x2: plot.left + innerWidth, y1: y(v), y2: y(v)}));
    page.chart.append(svg("text", {class: "tick", x: plot.left - 6, y: y(v) + 4, "text-anchor": "end"}, v));
  }
  for (const v of ticks(0, xMax, 6)) {
    page.chart.append(svg("line", {class: "axis", x1: x(v), x2: x(v), y1: bottom, y2: bottom + 5}));
    page.chart.append(svg("text", {class: "tick", x: x(v), y: bottom + 18, "text-anchor": "middle"}, v));
  }
  page.chart.append(svg("line", {class: "axis", x1: plot.left, x2: plot.left, y1: plot.top, y2: bottom}));
  page.chart.append(svg("line", {class: "axis", x1: plot.left, x2: plot.left + innerWidth, y1: bottom, y2: bottom}));
  page.chart.append(svg("text", {class: "tick", x: plot.left + innerWidth / 2, y: plot.height - 6,
                                 "text-anchor": "middle"}, "elapsed seconds"));
  if (n === 1) {
    page.chart.append(svg("circle", {class: "point", cx: x(elapsed[0]), cy: y(samples[0]), r: 3}));
    return;
  }
  const points = [];
  for (let i = 0; i < n; i++) points.push(`${x(elapsed[i]).toFixed(1)},${y(samples[i]).toFixed(1)}`);
  page.chart.append(svg("polyline", {class: "samples", points: points.join(" ")}));
}

// ---- Choosing and dropping the file.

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
