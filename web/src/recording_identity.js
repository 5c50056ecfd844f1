// Which recording is which once several files are open: a recording is
// known by its file and its block. `file` is the label of its file among
// those open (see file_labels.js; labels never repeat among them) and
// `fileOrder` that file's place in the files open; a recording of a file
// open alone may have neither, and is then known by its block's offset
// alone, as before files were opened together.

// The recording's key: its block's offset, after its file's label where it
// has one. A NUL never appears in a label (no file name holds one).
export function recordingKey(recording) {
  return recording.file ? `${recording.file}\0${recording.offset}` : String(recording.offset);
}

// The key of sample `index` of a recording: "offset:index" for a file open
// alone, as the exports' points have always been written.
export function sampleKey(recording, index) {
  return `${recordingKey(recording)}:${index}`;
}

// A recording as the readout, the table and the report name it: its
// header, after its file's label when `several` files' recordings are shown
// together.
export function recordingName(recording, several) {
  return several ? `${recording.file}: ${recording.header}` : recording.header;
}

// Recordings in file order: the files in the order they are open, each
// file's recordings in the order of their blocks.
export function compareRecordings(a, b) {
  return (a.fileOrder ?? 0) - (b.fileOrder ?? 0) || a.offset - b.offset;
}

// The files the recordings come from, in the order they are open: their
// labels, none for recordings of a file open alone.
export function filesOf(recordings) {
  const labels = new Map();
  for (const recording of recordings) {
    if (recording.file && !labels.has(recording.file)) labels.set(recording.file, recording.fileOrder ?? 0);
  }
  return [...labels].sort((a, b) => a[1] - b[1]).map(([label]) => label);
}
