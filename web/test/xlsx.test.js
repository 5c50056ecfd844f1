import {test} from "node:test";
import assert from "node:assert/strict";
import {unzipSync, strFromU8} from "fflate";
import {workbook, serialOf, xmlText, columnName} from "../src/xlsx.js";

test("serial dates, column names and XML text", () => {
  assert.equal(serialOf(0), 25569);
  assert.equal(serialOf(Date.UTC(2014, 1, 3, 12) / 10), 41673.5);
  assert.equal(serialOf(Date.UTC(1969, 11, 31) / 10), 25568);
  assert.deepEqual([0, 1, 25, 26, 27, 51, 52, 701, 702].map(columnName),
    ["A", "B", "Z", "AA", "AB", "AZ", "BA", "ZZ", "AAA"]);
  assert.equal(xmlText('a<b>&"c"\x01\x1b\u00e9'), "a&lt;b&gt;&amp;&quot;c&quot;??\u00e9");
});

test("a workbook's parts: one sheet, a frozen header, dates with their format, text inline", () => {
  const bytes = workbook("Logge/WAVE", ["recording", "date_time", "value"],
    [["LoggeWAVE-200", {date: Date.UTC(2014, 1, 3, 10, 15) / 10}, 36.75], ["x<y", null, -1]]);
  const parts = unzipSync(bytes);
  assert.deepEqual(Object.keys(parts).sort(), ["[Content_Types].xml", "_rels/.rels", "xl/_rels/workbook.xml.rels",
    "xl/styles.xml", "xl/workbook.xml", "xl/worksheets/sheet1.xml"]);
  const sheet = strFromU8(parts["xl/worksheets/sheet1.xml"]);
  assert.match(sheet, /<pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"\/>/);
  assert.match(sheet, /<c r="B2" s="1"><v>41673\.42708333333\d*<\/v><\/c>/);
  assert.match(sheet, /<c r="A3" t="inlineStr"><is><t xml:space="preserve">x&lt;y<\/t><\/is><\/c><c r="C3"><v>-1<\/v>/);
  assert.match(strFromU8(parts["xl/styles.xml"]), /formatCode="yyyy-mm-dd hh:mm:ss.00"/);
  assert.match(strFromU8(parts["xl/workbook.xml"]), /<sheet name="Logge_WAVE"/);
  // The same rows give the same bytes.
  assert.deepEqual(workbook("a", ["h"], [[1]]), workbook("a", ["h"], [[1]]));
});
