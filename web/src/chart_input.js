// The plot's input: the readout (the sample under the pointer, or the one
// the keyboard or a tap chose) and what moves the range: drag (the chart's
// own), the wheel with Ctrl, keys, touch, double-click and the Reset zoom
// button. zoom.js decides what each asks for; this room applies it to the
// chart the viewer shows, through the calls it is given. It owns the readout's point, the point the
// keyboard chose, a cursor waiting for its range, and the fingers down.

import {fullRange, zoomRange, nearestSample, stepSample, chartKey, wheelFactor, touchGesture} from "./zoom.js";
import {readoutFields, readoutNames} from "./plot_text.js";
import {setField, fieldPairs} from "./fields.js";

// The calls of the viewer (viewer.js) whose chart this moves: plot(),
// points(), range(), setRange(range), hasChart(), placeCursor(index),
// valueAt(offset), indexAt(offset) and plotWidth().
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

  const placeCursor = (index) => viewer.placeCursor(index);

  // Moves the readout to point `index` and the cursor with it, bringing the
  // point into view. The chart applies a new range later (in a microtask), so
  // the cursor is then placed by rangeChanged(), on the new range.
  function moveReadout(index) {
    if (!viewer.hasChart()) return;
    const plot = viewer.plot();
    index = nearestSample(plot, index);
    if (index < 0) return;
    keyboardIndex = index;
    showReadout(index);
    announceReadout();
    const scale = viewer.range();
    if (plot.x[index] < scale.min || plot.x[index] > scale.max) {
      const width = scale.max - scale.min;
      const whole = fullRange(plot);
      const min = Math.min(Math.max(whole.min, plot.x[index] - width / 2), Math.max(whole.min, whole.max - width));
      pendingCursor = index;
      viewer.setRange({min, max: min + width});
    } else {
      placeCursor(index);
    }
  }

  function zoom(factor, at) {
    if (viewer.hasChart()) viewer.setRange(zoomRange(viewer.range(), fullRange(viewer.plot()), factor, at));
  }

  function zoomOut() {
    if (viewer.hasChart()) viewer.setRange(fullRange(viewer.plot()));
  }

  function wheeled(event) {
    const factor = wheelFactor(event);
    if (factor === null) return;
    event.preventDefault();
    zoom(factor, viewer.valueAt(event.offsetX));
  }

  // Vertical drags scroll the page (the plot's touch-action).
  function touched(event) {
    if (event.pointerType !== "touch" || !viewer.hasChart()) return;
    if (event.type === "lostpointercapture" && !touches.has(event.pointerId)) return;
    const x = event.offsetX;
    const range = () => viewer.range();
    if (event.type === "pointerdown") {
      try {
        event.currentTarget.setPointerCapture(event.pointerId);
      } catch {
        // a pointer the browser no longer knows: no capture, the gesture still counts
      }
      touches.down(event.pointerId, x, event.offsetY, range());
    } else if (event.type === "pointermove") {
      const next = touches.move(event.pointerId, x, event.offsetY, viewer.plotWidth(), fullRange(viewer.plot()));
      if (!next) return;
      event.preventDefault();
      viewer.setRange(next);
    } else if (touches.up(event.pointerId, event.type === "pointerup", range())) {
      keyboardIndex = null;
      showReadout(nearestSample(viewer.plot(), viewer.indexAt(x)));
    }
  }

  element.addEventListener("dblclick", zoomOut);
  document.getElementById("zoom-out").addEventListener("click", zoomOut);
  element.addEventListener("focus", () => {
    if (viewer.hasChart() && readoutIndex < 0) moveReadout(viewer.points().from);
  });
  element.addEventListener("keydown", (event) => {
    if (!viewer.hasChart()) return;
    const action = chartKey(event.key, event.shiftKey);
    if (!action) return;
    event.preventDefault();
    const {min, max} = viewer.range();
    const at = readoutIndex >= 0 ? viewer.plot().x[readoutIndex] : (min + max) / 2;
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
    cursorMoved(index) {
      if (keyboardIndex !== null) {
        showReadout(keyboardIndex);
        return;
      }
      if (index === null) return;  // the pointer left: keep the last
      showReadout(nearestSample(viewer.plot(), index));
    },
  };
}
