// The page's lists of labelled values (the readout, the statistics, the
// limits): a <dl> of <div>s, each a <dt> and a <dd data-field="name">.

export function setField(list, name, text) {
  list.querySelector(`[data-field="${name}"]`).textContent = text;
}

// The [label, value] pairs of a list, as shown.
export function fieldPairs(list) {
  return [...list.querySelectorAll("div")].map((d) => [d.querySelector("dt").textContent,
    d.querySelector("dd").textContent]);
}
