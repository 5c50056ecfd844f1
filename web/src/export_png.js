// The plot saved as PNG: drawn again, black on white whatever the page's
// colour scheme, over the range shown, under a title (the recordings and the
// time span) and with the axes' labels, so that the picture says what it is
// on its own.

import {createChart, lightTheme} from "./chart.js";

const titleFont = 16;     // CSS pixels
const lineHeight = 22;
const margin = 10;

// A PNG Blob of `plot` over `range` ({min, max}), `width` by `height` CSS
// pixels of plot, with `titleLines` above; `values` as for createChart().
export async function plotPng(plot, range, titleLines, values, width, height) {
  const holder = document.createElement("div");
  holder.style.cssText = "position:fixed;left:-100000px;top:0;color:#000;background:#fff";
  document.body.append(holder);
  try {
    const chart = createChart(holder, plot, {width, height, theme: lightTheme, values});
    chart.setScale("x", range);
    await new Promise((resolve) => setTimeout(resolve, 0));  // the chart draws in a microtask
    const source = chart.ctx.canvas;
    const ratio = source.width / width;
    const canvas = document.createElement("canvas");
    const top = Math.round((margin + titleLines.length * lineHeight) * ratio);
    canvas.width = source.width;
    canvas.height = source.height + top;
    const context = canvas.getContext("2d");
    context.fillStyle = lightTheme.background;
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.fillStyle = lightTheme.text;
    context.textBaseline = "top";
    titleLines.forEach((line, k) => {
      context.font = `${k === 0 ? "bold " : ""}${Math.round(titleFont * ratio)}px system-ui, sans-serif`;
      context.fillText(line, Math.round(margin * ratio), Math.round((margin / 2 + k * lineHeight) * ratio),
        canvas.width - 2 * margin * ratio);
    });
    context.drawImage(source, 0, top);
    chart.destroy();
    return await new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
  } finally {
    holder.remove();
  }
}
