// The plot's input: the readout (the sample under the pointer, or the one
// the keyboard or a tap chose) and what moves the range: drag (the chart's
// own), the wheel with Ctrl, keys, touch, double-click and the Reset zoom
// button. zoom.js decides what each asks for; this room applies it to the
// chart the viewer shows. It owns the readout's point, the point the
// keyboard chose, a cursor waiting for its range, and the fingers down.

import {fullRange, zoomRange, nearestSample, stepSample, chartKey, wheelFactor, touchGesture} from "./zoom.js";
import {readoutFields, readoutNames} from "./plot_text.js";
import {setField, fieldPairs} from "./fields.js";

// `viewer` is the viewer (viewer.js) whose chart this moves.
export function createChartInput(viewer) {
  const element = document.getElementById("chart");
  const readout = document.getElementById("readout");
  const announce = document.getElementById("readout-announce");
  let readoutIndex = -1;      // the point in the readout
  let keyboardIndex = null;   // the point the keyboard chose, kept until the pointer moves
  let pendingCursor = null;   // a point whose cursor waits for the range that brings it into view
  const touches = touchGesture();  // with the plot it began on

  function showReadout(index) {
    readoutIndex = index;
    const plot = viewer.plot();
    const fields = plot && index >= 0 ? readoutFields(plot, index) : null;
    for (const name of readoutNames) setField(readout, name, fields ? fields[name] : "–");
  }

  // The readout in one sentence, with its labels, for a screen reader: said
  // only when the keyboard moves it, not at every move of the pointer.
  function announceReadout() {
    announce.textContent = `${fieldPairs(readout).map(([label, value]) => `${label} ${value}`).join(", ")}.`;
  }

  function placeCursor(index) {
    const chart = viewer.chart();
    const plot = viewer.plot();
    chart.setCursor({left: chart.valToPos(plot.x[index], "x"), top: chart.valToPos(plot.y[index], "y")});
  }

  // Moves the readout to point `index` and the cursor with it, bringing the
  // point into view. The chart applies a new range later (in a microtask), so
  // the cursor is then placed by rangeChanged(), on the new range.
  function moveReadout(index) {
    const chart = viewer.chart();
    if (!chart) return;
    const plot = viewer.plot();
    index = nearestSample(plot, index);
    if (index < 0) return;
    keyboardIndex = index;
    showReadout(index);
    announceReadout();
    const scale = chart.scales.x;
    if (plot.x[index] < scale.min || plot.x[index] > scale.max) {
      const width = scale.max - scale.min;
      const whole = fullRange(plot);
      const min = Math.min(Math.max(whole.min, plot.x[index] - width / 2), Math.max(whole.min, whole.max - width));
      pendingCursor = index;
      chart.setScale("x", {min, max: min + width});
    } else {
      placeCursor(index);
    }
  }

  function zoom(factor, at) {
    const chart = viewer.chart();
    if (chart) chart.setScale("x", zoomRange(chart.scales.x, fullRange(viewer.plot()), factor, at));
  }

  function zoomOut() {
    if (viewer.chart()) viewer.setRange(fullRange(viewer.plot()));
  }

  function wheeled(event) {
    const factor = wheelFactor(event);
    if (factor === null) return;
    event.preventDefault();
    zoom(factor, viewer.chart().posToVal(event.offsetX, "x"));
  }

  // Vertical drags scroll the page (the plot's touch-action).
  function touched(event) {
    const chart = viewer.chart();
    if (event.pointerType !== "touch" || !chart) return;
    if (event.type === "lostpointercapture" && !touches.has(event.pointerId)) return;
    const x = event.offsetX;
    const range = () => ({min: chart.scales.x.min, max: chart.scales.x.max});
    if (event.type === "pointerdown") {
      try {
        event.currentTarget.setPointerCapture(event.pointerId);
      } catch {
        // a pointer the browser no longer knows: no capture, the gesture still counts
      }
      touches.down(event.pointerId, x, event.offsetY, range());
    } else if (event.type === "pointermove") {
      const next = touches.move(event.pointerId, x, event.offsetY, chart.bbox.width / devicePixelRatio,
        fullRange(viewer.plot()));
      if (!next) return;
      event.preventDefault();
      chart.setScale("x", next);
    } else if (touches.up(event.pointerId, event.type === "pointerup", range())) {
      keyboardIndex = null;
      showReadout(nearestSample(viewer.plot(), chart.posToIdx(x)));
    }
  }

  element.addEventListener("dblclick", zoomOut);
  document.getElementById("zoom-out").addEventListener("click", zoomOut);
  element.addEventListener("focus", () => {
    if (viewer.chart() && readoutIndex < 0) moveReadout(viewer.points().from);
  });
  element.addEventListener("keydown", (event) => {
    const chart = viewer.chart();
    if (!chart) return;
    const action = chartKey(event.key, event.shiftKey);
    if (!action) return;
    event.preventDefault();
    const at = readoutIndex >= 0 ? viewer.plot().x[readoutIndex] : (chart.scales.x.min + chart.scales.x.max) / 2;
    if (action.move) moveReadout(stepSample(viewer.plot(), readoutIndex, action.move));
    else if (action.to) moveReadout(viewer.points()[action.to]);
    else if (action.zoom) zoom(action.zoom, at);
    else zoomOut();
  });

  return {
    moveReadout,
    // The plot went: nothing in the readout, no gesture, no point waiting.
    reset() {
      touches.clear();
      keyboardIndex = null;
      pendingCursor = null;
      showReadout(-1);
    },
    // A chart is shown: its overlay takes the wheel and touch, and the
    // readout starts at the first point shown when the plot has the focus.
    shown() {
      const over = element.querySelector(".u-over");
      over.addEventListener("wheel", wheeled, {passive: false});
      for (const name of ["pointerdown", "pointermove", "pointerup", "pointercancel", "lostpointercapture"]) {
        over.addEventListener(name, touched);
      }
      over.addEventListener("pointermove", () => { keyboardIndex = null; });
      if (document.activeElement === element) moveReadout(viewer.points().from);
    },
    // The range changed: a cursor waiting for it is placed (on the chart
    // shown, `current`).
    rangeChanged(current) {
      if (pendingCursor === null || !current) return;
      const index = pendingCursor;
      pendingCursor = null;
      placeCursor(index);
    },
    cursorMoved(u) {
      if (keyboardIndex !== null) {
        showReadout(keyboardIndex);
        return;
      }
      if (u.cursor.idx === null || u.cursor.idx === undefined) return;  // the pointer left: keep the last
      showReadout(nearestSample(viewer.plot(), u.cursor.idx));
    },
  };
}
