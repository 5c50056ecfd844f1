// Bundles the page's modules (src/main.js and what it imports, with the chart
// library) into one script for the page: node bundle.js OUTPUT. esbuild's
// own API, which finds its platform's binary itself, so that the
// package's install script need not run.
import {build} from "esbuild";

const output = process.argv[2];
if (!output) {
  console.error("usage: node bundle.js OUTPUT");
  process.exit(2);
}
await build({
  entryPoints: [new URL("src/main.js", import.meta.url).pathname],
  bundle: true,
  format: "iife",
  // Names are kept, so that a profile or an error from a user names the
  // page's functions.
  minifyWhitespace: true,
  minifySyntax: true,
  legalComments: "none",  // uPlot's license is in the page's footer
  // navigator with a usable language tag (see src/language.js).
  define: {navigator: "pageNavigator"},
  inject: [new URL("src/language.js", import.meta.url).pathname],
  logLevel: "warning",
  outfile: output,
});
