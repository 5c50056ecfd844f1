// Every converted file's logger.csv in one zip, stored as it is (CSV is
// already what a user opens; storing keeps the making as fast as reading),
// each read a part at a time so that no logger.csv is held twice.
import {Zip, ZipPassThrough} from "fflate";

// A zip without its 64-bit extension (fflate writes none) holds files and
// offsets below 4 GiB: beyond, its sizes would wrap and the zip be broken.
export const zipMostBytes = 2 ** 32 - 1;

// A Blob of a zip holding `entries` ({name, blob}), in that order. Throws,
// with a message for the user, where they would not fit.
export async function zipOf(entries) {
  const total = entries.reduce((sum, {name, blob}) => sum + blob.size + 2 * (name.length + 100), 0);
  if (total >= zipMostBytes) {
    throw new Error("These logger.csv files are too large together for one zip (4 GiB): save each alone.");
  }
  const out = [];
  let failure = null;
  const zip = new Zip((error, chunk) => {
    if (error) failure = error;
    else out.push(chunk);
  });
  for (const {name, blob} of entries) {
    const entry = new ZipPassThrough(name);
    zip.add(entry);
    const reader = blob.stream().getReader();
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      entry.push(value);
    }
    entry.push(new Uint8Array(0), true);
  }
  zip.end();
  if (failure) throw failure;
  return new Blob(out, {type: "application/zip"});
}
