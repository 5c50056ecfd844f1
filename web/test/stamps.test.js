import {test} from "node:test";
import assert from "node:assert/strict";
import {clockText, hundredthsText} from "../src/stamps.js";
import {stamp, rawStamp, random, parseHundredths, coreSeconds} from "./helpers.js";

// The page lists a stamp's date as the converter reads it (see
// Converter.stampSeconds()): two-digit years, BCD and the calendar.
test("stamps that are dates, and those that are not, as the page's converter reads them", () => {
  const utc = (...fields) => Date.UTC(...fields) / 1000;
  const cases = [
    ["an ordinary stamp", stamp(14, 1, 13, 9, 30, 5), utc(2014, 0, 13, 9, 30, 5)],
    ["year 68", stamp(68, 12, 31, 23, 59, 59), utc(2068, 11, 31, 23, 59, 59)],
    ["year 69", stamp(69, 1, 1, 0, 0, 0), utc(1969, 0, 1, 0, 0, 0)],
    ["year 69's last second", stamp(69, 12, 31, 23, 59, 59), -1],
    ["year 70", stamp(70, 1, 1, 0, 0, 0), 0],
    ["year 99", stamp(99, 12, 31, 23, 59, 59), utc(1999, 11, 31, 23, 59, 59)],
    ["year 00, a leap year", stamp(0, 2, 29, 12, 0, 0), utc(2000, 1, 29, 12, 0, 0)],
    ["29 February 2016", stamp(16, 2, 29, 0, 0, 0), utc(2016, 1, 29)],
    ["29 February 2015", stamp(15, 2, 29, 0, 0, 0), null],
    ["29 February 1900 is never read: 00 is 2000", stamp(0, 2, 29, 0, 0, 0), utc(2000, 1, 29)],
    ["31 April", stamp(14, 4, 31, 0, 0, 0), null],
    ["30 April", stamp(14, 4, 30, 0, 0, 0), utc(2014, 3, 30)],
    ["31 December", stamp(14, 12, 31, 0, 0, 0), utc(2014, 11, 31)],
    ["month 0", stamp(14, 0, 1, 0, 0, 0), null],
    ["month 13", stamp(14, 13, 1, 0, 0, 0), null],
    ["day 0", stamp(14, 1, 0, 0, 0, 0), null],
    ["hour 24", stamp(14, 1, 1, 24, 0, 0), null],
    ["minute 60", stamp(14, 1, 1, 0, 60, 0), null],
    ["second 60", stamp(14, 1, 1, 0, 0, 60), null],
    ["hours 0x1a, not BCD", rawStamp(0x14, 0x01, 0x13, 0x1a, 0, 0), null],
    ["seconds 0x0a, not BCD", rawStamp(0x14, 0x01, 0x13, 0, 0, 0x0a), null],
    ["year 0xa0, not BCD", rawStamp(0xa0, 0x01, 0x13, 0, 0, 0), null],
  ];
  for (const [name, bytes, seconds] of cases) assert.equal(coreSeconds(bytes), seconds, name);
  // Byte 4 of a stamp is not read.
  const withByte4 = stamp(14, 1, 13, 9, 30, 5);
  withByte4[4] = 0xff;
  assert.equal(coreSeconds(withByte4), utc(2014, 0, 13, 9, 30, 5));
});

test("clock text of times in hundredths: midnight, month and year ends, before 1970", () => {
  const at = (...fields) => Date.UTC(...fields) / 10;
  const cases = [
    [at(2014, 0, 13, 23, 59, 50), " ", "2014-01-13 23:59:50.00"],
    [at(2014, 0, 13, 23, 59, 50) + 1000, " ", "2014-01-14 00:00:00.00"],
    [at(2014, 0, 13, 23, 59, 59) + 99, " ", "2014-01-13 23:59:59.99"],
    [at(2014, 0, 31, 23, 59, 59) + 100, "T", "2014-02-01T00:00:00.00"],
    [at(2016, 1, 28, 23, 59, 59) + 125, "T", "2016-02-29T00:00:00.25"],
    [at(1999, 11, 31, 23, 59, 59) + 150, " ", "2000-01-01 00:00:00.50"],
    [at(1969, 0, 1, 0, 0, 0) + 1, " ", "1969-01-01 00:00:00.01"],
    [-1, " ", "1969-12-31 23:59:59.99"],
    [at(2068, 11, 31, 23, 59, 59), " ", "2068-12-31 23:59:59.00"],
  ];
  for (const [hundredths, separator, text] of cases) assert.equal(clockText(hundredths, separator), text);
});

test("elapsed texts and hundredths: both ways, against toFixed on random values", () => {
  for (const [text, hundredths] of [["0.00", 0], ["0.01", 1], ["12.50", 1250], ["-0.25", -25],
    ["-12.34", -1234], ["999999.99", 99999999], ["-593999.00", -59399900]]) {
    assert.equal(parseHundredths(text), hundredths, text);
    assert.equal(hundredthsText(hundredths), text, String(hundredths));
  }
  const next = random(7);
  for (let k = 0; k < 20000; k++) {
    const hundredths = Math.floor((next() - 0.5) * 2e8);
    const text = (hundredths / 100).toFixed(2);  // exact for these sizes: the nearest double rounds back
    assert.equal(hundredthsText(hundredths), text);
    assert.equal(parseHundredths(text), hundredths);
  }
});
