// Every converted file's logger.csv in one zip, stored as it is (CSV is
// already what a user opens; storing keeps the making as fast as reading),
// each read a part at a time so that no logger.csv is held twice.
import {Zip, ZipPassThrough} from "fflate";

// A Blob of a zip holding `entries` ({name, blob}), in that order.
export async function zipOf(entries) {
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
