// The language the chart library formats numbers in: the browser's, unless
// that is no language tag at all. WebKitGTK started without a locale (LANG
// unset or C) reports "C", for which Intl.NumberFormat throws, and the chart
// library asks for one when it is loaded, before anything else of the page
// runs. bundle.js puts this name in place of navigator.language.
function usable(tag) {
  try {
    new Intl.NumberFormat(tag);
    return tag;
  } catch {
    return "en";
  }
}

export const pageLanguage = usable(navigator.language);
