// Values in the unit a logger measures: value = raw × scale + offset, with a
// unit name, and limits in that unit. A setting applies to every recording
// of one logger (its header text) or to one recording (its header and start
// stamp text, which name it in any readout of the logger). Nothing is
// converted unless the user sets it; logger.csv is the program's and never
// converted.

export const settingsVersion = 1;
export const maxUnitLength = 16;
// The activation energy mean kinetic temperature is computed with unless the
// user sets another: 83.144 kJ/mol, the value commonly used for
// pharmaceuticals.
export const defaultActivationEnergy = 83.144;

// A setting: {scale, offset, unit, low, high, activationEnergy}; low and high
// may be null. The identity is no setting at all.
export function defaultSetting() {
  return {scale: 1, offset: 0, unit: "", low: null, high: null, activationEnergy: defaultActivationEnergy};
}

export function loggerKey(header) {
  return `logger:${header}`;
}

export function recordingKey(header, startText) {
  return `recording:${header}|${startText}`;
}

// A file's clock offset, kept by the file's label: seconds added to every
// time the page gives of its samples (plot, readout, figures, exports),
// for a logger whose clock was set wrong or to another zone. logger.csv is
// never shifted. At most a week either way.
export const maxClockOffsetSeconds = 7 * 86400;

export function clockKey(label) {
  return `clock:${label}`;
}

// An offset as the user writes it: "+1:30", "-0:05:30", "2" (hours), or ""
// and "0" for none; NaN for anything else or beyond a week.
export function offsetSeconds(text) {
  const match = /^([+-]?)(\d+)(?::([0-5]\d))?(?::([0-5]\d))?$/.exec(text.trim().replace(/^\u2212/, "-"));
  if (text.trim() === "") return 0;
  if (!match) return NaN;
  const seconds = Number(match[2]) * 3600 + Number(match[3] ?? 0) * 60 + Number(match[4] ?? 0);
  if (seconds > maxClockOffsetSeconds) return NaN;
  return match[1] === "-" ? -seconds : seconds;
}

// An offset as the page writes it: "+1:30", "-0:05:30", "0:00" for none.
export function offsetText(seconds) {
  const size = Math.abs(seconds);
  const two = (n) => String(n).padStart(2, "0");
  const hours = Math.floor(size / 3600);
  const rest = size % 60 ? `:${two(size % 60)}` : "";
  return `${seconds < 0 ? "-" : seconds > 0 ? "+" : ""}${hours}:${two(Math.floor((size % 3600) / 60))}${rest}`;
}

// A clock offset made safe from a file: {seconds}, whole, within a week.
export function checkedClockOffset(given) {
  const seconds = given?.seconds;
  if (!Number.isInteger(seconds) || Math.abs(seconds) > maxClockOffsetSeconds) {
    throw new Error("a clock offset must be whole seconds, at most a week either way");
  }
  return {seconds};
}

// The setting of a recording in `settings` (an object of keys to settings):
// its own, else its logger's, else none (null).
export function settingFor(settings, header, startText) {
  return settings[recordingKey(header, startText)] ?? settings[loggerKey(header)] ?? null;
}

export function convert(raw, setting) {
  return setting ? raw * setting.scale + setting.offset : raw;
}

// Decimals enough to show every step of the scale exactly (0.25: 2; 0.1: 1;
// 2: 0), at most 6.
export function decimalsOf(setting) {
  if (!setting) return 0;
  for (let decimals = 0; decimals < 6; decimals++) {
    const step = setting.scale * 10 ** decimals;
    const shift = setting.offset * 10 ** decimals;
    if (Math.abs(step - Math.round(step)) < 1e-9 && Math.abs(shift - Math.round(shift)) < 1e-9) return decimals;
  }
  return 6;
}

// The unit of a recording's values as exports and the report name it: the
// setting's unit name, "raw" without a setting (the value is the logger's
// sample), "" for a setting without a unit name.
export function unitName(setting) {
  return setting ? setting.unit : "raw";
}

// A converted value as text, with the setting's decimals and unit.
export function valueText(value, setting, withUnit = true) {
  const text = setting ? value.toFixed(decimalsOf(setting)) : String(value);
  return withUnit && setting && setting.unit ? `${text} ${setting.unit}` : text;
}

// A mean of converted values as text: the values' decimals and one more,
// that last dropped when it is 0, so that it reads beside them; no "-0".
export function meanText(mean, setting, withUnit = true) {
  return meanWithUnit(mean.toFixed(decimalsOf(setting) + 1), setting, withUnit);
}

