// The form that sets a recording's unit and limits: read into a checked
// setting, filled from one. It keeps nothing; the wiring stores settings.

import {checkedSetting, defaultSetting, isTemperature} from "./units.js";

const fields = ["scale", "offset", "unit", "low", "high", "energy"];

function input(name) {
  return document.getElementById(`units-${name}`);
}

// The form's setting; throws with a message for the user.
export function readSetting() {
  return checkedSetting({scale: input("scale").value, offset: input("offset").value, unit: input("unit").value,
    low: input("low").value, high: input("high").value, activationEnergy: input("energy").value});
}

// Fills the form from `setting` (the identity for null), for the recording
// named in `title`, with `scope` "logger" or "recording".
export function showSetting(setting, scope, title) {
  const shown = setting ?? defaultSetting();
  const values = {scale: shown.scale, offset: shown.offset, unit: shown.unit, low: shown.low ?? "",
    high: shown.high ?? "", energy: shown.activationEnergy};
  for (const name of fields) input(name).value = String(values[name]);
  document.getElementById("units-scope").value = scope;
  document.getElementById("units-for").textContent = title;
  showEnergy();
}

// The activation energy matters only for temperatures.
export function showEnergy() {
  input("energy").closest("label").hidden = !isTemperature(input("unit").value);
}

export function scope() {
  return document.getElementById("units-scope").value;
}
