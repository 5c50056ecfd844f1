// Times the worker's listing of a file (4 MiB slices, as the page reads it)
// with two builds of the page's converter, alternating, and prints medians of
// 14 rounds after one untimed. A converter without piece_stamp_seconds (a
// page before the listing carried the stamps' dates) lists without them.
//
// Usage: node bench/web-listing.mjs A.wasm B.wasm logger.bin
//   e.g. build/make_logger_bin field /tmp/field.bin 40000 20261211
import {readFileSync} from "node:fs";
import {converterOf} from "../web/test/helpers.js";
import {listSlice} from "../web/worker/listing.js";

function load(path) {
  const converter = converterOf(readFileSync(path));
  if (!converter.exports.piece_stamp_seconds) converter.stampSeconds = (count) => new Float64Array(2 * count);
  return converter;
}

const [a, b, input] = process.argv.slice(2);
const converters = [load(a), load(b)];
const file = new Uint8Array(readFileSync(input));
const sliceBytes = 4 * 1024 * 1024;

async function listed(converter) {
  const started = performance.now();
  let recordings = 0;
  for (let at = 0; at < file.length; at += sliceBytes) {
    recordings += (await listSlice(converter, file.subarray(at, at + sliceBytes), at)).recordings.length / 3;
  }
  return [performance.now() - started, recordings];
}

const times = [[], []];
for (let round = 0; round < 15; round++) {
  for (const k of round % 2 ? [1, 0] : [0, 1]) {
    const [ms, recordings] = await listed(converters[k]);
    if (round === 0) console.log(`${[a, b][k]}: ${recordings} recordings`);
    else times[k].push(ms);
  }
}
const median = (values) => values.sort((x, y) => x - y)[values.length >> 1];
console.log(`median ms: A ${median(times[0]).toFixed(1)}, B ${median(times[1]).toFixed(1)}`);
