// The figures of what is shown, rendered from the viewer's plot and range:
// the statistics, the limits with the excursions beyond them, and the table
// of the shown samples (when open), the chart's text alternative. Each is
// rendered again whenever the plot or its range changes.

import {createSamplesTable} from "./samples_table.js";
import {statisticsFigures, limitsFigures, statisticsNames, tableCells} from "./plot_text.js";
import {setField} from "./fields.js";

// The calls of the viewer (viewer.js) whose plot and range are described:
// plot() and points().
export function createFigures(viewer) {
  const statistics = document.getElementById("statistics");
  const limits = document.getElementById("limits");
  const excursions = document.getElementById("excursions");
  const tableView = document.getElementById("table-view");
  const samples = document.getElementById("samples");
  const tableBody = samples.querySelector(".body");
  const table = createSamplesTable(samples, tableBody, tableBody.querySelector(".rows"));
  let tablePoints = [];  // the points the table lists: the samples in the shown range
  let shownPairs = [];   // the statistics and limits as shown: see pairs()
  // Each field's label, as the page gives it.
  const labels = Object.fromEntries([statistics, limits].flatMap((list) => [...list.querySelectorAll("div")]
    .map((d) => [d.querySelector("dd").dataset.field, d.querySelector("dt").textContent])));
  const labelled = (fields) => Object.entries(fields).map(([name, text]) => [labels[name], text]);

  function renderStatistics() {
    const plot = viewer.plot();
    if (!plot) {
      for (const name of statisticsNames) setField(statistics, name, "–");
      shownPairs = labelled(Object.fromEntries(statisticsNames.map((name) => [name, "–"])));
      renderLimits(null);
      return;
    }
    const points = viewer.points();
    const figures = statisticsFigures(plot, points);
    for (const name of statisticsNames) setField(statistics, name, figures.fields[name]);
    shownPairs = labelled(Object.fromEntries(statisticsNames.map((name) => [name, figures.fields[name]])));
    renderLimits(figures.statistics ? limitsFigures(plot, points, figures.common) : null);
  }

  // The limits and the excursions, or neither (null).
  function renderLimits(figures) {
    const rows = excursions.tBodies[0];
    rows.replaceChildren();
    limits.hidden = !figures;
    excursions.hidden = true;
    if (!figures) return;
    for (const [name, text] of Object.entries(figures.fields)) setField(limits, name, text);
    shownPairs = [...shownPairs, ...labelled(figures.fields)];
    limits.dataset.mktKelvin = figures.mktKelvin === null ? "" : String(figures.mktKelvin);
    for (const cells of figures.excursions) {
      const tr = document.createElement("tr");
      for (const text of cells) {
        const td = document.createElement("td");
        td.textContent = text;
        tr.append(td);
      }
      rows.append(tr);
    }
    excursions.hidden = !figures.limited;
    excursions.dataset.count = String(figures.excursions.length);
  }

  const cells = (k) => tableCells(viewer.plot(), tablePoints[k]);

  function renderTable() {
    if (!tableView.open) return;
    const plot = viewer.plot();
    const {from, to} = viewer.points() ?? {from: 0, to: -1};
    tablePoints = [];
    for (let i = from; i <= to; i++) if (plot.owner[i] >= 0) tablePoints.push(i);
    table.render(tablePoints.length, cells);
  }

  tableView.addEventListener("toggle", renderTable);
  tableBody.addEventListener("scroll", () => table.render(tablePoints.length, cells));

  return {
    render() {
      renderStatistics();
      renderTable();
    },
    // The statistics and limits as shown, [label, value] pairs, for the
    // report: kept as rendered, in the order the page lists them.
    pairs: () => shownPairs,
  };
}
