import {test} from "node:test";
import assert from "node:assert/strict";
import {csvField, selectionCsv, fileName} from "../src/export_csv.js";
import {recordingTimes} from "../src/recording_times.js";
import {stamp, recording} from "./helpers.js";

test("fields are quoted as RFC 4180 says", () => {
  for (const [text, field] of [["Logge1234ABCD", "Logge1234ABCD"], ["Logge,a,b", "\"Logge,a,b\""],
    ["Logge\"x\"", "\"Logge\"\"x\"\"\""], ["a\r\nb", "\"a\r\nb\""], ["a\nb", "\"a\nb\""], ["", ""]]) {
    assert.equal(csvField(text), field, JSON.stringify(text));
  }
});

test("the selection in file order with the viewer's times", () => {
  const parts = [
    {recording: {header: "LoggeSECOND-1", offset: 512},
      times: recordingTimes(recording(stamp(14, 1, 23, 21, 24, 21), stamp(14, 1, 26, 5, 24, 20), 224)),
      samples: Int8Array.from({length: 224}, (_, i) => i % 2 ? -128 : 127)},
    {recording: {header: "Logge,a\"b,c", offset: 0},
      times: recordingTimes(recording(stamp(14, 1, 13, 23, 59, 50), stamp(14, 1, 14, 0, 0, 9), 8)),
      samples: Int8Array.from([1, 2, 3, 4, 5, 6, 7, 8])},
    {recording: {header: "LoggeNODATE-1", offset: 256},
      times: recordingTimes(recording(stamp(14, 2, 30, 0, 0, 0), stamp(14, 2, 30, 0, 0, 1), 2)),
      samples: Int8Array.from([-1, 0])},
  ];
  const lines = selectionCsv(parts).split("\r\n");
  assert.equal(lines.length, 1 + 8 + 2 + 224 + 1);
  assert.equal(lines.at(-1), "");
  assert.deepEqual(lines.slice(0, 12), [
    "recording,date_time,elapsed_seconds,value",
    "\"Logge,a\"\"b,c\",2014-01-13T23:59:50.00,0.00,1",
    "\"Logge,a\"\"b,c\",2014-01-13T23:59:52.50,2.50,2",
    "\"Logge,a\"\"b,c\",2014-01-13T23:59:55.00,5.00,3",
    "\"Logge,a\"\"b,c\",2014-01-13T23:59:57.50,7.50,4",
    "\"Logge,a\"\"b,c\",2014-01-14T00:00:00.00,10.00,5",
    "\"Logge,a\"\"b,c\",2014-01-14T00:00:02.50,12.50,6",
    "\"Logge,a\"\"b,c\",2014-01-14T00:00:05.00,15.00,7",
    "\"Logge,a\"\"b,c\",2014-01-14T00:00:07.50,17.50,8",
    "LoggeNODATE-1,,0.00,-1",
    "LoggeNODATE-1,,1.00,0",
    "LoggeSECOND-1,2014-01-23T21:24:21.00,0.00,127",
  ]);
  assert.equal(lines[12], "LoggeSECOND-1,2014-01-23T21:39:21.00,900.00,-128");
  assert.equal(lines.at(-2), "LoggeSECOND-1,2014-01-26T05:09:21.00,200700.00,-128");
});

test("file names from header texts", () => {
  for (const [header, name] of [["LoggeABCDEFGH", "LoggeABCDEFGH.csv"], ["Logge,a\"b,c/d", "Logge_a_b_c_d.csv"],
    ["Logge-_x y", "Logge-_x_y.csv"], ["", "recording.csv"]]) {
    assert.equal(fileName(header, "csv"), name);
  }
});
