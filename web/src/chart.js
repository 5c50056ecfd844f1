// The chart: uPlot over a plot from buildPlot(), with drag, wheel and
// keyboard zoom. It keeps nothing of its own: the wiring holds the uPlot
// instance and is told of cursor moves and range changes.

import uPlot from "uplot";
import {clockTicks} from "./zoom.js";

export const chartHeight = 320;

// A new chart of `plot` in `element`, `width` pixels wide, drawn in `accent`;
// `cursorMoved(u)` and `rangeChanged(u)` follow the pointer and the x range.
export function createChart(element, plot, width, accent, cursorMoved, rangeChanged) {
  const clock = plot.axis === "clock";
  const many = plot.count > 2000;
  const text = getComputedStyle(element).color;
  const grid = {stroke: "#8884"};
  const options = {
    width,
    height: chartHeight,
    scales: {x: {time: clock}},
    // The logger's clock has no zone: its times are shown as stored.
    tzDate: (seconds) => uPlot.tzDate(new Date(seconds * 1000), "Etc/UTC"),
    series: [
      {},
      {label: "value", stroke: accent, width: 1.5, spanGaps: false, points: {show: !many, size: 4, fill: accent}},
    ],
    axes: [
      {label: clock ? "logger clock" : "elapsed seconds", space: 80, stroke: text, grid, ticks: grid,
        values: clock ? (u, splits, axis, space, increment) => clockTicks(splits, increment) : undefined},
      {label: "value", stroke: text, grid, ticks: grid},
    ],
    legend: {show: false},
    cursor: {drag: {x: true, y: false}, points: {size: 8}},
    hooks: {
      setCursor: [(u) => cursorMoved(u)],
      setScale: [(u, key) => { if (key === "x") rangeChanged(u); }],
    },
  };
  return new uPlot(options, [plot.x, plot.y], element);
}
