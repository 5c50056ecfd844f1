import {test} from "node:test";
import assert from "node:assert/strict";
import {readFileSync, readdirSync, existsSync} from "node:fs";

// The page's modules and the modules each imports (relative imports only;
// the chart and zip libraries are not the page's).
const source = new URL("../src/", import.meta.url);
const modules = readdirSync(source).filter((name) => name.endsWith(".js"));
const imports = Object.fromEntries(modules.map((name) => [name,
  [...readFileSync(new URL(name, source), "utf8").matchAll(/^(?:import|export)\s[^;]*?\sfrom\s+"\.\/([^"]+)"/gm)]
    .map((match) => match[1])]));

test("the page's modules import only modules that are there, and no module comes back to itself", () => {
  for (const [name, names] of Object.entries(imports)) {
    for (const imported of names) assert.ok(existsSync(new URL(imported, source)), `${name} imports ${imported}`);
  }
  // Depth first: a module met again while it is on the path closes a cycle.
  const done = new Set();
  const visit = (name, path) => {
    assert.ok(!path.includes(name), `a cycle: ${[...path, name].join(" -> ")}`);
    if (done.has(name)) return;
    for (const imported of imports[name] ?? []) visit(imported, [...path, name]);
    done.add(name);
  };
  for (const name of modules) visit(name, []);
  assert.ok(imports["main.js"].length > 0 && done.size === modules.length);
});

test("the messages between page and worker are spelled in messages.js alone, and each way's types are distinct", async () => {
  const {toWorker, fromWorker} = await import("../src/messages.js");
  const types = new Set([...Object.values(toWorker), ...Object.values(fromWorker)]);
  assert.equal(new Set(Object.values(toWorker)).size, Object.keys(toWorker).length);
  assert.equal(new Set(Object.values(fromWorker)).size, Object.keys(fromWorker).length);
  for (const folder of ["../src/", "../worker/"]) {
    const at = new URL(folder, import.meta.url);
    for (const name of readdirSync(at).filter((n) => n.endsWith(".js") && n !== "messages.js")) {
      const text = readFileSync(new URL(name, at), "utf8");
      for (const [, quoted] of text.matchAll(/(?:type\s*:\s*|\.type\s*[!=]==?\s*)"([^"]*)"/g)) {
        assert.ok(!types.has(quoted), `${folder}${name} spells the message type "${quoted}"`);
      }
    }
  }
});
