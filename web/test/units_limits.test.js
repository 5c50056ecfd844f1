import {test} from "node:test";
import assert from "node:assert/strict";
import {convert, decimalsOf, valueText, meanText, exactMeanText, formulaText, checkedSetting, settingsJson, parseSettings, settingFor,
  loggerKey, recordingKey, kelvin, isTemperature, defaultActivationEnergy, clockKey, offsetSeconds, offsetText}
  from "../src/units.js";
import {shiftedTimes} from "../src/recording_times.js";
import {selectionCsv} from "../src/export_csv.js";
import {buildPlot, pointClock} from "../src/plot_data.js";
import {meanKineticKelvin, gasConstant, rangeLimits} from "../src/limits.js";

const celsius = {scale: 0.25, offset: 5, unit: "°C", low: 2, high: 8, activationEnergy: defaultActivationEnergy};

test("values in a unit: raw × scale + offset, shown with the decimals the scale needs", () => {
  const cases = [[-128, -27, "-27.00 °C"], [0, 5, "5.00 °C"], [1, 5.25, "5.25 °C"], [127, 36.75, "36.75 °C"],
    [-12, 2, "2.00 °C"], [13, 8.25, "8.25 °C"]];
  for (const [raw, value, text] of cases) {
    assert.equal(convert(raw, celsius), value);
    assert.equal(valueText(convert(raw, celsius), celsius), text);
  }
  assert.equal(convert(-5, null), -5);
  assert.equal(valueText(-5, null), "-5");
  for (const [scale, offset, decimals] of [[1, 0, 0], [0.25, 5, 2], [0.1, 0, 1], [2, -40, 0], [0.5, 0.25, 2],
    [1 / 3, 0, 6], [0.125, 0, 3]]) {
    assert.equal(decimalsOf({scale, offset}), decimals, `${scale} ${offset}`);
  }
  // A mean: the values' decimals, and one more when it needs it.
  const tenths = {scale: 0.1, offset: 0, unit: "bar"};
  for (const [mean, setting, text] of [[4.541666, celsius, "4.542 °C"], [5, celsius, "5.00 °C"], [4.625, celsius, "4.625 °C"],
    [4.63, celsius, "4.63 °C"], [-1.5, null, "-1.5"], [-1, null, "-1"], [-4 / 3, null, "-1.3"], [0.26666, tenths, "0.27 bar"],
    [0.2, tenths, "0.2 bar"], [-0.04, tenths, "-0.04 bar"], [-0.001, null, "0"]]) {
    assert.equal(meanText(mean, setting), text, `${mean}`);
  }
  // The exact mean, from the values' sum in their last decimal place: ties
  // rounded away from zero, which the double nearest the mean can miss.
  for (const [sum, count, setting, text] of [[501, 60, null, "8.4"], [-501, 60, null, "-8.4"], [499, 60, null, "8.3"],
    [0, 7, null, "0"], [-2, 7, null, "-0.3"], [-1, 30, null, "0"], [450, 100, null, "4.5"], [100, 100, null, "1"],
    // 4.25 + 4.50 in hundredths: 4.375, written to thousandths.
    [425 + 450, 2, celsius, "4.375 °C"], [500 * 3, 3, celsius, "5.00 °C"], [1, 8, celsius, "0.001 °C"],
    [-1, 8, celsius, "-0.001 °C"], [1, 200, celsius, "0.00 °C"], [26, 10, tenths, "0.26 bar"], [25, 100, tenths, "0.03 bar"]]) {
    assert.equal(exactMeanText(sum, count, setting), text, `${sum} / ${count}`);
  }
  // Against the slow way, long division in BigInt, on many random sums.
  let seed = 5;
  const next = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  for (let k = 0; k < 5000; k++) {
    const count = 1 + next(2000), sum = next(2000001) - 1000000;
    const big = BigInt(Math.abs(sum)) * 10n, n = BigInt(count);
    const tenths = big / n + (2n * (big % n) >= n ? 1n : 0n);
    const slow = (tenths === 0n ? "" : sum < 0 ? "-" : "") + (tenths % 10n === 0n ? `${tenths / 10n}` :
      `${tenths / 10n}.${tenths % 10n}`);
    assert.equal(exactMeanText(sum, count, null), slow, `${sum} / ${count}`);
  }
  // Past 2^53 the double's mean.
  assert.equal(exactMeanText(2 ** 53, 2, null), meanText(2 ** 52, null));
  assert.equal(formulaText(celsius), "value (°C) = raw × 0.25 + 5");
  assert.equal(formulaText(null), "values are the logger's raw samples");
});

