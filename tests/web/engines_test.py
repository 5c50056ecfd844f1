#!/usr/bin/env python3
"""The page's conversion in one browser engine (chromium, firefox or webkit),
opened from disk, against the Linux build: a logger.csv of hundreds of MB,
made in buffers the page uses again and again, is the program's in every
part; one the browser cannot store is reported as a failure; a file of more
slices than are held ahead converts; several files dropped, then several
chosen at once, each convert as if alone (each engine gives a drop's and a
chooser's files its own way). Each engine stores logger.csv its own way, so
these run in every engine.

In Firefox and WebKit besides, what page_test.py checks in Chromium: for
each input, one file after another on one page, the console text the page
shows and the logger.csv it offers must be byte for byte the program's, and
the first recording is plotted; a file chosen while another converts
replaces it entirely; a file rewritten on disk after it was read is not
plotted from its new bytes, and is converted anew when chosen again by the
same path (each engine's File reads a changed file its own way); and
axe-core's WCAG 2.1 A and AA checks find nothing
in the page before a file and with the first recording plotted, in the
light and the dark scheme. In Chromium those are skipped here.

In every engine, the report's plot is decoded once the report is ready to
print; Firefox prints a report of four recordings on one page of Letter and
of A4 (WebKitGTK's driver cannot print).

Usage: engines_test.py --engine NAME --page build-web/logger2csv.html --linux-build build
WebKit needs a display: xvfb-run -a engines_test.py --engine webkit ...
"""
import argparse
import base64
import functools
import hashlib
import pathlib
import sys
import tempfile
import unittest

import accessibility
import page_test
import reference
from browser import wait_for
from engines import ENGINES, open_engine
import logger_blocks
from logger_blocks import BLOCK
from reference import EXAMPLE

ARGS = None
ENGINE = None
WORK = None


# SHA-256 of each 16 MiB of logger.csv's Blob, in hex, read in the page: a
# logger.csv too large to hand over whole.
CSV_DIGESTS = """
const blob = logger2csvPage.csv();
const digests = [];
for (let at = 0; at < blob.size; at += args[0]) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', await blob.slice(at, at + args[0]).arrayBuffer()));
  digests.push(Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join(''));
}
return digests;"""
DIGEST_BYTES = 16 << 20

# Put ahead of the worker's source in a copy of the page (itself in strict
# mode, as the worker is): the browser refuses to store more than 8 MiB of
# logger.csv in all, as on a full disk. A Blob made of bytes past that fails,
# and so does a Response's Blob (read from a stream) once that much has been
# stored; every engine's way of storing the CSV meets one of them.
STORING_FAILS = """"use strict";
{
  const room = 8 << 20;
  let stored = 0;
  const store = (bytes) => {
    stored += bytes;
    if (stored > room) throw new DOMException("There is no room left to store the file.", "QuotaExceededError");
  };
  const StoredBlob = Blob;
  globalThis.Blob = class extends StoredBlob {
    constructor(parts = [], options) {
      for (const part of parts) store(part instanceof StoredBlob ? 0 : part.byteLength);
      super(parts, options);
    }
  };
  Response.prototype.blob = async function () {
    const reader = this.body.getReader();
    const copies = [];
    for (;;) {
      const {done, value} = await reader.read();
      if (done) return new StoredBlob(copies);
      try {
        store(value.byteLength);
      } catch (error) {
        reader.cancel(error);
        throw error;
      }
      copies.push(value.slice());
    }
  };
}
"""


def state():
    return ENGINE.run("return document.body.dataset.state")


def not_in_chromium(test):
    """A check page_test.py makes in Chromium (with more besides), made here
    in the other engines alone."""
    @functools.wraps(test)
    def checked(self):
        if ARGS.engine == "chromium":
            self.skipTest("page_test.py checks this in Chromium")
        test(self)
    return checked


def plotted(first_offset):
    """Waits until the plot shown begins with the recording whose block is at
    `first_offset`."""
    wait_for(lambda: ENGINE.run("return logger2csvPage.now().plot?.parts[0].recording.offset") == first_offset, 20,
             f"the plot of the recording at {first_offset}")


