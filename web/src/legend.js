// The legend of a shown plot (see buildPlot()): the recordings the shown
// range holds, each with its colour and dash, for the page and the PNG.

import {recordingStyle, styleCount, partsInRange} from "./plot_data.js";
import {stampText} from "./stamps.js";
import {plural, sentence} from "./list.js";

// Recordings named in a legend; the rest are counted.
export const legendEntries = 12;

// The legend of the points `from` to `to` in `palette`: null for a plot of
// one recording, else {entries (each {text, colour, dash}), more (a
// sentence for what is not named, or "")}.
export function legendOf(plot, from, to, palette) {
  if (plot.parts.length < 2) return null;
  const range = partsInRange(plot, from, to);
  if (!range) return {entries: [], more: "No recording in the range shown."};
  const entries = [];
  for (let k = range.first; k <= Math.min(range.last, range.first + legendEntries - 1); k++) {
    const {header, startSeconds, startText, file} = plot.parts[k].recording;
    // Recordings of several files are named with their file's label.
    const of = plot.files?.length > 1 ? `${file}: ` : "";
    entries.push({text: `${of}${header}, ${stampText(startSeconds, startText)}`, ...recordingStyle(k, palette)});
  }
  const left = range.last - range.first + 1 - entries.length;
  const styles = styleCount(palette);
  const repeat = plot.parts.length > styles ?
    `the colours and dashes repeat every ${styles} recordings, in the order of the plot.` : "";
  const more = left > 0 ? `and ${plural(left, "more recording")} in the range shown${repeat ? "; " : "."}` : "";
  return {entries, more: more ? more + repeat : sentence(repeat)};
}
