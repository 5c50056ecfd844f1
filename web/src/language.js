// The navigator the chart library sees: the browser's, with a language it
// can format numbers in. WebKitGTK started without a locale (LANG unset or
// C) reports the language "C", for which Intl.NumberFormat throws, and the
// library asks for one when it is loaded, before anything else of the page
// runs. bundle.js puts this object in place of the name `navigator` in the
// page's code and the library's (globalThis.navigator is the browser's).
function usable(tag) {
  try {
    new Intl.NumberFormat(tag);
    return tag;
  } catch {
    return "en";
  }
}

export const pageNavigator = {language: usable(globalThis.navigator.language)};