class ConversionTest(unittest.TestCase):
    def open_page(self):
        ENGINE.get(pathlib.Path(ARGS.page).resolve().as_uri())
        self.assertEqual(state(), "idle")

    def choose(self, logger_bin, name="logger.bin"):
        path = pathlib.Path(tempfile.mkdtemp(dir=WORK)) / name
        path.write_bytes(logger_bin)
        ENGINE.upload("#logger-bin", path)

    def finished(self):
        return wait_for(lambda: (lambda s: s if s in ("done", "error") else None)(state()), 120, "the conversion")

    def expect_program_output(self, logger_bin, name="logger.bin", alone=True):
        reference.expect_program_output(self, ENGINE.run, ARGS.linux_build, logger_bin, name=name, alone=alone)

    @not_in_chromium
    def test_inputs_convert_exactly_as_the_program_does(self):
        self.open_page()
        for name, logger_bin in reference.conversion_cases(ARGS.linux_build).items():
            with self.subTest(name):
                self.choose(logger_bin)
                self.expect_program_output(logger_bin)

    def test_a_large_logger_csv_is_the_programs_in_every_part(self):
        # 40,000 recordings: 253 MB of CSV, made in 2 to 16 MiB parts in a
        # few buffers used over and over; a part overwritten before the
        # browser had taken it would differ here. The file is chosen once
        # the page's worker has warmed up, as a user's would be, so that the
        # buffers are those it made and filled ahead (the other tests may
        # choose theirs before it has).
        large = reference.make_logger_bin(ARGS.linux_build, "random", 40000, 7)
        csv, _ = reference.program_run(ARGS.linux_build, large)
        self.open_page()
        wait_for(lambda: ENGINE.run("return logger2csvPage.now().spareWarmed"), 20, "the worker's warm-up")
        self.choose(large, "large.bin")
        self.assertEqual(self.finished(), "done")
        expected = [hashlib.sha256(csv[at:at + DIGEST_BYTES]).hexdigest() for at in range(0, len(csv), DIGEST_BYTES)]
        self.assertEqual(ENGINE.run("return logger2csvPage.csv().size"), len(csv))
        self.assertEqual(ENGINE.run(CSV_DIGESTS, DIGEST_BYTES), expected)

    def test_a_file_of_more_slices_than_are_held_converts(self):
        # 280 MiB, mostly erased (zero) blocks, a recording first, in the
        # middle and last: more 4 MiB slices than the worker lists ahead of
        # their rows and than the page gives ahead of the making, so the
        # worker begins the rows before the file is listed; were its limit
        # above the page's, neither would go on (tried: the test fails on its
        # wait).
        recording = logger_blocks.block(b"Logger slices", [1, -2, 3])
        blocks = 70 * 16384
        large = bytearray(blocks * BLOCK)
        for at in (0, blocks // 2, blocks - 1):
            large[at * BLOCK:(at + 1) * BLOCK] = recording
        self.open_page()
        self.choose(large, "large.bin")
        self.expect_program_output(bytes(large), "large.bin")

    def test_several_files_dropped_or_chosen_convert_each_as_if_alone(self):
        """Files dropped together (a drop made by the page's script, as the
        engines' drivers drop nothing), then several chosen at once: each
        file shown is the program's output for it alone, labelled by its
        name, numbered where names repeat; the list holds each file's
        recordings under its label, and the first file's first is
        plotted."""
        files = [("logger.bin", EXAMPLE),
                 ("logger.bin", reference.make_logger_bin(ARGS.linux_build, "random", 300, 3)),
                 ("other.bin", bytes(512) + b"\x01\x02")]
        labels = ["logger.bin", "logger.bin (2)", "other.bin"]

        def expect_each(labelled):
            self.assertEqual(ENGINE.run("return [...document.querySelectorAll('#files .file-label')]"
                                        ".map((b) => b.textContent)"), [label for label, _, _ in labelled])
            # Each file with recordings a group named by its label, with
            # its recordings' count; the first file's first plotted.
            groups = [[label, len(page_test.recordings_in(data))] for label, _, data in labelled
                      if page_test.recordings_in(data)]
            wait_for(lambda: ENGINE.run("return [...document.querySelectorAll('#recordings [role=group]')]"
                                        ".filter((g) => !g.hidden && g.querySelector('[role=option]:not([hidden])'))"
                                        ".map((g) => [g.getAttribute('aria-label'), Number(g.querySelector("
                                        "'[role=option]:not([hidden])').getAttribute('aria-setsize'))])")
                     == groups, 10, f"the groups {groups}")
            first = page_test.recordings_in(labelled[0][2])[0]
            wait_for(lambda: ENGINE.run("return document.getElementById('chart').dataset.points")
                     == str(first["rows"]), 20, "the first file's first recording plotted")
            for label, name, logger_bin in labelled:
                ENGINE.run("[...document.querySelectorAll('#files .file-label')]"
                           ".find((b) => b.textContent === args[0]).click()", label)
                self.expect_program_output(logger_bin, name, alone=False)

        self.open_page()
        ENGINE.run("""
            const dropped = new DataTransfer();
            for (const [name, bytes] of args[0]) {
              dropped.items.add(new File([Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0))], name));
            }
            document.getElementById('drop-zone').dispatchEvent(
              new DragEvent('drop', {dataTransfer: dropped, bubbles: true, cancelable: true}));""",
                   [[name, base64.b64encode(data).decode()] for name, data in files])
        self.assertEqual(self.finished(), "done")
        expect_each([(label, name, data) for label, (name, data) in zip(labels, files)])
        paths = []
        for name, data in files[1:]:
            paths.append(pathlib.Path(tempfile.mkdtemp(dir=WORK)) / name)
            paths[-1].write_bytes(data)
        ENGINE.upload("#logger-bin", *paths)
        self.assertEqual(self.finished(), "done")
        expect_each([(name, name, data) for name, data in files[1:]])

    @not_in_chromium
    def test_a_new_file_replaces_a_running_conversion(self):
        large = reference.make_logger_bin(ARGS.linux_build, "random", 40000, 5)
        self.open_page()
        self.choose(large, "large.bin")
        wait_for(lambda: ENGINE.run("return document.getElementById('progress').value > 0"), 30,
                 "the large file's first slices")
        self.assertEqual(state(), "converting")
        self.choose(EXAMPLE)
        self.expect_program_output(EXAMPLE)
        # The example's worker answers a plot request made now after anything
        # of the large file's already on its way: by then nothing of it shows.
        ENGINE.run("logger2csvPage.select(4, 4)")
        plotted(6 * BLOCK)  # the wave, the example's seventh block
        self.assertEqual(state(), "done")
        self.assertEqual(ENGINE.run("return document.getElementById('status').textContent"), "5 recordings converted.")
        self.assertEqual(ENGINE.run("return logger2csvPage.csv().size"),
                         len(reference.program_run(ARGS.linux_build, EXAMPLE)[0]))

    def test_a_logger_csv_the_browser_cannot_store_is_a_failure(self):
        # 253 MB of CSV where the browser takes 8 MiB: the page says why it
        # failed, offers no logger.csv and does not hang; the next file, whose
        # CSV fits, converts as the program does.
        large = reference.make_logger_bin(ARGS.linux_build, "random", 40000, 9)
        html = pathlib.Path(ARGS.page).read_text(encoding="utf-8")
        source = '<script type="text/plain" id="worker-source">'
        self.assertEqual(html.count(source), 1)
        faulty = WORK / "storing-fails.html"
        faulty.write_text(html.replace(source, source + STORING_FAILS), encoding="utf-8")
        ENGINE.get(faulty.as_uri())
        self.choose(large, "large.bin")
        self.assertEqual(self.finished(), "error")
        # The list and plots go on working; the worker answers a plot request
        # made now after anything else it sends of the failed file, which
        # by then has changed nothing.
        ENGINE.run("logger2csvPage.select(1, 1)")
        plotted(BLOCK)
        self.assertEqual(state(), "error")
        self.assertEqual(ENGINE.run("return document.getElementById('status').textContent"),
                         "The file could not be converted: There is no room left to store the file.")
        self.assertTrue(ENGINE.run("return document.getElementById('logger-csv').hidden"))
        self.choose(EXAMPLE)
        self.expect_program_output(EXAMPLE)

    @not_in_chromium
    def test_a_file_of_no_recordings_shows_its_message_alone(self):
        # Nothing of the good file before, nor an empty list, plot or
        # figures: the chooser and the message alone.
        self.open_page()
        for name, data in (("empty.bin", b""), ("zeros.bin", bytes(2 * BLOCK))):
            with self.subTest(name):
                self.choose(EXAMPLE)
                self.assertEqual(self.finished(), "done")
                plotted(0)
                self.assertIn("elapsed-axis", ENGINE.run(page_test.SHOWN_OUTSIDE_THE_CHOOSER))
                self.choose(data, name)
                self.assertEqual(self.finished(), "done")
                self.assertEqual(ENGINE.run(page_test.SHOWN_OUTSIDE_THE_CHOOSER), [])
                self.assertTrue(ENGINE.run("return document.getElementById('status').textContent").startswith(name))

    @not_in_chromium
    def test_a_file_rewritten_on_disk_is_not_plotted_until_chosen_again(self):
        # Each engine has its own File: after logger.bin is rewritten on disk
        # (the logger wrote other recordings), a read may fail or give the
        # new bytes. Either way no plot of mixed bytes: the plot says so and
        # logger.csv of the bytes read stays offered. The same path chosen
        # again is then converted anew.
        newer = (logger_blocks.block(b"LoggeNEWER-01", [1, 2, 3, 4]) +
                 logger_blocks.block(b"LoggeNEWER-02", list(range(-5, 5))) +
                 logger_blocks.block(b"LoggeNEWER-03", [7] * 6))
        path = pathlib.Path(tempfile.mkdtemp(dir=WORK)) / "logger.bin"
        path.write_bytes(EXAMPLE)
        csv, console = reference.program_run(ARGS.linux_build, EXAMPLE)
        self.open_page()
        ENGINE.upload("#logger-bin", path)
        self.assertEqual(self.finished(), "done")
        plotted(0)
        path.write_bytes(newer)
        ENGINE.run("logger2csvPage.select(1, 1)")
        wait_for(lambda: ENGINE.run("return document.getElementById('chart-caption').textContent") ==
                 "logger.bin changed since it was read: choose it again.", 20, "the plot's message")
        self.assertIsNone(ENGINE.run("return logger2csvPage.now().plot"))
        self.assertIsNone(ENGINE.run("return document.getElementById('chart').dataset.points ?? null"))
        self.assertEqual(state(), "done")
        self.assertEqual(ENGINE.run("return document.getElementById('summary').textContent"), console.decode("latin-1"))
        self.assertTrue(base64.b64decode(ENGINE.run(reference.READ_CSV)) == csv, "logger.csv is not the bytes read")
        ENGINE.upload("#logger-bin", path)
        wait_for(lambda: ENGINE.run("return document.getElementById('summary').textContent").startswith("LoggeNEWER"),
                 30, "the new file's conversion")
        self.expect_program_output(newer)

    @not_in_chromium
    def test_the_elapsed_box_says_when_the_plot_must_use_elapsed_seconds(self):
        # A start stamp that is no date: the box ticked and disabled, saying
        # why; a dated recording plotted again: the box as it was left.
        undated = logger_blocks.block(b"LoggeNODATE-1", [5, -6, 7], start=logger_blocks.stamp(0x14, 0x13, 1, 0x25, 0, 0),
                                      stop=logger_blocks.stamp(0x14, 0x13, 1, 0x25, 0, 2))
        self.open_page()
        self.choose(EXAMPLE + undated)
        self.assertEqual(self.finished(), "done")
        box = ("const b = document.getElementById('elapsed-axis'); return [logger2csvPage.now().plot?.parts[0]"
               ".recording.offset, document.getElementById('chart').dataset.axis, b.checked, b.disabled,"
               " document.getElementById('elapsed-why').textContent]")
        for index, expected in ((5, [7 * BLOCK, "elapsed", True, True, "(its start stamp is not a date)"]),
                                (0, [0, "clock", False, False, ""])):
            ENGINE.run("logger2csvPage.select(args[0], args[0])", index)
            wait_for(lambda: ENGINE.run(box) == expected, 20, f"{expected}")

    @not_in_chromium
    def test_axe_finds_no_violations_before_a_file_and_with_a_plot(self):
        global ENGINE
        found = {}
        shared = ENGINE
        try:
            for scheme in ("light", "dark"):
                ENGINE = open_engine(ARGS.engine, WORK / "downloads", scheme)
                try:
                    self.open_page()
                    self.assertEqual(ENGINE.run("return matchMedia('(prefers-color-scheme: dark)').matches"),
                                     scheme == "dark")
                    found[scheme, "no file chosen"] = accessibility.axe_violations(ENGINE.run)
                    self.choose(EXAMPLE)
                    self.assertEqual(self.finished(), "done")
                    wait_for(lambda: ENGINE.run("return document.getElementById('chart').dataset.points") == "3", 20,
                             "the first recording's plot")
                    found[scheme, "the first recording plotted"] = accessibility.axe_violations(ENGINE.run)
                finally:
                    ENGINE.quit()
        finally:
            ENGINE = shared
        found = {state: v for state, v in found.items() if v}
        self.assertEqual(found, {}, "\n".join(f"{scheme}, {state}:\n{accessibility.describe(v)}"
                                             for (scheme, state), v in found.items()))

    def test_the_report_holds_its_plot_decoded_when_it_is_ready(self):
        # Print report calls the browser's print as soon as the report is
        # ready: its plot must be decoded by then, or the engine prints an
        # empty box (Firefox and WebKit decode a data URL later than Chromium).
        self.open_page()
        self.choose(EXAMPLE)
        self.assertEqual(self.finished(), "done")
        ENGINE.run("logger2csvPage.select(0, 4)")
        wait_for(lambda: ENGINE.run("return logger2csvPage.now().plot?.parts.length") == 5, 20, "the plot of five")
        plot = ENGINE.run("const canvas = document.querySelector('#chart canvas'); return [canvas.width, canvas.height]")
        self.assertEqual(ENGINE.run("""
            const ready = await logger2csvPage.prepareReport();
            const image = document.querySelector('#report img');
            return [ready, image.complete, image.naturalWidth, image.naturalHeight];"""), [True, True, *plot])

    def test_the_report_of_four_recordings_prints_on_one_page(self):
        # Print layout is the engine's own. Firefox prints through its driver
        # (Chromium's report is checked in page_test.py with its content;
        # WebKitGTK's driver cannot print): four recordings with limits and a
        # temperature, on Letter and on A4, give one page whose rows and
        # mean kinetic temperature are each on one line.
        if ARGS.engine != "firefox":
            self.skipTest("printed in Chromium by page_test.py; WebKitGTK's driver cannot print")
        found = page_test.recordings_in(EXAMPLE)
        settings = pathlib.Path(tempfile.mkdtemp(dir=WORK)) / "units.json"
        settings.write_text('{"version": 1, "settings": {%s}}' % ", ".join(
            f'"logger:{r["header"]}": {{"scale": 0.25, "offset": 5, "unit": "°C", "low": 2, "high": 8}}'
            for r in found), encoding="utf-8")
        self.open_page()
        self.choose(EXAMPLE)
        self.assertEqual(self.finished(), "done")
        ENGINE.upload("#units-import", settings)
        wait_for(lambda: ENGINE.run("return document.getElementById('units-message').textContent").startswith("Loaded"),
                 10, "the settings loaded")
        ENGINE.run("logger2csvPage.select(0, 4); logger2csvPage.toggle(2)")
        wait_for(lambda: ENGINE.run("return logger2csvPage.now().plot?.parts.length") == 4, 20, "the plot of four")
        excursions = ENGINE.run("return document.querySelectorAll('#excursions tbody tr').length")
        mkt = ENGINE.run("return document.querySelector('#limits dd[data-field=mkt]').textContent")
        rows = [f"{found[i]['header']} {' '.join(stored)} °C 2.00 °C to 8.00 °C"
                for i, stored in zip(page_test.REPORTED, page_test.REPORTED_AS_STORED)]
        self.assertGreater(excursions, 0)
        for paper, width, height in (("letter", 8.5, 11), ("A4", 210 / 25.4, 297 / 25.4)):
            with self.subTest(paper=paper):
                # Printing takes the report down afterwards, as the page's own print does.
                self.assertTrue(ENGINE.run("return logger2csvPage.prepareReport()"))
                beyond = ENGINE.run("return [...document.querySelectorAll('#report table:last-of-type tbody tr')]"
                                    ".map(r => [...r.cells].map(c => c.textContent).join(''))")
                pages, size, images, text = page_test.pdf_facts(ENGINE.pdf(width, height))
                self.assertEqual((pages, size, images), (1, paper, 1))
                # Compared without white space, as pdftotext spaces columns and
                # kerned text its own way.
                lines = ["".join(line.split()) for line in text.splitlines()]
                for row in rows + beyond:  # the recordings' table and the excursions', a line each
                    self.assertIn("".join(row.split()), lines)
                self.assertEqual(len(beyond), excursions)
                self.assertIn("".join(f"Mean kinetic temperature: {mkt}".split()),
                              [line[line.find("Meankinetic"):] for line in lines])

    @not_in_chromium
    def test_legend_of_the_range_and_the_png_drawn_with_it(self):
        # Eight recordings, the last two dashed: the legend's swatches show
        # the dash; zoomed to the last three, the legend names them, and the
        # PNG draws their swatches under the chart, its title over lines.
        first = 1767211200  # 2025-12-31 20:00:00, the first start; 2,300 s from one to the next
        self.open_page()
        self.choose(logger_blocks.consecutive_recordings(8))
        self.assertEqual(self.finished(), "done")
        ENGINE.run("logger2csvPage.select(0, 7)")
        legend = ("return [...document.querySelectorAll('#legend li')].map(li => [li.dataset.colour, li.dataset.dash,"
                  " getComputedStyle(li.firstChild).backgroundImage.startsWith('repeating-linear-gradient')])")
        wait_for(lambda: len(ENGINE.run(legend)) == 8, 20, "the legend of eight")
        self.assertEqual([[dash, dashed] for _, dash, dashed in ENGINE.run(legend)],
                         [["", False]] * 6 + [["8 4", True]] * 2)
        ENGINE.run("logger2csvPage.zoomTo(args[0], args[1])", first + 5 * 2300, first + 7 * 2300 + 2230)
        wait_for(lambda: len(ENGINE.run(legend)) == 3, 5, "the legend of the last three")
        png = base64.b64decode(ENGINE.run("""
            const made = new Promise((resolve) => {
              const make = URL.createObjectURL;
              URL.createObjectURL = (blob) => { URL.createObjectURL = make; resolve(blob); return make(blob); };
            });
            document.getElementById('save-png').click();
            const bytes = new Uint8Array(await (await made).arrayBuffer());
            return btoa(Array.from(bytes, (b) => String.fromCharCode(b)).join(''));"""))
        lines = page_test.png_title(png)
        names = ", ".join(f"Logge{k:08d}" for k in range(8))
        self.assertEqual(" ".join(lines), f"8 recordings: {names} 2025-12-31 23:11:40.00 to 2026-01-01 01:05:30.00 "
                                          "(672 samples)")
        width, height, pixels = page_test.decode_png(png)
        chart = ENGINE.run("const c = document.querySelector('#chart canvas'); return [c.height, devicePixelRatio]")
        below = range(round((10 + 22 * len(lines)) * chart[1]) + chart[0], height)

        for colour, dash, _ in ENGINE.run(legend):
            rgba = tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5)) + (255,)
            swatch = max((page_test.swatch_runs(pixels, width, y, rgba) for y in below), key=sum)
            expected = [round(v * chart[1]) for v in ([28] if dash == "" else [8, 8, 4])]
            # WebKit shades a dash's last pixel: a run may be a pixel short.
            self.assertEqual(len(swatch), len(expected), (colour, dash, swatch))
            self.assertTrue(all(want - 1 <= got <= want for got, want in zip(swatch, expected)), (colour, dash, swatch))

def main():
    global ARGS, ENGINE, WORK
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", choices=ENGINES, required=True)
    parser.add_argument("--page", type=pathlib.Path, required=True)
    parser.add_argument("--linux-build", type=pathlib.Path, required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.linux_build = ARGS.linux_build.resolve()
    with tempfile.TemporaryDirectory() as work:
        WORK = pathlib.Path(work)
        downloads = WORK / "downloads"
        downloads.mkdir()
        ENGINE = open_engine(ARGS.engine, downloads)
        try:
            result = unittest.main(argv=[sys.argv[0], *rest], exit=False).result
        finally:
            ENGINE.quit()
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
