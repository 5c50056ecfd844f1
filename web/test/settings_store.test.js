import {test} from "node:test";
import assert from "node:assert/strict";
import {createSettingsStore, settingKey, storageKey} from "../src/settings_store.js";
import {settingsJson, loggerKey, recordingKey, clockKey, defaultActivationEnergy} from "../src/units.js";

const celsius = {scale: 0.25, offset: 5, unit: "°C", low: 2, high: 8, activationEnergy: defaultActivationEnergy};
const kelvin = {...celsius, unit: "K", offset: 278.15, low: null, high: null};
const wave = {header: "LoggeWAVE-200", startText: "14/2/3 10:15:0"};
const waveLater = {header: "LoggeWAVE-200", startText: "14/2/4 10:15:0"};
const other = {header: "LoggeOTHER-01", startText: "14/2/3 10:15:0"};

// Storage like the browser's, which may refuse reads or writes.
function memory({text = null, refuseReads = false, refuseWrites = false} = {}) {
  const items = new Map(text === null ? [] : [[storageKey, text]]);
  return {
    items,
    getItem(key) {
      if (refuseReads) throw new Error("SecurityError");
      return items.get(key) ?? null;
    },
    setItem(key, value) {
      if (refuseWrites) throw new Error("QuotaExceededError");
      items.set(key, value);
    },
  };
}

test("a recording is shown in its own setting, else its logger's, and the form edits the one it has", () => {
  const storage = memory();
  const store = createSettingsStore(() => storage);
  assert.equal(store.settingFor(wave), null);
  assert.deepEqual(store.editedSetting(wave), {setting: null, scope: "logger"});
  store.set(settingKey(wave, "logger"), celsius);
  store.set(settingKey(wave, "recording"), kelvin);
  assert.deepEqual(store.settingFor(wave), kelvin);
  assert.deepEqual(store.settingFor(waveLater), celsius);
  assert.equal(store.settingFor(other), null);
  assert.deepEqual(store.editedSetting(wave), {setting: kelvin, scope: "recording"});
  assert.deepEqual(store.editedSetting(waveLater), {setting: celsius, scope: "logger"});
  assert.equal(settingKey(wave, "recording"), recordingKey(wave.header, wave.startText));
  assert.equal(settingKey(wave, "logger"), loggerKey(wave.header));
  // Kept in the storage: a page opened later has them.
  assert.deepEqual(createSettingsStore(() => storage).settingFor(wave), kelvin);
  store.remove(settingKey(wave, "recording"));
  assert.deepEqual(store.settingFor(wave), celsius);
  assert.deepEqual(createSettingsStore(() => storage).settingFor(wave), celsius);
  assert.equal(store.json(), settingsJson({[loggerKey(wave.header)]: celsius}));
});

test("a settings file adds to the settings, its own replacing those of the same keys; one that is none changes nothing", () => {
  const storage = memory();
  const store = createSettingsStore(() => storage);
  store.set(settingKey(wave, "logger"), celsius);
  store.set(settingKey(other, "logger"), celsius);
  const count = store.load(settingsJson({[loggerKey(wave.header)]: kelvin, [recordingKey(other.header, other.startText)]:
    kelvin}));
  assert.equal(count, 2);
  assert.deepEqual(store.settingFor(wave), kelvin);
  assert.deepEqual(store.settingFor(other), kelvin);
  assert.deepEqual(store.settingFor({...other, startText: "1/1/1 0:0:0"}), celsius);
  const kept = store.json();
  for (const bad of ["not json", '{"version": 2, "settings": {}}', '{"version": 1, "settings": {"logger:x": {"scale": 0}}}']) {
    assert.throws(() => store.load(bad));
    assert.equal(store.json(), kept, bad);
  }
  assert.equal(storage.items.get(storageKey), kept);
});

test("storage that refuses, or holds no settings, gives none; a change it refuses still holds for the page", () => {
  const cases = [
    ["nothing stored", () => memory()],
    ["no settings file", () => memory({text: '{"version": 9}'})],
    ["not JSON", () => memory({text: "{"})],
    ["reads refused", () => memory({text: settingsJson({[loggerKey(wave.header)]: celsius}), refuseReads: true})],
    ["no storage at all", () => { throw new Error("SecurityError"); }],
  ];
  for (const [name, storage] of cases) {
    assert.equal(createSettingsStore(storage).settingFor(wave), null, name);
  }
  let refusals = 0;
  const store = createSettingsStore(() => memory({refuseWrites: true}), () => { refusals += 1; });
  store.set(settingKey(wave, "logger"), celsius);
  assert.equal(refusals, 1);
  assert.deepEqual(store.settingFor(wave), celsius);
  const stored = memory({text: settingsJson({[loggerKey(wave.header)]: celsius})});
  assert.deepEqual(createSettingsStore(() => stored).settingFor(waveLater), celsius);
});

test("settings saved in another tab are taken before this one saves, so neither tab's are lost", () => {
  // Two tabs over one storage: the browser tells each of the other's saves
  // with a storage event (not of its own).
  const storage = memory();
  const windows = [new EventTarget(), new EventTarget()];
  const taken = [0, 0];
  const tabs = windows.map((events, k) => createSettingsStore(() => storage, () => {}, {events,
    changedElsewhere: () => { taken[k] += 1; }}));
  function save(k, change) {
    const before = storage.items.get(storageKey) ?? null;
    change(tabs[k]);
    windows[1 - k].dispatchEvent(Object.assign(new Event("storage"),
      {key: storageKey, oldValue: before, newValue: storage.items.get(storageKey) ?? null}));
  }
  save(0, (tab) => tab.set(settingKey(wave, "logger"), celsius));
  assert.deepEqual(tabs[1].settingFor(wave), celsius, "taken on the event");
  save(1, (tab) => tab.set(settingKey(other, "logger"), kelvin));
  for (const tab of tabs) assert.deepEqual([tab.settingFor(wave), tab.settingFor(other)], [celsius, kelvin]);
  // A removal in one tab is taken by the other, not brought back by its next save.
  save(0, (tab) => tab.remove(settingKey(wave, "logger")));
  save(1, (tab) => tab.set(settingKey(waveLater, "recording"), kelvin));
  assert.deepEqual([tabs[0].settingFor(wave), tabs[0].settingFor(waveLater)], [null, kelvin]);
  assert.deepEqual(taken, [2, 2]);
  // Another key's change, or this store's storage emptied elsewhere.
  windows[0].dispatchEvent(Object.assign(new Event("storage"), {key: "something-else", newValue: "{"}));
  assert.deepEqual(tabs[0].settingFor(other), kelvin);
  storage.items.clear();
  windows[0].dispatchEvent(Object.assign(new Event("storage"), {key: null, newValue: null}));
  assert.equal(tabs[0].settingFor(other), null);
  assert.deepEqual(taken, [3, 2]);
});

test("a file's clock offset is kept by its label with the settings, 0 for a file without one", () => {
  const storage = memory();
  const store = createSettingsStore(() => storage);
  assert.equal(store.clockOffset("loggers/van/logger.bin"), 0);
  store.set(clockKey("loggers/van/logger.bin"), {seconds: 5400});
  assert.equal(store.clockOffset("loggers/van/logger.bin"), 5400);
  assert.equal(store.clockOffset("logger.bin"), 0);
  assert.equal(createSettingsStore(() => storage).clockOffset("loggers/van/logger.bin"), 5400, "kept");
  assert.equal(store.settingFor({header: "loggers/van/logger.bin", startText: ""}), null, "no unit setting");
});
