// The form that sets a recording's unit and limits, and the settings it
// keeps (settings_store.js): applied to or removed from the first shown
// recording or its logger, saved to and loaded from a file. The plot is
// drawn again after each change.

import {checkedSetting, defaultSetting, isTemperature, formulaText, clockKey, offsetSeconds, offsetText}
  from "./units.js";
import {createSettingsStore, settingKey} from "./settings_store.js";
import {download} from "./download.js";

const fields = ["scale", "offset", "unit", "low", "high", "energy"];
const fileName = "logger2csv-units.json";

function input(name) {
  return document.getElementById(`units-${name}`);
}

// The form's setting; throws with a message for the user.
function readSetting() {
  return checkedSetting({scale: input("scale").value, offset: input("offset").value, unit: input("unit").value,
    low: input("low").value, high: input("high").value, activationEnergy: input("energy").value});
}

// Fills the form from `setting` (the identity for null), for the recording
// named in `title`, with `scope` "logger" or "recording".
function showSetting(setting, scope, title) {
  const shown = setting ?? defaultSetting();
  const values = {scale: shown.scale, offset: shown.offset, unit: shown.unit, low: shown.low ?? "",
    high: shown.high ?? "", energy: shown.activationEnergy};
  for (const name of fields) input(name).value = String(values[name]);
  document.getElementById("units-scope").value = scope;
  document.getElementById("units-for").textContent = title;
  showEnergy();
}

// The activation energy matters only for temperatures.
function showEnergy() {
  input("energy").closest("label").hidden = !isTemperature(input("unit").value);
}

function scope() {
  return document.getElementById("units-scope").value;
}

// The panel over `storage()` (localStorage: see createSettingsStore()).
// `target()` is the recording the form edits (the first shown, or null),
// `changed()` is called once a setting changed, here or in another tab. Returns
// settingFor(recording), the setting a recording is shown in, and show(),
// which fills the form for the target. The clock form sets the clock offset
// of the file shown (`file()`, its label, or null), kept with the settings:
// clockOffset(label).
export function createUnitsPanel({storage, target, changed, file = () => null}) {
  const clockForm = document.getElementById("clock-form");
  const clockInput = document.getElementById("clock-offset");
  const clockMessage = document.getElementById("clock-message");
  const form = document.getElementById("units-form");
  const message = document.getElementById("units-message");
  const importer = document.getElementById("units-import");
  const store = createSettingsStore(storage, () => {
    message.textContent = "The browser keeps no settings for this page; save them as a file.";
  }, {events: window, changedElsewhere: () => changed()});

  function show() {
    const label = file();
    document.getElementById("clock-for").textContent = label ?? "–";
    clockInput.value = label === null ? "" : offsetText(store.clockOffset(label));
    const recording = target();
    if (!recording) return;
    const {setting, scope: kind} = store.editedSetting(recording);
    showSetting(setting, kind, `${recording.header}${kind === "recording" ? `, started ${recording.startText}` : ""}`);
  }

  // The key of the target's setting in the scope chosen, or null (and a word
  // why) with no recording shown.
  function targetKey() {
    const recording = target();
    if (!recording) message.textContent = "Choose a recording first.";
    return recording ? settingKey(recording, scope()) : null;
  }

  form.addEventListener("submit", (event) => {
    event.preventDefault();
    const key = targetKey();
    if (!key) return;
    try {
      const setting = readSetting();
      store.set(key, setting);
      message.textContent = `Applied: ${formulaText(setting)}.`;
      changed();
    } catch (error) {
      message.textContent = `Not applied: ${error.message}.`;
    }
  });
  document.getElementById("units-remove").addEventListener("click", () => {
    const key = targetKey();
    if (!key) return;
    store.remove(key);
    message.textContent = "Removed: raw values.";
    changed();
  });
  input("unit").addEventListener("input", showEnergy);
  document.getElementById("units-export").addEventListener("click", () => {
    download(new Blob([store.json()], {type: "application/json"}), fileName);
  });
  importer.addEventListener("change", async () => {
    const file = importer.files[0];
    importer.value = "";
    if (!file) return;
    try {
      const count = store.load(await file.text());
      message.textContent = `Loaded ${count} setting(s) from ${file.name}.`;
      changed();
    } catch (error) {
      message.textContent = `${file.name} was not loaded: ${error.message}.`;
    }
  });

  clockForm.addEventListener("submit", (event) => {
    event.preventDefault();
    const label = file();
    if (label === null) {
      clockMessage.textContent = "Choose a logger.bin first.";
      return;
    }
    const seconds = offsetSeconds(clockInput.value);
    if (Number.isNaN(seconds)) {
      clockMessage.textContent = "Not applied: write the offset as hours and minutes, +1:00 or -0:30, " +
        "at most a week.";
      return;
    }
    if (seconds === 0) store.remove(clockKey(label));
    else store.set(clockKey(label), {seconds});
    clockInput.value = offsetText(seconds);
    clockMessage.textContent = seconds === 0 ? `${label}: its own clock.` :
      `${label}: its times shifted by ${offsetText(seconds)}.`;
    changed();
  });

  return {settingFor: store.settingFor, clockOffset: store.clockOffset, show};
}
