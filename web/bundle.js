// Bundles the page's modules (src/main.js and what it imports, with the chart
// library) into one script for the page, and the worker's (worker/protocol.js
// and what it imports) into the worker's script: node bundle.js PAGE_OUTPUT
// WORKER_OUTPUT. esbuild's own API, which finds its platform's binary
// itself, so that the package's install script need not run.
import {build} from "esbuild";

const [page, worker] = process.argv.slice(2);
if (!page || !worker) {
  console.error("usage: node bundle.js PAGE_OUTPUT WORKER_OUTPUT");
  process.exit(2);
}
const source = (path) => new URL(path, import.meta.url).pathname;
const common = {
  bundle: true,
  // A classic script each: the page's inline script, and the worker's, which
  // runs from a blob: URL as a classic worker.
  format: "iife",
  // Names are kept, so that a profile or an error from a user names the
  // page's functions.
  minifyWhitespace: true,
  minifySyntax: true,
  logLevel: "warning",
};
await Promise.all([
  build({
    ...common,
    entryPoints: [source("src/main.js")],
    legalComments: "none",  // uPlot's license is in the page's footer
    // navigator with a usable language tag (see src/language.js).
    define: {navigator: "pageNavigator"},
    inject: [source("src/language.js")],
    outfile: page,
  }),
  build({
    ...common,
    entryPoints: [source("worker/protocol.js")],
    outfile: worker,
  }),
]);
