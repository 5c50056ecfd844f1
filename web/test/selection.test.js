import {test} from "node:test";
import assert from "node:assert/strict";
import {noSelection, only, extend, toggle, moveFocus, isSelected, sameIndices, afterKey, afterClick, inserted,
  removed} from "../src/selection.js";

const count = 10, most = 4;

test("clicks and keys as in a file manager, each step from the one before", () => {
  // [step, expected indices, anchor, focus]
  const steps = [
    [(s) => only(2, count), [2], 2, 2],
    [(s) => extend(s, 4, count, most), [2, 3, 4], 2, 4],
    [(s) => extend(s, 0, count, most), [0, 1, 2], 2, 0],   // Shift again: a new run from the same anchor
    [(s) => toggle(s, 1, count, most), [0, 2], 1, 1],      // Ctrl: one row out, the rest kept
    [(s) => toggle(s, 8, count, most), [0, 2, 8], 8, 8],   // rows apart
    [(s) => extend(s, 9, count, most, true), [0, 2, 8, 9], 8, 9],  // Ctrl+Shift: a run added
    [(s) => moveFocus(s, 5, count), [0, 2, 8, 9], 8, 5],
    [(s) => toggle(s, 9, count, most), [0, 2, 8], 9, 9],
    [(s) => toggle(s, 0, count, most), [2, 8], 0, 0],
    [(s) => toggle(s, 2, count, most), [8], 2, 2],
    [(s) => toggle(s, 8, count, most), [], 8, 8],          // the last one out: nothing chosen
    [(s) => extend(s, 20, count, most), [8, 9], 8, 9],     // indices past the end are the last
    [(s) => only(-3, count), [0], 0, 0],
  ];
  let selection = noSelection;
  steps.forEach(([step, indices, anchor, focus], k) => {
    selection = step(selection);
    assert.deepEqual(selection, {anchor, focus, indices}, `step ${k}`);
  });
});

test("no more than the most recordings: runs cut at the anchor, additions refused", () => {
  assert.deepEqual(extend(only(5, count), 0, count, most), {anchor: 5, focus: 2, indices: [2, 3, 4, 5], cut: true});
  assert.deepEqual(extend(only(5, count), 9, count, most), {anchor: 5, focus: 8, indices: [5, 6, 7, 8], cut: true});
  assert.equal(extend(only(5, count), 8, count, most).cut, undefined);  // exactly the most: whole
  const full = extend(only(0, count), 3, count, most);
  const refused = toggle(full, 7, count, most);
  assert.equal(refused.refused, true);
  assert.deepEqual(refused.indices, full.indices);
  assert.equal(extend({anchor: 8, focus: 8, indices: [0, 1, 2, 8]}, 9, count, most, true).refused, true);
  assert.equal(toggle(full, 3, count, most).refused, undefined);  // taking one out is always allowed
  assert.deepEqual(toggle(full, 3, count, most).indices, [0, 1, 2]);
});

test("an empty list has no selection", () => {
  for (const s of [only(0, 0), extend(noSelection, 3, 0, most), toggle(noSelection, 1, 0, most), moveFocus(noSelection, 1, 0)]) {
    assert.deepEqual(s, noSelection);
  }
});

test("membership by binary search agrees with a scan", () => {
  const indices = [0, 3, 4, 9, 17, 1000, 1999];
  const selection = {anchor: 0, focus: 0, indices};
  for (let i = -1; i <= 2001; i++) assert.equal(isSelected(selection, i), indices.includes(i), `${i}`);
  assert.equal(isSelected(noSelection, 0), false);
  assert.ok(sameIndices({indices: [1, 2]}, {indices: [1, 2]}));
  assert.ok(!sameIndices({indices: [1, 2]}, {indices: [1, 3]}));
  assert.ok(!sameIndices({indices: [1]}, {indices: [1, 3]}));
});

test("a click chooses one alone, with Shift the run from the anchor, with Ctrl (or Choose several) one more or less", () => {
  const start = {anchor: 2, focus: 3, indices: [2, 3]};
  // [modifiers, row clicked, expected]
  const cases = [
    [{}, 5, {anchor: 5, focus: 5, indices: [5]}],
    [{shift: true}, 5, {anchor: 2, focus: 5, indices: [2, 3, 4, 5]}],
    [{add: true}, 5, {anchor: 5, focus: 5, indices: [2, 3, 5]}],
    [{add: true}, 3, {anchor: 3, focus: 3, indices: [2]}],
    [{shift: true, add: true}, 0, {anchor: 2, focus: 0, indices: [0, 1, 2, 3]}],
  ];
  for (const [modifiers, index, expected] of cases) {
    assert.deepEqual(afterClick(start, index, {shift: false, add: false, ...modifiers}, count, most), expected,
      JSON.stringify(modifiers));
  }
});

