import {test} from "node:test";
import assert from "node:assert/strict";
import {ListedRecording} from "../src/listing.js";
import {stamp, rawStamp} from "./helpers.js";

// A slice's listing as the worker sends it: three numbers, two stamps and a
// console line for each recording.
function listing(entries) {
  const text = entries.map((e) => `${e.line}\n`).join("");
  const lineEnds = [];
  for (let at = text.indexOf("\n"); at >= 0; at = text.indexOf("\n", at + 1)) lineEnds.push(at);
  return {
    recordings: new Uint32Array(entries.flatMap((e) => [e.offset, e.stated, e.rows])),
    stamps: new Uint8Array(entries.flatMap((e) => [...e.start, ...e.stop])),
    console: text,
    lineEnds: new Uint32Array(lineEnds),
  };
}

test("a listed recording's fields come from its own line, numbers and stamps", () => {
  const utc = (...fields) => Date.UTC(...fields) / 1000;
  const entries = [
    {line: "LoggeABCDEFGH,14/1/13 9:30:5,14/1/13 9:31:4", offset: 0, stated: 3, rows: 3,
      start: stamp(14, 1, 13, 9, 30, 5), stop: stamp(14, 1, 13, 9, 31, 4),
      fields: ["LoggeABCDEFGH", "14/1/13 9:30:5", "14/1/13 9:31:4"], seconds: [utc(2014, 0, 13, 9, 30, 5),
        utc(2014, 0, 13, 9, 31, 4)]},
    // A header may hold commas; the stamps never do.
    {line: "Logge,A,B,,x,14/1/13 23:59:50,14/1/14 0:0:9", offset: 256, stated: 300, rows: 224,
      start: stamp(14, 1, 13, 23, 59, 50), stop: stamp(14, 1, 14, 0, 0, 9),
      fields: ["Logge,A,B,,x", "14/1/13 23:59:50", "14/1/14 0:0:9"], seconds: [utc(2014, 0, 13, 23, 59, 50),
        utc(2014, 0, 14, 0, 0, 9)]},
    // A stamp that is no date keeps its stored text and has no seconds.
    {line: "Logge????????,14/2/30 9:0:0,99/99/99 0:0:0", offset: 4096, stated: 0, rows: 0,
      start: stamp(14, 2, 30, 9, 0, 0), stop: rawStamp(0x99, 0x99, 0x99, 0, 0, 0),
      fields: ["Logge????????", "14/2/30 9:0:0", "99/99/99 0:0:0"], seconds: [null, null]},
    // The last line of a slice.
    {line: "L,1/1/1 0:0:0,1/1/1 0:0:1", offset: 4194048, stated: 1, rows: 1,
      start: stamp(1, 1, 1, 0, 0, 0), stop: stamp(1, 1, 1, 0, 0, 1),
      fields: ["L", "1/1/1 0:0:0", "1/1/1 0:0:1"], seconds: [utc(2001, 0, 1, 0, 0, 0), utc(2001, 0, 1, 0, 0, 1)]},
  ];
  const message = listing(entries);
  entries.forEach((e, i) => {
    const r = new ListedRecording(message, i);
    assert.deepEqual([r.header, r.startText, r.stopText], e.fields, e.line);
    assert.deepEqual([r.offset, r.statedCount, r.rowCount], [e.offset, e.stated, e.rows], e.line);
    assert.deepEqual([r.startSeconds, r.stopSeconds], e.seconds, e.line);
    assert.deepEqual([r.startSeconds, r.stopSeconds], e.seconds, `${e.line}, asked again`);
  });
});
