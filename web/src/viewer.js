// The viewer: what is shown (the plot of the rows last answered, see
// buildPlot()), its chart, caption, note and legend, and #chart's data-range,
// data-axis and data-points. The one owner of the plot and the chart; the
// readout, the figures and the exports ask it for them and are told when
// they change.

import {recordingTimes} from "./recording_times.js";
import {buildPlot} from "./plot_data.js";
import {shownRange} from "./ranges.js";
import {fullRange} from "./zoom.js";
import {createChart, chartHeight, narrowChartHeight, pageTheme} from "./chart.js";
import {stampText} from "./stamps.js";
import {convert} from "./units.js";
import {plural} from "./list.js";
import {captionText, noteText, axisValues, sampleCount, firstPart} from "./plot_text.js";

// Recordings named in the legend; the rest are counted.
const legendEntries = 12;

// `settingOf(recording)` is the unit setting a recording is shown in (or
// null). The viewer tells:
//   cleared()              the plot shown went (another may follow at once)
//   shown(plot, chart)     a plot is shown, its range set; chart null when
//                          it has no samples
//   rangeChanged(current)  the chart's x range changed; `current` false for
//                          a chart still being made
//   cursorMoved(u)         the chart's cursor moved (uPlot's)
//   axisChanged()          the elapsed-seconds box was ticked or cleared
export function createViewer({settingOf, cleared, shown: told, rangeChanged, cursorMoved, axisChanged}) {
  const element = document.getElementById("chart");
  const caption = document.getElementById("chart-caption");
  const note = document.getElementById("chart-note");
  const legend = document.getElementById("legend");
  const elapsedAxis = document.getElementById("elapsed-axis");
  const narrow = matchMedia("(max-width: 40rem)");
  let shown = null;      // the plot shown: see buildPlot()
  let chart = null;      // its uPlot instance
  let lastRows = null;   // {items, recordings}: the rows of the plot shown, to draw it again
  let values = null;     // the chart's y label and limits, for its PNG

  function width() {
    return Math.max(240, Math.floor(element.clientWidth || element.parentElement.clientWidth || 640));
  }

  function height() {
    return narrow.matches ? narrowChartHeight : chartHeight;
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
    cleared();
  }

  // The legend: each recording's colour, for the first legendEntries of them.
  function showLegend(plot, palette) {
    legend.replaceChildren();
    legend.hidden = plot.parts.length < 2;
    if (legend.hidden) return;
    plot.parts.slice(0, legendEntries).forEach((part, k) => {
      const entry = document.createElement("li");
      const swatch = document.createElement("span");
      swatch.className = "swatch";
      swatch.style.backgroundColor = palette[k % palette.length];
      const {header, startSeconds, startText} = part.recording;
      entry.append(swatch, `${header}, ${stampText(startSeconds, startText)}`);
      entry.dataset.colour = palette[k % palette.length];
      legend.append(entry);
    });
    if (plot.parts.length > legendEntries) {
      const more = document.createElement("li");
      more.textContent = `and ${plural(plot.parts.length - legendEntries, "more recording")}; the colours repeat ` +
        `every ${palette.length}, in the order of the plot.`;
      legend.append(more);
    }
  }

  function changedRange(u) {
    const {min, max} = u.scales.x;
    element.dataset.range = `${min} ${max}`;
    rangeChanged(u === chart);
  }

  // Plots the rows `items` (the worker's, one per recording) of
  // `recordings`, over `keepRange` ({min, max} seconds) or the whole.
  function show(items, recordings, keepRange = null) {
    lastRows = {items, recordings};
    const parts = items.map((item, k) => {
      const recording = recordings[k];
      const times = recordingTimes({...item, statedCount: recording.statedCount, rowCount: item.samples.length});
      const setting = settingOf(recording);
      const converted = setting ? Float64Array.from(item.samples, (raw) => convert(raw, setting)) : null;
      return {recording, times, samples: item.samples, setting, values: converted, rows: item.rows};
    });
    const plot = buildPlot(parts, elapsedAxis.checked);
    clearChart();
    shown = plot;
    const samples = sampleCount(plot);
    caption.textContent = captionText(plot);
    note.textContent = noteText(plot);
    element.dataset.axis = plot.axis;
    element.dataset.points = String(samples);
    if (samples === 0) {
      told(plot, null);
      return;
    }
    const theme = pageTheme(element);
    const axis = axisValues(plot.parts);
    chart = createChart(element, plot, {width: width(), height: height(), theme, values: axis, cursorMoved,
      rangeChanged: changedRange});
    values = axis;
    showLegend(plot, theme.palette);
    // The whole range set, not left to the chart: of a single sample it would
    // make years.
    chart.setScale("x", keepRange ?? fullRange(plot));
    changedRange(chart);
    told(plot, chart);
  }

  // The plot drawn again from its rows (another unit, another colour
  // scheme), over the same range.
  function redraw() {
    if (!lastRows || !shown) return;
    show(lastRows.items, lastRows.recordings, chart ? {min: chart.scales.x.min, max: chart.scales.x.max} : null);
  }

  window.addEventListener("resize", () => { if (chart) chart.setSize({width: width(), height: height()}); });
  // The plot drawn again in the colours of a scheme the system switches to
  // (at dusk, say) while the page is open.
  matchMedia("(prefers-color-scheme: dark)").addEventListener("change", () => redraw());
  elapsedAxis.addEventListener("change", axisChanged);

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
    chart: () => chart,
    // The points in the shown range ({from, to}: see shownRange()), or null
    // with no chart.
    points: () => (shown && chart ? shownRange(shown, chart.scales.x.min, chart.scales.x.max) : null),
    range: () => (chart ? {min: chart.scales.x.min, max: chart.scales.x.max} : null),
    setRange: (range) => { if (chart) chart.setScale("x", range); },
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
