// The one-page report of what is shown, for the browser's print (and so its
// PDF): made of text nodes only, from what the wiring gives. It claims no
// compliance with any regulation: it states what the file holds.

function element(tag, text, attributes = {}) {
  const made = document.createElement(tag);
  if (text !== undefined && text !== null) made.textContent = text;
  for (const [name, value] of Object.entries(attributes)) made.setAttribute(name, value);
  return made;
}

function table(caption, header, rows) {
  const t = element("table");
  t.append(element("caption", caption));
  const head = element("tr");
  for (const h of header) head.append(element("th", h, {scope: "col"}));
  t.append(element("thead"));
  t.tHead.append(head);
  const body = element("tbody");
  for (const row of rows) {
    const tr = element("tr");
    for (const cell of row) tr.append(element("td", cell));
    body.append(tr);
  }
  t.append(body);
  return t;
}

function list(pairs) {
  const dl = element("dl");
  for (const [term, value] of pairs) {
    const div = element("div");
    div.append(element("dt", term), element("dd", value));
    dl.append(div);
  }
  return dl;
}

// Fills `report` with: title, the file (name, size, SHA-256), the program's
// version and when the report was made; the recordings; the unit setting;
// the statistics and limits of what is shown; the plot (an image URL); the
// excursions.
export function fillReport(report, data) {
  report.replaceChildren(
    element("h2", `logger2csv report: ${data.title}`),
    list([["File", data.fileName], ["Size", data.fileSize], ["Made by", `logger2csv ${data.version}`],
      ["Made", data.made]]),
    element("p", `SHA-256 of the file: ${data.sha256}`, {class: "digest"}),
    element("p", `Shown: ${data.span}`),
    table("Recordings", ["Recording", "Start (as stored)", "Stop (as stored)", "Samples", "Sample interval"],
      data.recordings),
    element("h3", "Values"),
    element("p", data.settingText),
    element("h3", "Statistics of what is shown"),
    list(data.statistics),
    element("img", null, {src: data.plotUrl, alt: `Plot of ${data.title}`}),
    data.excursions.length ?
      table("Excursions", ["Beyond", "Start", "End", "Duration", "Extreme"], data.excursions) :
      element("p", data.limitsSet ? "No excursions beyond the limits." : "No limits are set."),
    element("p", "Times are the logger's own clock, without time zone. This report states what the file " +
      "holds; it makes no claim of compliance with any regulation.", {class: "note"}),
  );
}
