// The unit settings (see units.js), by logger or recording, kept in the
// browser's storage for this page and saved to or loaded from a file. The
// one owner of the settings: the others ask it for a recording's setting.

import {settingFor, loggerKey, recordingKey, clockKey, settingsJson, parseSettings} from "./units.js";

export const storageKey = "logger2csv-units";

// The key a setting of `recording` ({header, startText}) is kept under, for
// `scope` "recording" (its own) or "logger" (every recording of its logger).
export function settingKey(recording, scope) {
  return scope === "recording" ? recordingKey(recording.header, recording.startText) : loggerKey(recording.header);
}

// The settings in `storage()` (localStorage, or a stand-in; asked for
// within a try, since a browser may refuse a page its storage outright):
// storage that refuses them, or holds what is no settings file, gives
// none. `refused()` is called when a change could not be kept there (it
// still holds for the page). Another tab's save, told as a "storage"
// event on `events` (the page's window), is taken as this page's settings,
// so that its next save keeps them; `changedElsewhere()` is then called.
export function createSettingsStore(storage, refused = () => {}, {events = null, changedElsewhere = () => {}} = {}) {
  let settings = load();
  // The other tab keeps them all (its own as well as this page's, taken the
  // same way), so they replace this page's: its removals hold too. A null
  // key is the storage emptied.
  events?.addEventListener("storage", (event) => {
    if (event.key !== storageKey && event.key !== null) return;
    settings = load();
    changedElsewhere();
  });

  function load() {
    try {
      const text = storage().getItem(storageKey);
      return text ? parseSettings(text) : {};
    } catch {
      return {};  // storage refused, or a file from elsewhere: no settings
    }
  }

  function keep(next) {
    settings = next;
    try {
      storage().setItem(storageKey, settingsJson(settings));
    } catch {
      refused();
    }
  }

  return {
    // The setting a recording is shown in: its own, else its logger's, else
    // null.
    settingFor: (recording) => settingFor(settings, recording.header, recording.startText),
    // The clock offset of the file labelled `label`, in seconds (0 for none).
    clockOffset: (label) => settings[clockKey(label)]?.seconds ?? 0,
    // The recording's own setting and its scope ("recording"), else its
    // logger's ("logger", the setting null when there is none).
    editedSetting(recording) {
      const own = settings[settingKey(recording, "recording")];
      return own ? {setting: own, scope: "recording"} :
        {setting: settings[settingKey(recording, "logger")] ?? null, scope: "logger"};
    },
    set: (key, setting) => keep({...settings, [key]: setting}),
    remove: (key) => keep(Object.fromEntries(Object.entries(settings).filter(([k]) => k !== key))),
    // Settings loaded from a file's text, added to the others (replacing
    // those of the same keys); throws with a message for the user. Returns
    // how many the file held.
    load(text) {
      const loaded = parseSettings(text);
      keep({...settings, ...loaded});
      return Object.keys(loaded).length;
    },
    json: () => settingsJson(settings),
  };
}
