// The conversion as the page shows it: the choosers (files, a folder, files
// added) and the drop zone, the open files with their states, the progress,
// the status and body[data-state] (idle, converting, done or error: the
// page's, done once every file is), dataset.listed once the recordings of
// the file shown are listed, its console lines and logger.csv's button and
// size. It shows what the files tell it; the conversions themselves are
// open_files.js's.

import {plural} from "./list.js";
import {blockSize} from "./reading.js";
import {loggerFilesOf} from "./file_labels.js";
import {pickerOffered, pickCsvFile} from "./csv_to_disk.js";

// What a file held, when that is not simply recordings: none at all (an
// empty file, or one that is no logger.bin), and a cut-off end, which the
// converter does not read. `count` recordings were listed.
export function fileRemarks(name, size, count) {
  const remarks = [];
  if (size === 0) {
    remarks.push(`${name} is empty: there is nothing to convert. A logger.bin holds a data logger's ` +
      `recordings, one block of ${blockSize} bytes each.`);
  } else if (count === 0) {
    remarks.push(`${name} holds no recordings: is this a logger.bin? A logger.bin holds a data logger's ` +
      `recordings, one block of ${blockSize} bytes each, and ` +
      `${size < blockSize ? "this file is shorter than one block." : "none of its blocks is one."}`);
  }
  const rest = size % blockSize;
  if (rest === 1) remarks.push("The last byte is not a whole block and was not read.");
  else if (rest > 1) remarks.push(`The last ${rest} bytes are not a whole block and were not read.`);
  return remarks.join(" ");
}

// The files and folders of a drop, as {file, path}: a file dropped alone
// whatever its name (path ""), and every logger.bin beneath a folder dropped,
// by its path from the folder dropped (its name first). The drop's items are
// taken at once, while the event is handled (they go after it); a file
// dropped alone is taken as the item's file (WebKit gives no file of the
// entry of a file a script dropped). Engines without items give the files
// alone.
export async function droppedFiles(dataTransfer) {
  const items = [...(dataTransfer.items ?? [])].filter((item) => item.kind === undefined || item.kind === "file");
  if (items.length === 0) return [...dataTransfer.files].map((file) => ({file, path: ""}));
  const folders = [];
  const alone = [];
  for (const item of items) {
    const entry = item.webkitGetAsEntry?.() ?? null;
    if (entry?.isDirectory) folders.push(entry);
    else {
      const file = item.getAsFile();
      if (file) alone.push({file, path: ""});
    }
  }
  const found = [];
  const walk = async (entry, path) => {
    if (entry.isFile) {
      const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
      found.push({file, path});
    } else if (entry.isDirectory) {
      const reader = entry.createReader();
      // A directory's entries come a batch at a time, until an empty one.
      for (;;) {
        const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
        if (batch.length === 0) break;
        for (const child of batch) await walk(child, `${path}/${child.name}`);
      }
    }
  };
  for (const folder of folders) await walk(folder, folder.name);
  return [...alone, ...loggerFilesOf(found)];
}

// The state of the page's files together: converting while any is waiting
// or converting, else error when any failed, else done (idle with none).
export function pageState(states) {
  if (states.length === 0) return "idle";
  if (states.some((state) => state === "waiting" || state === "converting")) return "converting";
  return states.includes("error") ? "error" : "done";
}

// Where a converted file's logger.csv is, and its size.
function csvText(open) {
  if (open.written) return `logger.csv ${plural(open.written.bytes, "byte")} written to ${open.written.name}`;
  return `logger.csv ${plural(open.csv.size, "byte")}${open.diskNote ? ` (${open.diskNote})` : ""}`;
}

// A file's state beside its label.
function stateText(open) {
  if (open.state === "waiting") return "waiting";
  if (open.state === "converting") return `${Math.floor((100 * open.progress) / Math.max(open.file.size, 1))}%`;
  if (open.state === "done") return `done, ${csvText(open)}`;
  return open.message;
}