test("settings: checked, looked up by recording then logger, exported and imported", () => {
  assert.deepEqual(checkedSetting({scale: "0.25", offset: "5", unit: " °C ", low: "2", high: "8"}), celsius);
  assert.deepEqual(checkedSetting({scale: 2, offset: -1, unit: "", low: "", high: null}),
    {scale: 2, offset: -1, unit: "", low: null, high: null, activationEnergy: defaultActivationEnergy});
  for (const [bad, message] of [[{scale: 0}, /scale must not be 0/], [{scale: "x"}, /scale must be a number/],
    [{low: 9, high: 8}, /low limit is above/], [{unit: "a".repeat(17)}, /at most 16/],
    [{activationEnergy: 0}, /above 0/], [{offset: Infinity}, /offset must be a number/], [null, /object/]]) {
    assert.throws(() => checkedSetting(bad), message);
  }
  const settings = {[loggerKey("LoggeWAVE-200")]: celsius,
    [recordingKey("LoggeWAVE-200", "14/2/3 10:15:0")]: {...celsius, unit: "K", offset: 278.15}};
  assert.equal(settingFor(settings, "LoggeWAVE-200", "14/2/3 10:15:0").unit, "K");
  assert.equal(settingFor(settings, "LoggeWAVE-200", "14/2/4 10:15:0").unit, "°C");
  assert.equal(settingFor(settings, "LoggeOTHER-01", "14/2/3 10:15:0"), null);
  assert.deepEqual(parseSettings(settingsJson(settings)), settings);
  assert.throws(() => parseSettings('{"version": 2, "settings": {}}'), /not a logger2csv unit settings file/);
  assert.throws(() => parseSettings('{"version": 1, "settings": {"x": {}}}'), /unknown setting/);
  assert.throws(() => parseSettings('{"version": 1, "settings": {"logger:a": {"scale": 0}}}'), /scale/);
  assert.throws(() => parseSettings("not json"));
});

test("a file's clock offset: written as hours and minutes, kept with the settings, shifting every time but its stamps", () => {
  for (const [text, seconds, shown] of [["", 0, "0:00"], ["0", 0, "0:00"], ["+1:00", 3600, "+1:00"], ["2", 7200, "+2:00"],
    ["-0:30", -1800, "-0:30"], ["\u22120:05:30", -330, "-0:05:30"], [" 168 ", 604800, "+168:00"]]) {
    assert.equal(offsetSeconds(text), seconds, text);
    assert.equal(offsetText(seconds), shown, text);
    assert.equal(offsetSeconds(offsetText(seconds)), seconds, text);
  }
  for (const bad of ["1:60", "169", "+1h", "1:5", "--1", "1.5", "1:00:00:00"]) assert.ok(Number.isNaN(offsetSeconds(bad)), bad);
  const settings = {[loggerKey("LoggeWAVE-200")]: celsius, [clockKey("loggers/van/logger.bin")]: {seconds: -3600}};
  assert.deepEqual(parseSettings(settingsJson(settings)), settings);
  for (const seconds of [1.5, 8 * 86400, "60", null]) {
    assert.throws(() => parseSettings(settingsJson({[clockKey("a")]: {seconds}})), /clock offset/);
  }
  // The clock shifted: the plot's clock and the exports' date column, never
  // the elapsed seconds or the rows of logger.csv.
  const times = {start: Date.UTC(2014, 0, 13, 9, 30, 5) / 1000, hundredths: Float64Array.from([0, 3000]),
    interval: 30, span: 60, multiDay: false};
  const recording = {header: "LoggeABCDEFGH", offset: 0};
  const part = (t) => ({recording, times: t, samples: Int8Array.from([1, 2]), rows: "r"});
  assert.equal(shiftedTimes(times, 0), times);
  assert.equal(shiftedTimes({...times, start: null}, 3600).start, null);
  const plots = [0, 3600].map((offset) => buildPlot([part(shiftedTimes(times, offset))], false));
  assert.deepEqual([pointClock(plots[0], 1), pointClock(plots[1], 1)],
    [times.start * 100 + 3000, (times.start + 3600) * 100 + 3000]);
  assert.deepEqual(selectionCsv([part(shiftedTimes(times, -1800))]).split("\r\n").slice(1, 3),
    ["LoggeABCDEFGH,2014-01-13T09:00:05.00,0.00,1", "LoggeABCDEFGH,2014-01-13T09:00:35.00,30.00,2"]);
});