test("keys in the list: moves, runs, Ctrl moving the focus alone, Space and Ctrl+A; other keys left to the browser", () => {
  const pageRows = 3;
  const start = {anchor: 4, focus: 5, indices: [4, 5]};
  const key = (name, modifiers = {}) => ({key: name, shiftKey: false, ctrlKey: false, metaKey: false, ...modifiers});
  // [key, expected: a selection, null (taken, nothing changes) or undefined (not taken)]
  const cases = [
    [key("ArrowDown"), {anchor: 6, focus: 6, indices: [6]}],
    [key("ArrowUp"), {anchor: 4, focus: 4, indices: [4]}],
    [key("PageDown"), {anchor: 8, focus: 8, indices: [8]}],
    [key("PageUp"), {anchor: 2, focus: 2, indices: [2]}],
    [key("Home"), {anchor: 0, focus: 0, indices: [0]}],
    [key("End"), {anchor: 9, focus: 9, indices: [9]}],
    [key("ArrowDown", {shiftKey: true}), {anchor: 4, focus: 6, indices: [4, 5, 6]}],
    [key("End", {shiftKey: true}), {anchor: 4, focus: 7, indices: [4, 5, 6, 7], cut: true}],
    [key("ArrowDown", {ctrlKey: true}), {anchor: 4, focus: 6, indices: [4, 5]}],
    [key("ArrowUp", {metaKey: true}), {anchor: 4, focus: 4, indices: [4, 5]}],
    [key("PageUp", {shiftKey: true, ctrlKey: true}), {anchor: 4, focus: 2, indices: [2, 3, 4, 5]}],
    [key(" "), {anchor: 5, focus: 5, indices: [4]}],
    [key("a", {ctrlKey: true}), {anchor: 0, focus: 3, indices: [0, 1, 2, 3], cut: true}],
    [key("a"), undefined],
    [key("x", {ctrlKey: true}), undefined],
    [key("Tab"), undefined],
  ];
  for (const [pressed, expected] of cases) {
    assert.deepEqual(afterKey(start, pressed, count, pageRows, most), expected, JSON.stringify(pressed));
  }
  assert.equal(afterKey(noSelection, key(" "), count, pageRows, most), null);
  assert.deepEqual(afterKey(noSelection, key("ArrowDown"), count, pageRows, most), {anchor: 0, focus: 0, indices: [0]});
  assert.equal(afterKey(start, key("ArrowDown"), 0, pageRows, most), undefined);
});

test("a file listed or closed among others keeps the same recordings chosen", () => {
  // The recordings as names, the selection as the names chosen: what a
  // file listed or closed must not change but for the closed file's.
  let seed = 11;
  const random = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  for (let round = 0; round < 300; round++) {
    const total = 1 + random(12);
    const names = Array.from({length: total}, (_, k) => `r${k}`);
    const indices = [...new Set(Array.from({length: random(total + 1)}, () => random(total)))].sort((a, b) => a - b);
    const focus = random(total);
    const selection = {anchor: indices[0] ?? focus, focus, indices};
    const chosen = (list, s) => s.indices.map((i) => list[i]);
    // Listed before recording `at`.
    const at = random(total + 1), count = 1 + random(4);
    const added = [...names.slice(0, at), ...Array.from({length: count}, (_, k) => `new${k}`), ...names.slice(at)];
    const after = inserted(selection, at, count);
    assert.deepEqual(chosen(added, after), chosen(names, selection));
    assert.equal(added[after.focus], names[focus]);
    assert.equal(added[after.anchor], names[selection.anchor]);
    // Recordings `from` to `from + gone - 1` closed.
    const from = random(total), gone = 1 + random(total - from);
    const left = [...names.slice(0, from), ...names.slice(from + gone)];
    const kept = removed(selection, from, gone, total);
    assert.deepEqual(chosen(left, kept), chosen(names, selection).filter((name) => left.includes(name)));
    if (left.length === 0) {
      assert.deepEqual(kept, noSelection);
      continue;
    }
    for (const [moved, was] of [[kept.focus, focus], [kept.anchor, selection.anchor]]) {
      // Kept on its recording, or moved to the one after those closed (the
      // last when they ended the list).
      const expected = left.includes(names[was]) ? names[was] : left[Math.min(from, left.length - 1)];
      assert.equal(left[moved], expected, `round ${round}`);
    }
  }
});
