// The page's wiring: takes logger.bin files from the choosers or a drop, has
// a worker convert each, then lists every file's recordings under its label, plots the
// selected ones (of any files) against the loggers' clocks (or elapsed
// seconds) with zoom and a readout,
// and offers logger.csv, the selection as CSV and the plot as PNG for saving.
// Text from the file is only ever set as text, never parsed as HTML. Each
// room below owns its concern and its state, and hears of the others only
// through the callbacks it is made with here:
//   open_files.js         the files open, each a conversion of its own
//                         (session.js: worker, slices, answers, failure)
//   conversion_view.js    the file chooser, progress, status, console lines
//   recordings_panel.js   the recordings listed and the selection
//   plot_requests.js      the rows asked for the selection, the newest kept
//   viewer.js             the plot shown, its chart, caption and legend
//   chart_input.js        the readout, zoom by keys, wheel and touch
//   figures.js            statistics, limits, excursions, samples table
//   units_panel.js        the unit settings and their form
//   exports.js            logger.csv, CSV, workbooks, PNG and the report
//
// For tests and users' scripts: document.body.dataset.state is idle,
// converting, done or error (done once every file open is), and
// dataset.listed is "true" once the recordings of the file shown (the one
// whose label was chosen last in #files) are listed (logger.csv is made
// after); #summary holds its console lines; the
// button #logger-csv saves its logger.csv, #save-all-csv every file's in a
// zip, #csv-to-disk (where the browser offers a save picker) picks the file
// the next file's logger.csv is written to as it is made; #files lists the files open; #chart's data-range the shown x range in seconds ("min
// max"), data-axis "clock" or "elapsed", data-points the number of samples
// plotted; #readout and #statistics hold their values in dd[data-field].
// window.logger2csvPage offers select(anchor, focus) (the run between),
// toggle(index) (as a Ctrl-click), moveReadout(point),
// zoomTo(min, max) in seconds, csv() (the shown file's logger.csv Blob once
// made),
// prepareReport() (fills #report and readies print media to show it alone),
// receive(message) (as from the shown file's worker) and the state as now():
// {conversion (the shown file's), listed (the recordings listed), plotRequest, replies (rows replies received), spareWarmed
// (a worker is ready, warmed up, for the next file), selection
// ({anchor, focus, indices, first, last}), plot, strokes (the chart's
// series' colours)}.

import {createOpenFiles} from "./open_files.js";
import {csvEntryName} from "./file_labels.js";
import {zipOf} from "./csv_zip.js";
import {download} from "./download.js";
import {plotReadFailure} from "./plot_text.js";
import {createConversionView} from "./conversion_view.js";
import {createRecordingsPanel} from "./recordings_panel.js";
import {createPlotRequests} from "./plot_requests.js";
import {createViewer} from "./viewer.js";
import {createChartInput} from "./chart_input.js";
import {createFigures} from "./figures.js";
import {createUnitsPanel} from "./units_panel.js";
import {createExports} from "./exports.js";

const workerUrl = URL.createObjectURL(
  new Blob([document.getElementById("worker-source").textContent], {type: "text/javascript"}));

const view = createConversionView({
  chosen: (chosen, replace, disk) => files.open(chosen, replace, disk),
  states: () => files.files().map((open) => open.state),
  show: (open) => files.show(open),
  close: (open) => files.close(open),
  saveAll: async () => {
    const done = files.files().filter((open) => open.csv);
    download(await zipOf(done.map((open) => ({name: csvEntryName(open.label), blob: open.csv}))), "logger-csv.zip");
  },
});

const panel = createRecordingsPanel({
  chosen: (recordings) => plots.request(recordings),
  clicked: () => viewer.reveal(),
  labelled: () => files.files().length > 1,
});

const units = createUnitsPanel({
  storage: () => localStorage,
  target: () => viewer.firstRecording(),
  file: () => files.shown()?.label ?? null,
  changed: () => viewer.redraw(),
});