test("the form's numbers take a decimal point or comma, one separator and no grouping", () => {
  // Each text as every number field of the form: the value it gives, or null
  // when it is refused.
  const cases = [
    ["0,25", 0.25], ["-1,5", -1.5], ["1.5", 1.5], [" 2,5 ", 2.5], ["+3", 3], ["7", 7], [",5", 0.5], [".5", 0.5],
    ["1,234", 1.234], ["2,5e1", 25], ["1e-3", 0.001],
    ["1,2,3", null], ["1.234,5", null], ["1,234.5", null], ["1 234", null], ["1.2.3", null], [",", null],
    ["-", null], ["--1", null], ["1e", null], ["x", null], ["0x10", null], ["Infinity", null], ["1,5 °C", null],
  ];
  const fields = [["scale", "scale"], ["offset", "offset"], ["low", "low limit"], ["high", "high limit"],
    ["activationEnergy", "activation energy"]];
  for (const [text, value] of cases) {
    for (const [field, name] of fields) {
      const given = {[field]: text};
      if (value === null) {
        assert.throws(() => checkedSetting(given), new RegExp(`${name} must be a number`), `${field} ${text}`);
      } else if (field === "activationEnergy" && value <= 0) {
        assert.throws(() => checkedSetting(given), /above 0/, `${field} ${text}`);
      } else {
        assert.equal(checkedSetting(given)[field], value, `${field} ${text}`);
      }
    }
  }
  // Spaces alone are an empty field: no limit, or a required number missing.
  assert.equal(checkedSetting({low: "  "}).low, null);
  assert.throws(() => checkedSetting({scale: " "}), /scale is required/);
});

test("temperatures in kelvin", () => {
  for (const [value, unit, k] of [[0, "°C", 273.15], [25, "°C", 298.15], [32, "°F", 273.15], [212, "°F", 373.15],
    [300, "K", 300], [25, "degC", 298.15], [1, "bar", null], [1, "", null]]) {
    assert.equal(kelvin(value, unit) === null ? null : Number(kelvin(value, unit).toFixed(9)), k, `${value} ${unit}`);
  }
  assert.ok(isTemperature("°C") && !isTemperature("%RH"));
});

// The limits of `values`, one recording a second apart, all shown.
function limitsOf(values, low, high) {
  const plot = {parts: [{times: {interval: 1}}], count: values.length, y: values, owner: values.map(() => 0)};
  return rangeLimits(plot, 0, values.length - 1, {low, high, unit: "", activationEnergy: 83.144}, () => null);
}

test("time below, within and above the limits, a value equal to a limit within", () => {
  const cases = [
    ["both limits", [1, 2, 5, 8, 9, 3], 2, 8, {below: 1, within: 4, above: 1}],
    ["high alone", [1, 9, 9], null, 8, {below: 0, within: 1, above: 2}],
    ["low alone", [1, 9, 2], 2, null, {below: 1, within: 2, above: 0}],
    ["none", [1, 9], null, null, {below: 0, within: 2, above: 0}],
    ["no samples", [], 2, 8, {below: 0, within: 0, above: 0}],
  ];
  for (const [name, values, low, high, counts] of cases) assert.deepEqual(limitsOf(values, low, high).seconds, counts, name);
});

