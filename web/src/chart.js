// The chart: uPlot over a plot from buildPlot(), with drag, wheel and
// keyboard zoom. It keeps nothing of its own: the wiring holds the uPlot
// instance and is told of cursor moves and range changes.

import uPlot from "uplot";
import {clockTicks} from "./zoom.js";

export const chartHeight = 320;

// Shades the plot beyond the limits `low` and `high` (either may be null) and
// draws them as dashed lines.
function limitBands(low, high, color) {
  return (u) => {
    const {ctx} = u;
    const {left, top, width, height} = u.bbox;
    ctx.save();
    ctx.beginPath();
    ctx.rect(left, top, width, height);
    ctx.clip();
    for (const [limit, beyond] of [[high, top], [low, top + height]]) {
      if (limit === null) continue;
      const y = Math.round(u.valToPos(limit, "y", true));
      ctx.fillStyle = `${color}22`;
      ctx.fillRect(left, Math.min(y, beyond), width, Math.abs(beyond - y));
      ctx.strokeStyle = color;
      ctx.setLineDash([6, 4]);
      ctx.lineWidth = 1.5;
      ctx.beginPath();
      ctx.moveTo(left, y);
      ctx.lineTo(left + width, y);
      ctx.stroke();
    }
    ctx.restore();
  };
}

// A new chart of `plot` in `element`, `width` pixels wide, drawn in `accent`;
// `cursorMoved(u)` and `rangeChanged(u)` follow the pointer and the x range.
// `values` names the y axis and may give `limits` ({low, high}) to shade.
export function createChart(element, plot, width, accent, cursorMoved, rangeChanged,
  values = {label: "value", limits: null}) {
  const clock = plot.axis === "clock";
  const many = plot.count > 2000;
  const text = getComputedStyle(element).color;
  const grid = {stroke: "#8884"};
  const options = {
    width,
    height: chartHeight,
    // The logger's clock has no zone: its times are shown as stored.
    tzDate: (seconds) => uPlot.tzDate(new Date(seconds * 1000), "Etc/UTC"),
    // With limits, the y range takes them in, so that their bands show.
    scales: {x: {time: clock}, y: values.limits ? {range: (u, min, max) => {
      const ends = [min, max, values.limits.low, values.limits.high].filter((v) => v !== null);
      const low = Math.min(...ends), high = Math.max(...ends);
      const pad = (high - low) * 0.05 || 1;
      return [low - pad, high + pad];
    }} : {}},
    series: [
      {},
      {label: values.label, stroke: accent, width: 1.5, spanGaps: false, points: {show: !many, size: 4, fill: accent}},
    ],
    axes: [
      {label: clock ? "logger clock" : "elapsed seconds", space: 80, stroke: text, grid, ticks: grid,
        values: clock ? (u, splits, axis, space, increment) => clockTicks(splits, increment) : undefined},
      {label: values.label, stroke: text, grid, ticks: grid},
    ],
    legend: {show: false},
    cursor: {drag: {x: true, y: false}, points: {size: 8}},
    hooks: {
      draw: values.limits ? [limitBands(values.limits.low, values.limits.high, "#b8420f")] : [],
      setCursor: [(u) => cursorMoved(u)],
      setScale: [(u, key) => { if (key === "x") rangeChanged(u); }],
    },
  };
  return new uPlot(options, [plot.x, plot.y], element);
}
