// What the page saves: logger.csv; what is shown, as the selection's or the
// shown range's samples in CSV or a workbook, the plot as PNG; and the
// printed report. Each saves what is shown when clicked, even when the
// selection has moved on and its rows are not back yet. The buttons work
// only with something to save.

import {selectionCsv, selectionSheet, fileName} from "./export_csv.js";
import {plotPng} from "./export_png.js";
import {workbook} from "./xlsx.js";
import {fillReport, recordingRows, valuesText, recordingExcursions} from "./report.js";
import {chartHeight, lightTheme} from "./chart.js";
import {legendOf} from "./legend.js";
import {plotTitle} from "./png_layout.js";
import {rangeStatistics} from "./statistics.js";
import {plural} from "./list.js";
import {firstPart, pointTime, rangeSpanText} from "./plot_text.js";
import {download} from "./download.js";
import {compareRecordings, filesOf, sampleKey} from "./recording_identity.js";

const xlsxType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
const xlsxWidths = [16, 24, 16, 8, 28];
const unitWidth = 10;  // the unit column's, when units are set
const fileWidth = 24;  // the file column's, for recordings of several files

async function sha256Text(file) {
  if (!file) return "not computed here (the file was closed)";
  try {
    const digest = await crypto.subtle.digest("SHA-256", await file.arrayBuffer());
    return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, "0")).join("");
  } catch (error) {
    return `not computed here (${(error && error.message) || error})`;
  }
}

// What is shown, from the viewer's calls: plot(), points(), range(),
// values(), width(), hasChart() and image() (see viewer.js); statistics(),
// its statistics as shown ([label, value] pairs); fileOf(label), the File
// of that label among the files open (its path in a folder, or its name);
// csv(), the logger.csv of the file shown (null until made).
export function createExports({plot: shownPlot, points: shownPoints, range: shownRange, values: chartValues,
  width: chartWidth, hasChart, image, statistics, fileOf, csv}) {
  const body = document.body;
  const buttons = document.querySelectorAll(".exports button");
  const report = document.getElementById("report");
  const message = document.getElementById("export-message");
  const button = (id, click) => document.getElementById(id).addEventListener("click", click);

  // The name of a file of what is shown, after its first recording.
  function shownFileName(extension, suffix = "") {
    const plot = shownPlot();
    const name = fileName(firstPart(plot).recording.header, extension, plot.parts.length - 1);
    return name.replace(new RegExp(`\\.${extension}$`), `${suffix}.${extension}`);
  }

  // The samples in the shown range, as sampleKey()s (see selectionCsv()).
  function shownPointSet() {
    const plot = shownPlot();
    const {from, to} = shownPoints();
    const points = new Set();
    for (let i = from; i <= to; i++) {
      if (plot.owner[i] >= 0) points.add(sampleKey(plot.parts[plot.owner[i]].recording, plot.sample[i]));
    }
    return points;
  }

  function saveCsv(points, suffix) {
    const plot = shownPlot();
    if (!plot) return;
    download(new Blob([new TextEncoder().encode(selectionCsv(plot.parts, points))], {type: "text/csv;charset=utf-8"}),
      shownFileName("csv", suffix));
  }

  function saveWorkbook(points, suffix) {
    const plot = shownPlot();
    if (!plot) return;
    const {header, rows} = selectionSheet(plot.parts, points);
    const name = shownFileName("xlsx", suffix);
    const files = header[0] === "file" ? [fileWidth] : [];
    const widths = [...files, ...xlsxWidths, ...(header.length > files.length + xlsxWidths.length ? [unitWidth] : [])];
    download(new Blob([workbook(name.replace(/\.xlsx$/, ""), header, rows, widths)], {type: xlsxType}), name);
  }

  // The plot as shown (its range), black on white under a title (the
  // recordings and the span shown) and over the legend of the range.
  async function savePng() {
    if (!hasChart()) return;
    const plot = shownPlot();
    const name = shownFileName("png");  // now: the picture comes later, perhaps after another plot
    const {from, to} = shownPoints();
    const title = [plotTitle(plot.parts), rangeSpanText(plot, from, to)];
    message.textContent = "";
    const png = await plotPng(plot, shownRange(), title, chartValues(), chartWidth(), chartHeight,
      legendOf(plot, from, to, lightTheme.palette));
    // No picture when the browser cannot make one (a canvas beyond its size
    // or memory): said, rather than nothing saved without a word.
    if (!png) {
      message.textContent = "The plot could not be made into a PNG: the browser gave no picture (too large for " +
        "it, or short of memory). Nothing was saved.";
      return;
    }
    download(png, name);
  }

  // Fills the report with what is shown and readies print media to show it
  // alone; false with no plot.
  async function prepareReport() {
    const plot = shownPlot();
    if (!plot || !hasChart()) return false;
    const parts = [...plot.parts].sort((a, b) => compareRecordings(a.recording, b.recording));
    const {from, to} = shownPoints();
    const shown = rangeStatistics(plot, from, to);
    // Each recording's excursions beyond its own limits, also where the
    // recordings' units differ and the page's figures give none.
    const excursions = recordingExcursions(plot, {from, to});
    // The files the recordings come from, in the order opened.
    const files = filesOf(parts.map((part) => part.recording)).map((label) => ({label, file: fileOf(label)}));
    // All taken from the page before the files are hashed, while the plot may change.
    const data = {
      title: parts.length === 1 ? parts[0].recording.header : `${parts.length} recordings`,
      files: files.map(({label, file}) => ({name: label,
        size: file ? plural(file.size, "byte") : "unknown: the file was closed"})),
      version: document.querySelector("h1 small").textContent,
      made: new Date().toISOString().replace("T", " ").replace(/\.\d+Z$/, " UTC"),
      span: shown ? `${pointTime(plot, shown.first)} to ${pointTime(plot, shown.last)}` : "no samples",
      recordings: recordingRows(parts),
      settingText: valuesText(parts),
      statistics: statistics(),
      plotUrl: image(),
      excursions: excursions.rows,
      limitsSet: excursions.limited,
    };
    for (const [k, {file}] of files.entries()) data.files[k].sha256 = await sha256Text(file);
    fillReport(report, data);
    // The plot is printed only once its image is decoded: a print started
    // before would leave its place empty. One that cannot be decoded leaves
    // its text alternative, and the report still prints.
    await report.querySelector("img")?.decode().catch(() => {});
    body.classList.add("printing-report");
    return true;
  }

  button("logger-csv", () => { if (csv()) download(csv(), "logger.csv"); });
  button("save-shown", () => { if (hasChart()) saveCsv(shownPointSet(), "-shown"); });
  button("save-selection", () => saveCsv(null, ""));
  button("save-png", savePng);
  button("save-xlsx-shown", () => { if (hasChart()) saveWorkbook(shownPointSet(), "-shown"); });
  button("save-xlsx-selection", () => saveWorkbook(null, ""));
  button("print-report", async () => { if (await prepareReport()) window.print(); });
  window.addEventListener("afterprint", () => body.classList.remove("printing-report"));

  return {
    prepareReport,
    // The save buttons follow whether a chart is shown.
    enable(enabled) {
      for (const b of buttons) b.disabled = !enabled;
    },
  };
}
