// logger.csv written straight to a file on disk as it is made, where the
// browser offers a save picker (showSaveFilePicker: Chromium's engine, also
// on file://). The user picks the file first (a picker opens only from a
// click); the next file opened then writes its logger.csv there a part at
// a time, so that no copy of the whole of it is kept in the page. Elsewhere
// (Firefox, WebKit) logger.csv is made into a Blob and saved by its button.

// Whether this browser offers the save picker.
export const pickerOffered = (scope = globalThis) => typeof scope.showSaveFilePicker === "function";

// Asks where logger.csv goes: the chosen FileSystemFileHandle, or null when
// the user cancelled the picker. Other failures are thrown.
export async function pickCsvFile(scope = globalThis) {
  try {
    return await scope.showSaveFilePicker({suggestedName: "logger.csv",
      types: [{description: "CSV", accept: {"text/csv": [".csv"]}}]});
  } catch (error) {
    if (error?.name === "AbortError") return null;
    throw error;
  }
}

// A writer of `handle`'s file, opened at once: write(bytes) writes the next
// part (resolving once written), close() completes the file, abort() leaves
// it unfinished. A failure is thrown by the call it happens in and by every
// call after, said for people.
export function diskWriter(handle) {
  let failure = null;
  const failed = (error) => {
    failure ??= new Error(`logger.csv could not be written to ${handle.name}: ${(error && error.message) || error}`);
    throw failure;
  };
  const opened = Promise.resolve().then(() => handle.createWritable()).then((writable) => writable.getWriter());
  opened.catch(() => {});  // told by the first call
  let bytes = 0;
  return {
    name: handle.name,
    bytes: () => bytes,
    async write(part) {
      if (failure) throw failure;
      try {
        await (await opened).write(part);
        bytes += part.byteLength;
      } catch (error) {
        failed(error);
      }
    },
    async close() {
      if (failure) throw failure;
      try {
        await (await opened).close();
      } catch (error) {
        failed(error);
      }
    },
    abort() {
      opened.then((writer) => writer.abort()).catch(() => {});
    },
  };
}
