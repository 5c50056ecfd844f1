// The table of the shown samples, the chart's text alternative: rows only
// for those in view, as in the list of recordings, so that 450,000 samples
// cost no more than ten. Scrolled with the keyboard like any scrolled box.

import {listGeometry, rowsTop} from "./list.js";

const columns = 5;  // recording, sample, clock time, elapsed seconds, value

// The table's elements: `table` (role table), `box` its scrolled rowgroup,
// `rows` that box's content. Returns render(count, cells): shows the rows in
// view of `count` samples, `cells(k)` giving the five texts of sample k (0 to
// count - 1, aria-rowindex k + 2 below the header row); safe to call while
// hidden.
export function createSamplesTable(table, box, rows) {
  const pool = [];
  let rowHeight = 0;

  function measure() {
    const probe = document.createElement("div");
    probe.setAttribute("role", "row");
    probe.textContent = "0";
    rows.append(probe);
    const height = probe.offsetHeight;
    probe.remove();
    return height;
  }

  function render(count, cells) {
    table.setAttribute("aria-rowcount", String(count + 1));
    table.dataset.rows = String(count);
    rowHeight ||= measure();
    if (!rowHeight) return;  // hidden: rendered when opened
    const viewport = box.clientHeight || 10 * rowHeight;
    const shape = listGeometry(count, rowHeight, viewport);
    rows.style.height = `${shape.height}px`;
    const viewTop = rowsTop(shape, box.scrollTop);
    const first = Math.floor(viewTop / rowHeight);
    const visible = Math.ceil(viewport / rowHeight) + 1;
    for (let i = 0; i < Math.max(visible, pool.length); i++) {
      let row = pool[i];
      if (!row) {
        row = document.createElement("div");
        row.setAttribute("role", "row");
        for (let c = 0; c < columns; c++) {
          const cell = document.createElement("span");
          cell.setAttribute("role", "cell");
          row.append(cell);
        }
        rows.append(row);
        pool.push(row);
      }
      const k = first + i;
      row.hidden = i >= visible || k >= count;
      if (row.hidden) continue;
      row.setAttribute("aria-rowindex", String(k + 2));
      row.style.top = `${box.scrollTop + k * rowHeight - viewTop}px`;
      cells(k).forEach((text, c) => { row.children[c].textContent = text; });
    }
  }

  return {render};
}
