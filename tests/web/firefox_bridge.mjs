// Firefox ESR driven by puppeteer-core over WebDriver BiDi, for the page's
// tests in Python: one JSON request a line on standard input, one JSON answer
// a line on standard output.
//   {"op": "get", "url": U}                    open a page
//   {"op": "run", "body": B, "args": [...]}    the value of async function body B,
//                                              `args` its arguments
//   {"op": "upload", "selector": S, "paths": [P, ...]}  choose files P in input S
//   {"op": "pdf", "width": W, "height": H}     the page printed to PDF on paper
//                                              W by H ("8.5in"), as base64
// Answers: {"value": V} or {"error": "..."}. The browser closes at the end of
// the input. Usage: node firefox_bridge.mjs WEB_FOLDER [light|dark]: WEB_FOLDER
// is where node_modules is; light or dark sets the pages' colour scheme.
import {createInterface} from "node:readline";
import {pathToFileURL} from "node:url";
import path from "node:path";

const [web, scheme] = process.argv.slice(2);
const {default: puppeteer} = await import(
  pathToFileURL(path.join(web, "node_modules/puppeteer-core/lib/esm/puppeteer/puppeteer-core.js")));
const browser = await puppeteer.launch({
  browser: "firefox",
  executablePath: "/usr/bin/firefox-esr",
  headless: true,
  // Never a connection: no updates, telemetry or remote settings.
  extraPrefsFirefox: {"app.update.enabled": false, "network.connectivity-service.enabled": false,
    ...(scheme ? {"layout.css.prefers-color-scheme.content-override": scheme === "dark" ? 0 : 1} : {})},
});
const page = await browser.newPage();

async function answer(request) {
  if (request.op === "get") {
    await page.goto(request.url);
    return null;
  }
  if (request.op === "run") {
    return page.evaluate(`(async (...args) => { ${request.body} })(...${JSON.stringify(request.args)})`);
  }
  if (request.op === "upload") {
    const input = await page.$(request.selector);
    await input.uploadFile(...request.paths);
    return null;
  }
  if (request.op === "pdf") {
    const pdf = await page.pdf({width: request.width, height: request.height, printBackground: false});
    return Buffer.from(pdf).toString("base64");
  }
  throw new Error(`unknown op ${request.op}`);
}

for await (const line of createInterface({input: process.stdin})) {
  let reply;
  try {
    reply = {value: (await answer(JSON.parse(line))) ?? null};
  } catch (error) {
    reply = {error: String(error && error.stack || error)};
  }
  process.stdout.write(`${JSON.stringify(reply)}\n`);
}
await browser.close();