test("excursions at the edges: starting and ending beyond, one sample, equal to a limit, from below to above", () => {
  const cases = [
    ["starts and ends beyond", [9, 10, 5, 5, 1, 0], 2, 8,
      [{kind: "above", first: 0, last: 1, extreme: 10}, {kind: "below", first: 4, last: 5, extreme: 0}]],
    ["one sample", [5, 9, 5], 2, 8, [{kind: "above", first: 1, last: 1, extreme: 9}]],
    ["back within between two", [9, 5, 10], 2, 8, [{kind: "above", first: 0, last: 0, extreme: 9},
      {kind: "above", first: 2, last: 2, extreme: 10}]],
    ["equal to the limits", [2, 8, 2, 8], 2, 8, []],
    ["straight from above to below", [9, 1, 12], 2, 8, [{kind: "above", first: 0, last: 0, extreme: 9},
      {kind: "below", first: 1, last: 1, extreme: 1}, {kind: "above", first: 2, last: 2, extreme: 12}]],
    ["all beyond", [0, -1, 1], 2, null, [{kind: "below", first: 0, last: 2, extreme: -1}]],
    ["no limits", [0, 100], null, null, []],
  ];
  for (const [name, values, low, high, runs] of cases) {
    // Each sample counts one interval, here a second.
    assert.deepEqual(limitsOf(values, low, high).runs, runs.map((r) => ({...r, seconds: r.last - r.first + 1})), name);
  }
});

test("mean kinetic temperature against values worked by hand", () => {
  // One temperature: itself. Two, 0 °C and 40 °C with 83.144 kJ/mol, by hand:
  // ΔH/R = 83144 / 8.314462618 = 9999.92 K; -ΔH/(R·T) = -36.6096 and
  // -31.9333; ln of their exponentials' mean = -31.9333 + ln((1 + e^-4.6763)
  // / 2) = -32.6172; MKT = 9999.92 / 32.6172 = 306.58 K = 33.43 °C, above the
  // arithmetic mean (20 °C), as the higher temperature weighs more.
  assert.ok(Math.abs(meanKineticKelvin([298.15], 83.144) - 298.15) < 1e-9);
  const ratio = 83144 / gasConstant;
  const byHand = ratio / -Math.log((Math.exp(-ratio / 273.15) + Math.exp(-ratio / 313.15)) / 2);
  assert.ok(Math.abs(meanKineticKelvin([273.15, 313.15], 83.144) - byHand) < 1e-9);
  assert.equal(Number((meanKineticKelvin([273.15, 313.15], 83.144) - 273.15).toFixed(2)), 33.43);
  assert.equal(meanKineticKelvin([], 83.144), null);
  // A constant series is its own MKT whatever the energy.
  assert.ok(Math.abs(meanKineticKelvin([280, 280, 280], 50) - 280) < 1e-9);
});

test("limits of a shown range: seconds by each recording's interval, excursions broken by a gap", () => {
  // Two recordings, 10 s and 900 s apart, a gap point between.
  const plot = {parts: [{times: {interval: 10}}, {times: {interval: -900}}], count: 7,
    y: [5, 9, 9, null, 9, 1, 1], owner: [0, 0, 0, -1, 1, 1, 1]};
  const setting = {...celsius, low: 2, high: 8};
  const all = rangeLimits(plot, 0, 6, setting, (v) => kelvin(v, "°C"));
  assert.deepEqual(all.seconds, {below: 1800, within: 10, above: 920});
  assert.deepEqual(all.runs, [{kind: "above", first: 1, last: 2, extreme: 9, seconds: 20},
    {kind: "above", first: 4, last: 4, extreme: 9, seconds: 900}, {kind: "below", first: 5, last: 6, extreme: 1, seconds: 1800}]);
  const byHand = meanKineticKelvin([5, 9, 9, 9, 1, 1].map((v) => v + 273.15), setting.activationEnergy);
  assert.ok(Math.abs(all.mktKelvin - byHand) < 1e-9);
  const part = rangeLimits(plot, 2, 4, setting, () => null);
  assert.deepEqual(part.seconds, {below: 0, within: 0, above: 910});
  assert.equal(part.runs.length, 2);
  assert.equal(part.mktKelvin, null);
});
