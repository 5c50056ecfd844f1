// The viewer: what is shown (the plot of the rows last answered, see
// buildPlot()), its chart, caption, note and legend, the elapsed-seconds box,
// and #chart's data-range, data-axis and data-points. The one owner of the
// plot and the chart; the readout, the figures and the exports ask it for
// them through the narrow calls it returns (never its chart), and are told
// when they change.

import {shiftedTimes} from "./recording_times.js";
import {buildPlot} from "./plot_data.js";
import {shownRange} from "./ranges.js";
import {fullRange} from "./zoom.js";
import {createChart, chartHeight, narrowChartHeight, pageTheme} from "./chart.js";
import {convert} from "./units.js";
import {legendOf} from "./legend.js";
import {captionText, noteText, axisValues, sampleCount, firstPart, elapsedReason} from "./plot_text.js";

// `settingOf(recording)` is the unit setting a recording is shown in (or
// null). The viewer tells:
//   cleared()              the plot shown went (another may follow at once)
//   shown(plot, drawn)     a plot is shown, its range set; drawn false when
//                          it has no samples (no chart)
//   rangeChanged(current)  the chart's x range changed; `current` false for
//                          a chart still being made
//   cursorMoved(index)     the chart's cursor moved to point `index`, or
//                          left the chart (null)
// The elapsed-seconds box is the viewer's: ticked or cleared, the plot shown
// is drawn again from the rows it has, nothing asked of the worker.
// `clockOffset(label)` is the seconds the times of the file of that label
// are shifted by (see units.js): each recording's by its own file's.
export function createViewer({settingOf, clockOffset = () => 0, cleared, shown: told, rangeChanged, cursorMoved}) {
  const element = document.getElementById("chart");
  const caption = document.getElementById("chart-caption");
  const note = document.getElementById("chart-note");
  const legend = document.getElementById("legend");
  const elapsedAxis = document.getElementById("elapsed-axis");
  const elapsedWhy = document.getElementById("elapsed-why");
  const narrow = matchMedia("(max-width: 40rem)");
  let shown = null;      // the plot shown: see buildPlot()
  let chart = null;      // its uPlot instance
  let lastRows = null;   // {items, recordings}: the rows of the plot shown, to draw it again
  let values = null;     // the chart's y label and limits, for its PNG
  let palette = [];      // the chart's colours, for its legend
  let legendShown = "";  // the legend shown, as JSON: made again only when it changes
  let keptChoice = null;  // the box's own state while a plot overrides it, else null

  function width() {
    return Math.max(240, Math.floor(element.clientWidth || element.parentElement.clientWidth || 640));
  }

  function height() {
    return narrow.matches ? narrowChartHeight : chartHeight;
  }

  // Elapsed seconds as the user chose them with the box.
  function elapsedChosen() {
    return keptChoice ?? elapsedAxis.checked;
  }

  // The box tells the truth about the plot `plot` (or none): a plot that
  // must be on elapsed seconds though the clock was chosen (a start stamp
  // that is no date, recordings overlapping) ticks it, disabled, and says
  // why; any other shows the choice again.
  function showAxisChoice(plot) {
    const chosen = elapsedChosen();
    const forced = plot !== null && plot.axis === "elapsed" && !chosen;
    keptChoice = forced ? chosen : null;
    elapsedAxis.checked = forced || chosen;
    elapsedAxis.disabled = forced;
    elapsedWhy.textContent = forced ? `(${elapsedReason(plot)})` : "";
  }

  function clearChart() {
    if (chart) chart.destroy();
    chart = null;
    shown = null;
    element.replaceChildren();
    delete element.dataset.range;
    delete element.dataset.axis;
    delete element.dataset.points;
    caption.textContent = "";
    note.textContent = "";
    legend.replaceChildren();
    legend.hidden = true;
    legendShown = "";
    showAxisChoice(null);
    cleared();
  }

  // The legend of the range shown (see legendOf()): each recording there
  // in its colour and dash, its swatch the line's pattern.
  function showLegend(plot, min, max) {
    const {from, to} = shownRange(plot, min, max);
    const shownLegend = legendOf(plot, from, to, palette);
    if (JSON.stringify(shownLegend) === legendShown) return;
    legendShown = JSON.stringify(shownLegend);
    legend.replaceChildren();
    legend.hidden = shownLegend === null;
    if (legend.hidden) return;
    for (const {text: name, colour, dash} of shownLegend.entries) {
      const entry = document.createElement("li");
      const swatch = document.createElement("span");
      swatch.className = "swatch";
      let at = 0;
      const stops = dash.map((length, i) => {
        at += length;
        return `${i % 2 ? "transparent" : colour} ${at - length}px ${at}px`;
      });
      swatch.style.background = dash.length === 0 ? colour : `repeating-linear-gradient(to right, ${stops.join(", ")})`;
      entry.append(swatch, name);
      entry.dataset.colour = colour;
      entry.dataset.dash = dash.join(" ");
      legend.append(entry);
    }
    if (shownLegend.more) {
      const more = document.createElement("li");
      more.textContent = shownLegend.more;
      legend.append(more);
    }
  }

  function changedRange(u) {
    const {min, max} = u.scales.x;
    element.dataset.range = `${min} ${max}`;
    if (shown) showLegend(shown, min, max);
    rangeChanged(u === chart);
  }

  // Plots the rows `items` (the worker's, one per recording) of
  // `recordings`, over `keepRange` ({min, max} seconds) or the whole.
  function show(items, recordings, keepRange = null) {
    lastRows = {items, recordings};
    const offsets = new Map();
    const parts = items.map((item, k) => {
      const recording = recordings[k];
      if (!offsets.has(recording.file)) offsets.set(recording.file, clockOffset(recording.file));
      const times = shiftedTimes(item.times, offsets.get(recording.file));
      const setting = settingOf(recording);
      const converted = setting ? Float64Array.from(item.samples, (raw) => convert(raw, setting)) : null;
      return {recording, times, samples: item.samples, setting, values: converted, rows: item.rows};
    });
    const plot = buildPlot(parts, elapsedChosen());
    plot.clockOffsets = offsets;
    clearChart();
    shown = plot;
    showAxisChoice(plot);
    const samples = sampleCount(plot);
    caption.textContent = captionText(plot);
    note.textContent = noteText(plot);
    element.dataset.axis = plot.axis;
    element.dataset.points = String(samples);
    if (samples === 0) {
      told(plot, false);
      return;
    }
    const theme = pageTheme(element);
    const axis = axisValues(plot.parts);
    palette = theme.palette;
    chart = createChart(element, plot, {width: width(), height: height(), theme, values: axis,
      cursorMoved: (u) => cursorMoved(u.cursor.idx ?? null), rangeChanged: changedRange});
    values = axis;
    // The whole range set, not left to the chart: of a single sample it would
    // make years.
    chart.setScale("x", keepRange ?? fullRange(plot));
    changedRange(chart);
    told(plot, true);
  }

  // The plot drawn again from its rows (another unit, another colour
  // scheme, another clock offset), over the same range: moved with the
  // times on the clock when the offset of the one file plotted changed (of
  // several files, the others' times stay where they are).
  function redraw() {
    if (!lastRows || !shown) return;
    const labels = [...shown.clockOffsets.keys()];
    const moved = shown.axis === "clock" && labels.length === 1 ?
      clockOffset(labels[0]) - shown.clockOffsets.get(labels[0]) : 0;
    show(lastRows.items, lastRows.recordings,
      chart ? {min: chart.scales.x.min + moved, max: chart.scales.x.max + moved} : null);
  }

  window.addEventListener("resize", () => { if (chart) chart.setSize({width: width(), height: height()}); });
  // The plot drawn again in the colours of a scheme the system switches to
  // (at dusk, say) while the page is open.
  matchMedia("(prefers-color-scheme: dark)").addEventListener("change", () => redraw());
  // The other axis, over the whole: the range shown was on this one.
  elapsedAxis.addEventListener("change", () => {
    if (lastRows && shown) show(lastRows.items, lastRows.recordings);
  });

  return {
    show,
    redraw,
    // Nothing shown, and `text` said in its place.
    empty(text = "") {
      lastRows = null;
      clearChart();
      caption.textContent = text;
    },
    plot: () => shown,
    // Whether the plot shown has a chart (samples).
    hasChart: () => chart !== null,
    // The points in the shown range ({from, to}: see shownRange()), or null
    // with no chart.
    points: () => (shown && chart ? shownRange(shown, chart.scales.x.min, chart.scales.x.max) : null),
    range: () => (chart ? {min: chart.scales.x.min, max: chart.scales.x.max} : null),
    setRange: (range) => { if (chart) chart.setScale("x", range); },
    // The cursor on point `index` of the plot shown.
    placeCursor(index) {
      if (chart) chart.setCursor({left: chart.valToPos(shown.x[index], "x"), top: chart.valToPos(shown.y[index], "y")});
    },
    // The x value, and the nearest point's index, at `offset` CSS pixels
    // into the plotting area; the area's width.
    valueAt: (offset) => chart.posToVal(offset, "x"),
    indexAt: (offset) => chart.posToIdx(offset),
    plotWidth: () => chart.bbox.width / devicePixelRatio,
    // The chart as shown, a PNG's data URL (for the report).
    image: () => chart.ctx.canvas.toDataURL("image/png"),
    // The y label and limits of the chart shown, and its size, for a PNG.
    values: () => values,
    width,
    // The shown recording first in the file, or null.
    firstRecording: () => (shown ? firstPart(shown).recording : null),
    // The chart's series' colours.
    strokes: () => (chart ? chart.series.slice(1).map((series, k) => series.stroke(chart, k + 1)) : []),
    // On a phone's width the plot below the list is brought into view.
    reveal() {
      if (narrow.matches) element.scrollIntoView({block: "nearest"});
    },
  };
}
