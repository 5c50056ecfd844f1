// The selection saved as CSV: RFC 4180, UTF-8, CR LF line ends, a header row,
// then every sample of the recordings in file order: header text, date and
// time (ISO 8601, to the hundredth; empty where the start stamp is no date),
// elapsed seconds, value. Times are the viewer's: logger.csv's, except for
// recordings spread over their stamps' whole days (see recording_times.js).

import {clockText} from "./stamps.js";
import {elapsedText} from "./recording_times.js";

export const csvHeader = "recording,date_time,elapsed_seconds,value";

// A field with a comma, a quote or a line break is quoted, its quotes doubled.
export function csvField(text) {
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, "\"\"")}"` : text;
}

// `parts`: {recording: {header, offset}, times, samples}, in any order.
export function selectionCsv(parts) {
  const lines = [csvHeader];
  for (const part of [...parts].sort((a, b) => a.recording.offset - b.recording.offset)) {
    const header = csvField(part.recording.header);
    const {start, hundredths} = part.times;
    for (let i = 0; i < hundredths.length; i++) {
      const time = start === null ? "" : clockText(start * 100 + hundredths[i], "T");
      lines.push(`${header},${time},${elapsedText(hundredths[i])},${part.samples[i]}`);
    }
  }
  return `${lines.join("\r\n")}\r\n`;
}

// A file name from a header text: letters, digits, "-" and "_" kept, anything
// else "_"; "recording" for an empty one.
export function fileName(header, extension) {
  return `${header.replace(/[^A-Za-z0-9_-]/g, "_") || "recording"}.${extension}`;
}
