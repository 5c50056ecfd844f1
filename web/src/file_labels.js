// The files open in the page, told apart: each logger's software writes its
// own logger.bin, so several loggers' files differ only by their folder.

// Whether a file chosen within a folder is a logger's: named logger.bin, in
// any case (a folder copied from Windows may say LOGGER.BIN).
export const isLoggerBin = (name) => name.toLowerCase() === "logger.bin";

// The labels of files being opened, each {name, path} (path: its path in a
// folder chosen or dropped, "" for a file chosen alone), beside the labels
// `open` already shows: the path where there is one, else the name; a label
// already taken gets the first number not taken, "logger.bin (2)".
export function fileLabels(files, open = []) {
  const taken = new Set(open);
  return files.map(({name, path}) => {
    const wanted = path || name;
    let label = wanted;
    for (let k = 2; taken.has(label); k++) label = `${wanted} (${k})`;
    taken.add(label);
    return label;
  });
}

// The files of a folder chosen (File objects with webkitRelativePath) or
// dropped ({file, path}), as {file, path}: every logger.bin beneath it, in
// order of path.
export function loggerFilesOf(entries) {
  return entries
    .map((entry) => ("file" in entry ? entry : {file: entry, path: entry.webkitRelativePath || ""}))
    .filter(({file}) => isLoggerBin(file.name))
    .sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
}

// The name a file's logger.csv has in the zip of them all: its label's path
// with the logger.csv the program writes beside a logger.bin, so that each
// logger's CSV lies in its own folder ("truck 1/logger.bin" gives
// "truck 1/logger.csv", "logger.bin (2)" gives "logger (2).csv"); any other
// name gets ".csv" in place of its extension.
export function csvEntryName(label) {
  const slash = label.lastIndexOf("/");
  const folder = label.slice(0, slash + 1);
  const base = label.slice(slash + 1);
  const numbered = /^(.*?)( \(\d+\))$/.exec(base);
  const [name, number] = numbered ? [numbered[1], numbered[2]] : [base, ""];
  const dot = name.lastIndexOf(".");
  return `${folder}${dot > 0 ? name.slice(0, dot) : name}${number}.csv`;
}
