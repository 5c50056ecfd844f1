import {test} from "node:test";
import assert from "node:assert/strict";
import {csvField, selectionCsv, selectionSheet, fileName} from "../src/export_csv.js";
import {stamp, recording, clockTimes} from "./helpers.js";
import {sampleKey} from "../src/recording_identity.js";
import {workbook} from "../src/xlsx.js";
import {execFileSync} from "node:child_process";
import {mkdtempSync, rmSync, writeFileSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";

test("fields are quoted as RFC 4180 says", () => {
  for (const [text, field] of [["Logge1234ABCD", "Logge1234ABCD"], ["Logge,a,b", "\"Logge,a,b\""],
    ["Logge\"x\"", "\"Logge\"\"x\"\"\""], ["a\r\nb", "\"a\r\nb\""], ["a\nb", "\"a\nb\""], ["", ""]]) {
    assert.equal(csvField(text), field, JSON.stringify(text));
  }
});

test("the selection in file order with the viewer's times", () => {
  const parts = [
    {recording: {header: "LoggeSECOND-1", offset: 512},
      times: clockTimes(recording(stamp(14, 1, 23, 21, 24, 21), stamp(14, 1, 26, 5, 24, 20), 224)),
      samples: Int8Array.from({length: 224}, (_, i) => i % 2 ? -128 : 127)},
    {recording: {header: "Logge,a\"b,c", offset: 0},
      times: clockTimes(recording(stamp(14, 1, 13, 23, 59, 50), stamp(14, 1, 14, 0, 0, 9), 8)),
      samples: Int8Array.from([1, 2, 3, 4, 5, 6, 7, 8])},
    {recording: {header: "LoggeNODATE-1", offset: 256},
      times: clockTimes(recording(stamp(14, 2, 30, 0, 0, 0), stamp(14, 2, 30, 0, 0, 1), 2)),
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

test("file names from header texts, the padding left out, and how many more recordings the file holds", () => {
  for (const [header, more, name] of [["LoggeABCDEFGH", 0, "LoggeABCDEFGH.csv"], ["Logge,a\"b,c/d", 0, "Logge_a_b_c_d.csv"],
    ["Logge-_x y", 0, "Logge-_x_y.csv"], ["", 0, "recording.csv"], ["LoggeREC-02  ", 0, "LoggeREC-02.csv"],
    ["LoggeREC-02  ", 3, "LoggeREC-02-and-3-more.csv"], ["   ", 1, "recording-and-1-more.csv"]]) {
    assert.equal(fileName(header, "csv", more), name);
  }
});

test("exports with unit settings: the raw sample, the value named by its formula, its unit; a range's points alone", () => {
  const celsius = {scale: 0.25, offset: 5, unit: "°C", low: 2, high: 8, activationEnergy: 83.144};
  const times = clockTimes(recording(stamp(14, 2, 3, 10, 15, 0), stamp(14, 2, 3, 10, 15, 1), 4));
  const wave = {recording: {header: "LoggeWAVE-200", offset: 0}, times, samples: Int8Array.from([-128, 0, 1, 127]),
    setting: celsius};
  assert.equal(selectionCsv([wave]), "recording,date_time,elapsed_seconds,raw,value (°C) = raw × 0.25 + 5,unit\r\n" +
    "LoggeWAVE-200,2014-02-03T10:15:00.00,0.00,-128,-27.00,°C\r\nLoggeWAVE-200,2014-02-03T10:15:00.50,0.50,0,5.00,°C\r\n" +
    "LoggeWAVE-200,2014-02-03T10:15:01.00,1.00,1,5.25,°C\r\nLoggeWAVE-200,2014-02-03T10:15:01.50,1.50,127,36.75,°C\r\n");
  const raw = {...wave, recording: {header: "LoggeRAW", offset: 256}, setting: null};
  const mixed = selectionCsv([raw, wave], new Set(["0:3", "256:0"])).split("\r\n");
  assert.deepEqual(mixed, ["recording,date_time,elapsed_seconds,raw,value in each recording's own unit,unit",
    "LoggeWAVE-200,2014-02-03T10:15:01.50,1.50,127,36.75,°C", "LoggeRAW,2014-02-03T10:15:00.00,0.00,-128,-128,raw", ""]);
  const sheet = selectionSheet([wave], new Set(["0:1", "0:2"]));
  assert.deepEqual(sheet.header, ["recording", "date_time", "elapsed_seconds", "raw", "value (°C) = raw × 0.25 + 5", "unit"]);
  const start = Date.UTC(2014, 1, 3, 10, 15) / 10;
  assert.deepEqual(sheet.rows, [["LoggeWAVE-200", {date: start + 50}, 0.5, 0, 5, "°C"],
    ["LoggeWAVE-200", {date: start + 100}, 1, 1, 5.25, "°C"]]);
  // Without settings, the workbook's columns are the CSV's.
  assert.deepEqual(selectionSheet([{...wave, setting: null}]).header, ["recording", "date_time", "elapsed_seconds", "value"]);
});

test("every exported row says its unit: raw beside converted, a unit without a name, a range of raw recordings alone", () => {
  const times = clockTimes(recording(stamp(14, 2, 3, 10, 15, 0), stamp(14, 2, 3, 10, 15, 0), 2));
  const part = (header, offset, setting) => ({recording: {header, offset}, times, samples: Int8Array.from([7, 29]), setting});
  const celsius = {scale: 0.25, offset: 5, unit: "°C", low: null, high: null, activationEnergy: 83.144};
  const unnamed = {...celsius, unit: ""};
  const comma = {...celsius, unit: "m³,h"};
  const start = Date.UTC(2014, 1, 3, 10, 15) / 10;
  const withUnit = (value) => ["recording", "date_time", "elapsed_seconds", "raw", value, "unit"];
  // [name, parts, points, the CSV's lines, the sheet's header, the last two cells of its rows]
  const cases = [
    ["one logger in °C beside a raw one", [part("LoggeRAW", 256, null), part("LoggeC", 0, celsius)], null, [
      "recording,date_time,elapsed_seconds,raw,value in each recording's own unit,unit",
      "LoggeC,2014-02-03T10:15:00.00,0.00,7,6.75,°C", "LoggeC,2014-02-03T10:15:00.50,0.50,29,12.25,°C",
      "LoggeRAW,2014-02-03T10:15:00.00,0.00,7,7,raw", "LoggeRAW,2014-02-03T10:15:00.50,0.50,29,29,raw",
    ], withUnit("value in each recording's own unit"), [[6.75, "°C"], [12.25, "°C"], [7, "raw"], [29, "raw"]]],
    ["a setting without a unit name: an empty unit cell", [part("LoggeN", 0, unnamed)], null, [
      "recording,date_time,elapsed_seconds,raw,value = raw × 0.25 + 5,unit",
      "LoggeN,2014-02-03T10:15:00.00,0.00,7,6.75,", "LoggeN,2014-02-03T10:15:00.50,0.50,29,12.25,",
    ], withUnit("value = raw × 0.25 + 5"), [[6.75, null], [12.25, null]]],
    ["a unit with a comma is quoted", [part("LoggeQ", 0, comma)], new Set(["0:1"]), [
      "recording,date_time,elapsed_seconds,raw,\"value (m³,h) = raw × 0.25 + 5\",unit",
      "LoggeQ,2014-02-03T10:15:00.50,0.50,29,12.25,\"m³,h\"",
    ], withUnit("value (m³,h) = raw × 0.25 + 5"), [[12.25, "m³,h"]]],
    ["a shown range of the raw recording alone: the columns without units", [part("LoggeRAW", 256, null),
      part("LoggeC", 0, celsius)], new Set(["256:0"]), [
      "recording,date_time,elapsed_seconds,value", "LoggeRAW,2014-02-03T10:15:00.00,0.00,7",
    ], ["recording", "date_time", "elapsed_seconds", "value"], [[0, 7]]],
    ["a shown range of the °C recording alone", [part("LoggeRAW", 256, null), part("LoggeC", 0, celsius)],
      new Set(["0:0"]), [
        "recording,date_time,elapsed_seconds,raw,value (°C) = raw × 0.25 + 5,unit",
        "LoggeC,2014-02-03T10:15:00.00,0.00,7,6.75,°C",
      ], withUnit("value (°C) = raw × 0.25 + 5"), [[6.75, "°C"]]],
  ];
  for (const [name, parts, points, lines, header, cellsEnd] of cases) {
    assert.equal(selectionCsv(parts, points), `${lines.join("\r\n")}\r\n`, name);
    const sheet = selectionSheet(parts, points);
    assert.deepEqual(sheet.header, header, name);
    assert.deepEqual(sheet.rows.map((row) => row.slice(-2)), cellsEnd, name);
    // The sheet's rows are the CSV's, the date a date cell.
    assert.deepEqual(sheet.rows.map((row) => row[1].date), lines.slice(1).map((line) =>
      start + Math.round(Number(line.split(",")[2]) * 100)), name);
  }
});

test("a selection across files: a file column first, the files in the order open, each file's blocks in order", async () => {
  const times = clockTimes(recording(stamp(14, 2, 3, 10, 15, 0), stamp(14, 2, 3, 10, 15, 0), 2));
  const part = (file, fileOrder, header, offset, setting = null) =>
    ({recording: {header, offset, file, fileOrder}, times, samples: Int8Array.from([7, 29]), setting});
  const celsius = {scale: 0.25, offset: 5, unit: "°C", low: null, high: null, activationEnergy: 83.144};
  // The same block offset in two files: two recordings, told apart by file.
  const parts = [part("truck/logger.bin", 1, "LoggeTRUCK", 0), part("fridge,a/logger.bin", 0, "LoggeFRIDGE", 256),
    part("fridge,a/logger.bin", 0, "LoggeFRIDGE0", 0, celsius)];
  assert.equal(selectionCsv(parts), [
    "file,recording,date_time,elapsed_seconds,raw,value in each recording's own unit,unit",
    "\"fridge,a/logger.bin\",LoggeFRIDGE0,2014-02-03T10:15:00.00,0.00,7,6.75,°C",
    "\"fridge,a/logger.bin\",LoggeFRIDGE0,2014-02-03T10:15:00.50,0.50,29,12.25,°C",
    "\"fridge,a/logger.bin\",LoggeFRIDGE,2014-02-03T10:15:00.00,0.00,7,7,raw",
    "\"fridge,a/logger.bin\",LoggeFRIDGE,2014-02-03T10:15:00.50,0.50,29,29,raw",
    "truck/logger.bin,LoggeTRUCK,2014-02-03T10:15:00.00,0.00,7,7,raw",
    "truck/logger.bin,LoggeTRUCK,2014-02-03T10:15:00.50,0.50,29,29,raw", ""].join("\r\n"));
  // Points of one file's block 0 alone: the other file's block 0 is not among them, and the
  // column stays, as for the whole selection.
  const points = new Set([sampleKey(parts[0].recording, 1)]);
  assert.equal(selectionCsv(parts, points),
    "file,recording,date_time,elapsed_seconds,value\r\ntruck/logger.bin,LoggeTRUCK,2014-02-03T10:15:00.50,0.50,29\r\n");
  const start = Date.UTC(2014, 1, 3, 10, 15) / 10;
  const sheet = selectionSheet(parts, points);
  assert.deepEqual(sheet, {header: ["file", "recording", "date_time", "elapsed_seconds", "value"],
    rows: [["truck/logger.bin", "LoggeTRUCK", {date: start + 50}, 0.5, 29]]});
  // Recordings of one file, labelled: no file column, as for a file open alone.
  assert.equal(selectionCsv(parts.slice(1, 2)).split("\r\n")[0], "recording,date_time,elapsed_seconds,value");

  // The workbook as a spreadsheet reads it: the file column, real dates, numbers.
  const {header, rows} = selectionSheet(parts);
  const dir = mkdtempSync(join(tmpdir(), "export-files-"));
  try {
    const path = join(dir, "selection.xlsx");
    writeFileSync(path, workbook("selection", header, rows));
    const read = execFileSync("/usr/bin/python3", ["-c", "import json, sys, openpyxl\n" +
      "rows = openpyxl.load_workbook(sys.argv[1]).active.iter_rows(values_only=True)\n" +
      "print(json.dumps([[c.isoformat() if hasattr(c, 'isoformat') else c for c in r] for r in rows]))", path]);
    assert.deepEqual(JSON.parse(read), [header,
      ["fridge,a/logger.bin", "LoggeFRIDGE0", "2014-02-03T10:15:00", 0, 7, 6.75, "°C"],
      ["fridge,a/logger.bin", "LoggeFRIDGE0", "2014-02-03T10:15:00.500000", 0.5, 29, 12.25, "°C"],
      ["fridge,a/logger.bin", "LoggeFRIDGE", "2014-02-03T10:15:00", 0, 7, 7, "raw"],
      ["fridge,a/logger.bin", "LoggeFRIDGE", "2014-02-03T10:15:00.500000", 0.5, 29, 29, "raw"],
      ["truck/logger.bin", "LoggeTRUCK", "2014-02-03T10:15:00", 0, 7, 7, "raw"],
      ["truck/logger.bin", "LoggeTRUCK", "2014-02-03T10:15:00.500000", 0.5, 29, 29, "raw"]]);
  } finally {
    rmSync(dir, {recursive: true});
  }
});
