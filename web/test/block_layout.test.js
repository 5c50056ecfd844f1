import {test} from "node:test";
import assert from "node:assert/strict";
import {readFileSync} from "node:fs";
import * as layout from "../src/block_layout.js";

test("the page's block layout is the converter's, name for name", () => {
  const header = readFileSync(new URL("../../src/recording.hpp", import.meta.url), "utf8");
  const names = {block_size: "blockSize", header_text_length: "headerTextLength", start_stamp_offset: "startStampOffset", stop_stamp_offset: "stopStampOffset",
    time_stamp_size: "timeStampSize", sample_count_offset: "sampleCountOffset", samples_offset: "samplesOffset"};
  for (const [cpp, js] of Object.entries(names)) {
    const value = header.match(new RegExp(`constexpr std::size_t ${cpp} = (\\d+);`));
    assert.ok(value, cpp);
    assert.equal(layout[js], Number(value[1]), js);
  }
  assert.deepEqual(Object.keys(layout).sort(), Object.values(names).sort());
});