// `chosen(files, replace, disk)` is called with the files chosen or dropped
// ({file, path} each), to open in place of those open or (replace false)
// beside them, the first's logger.csv written to the file of handle `disk`
// when one was picked (else null); it throws, opening none, with a message
// for the user, when they are more than the page holds; `states()` gives every open file's state; `show(open)` and
// `close(open)` are asked of a file in the list of those open; `saveAll()`
// of the button that saves every logger.csv.
export function createConversionView({chosen, states, show, close, saveAll}) {
  const body = document.body;
  const input = document.getElementById("logger-bin");
  const folder = document.getElementById("logger-folder");
  const adding = document.getElementById("add-files");
  const fileList = document.getElementById("files");
  const saveAllCsv = document.getElementById("save-all-csv");
  const dropZone = document.getElementById("drop-zone");
  const bar = document.getElementById("progress");
  const status = document.getElementById("status");
  const results = document.getElementById("results");
  const saveCsv = document.getElementById("logger-csv");
  const csvSize = document.getElementById("csv-size");
  const summary = document.getElementById("summary");
  const toDisk = document.getElementById("csv-to-disk");

  // Where the picker is offered, logger.csv of the next file opened may be
  // written to a file picked beforehand (see csv_to_disk.js).
  let disk = null;
  toDisk.hidden = !pickerOffered();
  toDisk.addEventListener("click", async () => {
    try {
      disk = await pickCsvFile();
    } catch (error) {
      disk = null;
      status.textContent = `No file can be picked for logger.csv: ${(error && error.message) || error}`;
      return;
    }
    status.textContent = disk ?
      `logger.csv of the next file chosen will be written to ${disk.name} as it is made.` :
      "No file picked for logger.csv: it will be offered for saving once made.";
  });
  function open(files, replace) {
    try {
      chosen(files, replace, disk);
      disk = null;
    } catch (error) {
      status.textContent = (error && error.message) || String(error);
    }
  }

  // The status is the file shown's; body[data-state] the page's.
  function say(message) {
    status.textContent = message;
    pageChanged();
  }

  function pageChanged() {
    body.dataset.state = pageState(states());
  }

  // The choosers let go of their files once taken: choosing the same path
  // again (the logger has added recordings since) is then a change too.
  const taken = (chooser) => {
    const files = [...chooser.files];
    chooser.value = "";
    return files;
  };
  input.addEventListener("change", () => open(taken(input).map((file) => ({file, path: ""})), true));
  adding.addEventListener("change", () => open(taken(adding).map((file) => ({file, path: ""})), false));
  folder.addEventListener("change", () => {
    const files = loggerFilesOf(taken(folder));
    if (files.length === 0) {
      status.textContent = "That folder holds no logger.bin.";
      return;
    }
    open(files, true);
  });
  saveAllCsv.addEventListener("click", async () => {
    try {
      await saveAll();
    } catch (error) {
      status.textContent = (error && error.message) || String(error);
    }
  });
  for (const name of ["dragenter", "dragover"]) {
    dropZone.addEventListener(name, (event) => {
      event.preventDefault();
      dropZone.classList.add("dragging");
    });
  }
  for (const name of ["dragleave", "drop"]) {
    dropZone.addEventListener(name, () => dropZone.classList.remove("dragging"));
  }
  dropZone.addEventListener("drop", async (event) => {
    event.preventDefault();
    let files;
    try {
      files = await droppedFiles(event.dataTransfer);
    } catch (error) {
      status.textContent = `The folder dropped could not be read: ${(error && error.message) || error}`;
      return;
    }
    if (files.length === 0) status.textContent = "Nothing dropped is a logger.bin.";
    else open(files, true);
  });
  // A file dropped anywhere else would make the browser leave the page.
  window.addEventListener("dragover", (event) => event.preventDefault());
  window.addEventListener("drop", (event) => event.preventDefault());

  // The open files' list: each label shows its file, with its state beside
  // it and a button that closes it. Shown with more than one file.
  const fileRows = new Map();  // each open file's row: {item, label, state}

  function fileRow(open) {
    const item = document.createElement("li");
    const label = document.createElement("button");
    label.type = "button";
    label.className = "file-label";
    label.textContent = open.label;
    label.addEventListener("click", () => show(open));
    const state = document.createElement("span");
    state.className = "file-state";
    const closing = document.createElement("button");
    closing.type = "button";
    closing.className = "file-close";
    closing.textContent = "Close";
    closing.setAttribute("aria-label", `Close ${open.label}`);
    closing.addEventListener("click", () => close(open));
    item.append(label, " ", state, " ", closing);
    return {item, label, state};
  }

  function fileChanged(open) {
    const row = fileRows.get(open);
    if (row) {
      row.item.dataset.state = open.state;
      row.state.textContent = stateText(open);
    }
    saveAllCsv.disabled = !fileRows.size || ![...fileRows.keys()].some((other) => other.csv);
    pageChanged();
  }

  function renderFiles(files, shown) {
    const rows = files.map((open) => {
      if (!fileRows.has(open)) fileRows.set(open, fileRow(open));
      return fileRows.get(open);
    });
    for (const open of [...fileRows.keys()]) if (!files.includes(open)) fileRows.delete(open);
    fileList.replaceChildren(...rows.map((row) => row.item));
    for (const open of files) {
      fileRows.get(open).label.setAttribute("aria-pressed", String(open === shown));
      fileChanged(open);
    }
    fileList.hidden = files.length < 2;
    saveAllCsv.hidden = files.length < 2;
    saveAllCsv.disabled = !files.some((open) => open.csv);
    pageChanged();
  }

  let listedAll = 0;  // the recordings listed of every file

  // What the page showed of the file shown last.
  function forgetShown() {
    summary.textContent = "";
    saveCsv.hidden = true;
    csvSize.textContent = "";
    results.hidden = listedAll === 0;
    delete body.dataset.listed;
  }

  return {
    renderFiles,
    fileChanged,
    // The files' recordings listed are now `count`: the list, the plot and
    // the file shown's logger.csv are shown while there are any.
    listChanged(count) {
      listedAll = count;
      results.hidden = count === 0 && saveCsv.hidden;
    },
    // No file shown: every file was closed.
    cleared() {
      forgetShown();
      bar.hidden = true;
      say("");
    },
    // A new file: everything of the last one goes.
    started(file) {
      forgetShown();
      bar.hidden = false;
      bar.max = Math.max(file.size, 1);
      bar.value = 0;
      say(`Reading ${file.name}…`);
    },
    progress(bytes) {
      bar.value = bytes;
    },
    // A slice listed. A text node a slice, in the hidden results: 18 MB of
    // console lines set at once held the page's thread for a tenth of a
    // second.
    listed(message) {
      summary.append(message.console);
    },
    // The recordings (`count` of them) are listed: shown while logger.csv
    // is made. A file of none (empty, or no logger.bin) shows its message
    // alone: an empty list, plot and statistics would only hide it.
    allListed(file, count) {
      results.hidden = count === 0 && listedAll === 0;
      body.dataset.listed = "true";
      say(count > 0 ?
        `${plural(count, "recording")} listed; making logger.csv from ${file.name}…` :
        fileRemarks(file.name, file.size, count));
    },
    // logger.csv of the file shown (`open`, see open_files.js) is made:
    // offered for saving, unless it is empty or went to disk.
    finished(open, count) {
      const {csv, file} = open;
      saveCsv.hidden = !csv || csv.size === 0;
      csvSize.textContent = !csv || csv.size === 0 ? "" : `(${plural(csv.size, "byte")})`;
      bar.hidden = true;
      const remarks = fileRemarks(file.name, file.size, count);
      const where = open.written ? ` ${csvText(open)}.` : open.diskNote ? ` ${open.diskNote}` : "";
      say(count === 0 ? remarks :
        `${plural(count, "recording")} converted.${where}${remarks ? ` ${remarks}` : ""}`);
    },
    failed(message) {
      bar.hidden = true;
      say(message);
    },
  };
}