// The mean as meanText() writes it, exact: `scaledSum` is the sum of the
// `count` values each as a whole number of its last decimal place (the
// setting's decimals: see decimalsOf()), and the quotient is rounded half
// away from zero, as toFixed() rounds, but of the exact mean rather than of
// the double nearest it: 60 samples summing to 501 have the mean 8.35,
// "8.4", where the double 501 / 60 is just under it. Past 2^53 the sum is no
// longer exact, and the double's mean is written.
export function exactMeanText(scaledSum, count, setting, withUnit = true) {
  const decimals = decimalsOf(setting);
  const tenfold = Math.abs(scaledSum) * 10;
  if (!Number.isSafeInteger(tenfold)) return meanText(scaledSum / 10 ** decimals / count, setting, withUnit);
  const rest = tenfold % count;
  const units = (tenfold - rest) / count + (2 * rest >= count ? 1 : 0);
  const digits = String(units).padStart(decimals + 2, "0");
  const text = `${scaledSum < 0 ? "-" : ""}${digits.slice(0, -(decimals + 1))}.${digits.slice(-(decimals + 1))}`;
  return meanWithUnit(text, setting, withUnit);
}

// A mean written to one decimal more than its values, trimmed as meanText()
// says, with its unit.
function meanWithUnit(text, setting, withUnit) {
  const decimals = decimalsOf(setting);
  if (text.endsWith("0")) text = text.slice(0, decimals === 0 ? -2 : -1);
  if (Number(text) === 0) text = text.replace("-", "");
  return withUnit && setting && setting.unit ? `${text} ${setting.unit}` : text;
}

// The formula as a sentence for exports and the report.
export function formulaText(setting) {
  if (!setting) return "values are the logger's raw samples";
  const unit = setting.unit ? ` ${setting.unit}` : "";
  return `value${unit ? ` (${setting.unit})` : ""} = raw × ${setting.scale} + ${setting.offset}`;
}

// A number as typed into the form: a sign, digits with at most one decimal
// separator, the point or the comma (as the user's language writes it), and
// an exponent, the sign and exponent optional; spaces around are ignored.
// There is no grouping, so that no text means two numbers: "1,234" is
// 1.234, "1.234,5" none. NaN for what is no such number.
export function decimalNumber(text) {
  const trimmed = text.trim();
  return /^[+-]?(\d+[.,]?\d*|[.,]\d+)(e[+-]?\d+)?$/i.test(trimmed) ? Number(trimmed.replace(",", ".")) : NaN;
}

// A setting made safe from user or file input; throws on what cannot be one.
export function checkedSetting(given) {
  if (!given || typeof given !== "object") throw new Error("a setting must be an object");
  const number = (name, value, required) => {
    if (value === null || value === undefined || (typeof value === "string" && value.trim() === "")) {
      if (required) throw new Error(`${name} is required`);
      return null;
    }
    const n = typeof value === "string" ? decimalNumber(value) : value;
    if (typeof n !== "number" || !Number.isFinite(n)) throw new Error(`${name} must be a number`);
    return n;
  };
  const scale = number("scale", given.scale ?? 1, true);
  if (scale === 0) throw new Error("scale must not be 0");
  const unit = String(given.unit ?? "").trim();
  if (unit.length > maxUnitLength) throw new Error(`unit must be at most ${maxUnitLength} characters`);
  const low = number("low limit", given.low, false);
  const high = number("high limit", given.high, false);
  if (low !== null && high !== null && low > high) throw new Error("the low limit is above the high limit");
  const activationEnergy = number("activation energy", given.activationEnergy ?? defaultActivationEnergy, true);
  if (activationEnergy <= 0) throw new Error("activation energy must be above 0");
  return {scale, offset: number("offset", given.offset ?? 0, true), unit, low, high, activationEnergy};
}

// The settings as a JSON file's text, and back; import keeps only keys of
// the three kinds and settings that check.
export function settingsJson(settings) {
  return `${JSON.stringify({version: settingsVersion, settings}, null, 2)}\n`;
}

export function parseSettings(text) {
  const data = JSON.parse(text);
  if (!data || data.version !== settingsVersion || typeof data.settings !== "object" || data.settings === null) {
    throw new Error(`not a logger2csv unit settings file (version ${settingsVersion})`);
  }
  const settings = {};
  for (const [key, value] of Object.entries(data.settings)) {
    if (/^clock:/.test(key)) settings[key] = checkedClockOffset(value);
    else if (/^(logger|recording):/.test(key)) settings[key] = checkedSetting(value);
    else throw new Error(`unknown setting ${JSON.stringify(key)}`);
  }
  return settings;
}

// The kelvin of a temperature in a unit, or null for a unit that is no
// temperature.
export function kelvin(value, unit) {
  const u = unit.replace(/\s/g, "").toLowerCase();
  if (u === "°c" || u === "degc" || u === "c" || u === "℃") return value + 273.15;
  if (u === "°f" || u === "degf" || u === "f" || u === "℉") return (value - 32) * 5 / 9 + 273.15;
  if (u === "k" || u === "kelvin") return value;
  return null;
}

// A temperature in kelvin back in `unit` (one kelvin() knows).
export function fromKelvin(k, unit) {
  const zero = kelvin(0, unit);
  const step = kelvin(1, unit) - zero;
  return (k - zero) / step;
}

export function isTemperature(unit) {
  return kelvin(0, unit ?? "") !== null;
}