const viewer = createViewer({
  settingOf: (recording) => units.settingFor(recording),
  clockOffset: (label) => (label === undefined ? 0 : units.clockOffset(label)),
  cleared: () => {
    input.reset();
    figures.render();
    exportButtons.enable(false);
  },
  shown: (plot, drawn) => {
    if (!drawn) {
      figures.render();
      return;
    }
    exportButtons.enable(true);
    input.shown();
    units.show();
  },
  rangeChanged: (current) => {
    input.rangeChanged(current);
    figures.render();
  },
  cursorMoved: (index) => input.cursorMoved(index),
});
// Each room gets the viewer's calls it needs, never the viewer or its chart.
const shownPlot = {plot: viewer.plot, points: viewer.points};
const input = createChartInput({...shownPlot, range: viewer.range, setRange: viewer.setRange,
  hasChart: viewer.hasChart, placeCursor: viewer.placeCursor, valueAt: viewer.valueAt, indexAt: viewer.indexAt,
  plotWidth: viewer.plotWidth});
const figures = createFigures(shownPlot);
const exportButtons = createExports({...shownPlot, range: viewer.range, values: viewer.values, width: viewer.width,
  hasChart: viewer.hasChart, image: viewer.image, statistics: () => figures.pairs(),
  fileOf: (label) => files.byLabel(label)?.file ?? null, csv: () => files.shown()?.csv ?? null});

// Each file's recordings are read from its file and made into rows by its
// worker (see open_files.js).
const fileOf = (recordings) => files.byLabel(recordings[0].file);
const plots = createPlotRequests({
  read: async (offsets, signal, recordings) => {
    const open = fileOf(recordings);
    if (!open) throw new Error(`${recordings[0].file} is no longer open.`);
    return files.readBlocks(open, recordings, signal);
  },
  send: (id, offsets, blocks, recordings) => {
    const open = fileOf(recordings);
    if (open) files.requestRows(open, id, offsets, blocks);
  },
  show: (items, recordings) => viewer.show(items, recordings),
  clear: () => viewer.empty("No recording chosen: click one in the list."),
  fail: (error) => viewer.empty(plotReadFailure(error)),
});

// Nothing open any more: nothing is listed or plotted.
function forgetAll() {
  plots.reset();
  panel.clear();
  viewer.empty();
}

const files = createOpenFiles({
  startWorker: () => new Worker(workerUrl),
  changed: (open) => view.fileChanged(open),
  opened: () => {
    view.renderFiles(files.files(), files.shown());
    panel.relabel();
  },
  closed: () => {
    view.renderFiles(files.files(), files.shown());
    view.listChanged(panel.count());
    panel.relabel();
  },
  // Others chosen in their place.
  allClosed: () => {
    forgetAll();
    view.listChanged(0);
  },
  shownChanged: (open) => {
    view.renderFiles(files.files(), open);
    if (open) {
      panel.reveal(open.order);
      units.show();
      return;
    }
    forgetAll();
    view.cleared();
  },
  listed: (message) => panel.add(message),
  // The list shown before the file's recordings are put in: a hidden list
  // is not laid out.
  allListed: (open) => {
    view.listChanged(panel.count() + open.count);
    panel.listed(open.order);
  },
  unlisted: (open) => panel.remove(open.order),
  started: (file) => view.started(file),
  progress: (bytes) => view.progress(bytes),
  shownListed: (message) => view.listed(message),
  shownAllListed: (open) => view.allListed(open.file, open.count),
  finished: (open) => view.finished(open, open.count),
  failed: (message) => view.failed(message),
  rows: (message, open) => plots.receive(message, open.label),
  rowsFailed: (id, error, open) => plots.failed(id, error, open.label),
});

window.logger2csvPage = {
  select: panel.select,
  toggle: panel.toggle,
  moveReadout: input.moveReadout,
  receive: (message) => files.session()?.receive(message),
  zoomTo: (min, max) => viewer.setRange({min, max}),
  csv: () => files.shown()?.csv ?? null,
  prepareReport: exportButtons.prepareReport,
  now: () => {
    const selection = panel.selection();
    return {conversion: files.session()?.number() ?? 0, listed: panel.count(), plotRequest: plots.newest(),
      replies: plots.replies(),
      spareWarmed: files.spareWarmed(), plot: viewer.plot(), strokes: viewer.strokes(),
      selection: {...selection, first: selection.indices[0] ?? -1, last: selection.indices.at(-1) ?? -1}};
  },
};
