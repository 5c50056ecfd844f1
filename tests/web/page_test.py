#!/usr/bin/env python3
"""The web page, opened from disk in headless Chromium, against the Linux
build of the program: for each input, the logger.csv the page saves and the
console text it shows must be byte for byte the program's (the program's run
on a terminal, whose style the page shows).

Usage: page_test.py --page build-web/logger2csv.html --linux-build build [unittest arguments]
Needs Debian's chromium, chromium-driver and python3-selenium.
"""
import argparse
import base64
import csv
import datetime
import hashlib
import io
import json
import math
import pathlib
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
import zlib

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

import accessibility
import reference
from browser import start_browser, wait_for
from engines import SeleniumEngine
from logger_blocks import BLOCK, block, consecutive_recordings, stamp
from reference import EXAMPLE

ARGS = None
DRIVER = None
DOWNLOADS = None


def make_logger_bin(*args):
    """The bytes make_logger_bin writes for these arguments."""
    return reference.make_logger_bin(ARGS.linux_build, *args)


def recordings_in(logger_bin):
    """The recordings of a file, by the record format's own test: header text
    as a terminal shows it, start stamp, number of rows."""
    found = []
    for at in range(0, len(logger_bin) - BLOCK + 1, BLOCK):
        b = logger_bin[at:at + BLOCK]
        if b[0:5] == b"Logge" and all(b[5:13]) and b[13] == 0:
            header = "".join("?" if c < 0x20 or c == 0x7F else chr(c) for c in b[0:13])
            found.append({"header": header, "start": b[17:24], "rows": min(b[31], 224), "block": b})
    return found


def stamp_date(stamp_bytes):
    """The datetime of a stamp, two-digit years 00-68 in 2000-2068 and 69-99 in
    1969-1999; None when its bytes are no date."""
    def decimal(byte):
        return None if byte >> 4 > 9 or byte & 15 > 9 else (byte >> 4) * 10 + (byte & 15)
    fields = [decimal(stamp_bytes[i]) for i in (6, 5, 3, 2, 1, 0)]
    if None in fields:
        return None
    year, month, day, hours, minutes, seconds = fields
    try:
        return datetime.datetime(year + (2000 if year < 69 else 1900), month, day, hours, minutes, seconds)
    except ValueError:
        return None


def start_seconds(recording):
    """A recording's start (see recordings_in()) where the page's plot has
    it: seconds since 1970, the logger's clock read as UTC."""
    return stamp_date(recording["start"]).replace(tzinfo=datetime.timezone.utc).timestamp()


def clock_text(start, elapsed, separator=" "):
    """The clock time of a sample: the start stamp's datetime plus the elapsed
    seconds as logger.csv writes them."""
    hundredths = round(float(elapsed) * 100)
    moment = start + datetime.timedelta(milliseconds=10 * hundredths)
    return moment.strftime(f"%Y-%m-%d{separator}%H:%M:%S") + f".{moment.microsecond // 10000:02d}"


# The example's recordings the report tests show together (all but the
# third), and each one's start, stop, samples and interval as the report's
# table of recordings gives them.
REPORTED = (0, 1, 3, 4)
REPORTED_AS_STORED = [("14/1/13 9:30:5", "14/1/13 9:31:4", "3", "20 s"), ("14/1/13 23:59:50", "14/1/14 0:0:9", "8", "2.5 s"),
                      ("14/2/2 8:0:0", "14/2/2 8:0:0", "0", "0 s"), ("14/2/3 10:15:0", "14/2/3 10:16:39", "200", "0.5 s")]


def pdf_facts(pdf):
    """A PDF as a reader sees it: [its pages, its page size's name, its
    images, its text as pdftotext lays it out]."""
    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder) / "printed.pdf"
        path.write_bytes(pdf)
        def run(*command):
            return subprocess.run([*command, str(path)] + (["-"] if command[0] == "pdftotext" else []), check=True,
                                  capture_output=True, text=True).stdout
        info = dict(line.split(":", 1) for line in run("pdfinfo").splitlines())
        # An image's transparency is listed as an image of its own ("smask").
        images = sum(line.split()[2:3] == ["image"] for line in run("pdfimages", "-list").splitlines()[2:])
        return int(info["Pages"]), info["Page size"].split("(")[-1].rstrip(")"), images, run("pdftotext", "-layout")


def viewer_times(block_bytes, csv_elapsed):
    """The viewer's (clock text or "" , elapsed text) of each sample of a
    recording, from its block and its rows' elapsed texts in logger.csv:
    spread over the stamps' days when their span is the file format's
    duration (times of day, stop second counted in, a day added when
    negative) plus whole days, else logger.csv's elapsed times."""
    start, stop, count = stamp_date(block_bytes[17:24]), stamp_date(block_bytes[24:31]), block_bytes[31]
    face = [(b >> 4) * 10 + (b & 15) for b in block_bytes[17:31]]
    duration = (face[9] - face[2]) * 3600 + (face[8] - face[1]) * 60 + face[7] - face[0] + 1
    if duration < 0:
        duration += 86400
    if start and stop and count:
        span = int((stop - start).total_seconds()) + 1
        if span > duration and (span - duration) % 86400 == 0:
            hundredths = [(200 * i * span + count) // (2 * count) for i in range(len(csv_elapsed))]
            csv_elapsed = [f"{h // 100}.{h % 100:02d}" for h in hundredths]
    return [(clock_text(start, e, "T") if start else "", e) for e in csv_elapsed]


def program_recordings(logger_bin):
    """The recordings of a file as the page lists, shows and saves them,
    worked out from the program's logger.csv: each as recordings_in() gives
    it, with its rows there ("csv": (stamp, elapsed, value) each), the
    number of its first row ("first_row": the file's first is 1), and each
    sample's time as the viewer gives it ("times": see viewer_times())."""
    rows = csv_rows(program_run(logger_bin)[0])
    found = recordings_in(logger_bin)
    at = 0
    for recording in found:
        recording["first_row"] = at + 1
        recording["csv"] = rows[at:at + recording["rows"]]
        recording["times"] = viewer_times(recording["block"], [elapsed for _, elapsed, _ in recording["csv"]])
        at += recording["rows"]
    assert at == len(rows)
    return found


def selection_rows(recordings, units=None):
    """The rows of `recordings` (see program_recordings()) as the page saves
    them, header first: each sample's recording, time, elapsed seconds and
    value; with `units` ({header: (scale, offset, unit, decimals)}), the raw
    sample, the value in its recording's unit (the raw sample where none is
    set) and that unit ("raw"), as when the recordings' units differ."""
    if units is None:
        rows = [["recording", "date_time", "elapsed_seconds", "value"]]
    else:
        rows = [["recording", "date_time", "elapsed_seconds", "raw", "value in each recording's own unit", "unit"]]
    for recording in recordings:
        for (when, elapsed), (_, _, raw) in zip(recording["times"], recording["csv"]):
            if units is None:
                rows.append([recording["header"], when, elapsed, raw])
                continue
            scale, offset, unit, decimals = units.get(recording["header"], (1, 0, "raw", None))
            value = raw if unit == "raw" else f"{int(raw) * scale + offset:.{decimals}f}"
            rows.append([recording["header"], when, elapsed, raw, value, unit])
    return rows


def excursions(values, low, high):
    """The runs of consecutive `values` below `low` or above `high`: [kind
    ("below" or "above"), first, last, extreme] each."""
    runs = []
    for i, value in enumerate(values):
        kind = "below" if value < low else "above" if value > high else None
        if kind and runs and runs[-1][0] == kind and runs[-1][2] == i - 1:
            runs[-1][2:4] = [i, (max if kind == "above" else min)(value, runs[-1][3])]
        elif kind:
            runs.append([kind, i, i, value])
    return runs


def png_chunks(png):
    """The chunks of a PNG as (type, data), each checked against its CRC as
    a viewer checks it (one that fails is dropped or refused)."""
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    at, chunks = 8, []
    while at < len(png):
        length, kind = struct.unpack(">I4s", png[at:at + 8])
        data = png[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", png[at + 8 + length:at + 12 + length])
        assert crc == zlib.crc32(kind + data), kind
        chunks.append((kind, data))
        at += 12 + length
    return chunks


def png_title(png):
    """The lines of a PNG's Title, kept as international text (iTXt,
    uncompressed, no language)."""
    keyword, text = next(data for kind, data in png_chunks(png) if kind == b"iTXt").split(b"\0\0\0\0\0", 1)
    assert keyword == b"Title", keyword
    return text.decode().split("\n")


def swatch_runs(pixels, width, y, rgba):
    """The lengths of the runs of `rgba` in row y of a picture, from 2
    pixels on (not the edges of text)."""
    row = "".join("x" if pixels(x, y) == rgba else " " for x in range(width))
    return [len(run) for run in row.split() if len(run) > 1]


def decode_png(png):
    """Width, height and a pixel function (x, y) -> RGBA of an 8-bit RGBA
    PNG, its filters undone as the format defines them."""
    idat, width, height = b"", 0, 0
    for kind, data in png_chunks(png):
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", data[:10])
            assert (depth, colour) == (8, 6), (depth, colour)
        elif kind == b"IDAT":
            idat += data
    raw = zlib.decompress(idat)
    stride = 4 * width
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            corner = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(line)
        previous = line
    return width, height, lambda x, y: tuple(rows[y][4 * x:4 * x + 4])


def calc_rows(path):
    """The rows of a saved file as LibreOffice Calc reads and shows them: the
    file opened headless and saved again as CSV."""
    converted = pathlib.Path(tempfile.mkdtemp(dir=DOWNLOADS.parent))
    subprocess.run(["soffice", "--headless", "--norestore", f"-env:UserInstallation=file://{converted}/profile",
                    "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true",
                    "--outdir", str(converted), str(path)], check=True, capture_output=True, timeout=180)
    return list(csv.reader(io.StringIO((converted / f"{path.stem}.csv").read_text(encoding="utf-8"))))


def csv_rows(csv):
    """logger.csv's rows as (stamp, elapsed, value)."""
    return [tuple(line.split(",")) for line in csv.decode("latin-1").split("\r\n")[:-1]]


def program_run(logger_bin):
    """The program's logger.csv and its console text on a terminal."""
    return reference.program_run(ARGS.linux_build, logger_bin)


def csv_module_rows(data):
    """The rows of a saved CSV file, read as RFC 4180 says."""
    return csv.reader(io.StringIO(data.decode("utf-8"), newline=""))


# The ids (or tags) of the elements shown in the page's main part outside
# the file chooser.
SHOWN_OUTSIDE_THE_CHOOSER = ("return [...document.querySelectorAll('main *')].filter(e => !e.closest('#drop-zone')"
                             " && e.getClientRects().length > 0).map(e => e.id || e.tagName)")


def listed_rows():
    """The texts of the recordings' rows in view, first to last."""
    return DRIVER.execute_script(
        "return [...document.querySelectorAll('#recordings [role=option]:not([hidden]):not(.visually-hidden)')]"
        ".sort((a, b) => a.dataset.index - b.dataset.index).map(row => row.textContent)")


class PageTest(unittest.TestCase):
    def tearDown(self):
        # What a test changed, also when it failed: the unit settings and
        # clock offsets it made, the media and touch screen it emulated, the
        # window's size; none for the tests after.
        DRIVER.execute_script("try { localStorage.removeItem('logger2csv-units'); } catch {}")
        self.emulate()
        DRIVER.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})
        DRIVER.set_window_size(1000, 900)

    def open_page(self):
        DRIVER.get(pathlib.Path(ARGS.page).resolve().as_uri())
        self.assertEqual(DRIVER.execute_script("return document.body.dataset.state"), "idle")

    def choose(self, logger_bin, name="logger.bin"):
        """Writes `logger_bin` to a file `name` in a folder of its own and
        chooses it; returns its path."""
        path = pathlib.Path(tempfile.mkdtemp(dir=DOWNLOADS.parent)) / name
        path.write_bytes(logger_bin)
        DRIVER.find_element(By.ID, "logger-bin").send_keys(str(path))
        return path

    def convert(self, logger_bin, name="logger.bin"):
        """Gives the page `logger_bin` and returns its final state."""
        self.choose(logger_bin, name)
        return self.convert_waited()

    def convert_waited(self):
        """The state a conversion under way ends in."""
        return wait_for(lambda: DRIVER.execute_script(
            "const s = document.body.dataset.state; return s === 'done' || s === 'error' ? s : null"), 120,
            "the conversion")

    def saved_csv(self):
        """Clicks the Save button and returns the bytes saved."""
        self.clear_downloads()
        button = DRIVER.find_element(By.ID, "logger-csv")
        self.assertEqual((button.tag_name, button.text), ("button", "Save logger.csv"))
        button.click()
        return self.downloaded("logger.csv")

    def summary(self):
        return DRIVER.execute_script("return document.getElementById('summary').textContent")

    def downloaded(self, name):
        """The bytes of a file the page saved, once it is complete."""
        saved = DOWNLOADS / name
        wait_for(lambda: saved.exists() and not any(p.suffix == ".crdownload" for p in DOWNLOADS.iterdir()), 60,
                 f"the download of {name}")
        return saved.read_bytes()

    def downloaded_path(self, name):
        self.downloaded(name)
        return DOWNLOADS / name

    def clear_downloads(self):
        for old in DOWNLOADS.iterdir():
            old.unlink()

    def wait_for_plot(self, points, axis=None):
        """Waits until the plot shows `points` samples (on `axis`)."""
        wait_for(lambda: DRIVER.execute_script(
            "const c = document.getElementById('chart');"
            "return c.dataset.points === arguments[0] && (!arguments[1] || c.dataset.axis === arguments[1])"
            " && (arguments[0] === '0' || c.dataset.range !== undefined)",
            str(points), axis), 20, f"a plot of {points} points")

    def plot_wave(self):
        """Opens the page on the example and plots its last recording, the
        wave of 200 samples half a second apart."""
        self.open_page()
        self.assertEqual(self.convert(EXAMPLE), "done")
        DRIVER.find_element(By.ID, "recordings").send_keys(Keys.END)
        self.wait_for_plot(200)

    def fields(self, list_id):
        return DRIVER.execute_script(
            "return Object.fromEntries([...document.querySelectorAll(`#${arguments[0]} dd`)]"
            ".map(dd => [dd.dataset.field, dd.textContent]))", list_id)

    def load_settings(self, settings):
        """Loads unit settings ({key: setting}, keyed as the page's settings
        file keys them) from a file, by Load settings."""
        path = pathlib.Path(tempfile.mkdtemp(dir=DOWNLOADS.parent)) / "units.json"
        path.write_text(json.dumps({"version": 1, "settings": settings}, ensure_ascii=False), encoding="utf-8")
        DRIVER.execute_script("document.getElementById('units-message').textContent = ''")
        DRIVER.find_element(By.ID, "units-import").send_keys(str(path))
        wait_for(lambda: DRIVER.find_element(By.ID, "units-message").get_attribute("textContent").startswith("Loaded"),
                 5, "the settings loaded")

    def chart_range(self):
        return [float(v) for v in DRIVER.execute_script(
            "return document.getElementById('chart').dataset.range").split()]

    def active_id(self):
        return DRIVER.execute_script("return document.activeElement.id")

    def tab_to(self, element_id, backwards=False, most=12):
        """Presses Tab (or Shift+Tab) until `element_id` has the focus."""
        for _ in range(most):
            if self.active_id() == element_id:
                return
            keys = ActionChains(DRIVER)
            if backwards:
                keys.key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT)
            else:
                keys.send_keys(Keys.TAB)
            keys.perform()
        self.assertEqual(self.active_id(), element_id, "not reached with Tab")

    def chart_keys(self, *keys):
        ActionChains(DRIVER).send_keys_to_element(DRIVER.find_element(By.ID, "chart"), *keys).perform()

    def expect_program_output(self, logger_bin):
        """Converts in the page and compares with the program, logger.csv as
        its Save button saves it."""
        self.convert(logger_bin)
        reference.expect_program_output(self, SeleniumEngine(DRIVER).run, ARGS.linux_build, logger_bin,
                                        self.saved_csv)

    def test_inputs_convert_exactly_as_the_program_does(self):
        self.open_page()  # one page, one file after another
        for name, logger_bin in reference.conversion_cases(ARGS.linux_build).items():
            with self.subTest(name):
                self.expect_program_output(logger_bin)

    def test_example_lists_its_recordings_and_plots_the_first(self):
        self.open_page()
        self.assertEqual(self.convert(EXAMPLE), "done")
        rows = listed_rows()
        self.assertEqual(len(rows), 5)
        self.assertEqual(rows[0], "LoggeABCDEFGH  (3 samples)\n2014-01-13 09:30:05 – 09:31:04")
        self.assertEqual(rows[1], "LoggeNIGHT-01  (8 samples)\n2014-01-13 23:59:50 – 2014-01-14 00:00:09")
        self.wait_for_plot(3)
        self.assertEqual(DRIVER.find_element(By.ID, "chart-caption").text, "LoggeABCDEFGH: 3 samples from "
                         "2014-01-13 09:30:05 to 2014-01-13 09:31:04, against the logger's clock.")
        # Another recording, chosen with the keyboard: the wave of 200 samples.
        listbox = DRIVER.find_element(By.ID, "recordings")
        listbox.send_keys(Keys.ARROW_DOWN * 4)
        self.wait_for_plot(200)

    def test_a_new_file_replaces_a_running_conversion(self):
        large = make_logger_bin("random", 40000, 5)
        csv, console = program_run(EXAMPLE)
        self.open_page()
        self.choose(large, "large.bin")
        wait_for(lambda: DRIVER.execute_script("return document.getElementById('progress').value > 0"), 30,
                 "the large file's first pieces")
        self.assertEqual(DRIVER.execute_script("return document.body.dataset.state"), "converting")
        self.choose(EXAMPLE)
        wait_for(lambda: DRIVER.execute_script("return document.body.dataset.state === 'done'"), 60, "done")
        # All five recordings chosen: the example's worker answers that plot
        # request after anything of the large file's already on its way, so
        # by the plot nothing of it may show.
        listbox = DRIVER.find_element(By.ID, "recordings")
        listbox.send_keys(Keys.HOME)
        listbox.send_keys(Keys.SHIFT + Keys.END)
        self.wait_for_plot(219)
        self.assertEqual(DRIVER.execute_script("return document.body.dataset.state"), "done")
        self.assertEqual(DRIVER.find_element(By.ID, "status").text, "5 recordings converted.")
        self.assertEqual(len(listed_rows()), 5)
        self.assertEqual(self.summary(), console.decode("latin-1"))
        self.assertTrue(self.saved_csv() == csv, "the saved logger.csv is not the example's")
        # The selection saved: the example's rows alone.
        self.clear_downloads()
        DRIVER.find_element(By.ID, "save-selection").click()
        saved = list(csv_module_rows(self.downloaded("LoggeABCDEFGH-and-4-more.csv")))
        self.assertEqual(len(saved), 1 + 219)
        self.assertEqual({row[0] for row in saved[1:]}, {r["header"] for r in recordings_in(EXAMPLE)} - {
            "LoggeEMPTY-01"})

    def test_a_plot_whose_blocks_cannot_be_read_as_listed_says_why_and_logger_csv_goes_on(self):
        """The blocks of a plot unreadable (the file moved since it was
        chosen, say), or no longer the recordings listed (logger.bin changed
        on disk and not chosen again, which an engine may fail to read or
        read as it now is): the plot says so in its place and plots nothing,
        and logger.csv of the bytes read, made or being made, is still made
        and offered."""
        # Reads of a File of at most 64 KiB (a plot's blocks, never the
        # conversion's slices of these files) fail, as Chromium's of a file
        # moved away, or give the bytes of a rewritten file: zeros.
        small_reads = """
            const slice = Blob.prototype.slice;
            File.prototype.slice = function (start, end) {
              if (end - start > 65536) return slice.call(this, start, end);
              return READ;
            };"""
        unreadable = small_reads.replace("READ", "{arrayBuffer: () => Promise.reject(new DOMException('gone', 'NotFoundError'))}")
        read_anew = small_reads.replace("READ", "new Blob([new Uint8Array(end - start)])")
        gone = ("The file could not be read for the plot: choose it again to plot its recordings. "
                "The browser said: gone")
        changed = "logger.bin changed since it was read: choose it again."
        # [name, the file, its reads broken once its first plot is shown (a
        # recording then chosen) or before it is chosen (the first plot,
        # asked for once the file is listed, fails while logger.csv is
        # made), how, the plot's message]
        cases = [
            ("unreadable, logger.csv made", EXAMPLE, "plotted", unreadable, gone),
            ("unreadable, logger.csv being made", make_logger_bin("random", 40000, 5), "chosen", unreadable, gone),
            ("rewritten on disk", EXAMPLE, "plotted", "rewrite", changed),
            ("read as it is now", EXAMPLE, "plotted", read_anew, changed),
        ]
        for name, logger_bin, when, how, message in cases:
            with self.subTest(name):
                csv, console = program_run(logger_bin)
                self.open_page()
                if when == "chosen":
                    DRIVER.execute_script(how)
                path = self.choose(logger_bin)
                caption = DRIVER.find_element(By.ID, "chart-caption")
                if when == "plotted":
                    self.assertEqual(self.convert_waited(), "done")
                    self.wait_for_plot(3)
                    if how == "rewrite":
                        path.write_bytes(block(b"LoggeNEWER-01", [1, 2, 3, 4]) * 9)
                    else:
                        DRIVER.execute_script(how)
                    DRIVER.execute_script("logger2csvPage.select(1, 1)")
                wait_for(lambda: caption.text == message, 60, "the plot's message")
                self.assertIn(DRIVER.execute_script("return document.body.dataset.state"),
                              ("converting", "done") if when == "chosen" else ("done",))
                self.assertEqual(self.convert_waited(), "done")
                self.assertIsNone(DRIVER.execute_script("return document.getElementById('chart').dataset.points"))
                self.assertIsNone(DRIVER.execute_script("return logger2csvPage.now().plot"))
                self.assertEqual(caption.text, message)
                recordings = len(recordings_in(logger_bin))
                self.assertEqual(DRIVER.execute_script(
                    "return Number(document.querySelector('#recordings [role=option]').getAttribute('aria-setsize'))"),
                    recordings)
                self.assertRegex(DRIVER.find_element(By.ID, "status").text, rf"^{recordings:,} recordings converted\.")
                self.assertTrue(DRIVER.find_element(By.ID, "logger-csv").is_displayed())
                self.assertEqual(self.summary(), console.decode("latin-1"))
                self.assertTrue(self.saved_csv() == csv, "the saved logger.csv is not the program's")

    def test_the_same_path_chosen_again_is_converted_again(self):
        """logger.bin converted, then rewritten on disk with other
        recordings (the logger added some, say) and chosen again by the same
        path: the page lists and converts the new bytes."""
        newer = (block(b"LoggeNEWER-01", [1, 2, 3, 4]) + block(b"LoggeNEWER-02", list(range(-5, 5))) +
                 block(b"LoggeNEWER-03", [7] * 6))
        csv, console = program_run(newer)
        self.open_page()
        path = self.choose(EXAMPLE)
        self.assertEqual(self.convert_waited(), "done")
        self.wait_for_plot(3)
        path.write_bytes(newer)
        DRIVER.find_element(By.ID, "logger-bin").send_keys(str(path))
        wait_for(lambda: DRIVER.execute_script("return document.body.dataset.state") == "done" and
                 len(listed_rows()) == 3, 30, "the new file's list")
        self.assertEqual([row.split("  ")[0] for row in listed_rows()],
                         ["LoggeNEWER-01", "LoggeNEWER-02", "LoggeNEWER-03"])
        self.wait_for_plot(4)
        self.assertEqual(self.summary(), console.decode("latin-1"))
        self.assertTrue(self.saved_csv() == csv, "the saved logger.csv is not the new file's")

    def test_several_loggers_each_convert_as_if_alone_and_save_together(self):
        """Three loggers' files chosen at once (two of one name), then a
        folder of loggers: each file's console lines and logger.csv are the
        program's for it alone, each is labelled by its path or its name
        numbered, the list and plot show the file picked, the zip holds every
        logger.csv by its label's path, and a file that cannot be read says
        so beside its label while the others convert."""
        large = make_logger_bin("random", 3000, 7)
        night = block(b"LoggeNIGHT-01", [5, -6, 7], start=stamp(0x14, 0x13, 0x01, 0x25, 0x00, 0x00),
                      stop=stamp(0x14, 0x13, 0x01, 0x25, 0x00, 0x02))
        runs = {name: program_run(data) for name, data in (("example", EXAMPLE), ("large", large),
                                                            ("night", night * 3))}
        root = pathlib.Path(tempfile.mkdtemp(dir=DOWNLOADS.parent))
        paths = {}
        for name, data in (("example", EXAMPLE), ("large", large), ("night", night * 3)):
            folder = root / "loggers" / f"{name} room"
            folder.mkdir(parents=True)
            paths[name] = folder / ("logger.bin" if name != "night" else "LOGGER.BIN")
            paths[name].write_bytes(data)
        (root / "loggers" / "notes.txt").write_text("not a logger")

        def labels():
            return DRIVER.execute_script("return [...document.querySelectorAll('#files .file-label')]"
                                         ".map(b => [b.textContent, b.getAttribute('aria-pressed')])")

        def show(label):
            DRIVER.execute_script("[...document.querySelectorAll('#files .file-label')]"
                                  ".find(b => b.textContent === arguments[0]).click()", label)

        def check_shown(name, rows):
            csv, console = runs[name]
            wait_for(lambda: self.summary() == console.decode("latin-1"), 10, f"{name}'s console lines")
            self.assertEqual(len(recordings_in(paths[name].read_bytes())), rows)
            self.assertEqual(DRIVER.execute_script(
                "return logger2csvPage.csv().arrayBuffer().then(b => crypto.subtle.digest('SHA-256', b))"
                ".then(d => [...new Uint8Array(d)].map(x => x.toString(16).padStart(2, '0')).join(''))"),
                hashlib.sha256(csv).hexdigest(), f"{name}'s logger.csv")

        self.open_page()
        DRIVER.find_element(By.ID, "logger-bin").send_keys("\n".join(str(paths[n]) for n in ("example", "large")))
        self.assertEqual(self.convert_waited(), "done")
        self.assertEqual(labels(), [["logger.bin", "true"], ["logger.bin (2)", "false"]])
        check_shown("example", 5)
        show("logger.bin (2)")
        self.assertEqual(labels(), [["logger.bin", "false"], ["logger.bin (2)", "true"]])
        check_shown("large", 3000)
        # Both files' recordings are listed; the plot stays the first's.
        self.assertEqual(DRIVER.execute_script("return logger2csvPage.now().listed"), 5 + 3000)
        self.wait_for_plot(3)

        # The folder: every logger.bin beneath it, by its path, in order.
        DRIVER.find_element(By.ID, "logger-folder").send_keys(str(root / "loggers"))
        self.assertEqual(self.convert_waited(), "done")
        self.assertEqual([label for label, _ in labels()],
                         ["loggers/example room/logger.bin", "loggers/large room/logger.bin",
                          "loggers/night room/LOGGER.BIN"])
        show("loggers/night room/LOGGER.BIN")
        check_shown("night", 3)
        # The report names the file by its label, with its size and digest.
        DRIVER.execute_script("logger2csvPage.select(5 + 3000, 5 + 3000 + 2)")
        self.wait_for_plot(9)
        self.assertTrue(DRIVER.execute_script("return logger2csvPage.prepareReport()"))
        report = DRIVER.find_element(By.ID, "report").get_attribute("textContent")
        for expected in ("loggers/night room/LOGGER.BIN", f"{len(night) * 3:,} bytes",
                         hashlib.sha256(night * 3).hexdigest()):
            self.assertIn(expected, report)
        DRIVER.execute_script("document.body.classList.remove('printing-report')")
        self.clear_downloads()
        DRIVER.find_element(By.ID, "save-all-csv").click()
        with zipfile.ZipFile(self.downloaded_path("logger-csv.zip")) as saved:
            self.assertEqual(saved.namelist(), ["loggers/example room/logger.csv", "loggers/large room/logger.csv",
                                                "loggers/night room/LOGGER.csv"])
            for name, entry in zip(("example", "large", "night"), saved.namelist()):
                self.assertTrue(saved.read(entry) == runs[name][0], f"{entry} is not the program's")

        # The file shown closed: the one before it (it was the last) is
        # shown. One added, unreadable.
        DRIVER.execute_script("document.querySelector('#files li:last-child .file-close').click()")
        self.assertEqual(labels(), [["loggers/example room/logger.bin", "false"],
                                    ["loggers/large room/logger.bin", "true"]])
        check_shown("large", 3000)
        DRIVER.execute_script("""
            // Read in slices or, a file of one slice, whole.
            const slice = Blob.prototype.slice, whole = Blob.prototype.arrayBuffer;
            const gone = () => Promise.reject(new DOMException('gone', 'NotFoundError'));
            File.prototype.slice = function (start, end) {
              if (this.size !== arguments[0]) return slice.call(this, start, end);
              return {arrayBuffer: gone};
            };
            File.prototype.arrayBuffer = function () {
              return this.size !== arguments[0] ? whole.call(this) : gone();
            };""".replace("arguments[0]", str(len(EXAMPLE))))
        DRIVER.find_element(By.ID, "add-files").send_keys(str(paths["example"]))
        self.assertEqual(self.convert_waited(), "error")
        self.assertEqual([label for label, _ in labels()],
                         ["loggers/example room/logger.bin", "loggers/large room/logger.bin", "logger.bin"])
        states = DRIVER.execute_script("return [...document.querySelectorAll('#files li')]"
                                       ".map(li => [li.dataset.state, li.querySelector('.file-state').textContent])")
        self.assertEqual(states[:2], [["done", f"done, logger.csv {len(runs['example'][0]):,} bytes"],
                                      ["done", f"done, logger.csv {len(runs['large'][0]):,} bytes"]])
        self.assertEqual(states[2], ["error", "The file could not be read: gone"])
        self.assertEqual(DRIVER.find_element(By.ID, "status").text, "The file could not be read: gone")

    def test_several_loggers_are_listed_under_their_labels_and_plotted_on_one_clock(self):
        """Two loggers of a folder, side by side in time: the list gives each
        file's recordings under its label (a group named by it for screen
        readers), a run chosen with the keys spans both files, the plot puts
        them on one clock each its own line with the legend naming the file,
        a clock offset set for one file moves only its times (in the export
        too, with a file column, whole and byte for byte), the report lists
        both files, and a file closed takes its recordings out of the list
        and the plot."""
        fridge = (block(b"LoggeFRIDGE-1", [40, 41, 42]) +
                  block(b"LoggeFRIDGE-2", [1, 2, 3, 4, 5, 6], start=stamp(0x14, 0x01, 0x13, 0x10, 0x00, 0x00),
                        stop=stamp(0x14, 0x01, 0x13, 0x10, 0x00, 0x59)))
        van = block(b"LoggeVAN-0001", [-5, -6, -7, -8], start=stamp(0x14, 0x01, 0x13, 0x09, 0x30, 0x15),
                    stop=stamp(0x14, 0x01, 0x13, 0x09, 0x31, 0x14))
        root = pathlib.Path(tempfile.mkdtemp(dir=DOWNLOADS.parent)) / "loggers"
        for name, data in (("fridge", fridge), ("van", van)):
            (root / name).mkdir(parents=True)
            (root / name / "logger.bin").write_bytes(data)
        labels = ["loggers/fridge/logger.bin", "loggers/van/logger.bin"]

        def listed():
            """The list as seen and as a screen reader has it: each visible
            label's text, and each group's name with its options'
            [text's first line, position, set size, selected]."""
            return DRIVER.execute_script("""
                const shown = (e) => !e.hidden && !e.closest('[hidden]');
                return [[...document.querySelectorAll('#recordings .file-group')].filter(shown)
                          .map((l) => [l.textContent, l.getAttribute('aria-hidden')]),
                        [...document.querySelectorAll('#recordings [role=group]')].filter(shown)
                          .map((g) => [g.getAttribute('aria-label'),
                                       [...g.querySelectorAll('[role=option]')].filter(shown)
                                         .filter((o) => !o.classList.contains('visually-hidden'))
                                         .map((o) => [o.textContent.split('\\n')[0].split('  ')[0],
                                                      o.getAttribute('aria-posinset'),
                                                      o.getAttribute('aria-setsize'),
                                                      o.getAttribute('aria-selected')])])]""")

        self.open_page()
        DRIVER.find_element(By.ID, "logger-folder").send_keys(str(root))
        self.assertEqual(self.convert_waited(), "done")
        # The first file's first recording is chosen and plotted.
        self.wait_for_plot(3, "clock")
        self.assertEqual(listed(), [[[labels[0], "true"], [labels[1], "true"]],
                                    [[labels[0], [["LoggeFRIDGE-1", "1", "2", "true"],
                                                  ["LoggeFRIDGE-2", "2", "2", "false"]]],
                                     [labels[1], [["LoggeVAN-0001", "1", "1", "false"]]]]])

        # A run across the files, by the keys: one clock, a line each.
        listbox = DRIVER.find_element(By.ID, "recordings")
        listbox.send_keys(Keys.HOME)
        listbox.send_keys(Keys.SHIFT + Keys.END)
        self.wait_for_plot(3 + 6 + 4, "clock")
        self.assertEqual(DRIVER.execute_script("return logger2csvPage.now().selection.indices"), [0, 1, 2])
        self.assertEqual(DRIVER.find_element(By.ID, "elapsed-why").text, "")
        legend = DRIVER.execute_script("return [...document.querySelectorAll('#legend li')].map(l => l.textContent)")
        self.assertEqual(legend, [f"{labels[0]}: LoggeFRIDGE-1, 2014-01-13 09:30:05",
                                  f"{labels[1]}: LoggeVAN-0001, 2014-01-13 09:30:15",
                                  f"{labels[0]}: LoggeFRIDGE-2, 2014-01-13 10:00:00"])
        self.assertEqual(self.chart_range(), [1389605405.0, 1389607250.0])
        violations = self.axe_violations()
        self.assertEqual(violations, [], accessibility.describe(violations))

        # The van's clock an hour behind: its line moves, the fridge's stays.
        DRIVER.execute_script("[...document.querySelectorAll('#files .file-label')]"
                              ".find(b => b.textContent === arguments[0]).click()", labels[1])
        DRIVER.find_element(By.CSS_SELECTOR, "#units summary").click()
        self.assertEqual(DRIVER.find_element(By.ID, "clock-for").text, labels[1])
        offset = DRIVER.find_element(By.ID, "clock-offset")
        offset.clear()
        offset.send_keys("+1:00")
        DRIVER.find_element(By.CSS_SELECTOR, "#clock-form button").click()
        wait_for(lambda: "loggers/van/logger.bin by +1:00" in DRIVER.find_element(By.ID, "chart-note").text, 10,
                 "the note of the van's offset")
        self.assertEqual(DRIVER.execute_script("return logger2csvPage.now().plot.parts"
                                               ".map(p => [p.recording.header, p.times.start])"),
                         [["LoggeFRIDGE-1", 1389605405], ["LoggeFRIDGE-2", 1389607200],
                          ["LoggeVAN-0001", 1389605415 + 3600]])
        self.clear_downloads()
        DRIVER.find_element(By.ID, "save-selection").click()
        saved = self.downloaded("LoggeFRIDGE-1-and-2-more.csv")
        expected = ["file,recording,date_time,elapsed_seconds,value"]
        for label, data, hours in ((labels[0], fridge, 0), (labels[1], van, 1)):
            rows = csv_rows(program_run(data)[0])
            at = 0
            for recording in recordings_in(data):
                start = stamp_date(recording["start"]) + datetime.timedelta(hours=hours)
                for _, elapsed, value in rows[at:at + recording["rows"]]:
                    expected.append(f"{label},{recording['header']},{clock_text(start, elapsed, 'T')},{elapsed},"
                                    f"{value}")
                at += recording["rows"]
        self.assertEqual(saved.decode(), "\r\n".join(expected) + "\r\n")
        # The workbook of the same selection, as openpyxl and LibreOffice
        # Calc read it: the same rows, the file first, dates as dates.
        DRIVER.find_element(By.ID, "save-xlsx-selection").click()
        workbook = self.downloaded_path("LoggeFRIDGE-1-and-2-more.xlsx")
        import openpyxl
        sheet = list(openpyxl.load_workbook(workbook).active.iter_rows(values_only=True))
        want = [[f, h, d.replace("T", " "), float(e), int(v)] for f, h, d, e, v in
                (line.split(",") for line in expected[1:])]
        self.assertEqual(list(sheet[0]), expected[0].split(","))
        self.assertEqual([[f, h, d.strftime("%Y-%m-%d %H:%M:%S.%f")[:-4], float(e), v] for f, h, d, e, v in sheet[1:]],
                         want)
        calc = calc_rows(workbook)
        self.assertEqual(calc[0], expected[0].split(","))
        self.assertEqual([[f, h, d, float(e), int(v)] for f, h, d, e, v in calc[1:]], want)

        # The report lists both files, each with its size and SHA-256.
        self.assertTrue(DRIVER.execute_script("return logger2csvPage.prepareReport()"))
        files = DRIVER.execute_script("return [...document.querySelectorAll('#report table')[0].rows]"
                                      ".map(r => [...r.cells].map(c => c.textContent))")
        self.assertEqual(files, [["File", "Size", "SHA-256"],
                                 [labels[0], f"{len(fridge)} bytes", hashlib.sha256(fridge).hexdigest()],
                                 [labels[1], f"{len(van)} bytes", hashlib.sha256(van).hexdigest()]])
        DRIVER.execute_script("document.body.classList.remove('printing-report')")

        # The van closed: its recording leaves the list and the plot; a file
        # alone is listed without its label, as before.
        DRIVER.execute_script("document.querySelector('#files li:last-child .file-close').click()")
        self.wait_for_plot(3 + 6, "clock")
        self.assertEqual(DRIVER.execute_script("return logger2csvPage.now().selection.indices"), [0, 1])
        self.assertEqual(listed(), [[], []])
        self.assertEqual(DRIVER.execute_script("return document.querySelectorAll('#recordings [role=option]:not([hidden])"
                                               ":not(.visually-hidden)').length"), 2)

    def test_a_folder_of_many_small_loggers_converts_and_saves_whole(self):
        """A folder of 200 loggers' files of about 100 KB: every one
        converted (each worker let go once its file is made converts the
        next), and the zip holds each file's logger.csv, the program's."""
        root = pathlib.Path(tempfile.mkdtemp(dir=DOWNLOADS.parent)) / "loggers"
        expected = {}
        for k in range(200):
            # 400 blocks each: a few made at random, the rest one recording
            # of each site over and over.
            data = make_logger_bin("random", 400, k) if k < 3 else block(
                f"LoggeSITE{k:04d}".encode(), [k % 100, -(k % 90), 7], start=stamp(0x14, 0x13, 0x01, 0x25, 0x00, 0x00),
                stop=stamp(0x14, 0x13, 0x01, 0x25, 0x00, 0x02)) * 400
            folder = root / f"site {k:03d}"
            folder.mkdir(parents=True)
            (folder / "logger.bin").write_bytes(data)
            expected[f"loggers/site {k:03d}/logger.csv"] = data
        self.open_page()
        DRIVER.find_element(By.ID, "logger-folder").send_keys(str(root))
        self.assertEqual(self.convert_waited(), "done")
        self.assertEqual(DRIVER.execute_script("return document.querySelectorAll('#files li[data-state=done]').length"),
                         200)
        self.clear_downloads()
        DRIVER.find_element(By.ID, "save-all-csv").click()
        with zipfile.ZipFile(self.downloaded_path("logger-csv.zip")) as saved:
            self.assertEqual(saved.namelist(), list(expected))
            for name, data in expected.items():
                self.assertTrue(saved.read(name) == program_run(data)[0], f"{name} is not the program's")

    def test_logger_csv_goes_to_the_file_picked_as_it_is_made(self):
        """Chromium offers a save picker: logger.csv of the next file chosen is
        written to the file picked, a part at a time, and kept nowhere else in
        the page; it is the program's byte for byte, for several MiB of rows.
        A picker cancelled, or a file that fails mid-write, says so, and
        logger.csv is then saved by its button as ever. The picker is a
        stand-in the test puts in its place (a headless browser cannot click
        one), its file keeping what is written to it."""
        large = make_logger_bin("random", 4000, 11)
        csv, _ = program_run(large)
        self.assertGreater(len(csv), 4 * 2 ** 20)
        picker = """
            window.picked = {asked: [], writes: [], closed: false};
            window.showSaveFilePicker = async (options) => {
              picked.asked.push(options.suggestedName);
              if (arguments[0] === 'cancel') throw new DOMException('The user aborted a request.', 'AbortError');
              return {name: 'fridge.csv', createWritable: async () => new WritableStream({
                write(chunk) {
                  if (arguments[0] === 'fail' && picked.writes.length === 2) {
                    throw new DOMException('There is not enough space on the disk.', 'QuotaExceededError');
                  }
                  picked.writes.push(new Uint8Array(chunk));
                },
                close() { picked.closed = true; },
              })};
            };"""
        written = ("const done = arguments[arguments.length - 1];"
                   "const reader = new FileReader(); reader.onload = () => done(reader.result.split(',')[1] ?? '');"
                   "reader.readAsDataURL(new Blob(picked.writes))")
        status = lambda: DRIVER.find_element(By.ID, "status").text
        for how in ("write", "cancel", "fail"):
            with self.subTest(how):
                self.open_page()
                self.assertTrue(DRIVER.find_element(By.ID, "csv-to-disk").is_displayed(), "Chromium offers the picker")
                DRIVER.execute_script(picker.replace("arguments[0]", repr(how)))
                DRIVER.find_element(By.ID, "csv-to-disk").click()
                wait_for(lambda: DRIVER.execute_script("return picked.asked.length") == 1 and status(), 10,
                         "the picker's answer")
                self.assertEqual(DRIVER.execute_script("return picked.asked"), ["logger.csv"])
                self.assertEqual(status(), "No file picked for logger.csv: it will be offered for saving once made."
                                 if how == "cancel" else
                                 "logger.csv of the next file chosen will be written to fridge.csv as it is made.")
                self.assertEqual(self.convert(large), "done")
                file_state = DRIVER.find_element(By.CSS_SELECTOR, "#files li .file-state").get_attribute("textContent")
                if how == "write":
                    self.assertTrue(DRIVER.execute_script("return picked.closed"))
                    self.assertTrue(base64.b64decode(DRIVER.execute_async_script(written)) == csv,
                                    "the file picked is not the program's logger.csv")
                    self.assertGreater(DRIVER.execute_script("return picked.writes.length"), 4)
                    self.assertIsNone(DRIVER.execute_script("return logger2csvPage.csv()"), "a Blob of it kept")
                    self.assertFalse(DRIVER.find_element(By.ID, "logger-csv").is_displayed())
                    self.assertIn(f"converted. logger.csv {len(csv):,} bytes written to fridge.csv.", status())
                    self.assertEqual(file_state, f"done, logger.csv {len(csv):,} bytes written to fridge.csv")
                    continue
                if how == "fail":
                    note = ("logger.csv could not be written to fridge.csv: There is not enough space on the disk. "
                            "It is made here instead: save it with its button.")
                    self.assertIn(note, status())
                    self.assertEqual(file_state, f"done, logger.csv {len(csv):,} bytes ({note})")
                    self.assertFalse(DRIVER.execute_script("return picked.closed"))
                self.assertTrue(self.saved_csv() == csv, "the saved logger.csv is not the program's")
                # The file picked serves one file: the next goes as ever.
                self.assertEqual(self.convert(EXAMPLE), "done")
                self.assertEqual(self.saved_csv(), program_run(EXAMPLE)[0])

    def test_late_replies_are_ignored_and_a_plot_whose_rows_failed_says_so(self):
        self.open_page()
        self.assertEqual(self.convert(EXAMPLE), "done")
        self.wait_for_plot(3)
        # A reply to a request since overtaken: the wave's rows are asked of
        # the worker, and the night's the moment they are, before any reply
        # can come; the wave's reply is dropped. Each plot shown is noted: its
        # caption's recording and its points.
        DRIVER.execute_script("""
            window.plots = [];
            const chart = document.getElementById('chart'), caption = document.getElementById('chart-caption');
            new MutationObserver(() => plots.push([caption.textContent.split(':')[0], chart.dataset.points]))
                .observe(chart, {attributeFilter: ['data-points']});
            const post = Worker.prototype.postMessage;
            Worker.prototype.postMessage = function (message, transfer) {
              post.call(this, message, transfer);
              if (message.type !== 'rows') return;
              Worker.prototype.postMessage = post;
              logger2csvPage.select(1, 1);
            };
            logger2csvPage.select(4, 4);""")
        self.wait_for_plot(8)
        # The worker answers a request made now after the wave's, had that
        # been sent: by the first recording's plot, the wave's rows shown
        # (200 points) would be among the plots.
        DRIVER.execute_script("logger2csvPage.select(0, 0)")
        self.wait_for_plot(3)
        self.assertEqual(DRIVER.execute_script("return plots"), [["LoggeNIGHT-01", "8"], ["LoggeABCDEFGH", "3"]])
        # The worker failing the rows of the newest request fails that plot
        # alone: it says so in the plot's place, the list and logger.csv
        # stay. (Replies and failures of overtaken requests or of the file
        # before, dropped: plot_requests.test.js and session.test.js.)
        DRIVER.execute_script("""
            const {conversion, plotRequest} = logger2csvPage.now();
            logger2csvPage.receive({type: 'rows-failed', conversion, id: plotRequest, message: 'no memory'});""")
        self.assertEqual(DRIVER.find_element(By.ID, "chart-caption").text,
                         "The rows of this plot could not be made: no memory")
        self.assertIsNone(DRIVER.execute_script("return document.getElementById('chart').dataset.points"))
        self.assertEqual(len(listed_rows()), 5)
        self.assertTrue(DRIVER.find_element(By.ID, "logger-csv").is_displayed())
        self.assertEqual(DRIVER.execute_script("return document.body.dataset.state"), "done")

    def test_saving_before_the_next_plot_saves_what_is_shown(self):
        found = program_recordings(EXAMPLE)
        wave, night = found[4]["header"], found[1]["header"]
        self.open_page()
        self.assertEqual(self.convert(EXAMPLE), "done")
        DRIVER.execute_script("logger2csvPage.select(4, 4)")
        self.wait_for_plot(200)
        # Another recording chosen, and both saves clicked before its rows are
        # back: the files are the wave's, named after it.
        self.clear_downloads()
        DRIVER.execute_script("""
            logger2csvPage.select(1, 1);
            document.getElementById('save-selection').click();
            document.getElementById('save-png').click();""")
        self.assertEqual(list(csv_module_rows(self.downloaded(f"{wave}.csv"))), selection_rows([found[4]]))
        self.assertEqual(self.downloaded(f"{wave}.png")[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(sorted(p.name for p in DOWNLOADS.iterdir()), sorted([f"{wave}.csv", f"{wave}.png"]))
        self.wait_for_plot(found[1]["rows"])
        self.assertIn(night, DRIVER.find_element(By.ID, "chart-caption").text)

    def test_readout_gives_the_rows_of_logger_csv(self):
        not_a_date = block(b"LoggeNODATE-1", [5, -6, 7], start=stamp(0x14, 0x13, 0x01, 0x25, 0x00, 0x00),
                           stop=stamp(0x14, 0x13, 0x01, 0x25, 0x00, 0x02))
        logger_bin = EXAMPLE + not_a_date
        found = program_recordings(logger_bin)
        self.open_page()
        self.assertEqual(self.convert(logger_bin), "done")
        listbox = DRIVER.find_element(By.ID, "recordings")
        # The night recording, which runs past midnight, its samples with the
        # keyboard; the wave's and the undated one's at chosen samples.
        shown = {}  # (recording, sample): the readout
        for index, samples in ((1, range(8)), (4, (0, 1, 99, 150, 199)), (5, range(3))):
            with self.subTest(found[index]["header"]):
                listbox.send_keys(Keys.HOME)
                listbox.send_keys(Keys.ARROW_DOWN * index)
                self.wait_for_plot(found[index]["rows"], "clock" if index < 5 else "elapsed")
                for i in samples:
                    if index == 1:
                        self.chart_keys(Keys.HOME, *([Keys.ARROW_RIGHT] * i))
                    else:
                        DRIVER.execute_script("logger2csvPage.moveReadout(arguments[0])", i)
                    readout = self.fields("readout")
                    shown[index, i] = readout
                    row = found[index]["csv"][i]
                    self.assertEqual(readout["recording"], found[index]["header"])
                    self.assertEqual(readout["sample"], f"{i + 1} of {found[index]['rows']}")
                    self.assertEqual((readout["elapsed"], readout["value"]), row[1:])
                    self.assertEqual(readout["clock"], found[index]["times"][i][0].replace("T", " ") or "not a valid date")
                    # logger.csv's line: its number (the first is 1), then its text.
                    self.assertEqual(readout["row"], f"{found[index]['first_row'] + i}: {','.join(row)}")
        self.assertEqual(self.fields("readout")["clock"], "not a valid date")
        self.assertIn("start stamp is not a valid date", DRIVER.find_element(By.ID, "chart-note").text)
        # After midnight: 23:59:50 plus 10.00 s, on the next day.
        self.assertEqual(shown[1, 4]["clock"], "2014-01-14 00:00:00.00")

    def test_zoom_changes_the_range_and_reset_restores_it(self):
        self.plot_wave()
        whole = self.chart_range()
        start = start_seconds(recordings_in(EXAMPLE)[4])
        self.assertEqual(whole, [start, start + 99.5])

        def narrower(before):
            after = self.chart_range()
            self.assertTrue(before[0] <= after[0] and after[1] <= before[1] and after[1] - after[0] < before[1] - before[0],
                            (before, after))
            return after

        def reset(how):
            how()
            wait_for(lambda: self.chart_range() == whole, 5, "the whole range")

        self.chart_keys(Keys.HOME, "+")
        zoomed = narrower(whole)
        self.chart_keys("+")
        self.check_wave_statistics(narrower(zoomed))
        reset(lambda: self.chart_keys("0"))
        self.chart_keys("+")
        narrower(whole)
        reset(lambda: DRIVER.find_element(By.ID, "zoom-out").click())
        over = DRIVER.find_element(By.CSS_SELECTOR, "#chart .u-over")
        ActionChains(DRIVER).move_to_element_with_offset(over, -100, 0).click_and_hold().move_by_offset(150, 0) \
            .release().perform()
        narrower(whole)
        reset(lambda: ActionChains(DRIVER).double_click(over).perform())
        # The wheel alone scrolls the page; with Ctrl it zooms.
        wheel = ("return !arguments[0].dispatchEvent(new WheelEvent('wheel', {deltaY: -100, clientX: arguments[0]"
                 ".getBoundingClientRect().left + 50, clientY: arguments[0].getBoundingClientRect().top + 50,"
                 " ctrlKey: arguments[1], bubbles: true, cancelable: true}))")
        self.assertFalse(DRIVER.execute_script(wheel, over, False), "the page's scrolling was prevented")
        self.assertEqual(self.chart_range(), whole)
        self.assertTrue(DRIVER.execute_script(wheel, over, True), "the browser's zoom was not prevented")
        narrower(whole)
        reset(lambda: self.chart_keys(Keys.ESCAPE))
        self.assertEqual(self.fields("statistics"), {
            "samples": "200", "interval": "0.5 s", "first": "2014-02-03 10:15:00.00", "last": "2014-02-03 10:16:39.50",
            "minimum": "-100", "maximum": "100", "mean": "0"})
        # Zoomed in, the arrows carry the readout past the edge: the range
        # follows and the readout stays on the sample asked for, step by step.
        self.chart_keys(Keys.HOME)  # clicks the plot first, then the keys alone
        ActionChains(DRIVER).send_keys("+", "+").perform()
        zoomed = self.chart_range()
        for step in range(1, 9):
            ActionChains(DRIVER).key_down(Keys.SHIFT).send_keys(Keys.ARROW_RIGHT).key_up(Keys.SHIFT).perform()
            sample = 10 * step
            self.assertEqual(self.fields("readout")["sample"], f"{sample + 1} of 200")
            shown = self.chart_range()
            self.assertTrue(shown[0] <= start + sample / 2 <= shown[1], (step, shown))
            self.assertAlmostEqual(shown[1] - shown[0], zoomed[1] - zoomed[0], delta=1e-6)
        # End goes to the last sample shown and leaves the range as it is.
        ActionChains(DRIVER).send_keys(Keys.END).perform()
        self.assertEqual(self.fields("readout")["sample"], f"{self.check_wave_statistics(shown)[-1] + 1} of 200")
        self.assertEqual(self.chart_range(), shown)

    def check_wave_statistics(self, shown):
        """The statistics follow the range `shown` of the wave plotted: its
        samples within it (sample i lies i / 2 s after the start, ends
        included) counted, the first and the last of them given; returns
        their indices. (Every figure of any range: statistics.test.js.)"""
        wave = program_recordings(EXAMPLE)[4]
        start = start_seconds(wave)
        inside = [i for i in range(200) if shown[0] <= (start * 100 + 50 * i) / 100 <= shown[1]]
        statistics = self.fields("statistics")
        self.assertEqual((statistics["samples"], statistics["first"], statistics["last"]),
                         (str(len(inside)), *(wave["times"][i][0].replace("T", " ") for i in (inside[0], inside[-1]))))
        return inside

    def test_choosing_the_shown_selection_again_keeps_its_zoom(self):
        self.open_page()
        self.assertEqual(self.convert(EXAMPLE), "done")
        self.wait_for_plot(3)
        self.chart_keys(Keys.HOME, "+")
        zoomed = self.chart_range()
        counters = "const {plotRequest, replies} = logger2csvPage.now(); return [plotRequest, replies]"
        requests, replies = DRIVER.execute_script(counters)
        DRIVER.find_element(By.ID, "recording-0").click()
        DRIVER.find_element(By.ID, "recordings").send_keys(Keys.HOME)
        # No plot asked for (a request takes its id at once), the range as it was.
        self.assertEqual(DRIVER.execute_script(counters)[0], requests)
        self.assertEqual(self.chart_range(), zoomed)
        # Nor any rows that would plot it again: the worker answers a request
        # made now after any such one, so its plot comes with one reply more.
        DRIVER.execute_script("logger2csvPage.select(1, 1)")
        self.wait_for_plot(8)
        self.assertEqual(DRIVER.execute_script(counters), [requests + 1, replies + 1])

    def test_only_the_newest_plot_request_is_shown_while_logger_csv_is_made(self):
        # Plot requests that arrive while the worker computes a large one
        # wait, and only the newest of them is computed. The worker answers
        # them between the pieces of logger.csv it is making.
        self.open_page()
        self.choose(make_logger_bin("random", 30000, 8))
        wait_for(lambda: DRIVER.execute_script("return document.body.dataset.listed === 'true'"), 30, "the list")
        self.wait_for_plot(224)
        # Another recording chosen while logger.csv is made is plotted at
        # once, not after the slices waiting to be made: the page still
        # converts as the plot changes. Each plot shown is noted: its first
        # recording's block, the page's state and the samples plotted.
        DRIVER.execute_script("""
            window.plotted = [];
            const chart = document.getElementById('chart');
            new MutationObserver(() => plotted.push([logger2csvPage.now().plot?.parts[0].recording.offset,
                                                    document.body.dataset.state, chart.dataset.points]))
                .observe(chart, {attributeFilter: ['data-points']});
            logger2csvPage.select(5, 5);""")
        self.assertEqual(wait_for(lambda: DRIVER.execute_script(
            "return plotted.find(([offset]) => offset === 5 * 256) ?? null"), 10, "the plot of recording 5"),
            [5 * 256, "converting", "224"])
        # Three requests of 2,000, 1,999 and 1,998 recordings, each asked
        # once the one before is sent, reach the worker together while it
        # makes logger.csv: the newest alone of them is plotted, and the
        # conversion goes on to its end. (Whether the worker takes the first
        # in before the others arrive is a race between its thread and the
        # page's, so which of those overtaken it still computes is not asked
        # here: worker_scheduler.test.js checks that of the requests waiting
        # it computes only the newest, and that its turn takes in those sent
        # before it.)
        DRIVER.execute_script("plotted.length = 0")
        DRIVER.execute_async_script("""
            const done = arguments[0];
            const post = Worker.prototype.postMessage;
            const held = [];
            Worker.prototype.postMessage = function (message, transfer) {
              if (message.type !== 'rows') return post.call(this, message, transfer);
              held.push([this, message, transfer]);
              if (held.length < 3) {
                logger2csvPage.select(0, 1999 - held.length);
                return;
              }
              Worker.prototype.postMessage = post;
              for (const [worker, ...sent] of held) post.call(worker, ...sent);
              done();
            };
            logger2csvPage.select(0, 1999);""")
        self.assertEqual(DRIVER.execute_script("return document.body.dataset.state"), "converting")
        self.wait_for_plot(1998 * 224)
        self.assertEqual(self.convert_waited(), "done")
        self.assertEqual(DRIVER.execute_script("return plotted.map(([offset, , points]) => [offset, points])"),
                         [[0, str(1998 * 224)]])
        # The worker answers in turn, so every reply to those three has come
        # by the newest's: a request made now is plotted with the next reply,
        # no late one before it.
        replies = DRIVER.execute_script("return logger2csvPage.now().replies")
        DRIVER.execute_script("logger2csvPage.select(0, 0)")
        self.wait_for_plot(224)
        self.assertEqual(DRIVER.execute_script("return logger2csvPage.now().replies"), replies + 1)
        self.assertEqual(DRIVER.execute_script("return plotted.map(([offset, , points]) => [offset, points])"),
                         [[0, str(1998 * 224)], [0, "224"]])

    def test_saved_files_give_back_their_memory(self):
        self.open_page()
        self.assertEqual(self.convert(EXAMPLE), "done")
        self.wait_for_plot(3)
        DRIVER.execute_script("""
            window.urls = {made: [], revoked: []};
            const make = URL.createObjectURL, revoke = URL.revokeObjectURL;
            URL.createObjectURL = (blob) => { const url = make(blob); urls.made.push(url); return url; };
            URL.revokeObjectURL = (url) => { urls.revoked.push(url); revoke(url); };""")
        self.clear_downloads()
        DRIVER.find_element(By.ID, "save-selection").click()
        DRIVER.find_element(By.ID, "save-png").click()
        self.assertEqual(len(list(csv_module_rows(self.downloaded("LoggeABCDEFGH.csv")))), 4)
        self.assertEqual(self.downloaded("LoggeABCDEFGH.png")[:4], b"\x89PNG")
        urls = wait_for(lambda: (lambda u: u if len(u["made"]) == 2 and sorted(u["made"]) == sorted(u["revoked"])
                                 else None)(DRIVER.execute_script("return urls")), 5, "the saves' URLs revoked")
        self.assertEqual(len(urls["revoked"]), 2)
        # logger.csv's link still works.
        self.assertEqual(self.saved_csv(), program_run(EXAMPLE)[0])

    def test_a_png_the_browser_cannot_make_is_reported_not_saved(self):
        self.plot_wave()
        self.clear_downloads()
        DRIVER.execute_script("""
            window.realToBlob = HTMLCanvasElement.prototype.toBlob;
            HTMLCanvasElement.prototype.toBlob = function (callback) { queueMicrotask(() => callback(null)); };""")
        DRIVER.find_element(By.ID, "save-png").click()
        message = DRIVER.find_element(By.ID, "export-message")
        wait_for(lambda: message.text, 10, "the export's message")
        self.assertIn("could not be made", message.text)
        self.assertEqual(list(DOWNLOADS.iterdir()), [])
        # The next save that works clears the message.
        DRIVER.execute_script("HTMLCanvasElement.prototype.toBlob = window.realToBlob")
        DRIVER.find_element(By.ID, "save-png").click()
        self.assertEqual(self.downloaded("LoggeWAVE-200.png")[:4], b"\x89PNG")
        self.assertEqual(message.text, "")

    def test_a_list_of_400000_recordings_scrolls_to_its_end(self):
        header = bytearray(block(b"Logge00000000", [], start=stamp(0x14, 0x01, 0x13, 0x09, 0x30, 0x05)))
        blocks = []
        for k in range(400000):
            header[5:13] = b"%08d" % k
            blocks.append(bytes(header))
        self.open_page()
        self.assertEqual(self.convert(b"".join(blocks)), "done")
        listbox = DRIVER.find_element(By.ID, "recordings")
        self.assertLessEqual(DRIVER.execute_script("return arguments[0].scrollHeight", listbox), 8_000_000)

        def last_in_view():
            return DRIVER.execute_script("""
                const box = arguments[0].getBoundingClientRect();
                const rows = [...arguments[0].querySelectorAll('[role=option]:not([hidden]):not(.visually-hidden)')]
                    .filter((row) => {
                    const r = row.getBoundingClientRect();
                    return r.top >= box.top - 0.5 && r.bottom <= box.bottom + 0.5; });
                return rows.length ? rows.at(-1).textContent : null""", listbox)

        def active():  # the row aria-activedescendant names: [its index, its text]
            return DRIVER.execute_script(
                "const row = document.getElementById(arguments[0].getAttribute('aria-activedescendant'));"
                "return row ? [Number(row.dataset.index), row.textContent] : null", listbox)

        DRIVER.execute_script("arguments[0].scrollTop = arguments[0].scrollHeight", listbox)
        wait_for(lambda: (last_in_view() or "").startswith("Logge00399999"), 5, "the last row scrolled to")
        # The focused row, far out of view, is still the one named to a screen reader.
        self.assertEqual(active()[0], 0)
        self.assertTrue(active()[1].startswith("Logge00000000"))
        listbox.send_keys(Keys.HOME)
        wait_for(lambda: (last_in_view() or "") and DRIVER.execute_script("return arguments[0].scrollTop", listbox) == 0,
                 5, "the top")
        listbox.send_keys(Keys.END)
        wait_for(lambda: (last_in_view() or "").startswith("Logge00399999"), 5, "the last row by End")
        listbox.send_keys(Keys.PAGE_UP, Keys.PAGE_UP)
        focused = DRIVER.execute_script("return document.querySelector('#recordings .focus').textContent")
        self.assertTrue(focused.startswith("Logge0039"), focused)
        self.assertEqual(active()[1], focused)

    def test_units_limits_report_and_workbooks_agree(self):
        # The wave (200 samples, 0.5 s apart) at 0.25 °C a step from 5 °C,
        # limits 2 and 8 °C: on screen, in the report's PDF, in the .xlsx as
        # openpyxl and LibreOffice Calc read it.
        wave = program_recordings(EXAMPLE)[4]
        raws = [int(value) for _, _, value in wave["csv"]]
        values = [r * 0.25 + 5 for r in raws]
        times = [datetime.datetime.strptime(time, "%Y-%m-%dT%H:%M:%S.%f") for time, _ in wave["times"]]
        runs = excursions(values, 2, 8)
        below, above = (sum(last - first + 1 for kind, first, last, _ in runs if kind == which) * 0.5
                        for which in ("below", "above"))
        ratio = 83144 / 8.314462618
        kelvins = [v + 273.15 for v in values]
        mkt = ratio / -math.log(sum(math.exp(-ratio / k) for k in kelvins) / len(kelvins)) - 273.15

        self.open_page()
        self.assertEqual(self.convert(EXAMPLE), "done")
        DRIVER.find_element(By.ID, "recordings").send_keys(Keys.END)
        self.wait_for_plot(200)
        self.assertTrue(DRIVER.find_element(By.ID, "limits").get_attribute("hidden"))
        DRIVER.find_element(By.CSS_SELECTOR, "#units summary").click()
        for name, value in (("scale", "0.25"), ("offset", "5"), ("unit", "°C"), ("low", "2"), ("high", "8")):
            box = DRIVER.find_element(By.ID, f"units-{name}")
            box.clear()
            box.send_keys(value)
        DRIVER.find_element(By.CSS_SELECTOR, "#units-form button[type=submit]").click()
        wait_for(lambda: not DRIVER.find_element(By.ID, "limits").get_attribute("hidden"), 5, "the limits")
        self.assertEqual(DRIVER.find_element(By.ID, "units-message").text, "Applied: value (°C) = raw × 0.25 + 5.")
        statistics, limits = self.fields("statistics"), self.fields("limits")
        self.assertEqual((statistics["minimum"], statistics["maximum"]), (f"{min(values):.2f} °C", f"{max(values):.2f} °C"))
        # Under a minute each, which the page gives as seconds alone, to 6
        # significant digits.
        self.assertLess(max(below, above), 60)
        self.assertEqual((limits["below"], limits["above"]), (f"{below:,.6g} s", f"{above:,.6g} s"))
        self.assertEqual(limits["excursions"], str(len(runs)))
        self.assertEqual(limits["mkt"], f"{mkt:.2f} °C (83.144 kJ/mol)")
        table = DRIVER.execute_script(
            "return [...document.querySelectorAll('#excursions tbody tr')].map(r => [...r.cells].map(c => c.textContent))")
        self.assertEqual([(row[0], row[1], row[2], row[4]) for row in table],
                         [(kind, wave["times"][first][0].replace("T", " "), wave["times"][last][0].replace("T", " "),
                           f"{extreme:.2f} °C") for kind, first, last, extreme in runs])
        # The setting is kept by the browser for this logger.
        self.plot_wave()
        wait_for(lambda: not DRIVER.find_element(By.ID, "limits").get_attribute("hidden"), 5, "the kept setting")
        self.assertEqual(self.fields("limits"), limits)

        # The workbook of the selection: date cells, raw samples and values.
        self.clear_downloads()
        DRIVER.find_element(By.ID, "save-xlsx-selection").click()
        path = DOWNLOADS / "LoggeWAVE-200.xlsx"
        self.downloaded(path.name)
        import openpyxl
        sheet = openpyxl.load_workbook(path).active
        rows = list(sheet.iter_rows(values_only=True))
        self.assertEqual(rows[0], ("recording", "date_time", "elapsed_seconds", "raw", "value (°C) = raw × 0.25 + 5",
                                   "unit"))
        self.assertEqual(sheet.freeze_panes, "A2")
        self.assertEqual(rows[1:], [("LoggeWAVE-200", times[i], i * 0.5 if i % 2 else i // 2, raws[i],
                                     values[i] if values[i] % 1 else int(values[i]), "°C") for i in range(200)])
        self.assertTrue(sheet["B2"].is_date)
        # LibreOffice Calc reads the same dates and values, as it shows them.
        calc = calc_rows(path)
        self.assertEqual(calc[1 + 3], ["LoggeWAVE-200", "2014-02-03 10:15:01.50", "1.5", str(raws[3]),
                                       f"{values[3]:g}", "°C"])
        self.assertEqual([row[1] for row in calc[1:]], [t.strftime("%Y-%m-%d %H:%M:%S.") + f"{t.microsecond // 10000:02d}"
                                                         for t in times])
        self.assertEqual([float(row[4]) for row in calc[1:]], values)
        # The shown range alone: the first 10.2 s, 21 samples.
        first = times[0].replace(tzinfo=datetime.timezone.utc).timestamp()
        DRIVER.execute_script("logger2csvPage.zoomTo(arguments[0], arguments[1])", first, first + 10.2)
        DRIVER.find_element(By.ID, "save-xlsx-shown").click()
        shown_rows = list(openpyxl.load_workbook(self.downloaded_path("LoggeWAVE-200-shown.xlsx")).active
                          .iter_rows(values_only=True))
        self.assertEqual(len(shown_rows), 1 + 21)
        DRIVER.execute_script("logger2csvPage.zoomTo(arguments[0], arguments[1])", first, first + 99.5)

        # The report, printed to PDF by the browser on Letter.
        pages, size, images, text = self.printed_report(8.5, 11)
        self.assertEqual((pages, size, images), (1, "letter", 1))
        # Compared without white space: the layout wraps long values.
        flat = "".join(text.split())
        for expected in ("logger2csv report: LoggeWAVE-200", hashlib.sha256(EXAMPLE).hexdigest(),
                         "Value (°C) = raw × 0.25 + 5. Limits: 2.00 °C to 8.00 °C.", limits["mkt"],
                         f"Minimum: {min(values):.2f} °C Maximum: {max(values):.2f} °C",
                         f"Excursions: {len(runs)} Mean kinetic temperature: {limits['mkt']}",
                         " ".join(table[0]), " ".join(table[-1])):
            self.assertIn("".join(expected.split()), flat)
        self.assertNotIn("Choose logger.bin", text)
        self.assertNotIn("Save logger.csv", text)

    def test_mixed_units_each_saved_row_says_its_unit(self):
        # The wave's logger in °C, the eighths' in a unit without a name, the
        # rest raw: every saved row says its unit, in the CSV and in the
        # workbook as openpyxl and LibreOffice Calc read it, and a shown
        # range of one unit is saved in it. (The statistics of ranges in
        # these units: statistics.test.js.)
        found = program_recordings(EXAMPLE)
        expected = selection_rows(found, {"LoggeWAVE-200": (0.25, 5, "°C", 2), "LoggeEIGHTHS1": (2, 0.5, "", 1)})
        self.assertEqual(len(expected), 1 + 3 + 8 + 8 + 200)
        self.open_page()
        self.assertEqual(self.convert(EXAMPLE), "done")
        self.load_settings({"logger:LoggeWAVE-200": {"scale": 0.25, "offset": 5, "unit": "°C"},
                            "logger:LoggeEIGHTHS1": {"scale": 2, "offset": 0.5, "unit": ""}})
        DRIVER.execute_script("logger2csvPage.select(0, 4)")
        self.wait_for_plot(219)

        def starts(header):
            return start_seconds(next(r for r in found if r["header"] == header))

        # The selection: every row with its unit, "raw" where none is set.
        self.clear_downloads()
        DRIVER.find_element(By.ID, "save-selection").click()
        saved = self.downloaded("LoggeABCDEFGH-and-4-more.csv")
        self.assertEqual(saved, ("\r\n".join(",".join(row) for row in expected) + "\r\n").encode("utf-8"))
        DRIVER.find_element(By.ID, "save-xlsx-selection").click()
        workbook_path = self.downloaded_path("LoggeABCDEFGH-and-4-more.xlsx")
        import openpyxl
        sheet = list(openpyxl.load_workbook(workbook_path).active.iter_rows(values_only=True))
        self.assertEqual(sheet[0], tuple(expected[0]))
        self.assertEqual(len(sheet), len(expected))
        for got, want in zip(sheet[1:], expected[1:]):
            # Text as text, numbers as numbers, a date a date, no unit
            # name (not "raw") an empty cell.
            self.assertEqual((got[0], *got[2:]), (want[0], float(want[2]), int(want[3]), float(want[4]),
                                                  want[5] or None))
            self.assertLess(abs(got[1] - datetime.datetime.strptime(want[1], "%Y-%m-%dT%H:%M:%S.%f")),
                            datetime.timedelta(milliseconds=1))
        calc = calc_rows(workbook_path)
        self.assertEqual(calc, [expected[0]] + [[r[0], r[1].replace("T", " "), f"{float(r[2]):g}", r[3],
                                                 f"{float(r[4]):g}", r[5]] for r in expected[1:]])

        # The shown range: of the raw recordings alone, the columns without
        # units; of the wave alone, its unit.
        for name, shown, header, count in (
                ("raw", (starts("LoggeABCDEFGH"), starts("LoggeNIGHT-01") + 20),
                 ["recording", "date_time", "elapsed_seconds", "value"], 3 + 8),
                ("°C", (starts("LoggeWAVE-200"), starts("LoggeWAVE-200") + 100),
                 ["recording", "date_time", "elapsed_seconds", "raw", "value (°C) = raw × 0.25 + 5", "unit"], 200)):
            with self.subTest(f"the shown range, {name}"):
                self.clear_downloads()
                DRIVER.execute_script("logger2csvPage.zoomTo(arguments[0], arguments[1])", *shown)
                DRIVER.find_element(By.ID, "save-shown").click()
                got = list(csv_module_rows(self.downloaded("LoggeABCDEFGH-and-4-more-shown.csv")))
                want = [row if name == "°C" else row[:4] for row in expected[1:] if row[5] == name]
                self.assertEqual(got, [header] + want)
                self.assertEqual(len(want), count)
                DRIVER.find_element(By.ID, "save-xlsx-shown").click()
                shown_sheet = list(openpyxl.load_workbook(self.downloaded_path(
                    "LoggeABCDEFGH-and-4-more-shown.xlsx")).active.iter_rows(values_only=True))
                self.assertEqual(shown_sheet[0], tuple(header))
                self.assertEqual(len(shown_sheet), 1 + count)

    def test_a_files_clock_offset_shifts_its_times_but_not_logger_csv(self):
        """A clock offset set for the file shown shifts the plot, the readout
        and the exports by it, is said under the plot, is kept with the
        settings for the file's label (the page opened again has it), and
        leaves logger.csv the logger's own."""
        csv, _ = program_run(EXAMPLE)
        self.open_page()
        self.assertEqual(self.convert(EXAMPLE), "done")
        self.wait_for_plot(3)
        before = self.chart_range()
        DRIVER.find_element(By.CSS_SELECTOR, "#units summary").click()
        self.assertEqual(DRIVER.find_element(By.ID, "clock-for").text, "logger.bin")
        offset = DRIVER.find_element(By.ID, "clock-offset")
        for text, message in (("1:75", "Not applied: write the offset as hours and minutes, +1:00 or -0:30, "
                                       "at most a week."),
                              ("-1:30", "logger.bin: its times shifted by -1:30.")):
            offset.clear()
            offset.send_keys(text)
            DRIVER.find_element(By.CSS_SELECTOR, "#clock-form button").click()
            self.assertEqual(DRIVER.find_element(By.ID, "clock-message").text, message)
        wait_for(lambda: self.chart_range() == [before[0] - 5400, before[1] - 5400], 10, "the shifted plot")
        self.assertIn("Times are shifted by -1:30 from the logger's clock",
                      DRIVER.find_element(By.ID, "chart-note").text)
        DRIVER.execute_script("logger2csvPage.moveReadout(0)")
        self.assertEqual(self.fields("readout")["clock"], "2014-01-13 08:00:05.00")
        self.clear_downloads()
        DRIVER.find_element(By.ID, "save-selection").click()
        saved = list(csv_module_rows(self.downloaded("LoggeABCDEFGH.csv")))
        self.assertEqual([row[1] for row in saved[1:]],
                         ["2014-01-13T08:00:05.00", "2014-01-13T08:00:25.00", "2014-01-13T08:00:45.00"])
        self.assertTrue(self.saved_csv() == csv, "logger.csv was shifted")
        self.assertIn('"clock:logger.bin"', DRIVER.execute_script("return localStorage.getItem('logger2csv-units')"))
        # The page opened again: the same file's label keeps its offset.
        self.open_page()
        self.assertEqual(self.convert(EXAMPLE), "done")
        wait_for(lambda: DRIVER.execute_script("return document.getElementById('chart').dataset.range") is not None
                 and self.chart_range() == [before[0] - 5400, before[1] - 5400], 10, "the plot shifted again")

    def test_selection_is_saved_as_csv(self):
        hostile = (block(b'Logge,a"b,c"d', [1, -2], start=stamp(0x99, 0x12, 0x31, 0x23, 0x59, 0x59),
                         stop=stamp(0x00, 0x01, 0x01, 0x00, 0x00, 0x00)) +
                   block(b"LoggeNODATE-1", [3], start=stamp(0x14, 0x02, 0x30, 0x00, 0x00, 0x00)) +
                   block(b"LoggeYEAR-068", [4], start=stamp(0x68, 0x12, 0x31, 0x23, 0x59, 0x59),
                         stop=stamp(0x68, 0x12, 0x31, 0x23, 0x59, 0x59)) +
                   block(b"LoggeYEAR-069", [5], start=stamp(0x69, 0x01, 0x01, 0x00, 0x00, 0x00),
                         stop=stamp(0x69, 0x01, 0x01, 0x00, 0x00, 0x00)) +
                   make_logger_bin("field", 30, 4))
        for name, logger_bin, first_name in (("the example", EXAMPLE, "LoggeABCDEFGH.csv"),
                                             ("generated", hostile, "Logge_a_b_c_d.csv")):
            with self.subTest(name):
                found = program_recordings(logger_bin)
                expected = selection_rows(found)
                self.open_page()
                self.assertEqual(self.convert(logger_bin), "done")
                listbox = DRIVER.find_element(By.ID, "recordings")
                listbox.send_keys(Keys.HOME)
                listbox.send_keys(Keys.SHIFT + Keys.END)
                self.wait_for_plot(len(expected) - 1)
                self.clear_downloads()
                DRIVER.find_element(By.ID, "save-selection").click()
                saved = list(csv_module_rows(self.downloaded(first_name.replace(".csv",
                                                                                f"-and-{len(found) - 1}-more.csv"))))
                self.assertEqual(len(saved), len(expected))
                for got, want in zip(saved, expected):
                    self.assertEqual(got, want)

    def test_exports_say_what_they_hold(self):
        """The shown range and the whole selection saved as CSV under names
        that say so; the PNG of the range shown with a title, black on white
        even in the dark scheme."""
        self.plot_wave()
        start = self.chart_range()[0]
        DRIVER.execute_script("logger2csvPage.zoomTo(arguments[0], arguments[0] + 10.2)", start)
        self.clear_downloads()
        DRIVER.find_element(By.ID, "save-shown").click()
        shown = list(csv_module_rows(self.downloaded("LoggeWAVE-200-shown.csv")))
        DRIVER.find_element(By.ID, "save-selection").click()
        whole = list(csv_module_rows(self.downloaded("LoggeWAVE-200.csv")))
        self.assertEqual(len(whole), 1 + 200)
        self.assertEqual(shown, whole[:1 + 21])  # 0 to 10.0 s, every half second
        # As LibreOffice Calc opens it: the same rows, numbers as numbers.
        calc = calc_rows(self.downloaded_path("LoggeWAVE-200-shown.csv"))
        self.assertEqual(len(calc), 1 + 21)
        self.assertEqual(calc[0], shown[0])
        self.assertEqual([(row[0], float(row[2]), int(row[3])) for row in calc[1:]],
                         [(row[0], float(row[2]), int(row[3])) for row in shown[1:]])
        self.emulate(prefers_color_scheme="dark")
        DRIVER.find_element(By.ID, "save-png").click()
        width, height, pixels = decode_png(self.downloaded("LoggeWAVE-200.png"))
        self.emulate()
        canvas = DRIVER.execute_script("const c = document.querySelector('#chart canvas'); return [c.width, c.height]")
        self.assertEqual(width, canvas[0])
        # As a browser opens it: an image of that size.
        png = base64.b64encode(self.downloaded("LoggeWAVE-200.png")).decode()
        self.assertEqual(DRIVER.execute_async_script("""
            const done = arguments[1], image = new Image();
            image.onload = () => done([image.naturalWidth, image.naturalHeight]);
            image.onerror = () => done(null);
            image.src = `data:image/png;base64,${arguments[0]}`;""", png), [width, height])
        # Two recordings, the range shown beginning where the second does (the
        # gap between them is a point there too): the PNG is made.
        listbox = DRIVER.find_element(By.ID, "recordings")
        listbox.send_keys(Keys.HOME, Keys.SHIFT + Keys.ARROW_DOWN)
        self.wait_for_plot(3 + 8)
        night = datetime.datetime(2014, 1, 13, 23, 59, 50, tzinfo=datetime.timezone.utc).timestamp()
        DRIVER.execute_script("logger2csvPage.zoomTo(arguments[0], arguments[0] + 5)", night)
        self.clear_downloads()
        DRIVER.find_element(By.ID, "save-png").click()
        self.assertEqual(decode_png(self.downloaded("LoggeABCDEFGH-and-1-more.png"))[0], canvas[0])
        self.assertGreater(height, canvas[1] + 30, "no room for a title")
        self.assertEqual(pixels(0, 0), (255, 255, 255, 255))
        self.assertEqual(pixels(width - 1, height - 1), (255, 255, 255, 255))
        title = [pixels(x, y) for y in range(0, height - canvas[1]) for x in range(width // 2)]
        self.assertTrue(any(p[0] < 100 and p[3] == 255 for p in title), "no dark title text")

    def test_files_without_recordings_or_with_a_cut_off_end_say_so_alone(self):
        """No success claimed for what is no logger.bin, nothing offered to
        save, and bytes the converter leaves unread named. Each file of no
        recordings comes after a good file, which shows its list, plot and
        figures: of it the page shows the chooser and its message, nothing
        else of either file; the next good file shows its own."""
        png = b"\x89PNG\r\n\x1a\n" + bytes(range(256)) + b"IEND\xaeB`\x82" + bytes(28)  # 300 bytes
        no_date = "holds no recordings: is this a logger.bin?"
        cases = [  # name, bytes, the status's beginning and other words, logger.csv offered
            ("logger.bin", EXAMPLE + bytes(44),
             ["5 recordings converted. The last 44 bytes are not a whole block and were not read."], True),
            ("picture.png", png, [f"picture.png {no_date}", "The last 44 bytes are not a whole block and were not read."],
             False),
            ("logger.bin", EXAMPLE + bytes(1), ["5 recordings converted. The last byte is not a whole block and was not read."],
             True),
            ("empty.bin", b"", ["empty.bin is empty: there is nothing to convert."], False),
            ("logger.bin", EXAMPLE, ["5 recordings converted."], True),
            ("zeros.bin", bytes(2 * BLOCK), [f"zeros.bin {no_date}"], False),
        ]
        self.open_page()
        for name, data, words, offered in cases:
            with self.subTest(name, size=len(data)):
                self.assertEqual(self.convert(data, name), "done")
                status = DRIVER.find_element(By.ID, "status")
                self.assertTrue(status.is_displayed())
                self.assertTrue(status.text.startswith(words[0]), status.text)
                for word in words[1:]:
                    self.assertIn(word, status.text)
                if len(data) % BLOCK == 0:
                    self.assertNotIn("not a whole block", status.text)
                self.assertEqual(DRIVER.find_element(By.ID, "logger-csv").is_displayed(), offered)
                disabled = [DRIVER.find_element(By.ID, i).get_attribute("disabled") for i in
                            ("save-shown", "save-selection", "save-png", "save-xlsx-selection", "print-report")]
                if offered:
                    self.wait_for_plot(3)
                    self.assertIn("elapsed-axis", DRIVER.execute_script(SHOWN_OUTSIDE_THE_CHOOSER))
                    csv = program_run(data)[0]
                    self.assertEqual(self.saved_csv(), csv)
                    self.assertEqual(DRIVER.find_element(By.ID, "csv-size").text, f"({len(csv):,} bytes)")
                else:
                    self.assertEqual(disabled, ["true"] * 5)
                    self.assertEqual(DRIVER.execute_script(SHOWN_OUTSIDE_THE_CHOOSER), [])
                    self.assertNotIn("converted", status.text)

    def test_the_elapsed_box_draws_the_rows_the_plot_has_again(self):
        # Ticked and cleared, zoomed or not, the box draws the plot again on
        # the other axis, whole, from the rows it has: no rows asked of the
        # worker (each request takes a new id, each reply is counted).
        self.plot_wave()
        start = start_seconds(recordings_in(EXAMPLE)[4])
        counters = "const {plotRequest, replies} = logger2csvPage.now(); return [plotRequest, replies]"
        asked = DRIVER.execute_script(counters)
        box = DRIVER.find_element(By.ID, "elapsed-axis")
        for axis, whole, last in (("elapsed", [0.0, 99.5], "99.50 s"), ("clock", [start, start + 99.5],
                                                                          "2014-02-03 10:16:39.50"),
                                  ("elapsed", [0.0, 99.5], "99.50 s")):
            with self.subTest(axis):
                self.chart_keys(Keys.HOME, "+")
                box.click()
                self.wait_for_plot(200, axis)
                self.assertEqual(self.chart_range(), whole)
                self.assertEqual(self.fields("statistics")["last"], last)
                DRIVER.execute_script("logger2csvPage.moveReadout(arguments[0])", 199)
                self.assertEqual(self.fields("readout")["elapsed"], "99.50")
        self.assertEqual(DRIVER.execute_script(counters), asked)

    def test_the_elapsed_box_says_when_the_plot_must_use_elapsed_seconds(self):
        # A start stamp that is no date puts the plot on elapsed seconds: the
        # box, ticked and disabled, says why. A dated selection plotted again
        # shows the choice made with the box, which the undated one keeps.
        undated = block(b"LoggeNODATE-1", [5, -6, 7], start=stamp(0x14, 0x13, 0x01, 0x25, 0x00, 0x00),
                        stop=stamp(0x14, 0x13, 0x01, 0x25, 0x00, 0x02))
        found = recordings_in(EXAMPLE + undated)
        self.open_page()
        self.assertEqual(self.convert(EXAMPLE + undated), "done")
        self.wait_for_plot(3, "clock")
        plotted = ("const c = document.getElementById('chart'), b = document.getElementById('elapsed-axis');"
                   "return [logger2csvPage.now().plot?.parts.map(p => p.recording.header), c.dataset.points,"
                   " c.dataset.axis, b.checked, b.disabled, document.getElementById('elapsed-why').textContent]")
        cases = [  # the selection (first, last) or the box clicked, then what is plotted and the box
            ((5, 5), [[found[5]["header"]], "3", "elapsed", True, True, "(its start stamp is not a date)"]),
            ((4, 5), [[found[4]["header"], found[5]["header"]], "203", "elapsed", True, True,
                      "(a start stamp is not a date)"]),
            ((0, 0), [[found[0]["header"]], "3", "clock", False, False, ""]),
            ("box", [[found[0]["header"]], "3", "elapsed", True, False, ""]),
            ((5, 5), [[found[5]["header"]], "3", "elapsed", True, False, ""]),
            ((0, 0), [[found[0]["header"]], "3", "elapsed", True, False, ""]),
            ("box", [[found[0]["header"]], "3", "clock", False, False, ""]),
        ]
        for step, (what, expected) in enumerate(cases):
            with self.subTest(step=step, what=what):
                if what == "box":
                    DRIVER.find_element(By.ID, "elapsed-axis").click()
                else:
                    DRIVER.execute_script("logger2csvPage.select(arguments[0], arguments[1])", *what)
                wait_for(lambda: DRIVER.execute_script(plotted) == expected, 20, f"{expected}")
                if expected[4]:
                    self.assertEqual(DRIVER.find_element(By.ID, "elapsed-why").text, expected[5])

    def click_row(self, index, *modifiers):
        row = DRIVER.find_element(By.CSS_SELECTOR, f"#recordings [role=option][data-index='{index}']")
        actions = ActionChains(DRIVER)
        for key in modifiers:
            actions.key_down(key)
        actions.click(row)
        for key in modifiers:
            actions.key_up(key)
        actions.perform()

    def selected_rows(self):
        return DRIVER.execute_script(
            "return [...document.querySelectorAll('#recordings [role=option][aria-selected=true]:not([hidden])')]"
            ".map(row => Number(row.dataset.index)).sort((a, b) => a - b)")

    def test_rows_apart_are_chosen_together_each_in_its_colour(self):
        found = recordings_in(EXAMPLE)
        self.open_page()
        self.assertEqual(self.convert(EXAMPLE), "done")
        self.wait_for_plot(3)
        self.click_row(4, Keys.SHIFT)
        self.wait_for_plot(sum(r["rows"] for r in found))
        self.click_row(2, Keys.CONTROL)  # one row out, those around it kept
        self.assertEqual(self.selected_rows(), [0, 1, 3, 4])
        self.wait_for_plot(sum(found[i]["rows"] for i in (0, 1, 3, 4)))
        legend = DRIVER.execute_script(
            "return [...document.querySelectorAll('#legend li')].map(li => [li.textContent, li.dataset.colour])")
        self.assertEqual([text for text, _ in legend], [
            "LoggeABCDEFGH, 2014-01-13 09:30:05", "LoggeNIGHT-01, 2014-01-13 23:59:50",
            "LoggeEMPTY-01, 2014-02-02 08:00:00", "LoggeWAVE-200, 2014-02-03 10:15:00"])
        self.assertEqual(len({colour for _, colour in legend}), 4)
        # The chart draws each recording in its legend's colour, and again in
        # the dark scheme's when the system switches to it.
        strokes = DRIVER.execute_script("return logger2csvPage.now().strokes")
        self.assertEqual([colour for _, colour in legend], strokes[:4])
        self.emulate(prefers_color_scheme="dark")
        wait_for(lambda: DRIVER.execute_script("return logger2csvPage.now().strokes[0]") != strokes[0], 5,
                 "the dark scheme's colours")
        dark = DRIVER.execute_script(
            "return [logger2csvPage.now().strokes, [...document.querySelectorAll('#legend li')]"
            ".map(li => li.dataset.colour)]")
        self.assertEqual(dark[1], dark[0][:4])
        self.assertEqual(self.selected_rows(), [0, 1, 3, 4])
        self.emulate()
        self.clear_downloads()
        DRIVER.find_element(By.ID, "save-selection").click()
        saved = list(csv_module_rows(self.downloaded("LoggeABCDEFGH-and-3-more.csv")))
        self.assertEqual([row[0] for row in saved[1:]],
                         [found[i]["header"] for i in (0, 1, 3, 4) for _ in range(found[i]["rows"])])
        # From the keyboard: Ctrl+arrows move without choosing, Space adds or
        # takes out; an arrow alone chooses one.
        DRIVER.execute_script("document.getElementById('recordings').focus()")
        ActionChains(DRIVER).send_keys(Keys.SPACE).perform()  # the row clicked last, back in
        self.assertEqual(self.selected_rows(), [0, 1, 2, 3, 4])
        ActionChains(DRIVER).key_down(Keys.CONTROL).send_keys(Keys.ARROW_UP, Keys.ARROW_UP).key_up(Keys.CONTROL) \
            .send_keys(Keys.SPACE).perform()
        self.assertEqual(self.selected_rows(), [1, 2, 3, 4])
        self.click_row(2, Keys.CONTROL)
        self.assertEqual(self.selected_rows(), [1, 3, 4])
        ActionChains(DRIVER).send_keys(Keys.ARROW_DOWN).perform()
        self.assertEqual(self.selected_rows(), [3])
        self.wait_for_plot(found[3]["rows"])
        self.assertTrue(DRIVER.find_element(By.ID, "legend").get_attribute("hidden"))
        # The last one taken out: nothing is plotted, and settings loaded then
        # bring no plot back.
        self.click_row(3, Keys.CONTROL)
        self.assertEqual(self.selected_rows(), [])
        wait_for(lambda: DRIVER.find_element(By.ID, "chart-caption").text ==
                 "No recording chosen: click one in the list.", 5, "the empty selection")
        self.load_settings({"logger:LoggeABCDEFGH": {"scale": 2, "unit": "mV"}})
        self.assertIsNone(DRIVER.execute_script("return document.getElementById('chart').dataset.points"))
        self.assertEqual(DRIVER.execute_script("return logger2csvPage.now().plot"), None)
        # With the setting loaded: one recording in mV beside one raw have no
        # common extremes or mean; the one in mV alone has.
        DRIVER.execute_script("logger2csvPage.select(0, 1)")
        self.wait_for_plot(3 + 8)
        self.assertEqual([self.fields("statistics")[name] for name in ("minimum", "maximum", "mean")],
                         ["– (units differ)"] * 3)
        DRIVER.execute_script("logger2csvPage.select(0, 0)")
        self.wait_for_plot(3)
        self.assertEqual([self.fields("statistics")[name] for name in ("minimum", "maximum")],
                         ["-4 mV", "254 mV"])

    def test_legend_follows_the_range_and_the_png_shows_it_under_a_whole_title(self):
        """Eight recordings: the six colours, then the first two again dashed,
        in the chart and the legend's swatches; the legend names the
        recordings of the range shown, zoomed and reset; the PNG draws that
        legend and its title whole, over lines, kept in the file as text."""
        self.open_page()
        self.assertEqual(self.convert(consecutive_recordings(8)), "done")
        listbox = DRIVER.find_element(By.ID, "recordings")
        listbox.send_keys(Keys.HOME)
        listbox.send_keys(Keys.SHIFT + Keys.END)
        self.wait_for_plot(8 * 224, "clock")
        legend_js = ("return [...document.querySelectorAll('#legend li')].map(li => [li.textContent, li.dataset.colour,"
                     " li.dataset.dash, li.firstChild.className === 'swatch' ? getComputedStyle(li.firstChild)"
                     ".backgroundImage.startsWith('repeating-linear-gradient') : null])")
        legend = DRIVER.execute_script(legend_js)
        first = datetime.datetime(2025, 12, 31, 20, 0, 0, tzinfo=datetime.timezone.utc).timestamp()
        start = [first + 2300 * k for k in range(8)]  # 224 samples 10 s apart, a minute between

        def entry(k):
            when = datetime.datetime.fromtimestamp(start[k], datetime.timezone.utc).strftime("%Y-%m-%d %H:%M:%S")
            return f"Logge{k:08d}, {when}"

        self.assertEqual([text for text, *_ in legend], [entry(k) for k in range(8)])
        self.assertEqual([dash for _, _, dash, _ in legend], [""] * 6 + ["8 4"] * 2)
        self.assertEqual([dashed for *_, dashed in legend], [False] * 6 + [True] * 2)
        self.assertEqual(len({(colour, dash) for _, colour, dash, _ in legend}), 8)
        strokes = DRIVER.execute_script("return logger2csvPage.now().strokes")
        self.assertEqual([colour for _, colour, *_ in legend], strokes)
        self.assertEqual(strokes[6:], strokes[:2])

        def line_pixels(colour):
            """Pixels of the chart near `colour`: its line drawn solid or dashed."""
            return DRIVER.execute_script("""
                const canvas = document.querySelector('#chart canvas');
                const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
                const [r, g, b] = [1, 3, 5].map(i => parseInt(arguments[0].slice(i, i + 2), 16));
                let count = 0;
                for (let i = 0; i < data.length; i += 4) {
                  if (Math.abs(data[i] - r) + Math.abs(data[i + 1] - g) + Math.abs(data[i + 2] - b) < 60) count++;
                }
                return count;""", colour)

        # The first recording alone, then the seventh, in the same colour,
        # much the same line: the seventh's is dashed, fewer pixels drawn.
        shape = []
        for k in (0, 6):
            DRIVER.execute_script("logger2csvPage.zoomTo(arguments[0], arguments[0] + 2230)", start[k])
            wait_for(lambda: self.chart_range() == [start[k], start[k] + 2230], 5, "the zoom")
            shape.append(line_pixels(strokes[0]))
        self.assertGreater(shape[0], 1000)
        self.assertLess(shape[1], 0.85 * shape[0], shape)
        # Zoomed: the recordings of the range alone; reset: all again.
        DRIVER.execute_script("logger2csvPage.zoomTo(arguments[0], arguments[1])", start[2] + 100, start[3] + 100)
        wait_for(lambda: [text for text, *_ in DRIVER.execute_script(legend_js)] == [entry(2), entry(3)], 5,
                 "the legend of the zoomed range")
        DRIVER.find_element(By.ID, "zoom-out").click()
        wait_for(lambda: len(DRIVER.execute_script(legend_js)) == 8, 5, "the legend of the whole")
        # The PNG of the last three: their legend, under the chart, the two
        # dashed ones broken; above, the title whole over several lines.
        DRIVER.execute_script("logger2csvPage.zoomTo(arguments[0], arguments[1])", start[5], start[7] + 2230)
        wait_for(lambda: len(DRIVER.execute_script(legend_js)) == 3, 5, "the legend of the zoomed range")
        self.clear_downloads()
        DRIVER.find_element(By.ID, "save-png").click()
        png = self.downloaded("Logge00000000-and-7-more.png")
        width, height, pixels = decode_png(png)
        lines = png_title(png)
        names = ", ".join(f"Logge{k:08d}" for k in range(8))
        self.assertEqual(" ".join(lines), f"8 recordings: {names} 2025-12-31 23:11:40.00 to 2026-01-01 01:05:30.00 "
                                          "(672 samples)")
        self.assertGreater(len(lines), 2, "the title is not wrapped")
        ratio = DRIVER.execute_script("return devicePixelRatio")
        canvas = DRIVER.execute_script("const c = document.querySelector('#chart canvas'); return [c.width, c.height]")
        top = round((10 + 22 * len(lines)) * ratio)

        def dark_rows(rows):
            return [y for y in rows if any(pixels(x, y)[0] < 128 for x in range(width))]

        # One band of text a line, none in the margin at the right.
        title_rows = dark_rows(range(top))
        bands = 1 + sum(1 for a, b in zip(title_rows, title_rows[1:]) if b > a + 1)
        self.assertEqual(bands, len(lines))
        self.assertFalse(any(pixels(x, y)[0] < 128 for y in title_rows for x in range(width - round(8 * ratio), width)))
        legend_rows = range(top + canvas[1], height)
        self.assertTrue(dark_rows(legend_rows), "no legend text")

        # Each swatch a line 28 pixels long: solid, or dashed 8 on and 4 off.
        for _, colour, dash, _ in DRIVER.execute_script(legend_js):
            rgba = tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5)) + (255,)
            swatch = max((swatch_runs(pixels, width, y, rgba) for y in legend_rows), key=sum)
            self.assertEqual(swatch, [round(v * ratio) for v in ([28] if dash == "" else [8, 8, 4])], (colour, dash))

    def test_readout_is_said_only_when_the_keyboard_moves_it(self):
        self.open_page()
        self.assertEqual(self.convert(EXAMPLE), "done")
        self.wait_for_plot(3)
        announce = DRIVER.find_element(By.ID, "readout-announce")
        self.assertEqual((announce.get_attribute("aria-live"), announce.get_attribute("aria-atomic")), ("polite", "true"))
        self.assertIsNone(DRIVER.find_element(By.ID, "readout").get_attribute("aria-live"))
        over = DRIVER.find_element(By.CSS_SELECTOR, "#chart .u-over")
        ActionChains(DRIVER).move_to_element(over).move_by_offset(20, 0).perform()
        self.assertEqual(self.fields("readout")["recording"], "LoggeABCDEFGH")
        self.assertEqual(DRIVER.execute_script("return arguments[0].textContent", announce), "")
        self.chart_keys(Keys.HOME, Keys.ARROW_RIGHT)
        self.assertEqual(DRIVER.execute_script("return arguments[0].textContent", announce),
                         "Recording LoggeABCDEFGH, Sample 2 of 3, Clock time 2014-01-13 09:30:25.00, Elapsed s 20.00, "
                         "Value -2, Row in logger.csv 2: 14/1/13 9:30:5,20.00,-2.")

    def test_table_of_the_shown_samples(self):
        """The chart's text alternative lists exactly the samples in the
        shown range, scrolled to its end from the keyboard."""
        self.plot_wave()
        DRIVER.find_element(By.CSS_SELECTOR, "#table-view summary").click()
        table = DRIVER.find_element(By.ID, "samples")
        self.assertEqual(table.get_attribute("aria-rowcount"), "201")
        start = self.chart_range()[0]
        DRIVER.execute_script("logger2csvPage.zoomTo(arguments[0] + 1, arguments[0] + 11.2)", start)
        self.assertEqual(table.get_attribute("aria-rowcount"), str(1 + 21))  # 1.0 to 11.0 s
        self.assertEqual(self.fields("statistics")["samples"], "21")

        def rows():
            return DRIVER.execute_script(
                "return [...document.querySelectorAll('#samples .rows [role=row]:not([hidden])')]"
                ".map(r => [Number(r.getAttribute('aria-rowindex')), ...[...r.children].map(c => c.textContent)])"
                ".sort((a, b) => a[0] - b[0])")

        wave = program_recordings(EXAMPLE)[4]

        def expected(row_index, k):  # the wave's sample k in the table's row row_index
            return [row_index, "LoggeWAVE-200", f"{k + 1} of 200", wave["times"][k][0].replace("T", " "),
                    *wave["csv"][k][1:]]

        self.assertEqual(rows()[0], expected(2, 2))  # the header is row 1; 1.0 s is sample 2
        DRIVER.find_element(By.CSS_SELECTOR, "#samples .body").send_keys(Keys.END)
        wait_for(lambda: rows()[-1][0] == 22, 5, "the last row")
        self.assertEqual(rows()[-1], expected(22, 22))

    def test_a_recording_of_one_sample_is_drawn_and_reached(self):
        """Alone: a second either side of it, not the chart's own range of a
        single time. After another: its point is the plot's last, reached by
        End, and the range ends on it; the arrows cross the gap between."""
        three = block(b"LoggeTHREE-01", [1, 2, 3], start=stamp(0x14, 0x03, 0x05, 0x10, 0x00, 0x00),
                      stop=stamp(0x14, 0x03, 0x05, 0x10, 0x00, 0x29))
        one = block(b"LoggeONE-0001", [57], start=stamp(0x14, 0x03, 0x05, 0x10, 0x01, 0x00),
                    stop=stamp(0x14, 0x03, 0x05, 0x10, 0x01, 0x00))
        self.open_page()
        self.assertEqual(self.convert(three + one), "done")
        at = datetime.datetime(2014, 3, 5, 10, 1, tzinfo=datetime.timezone.utc).timestamp()
        listbox = DRIVER.find_element(By.ID, "recordings")
        listbox.send_keys(Keys.END)
        self.wait_for_plot(1)
        self.assertEqual(self.chart_range(), [at - 1, at + 1])
        listbox.send_keys(Keys.SHIFT + Keys.HOME)
        self.wait_for_plot(4)
        self.assertEqual(self.chart_range()[1], at)
        self.chart_keys(Keys.END)
        self.assertEqual((self.fields("readout")["recording"], self.fields("readout")["sample"]), ("LoggeONE-0001", "1 of 1"))
        self.assertEqual(self.fields("statistics")["samples"], "4")
        # The arrows cross the gap between the two, either way; Shift+arrow
        # stops at the plot's first sample. (Every step: list_zoom.test.js.)
        for key, shift, expected in ((Keys.ARROW_LEFT, False, ("LoggeTHREE-01", "3 of 3")),
                                     (Keys.ARROW_RIGHT, False, ("LoggeONE-0001", "1 of 1")),
                                     (Keys.ARROW_LEFT, True, ("LoggeTHREE-01", "1 of 3"))):
            keys = ActionChains(DRIVER)
            if shift:
                keys.key_down(Keys.SHIFT).send_keys(key).key_up(Keys.SHIFT)
            else:
                keys.send_keys(key)
            keys.perform()
            self.assertEqual((self.fields("readout")["recording"], self.fields("readout")["sample"]), expected,
                             (repr(key), shift))

    def test_the_plot_stays_where_it_is_when_the_readout_fills(self):
        """The readout's box is as high empty as filled, so that the sample
        under the pointer stays under it at the first hover or tap."""
        for width in (1000, 700, 375):
            with self.subTest(width=width):
                DRIVER.set_window_size(width, 900)
                self.open_page()
                self.assertEqual(self.convert(EXAMPLE), "done")
                DRIVER.execute_script("logger2csvPage.select(0, 4)")
                self.wait_for_plot(3 + 8 + 8 + 200)
                top = "return document.getElementById('chart').getBoundingClientRect().top + scrollY"
                empty = DRIVER.execute_script(top)
                self.assertEqual(self.fields("readout")["sample"], "–")
                # The widest sample's texts (the wave's, as far on as a
                # readout of this file goes): values, elapsed and row.
                DRIVER.execute_script("logger2csvPage.moveReadout(logger2csvPage.now().plot.count - 1)")
                self.assertEqual(self.fields("readout")["sample"], "200 of 200")
                self.assertEqual(DRIVER.execute_script(top), empty)

    def test_pinch_and_drag_on_a_touch_screen(self):
        self.plot_wave()
        whole = self.chart_range()
        box = DRIVER.execute_script(
            "const r = document.querySelector('#chart .u-over').getBoundingClientRect();"
            "return [r.left, r.top, r.width, r.height]")
        left, top, width, height = box
        y = top + height / 2

        def touch(kind, *xs):
            DRIVER.execute_cdp_cmd("Input.dispatchTouchEvent", {
                "type": kind, "touchPoints": [{"x": x, "y": y, "id": k} for k, x in enumerate(xs)]})

        # Two fingers spread from a quarter of the width apart to the whole.
        middle = left + width / 2
        touch("touchStart", middle - width / 8, middle + width / 8)
        for step in range(1, 5):
            touch("touchMove", middle - width / 8 - step * width / 16, middle + width / 8 + step * width / 16)
        touch("touchEnd")
        zoomed = self.chart_range()
        self.assertAlmostEqual(zoomed[1] - zoomed[0], (whole[1] - whole[0]) / 3, delta=0.05 * (whole[1] - whole[0]))
        # One finger dragged to the right: earlier times come into view.
        touch("touchStart", middle)
        for step in range(1, 5):
            touch("touchMove", middle + step * width / 16)
        touch("touchEnd")
        moved = self.chart_range()
        self.assertLess(moved[0], zoomed[0])
        self.assertAlmostEqual(moved[1] - moved[0], zoomed[1] - zoomed[0], delta=1e-6)
        # A finger put down on one plot and moved after another has come
        # moves nothing: it belonged to the plot that went.
        DRIVER.execute_script("logger2csvPage.select(1, 1)")  # the night: 20 s
        self.wait_for_plot(8)
        touch("touchStart", middle)
        DRIVER.execute_script("logger2csvPage.select(4, 4)")  # the wave again: 99.5 s
        self.wait_for_plot(200)
        touch("touchMove", middle + width / 4)
        touch("touchEnd")
        self.assertEqual(self.chart_range(), whole)
        # A tap (pointer events of a finger alone, no mouse's) shows the
        # nearest sample in the readout.
        DRIVER.execute_script("logger2csvPage.moveReadout(0)")
        for x, sample in ((left + width - 0.2, "200 of 200"), (left + 0.2, "1 of 200")):
            DRIVER.execute_script("""
                const over = document.querySelector('#chart .u-over');
                for (const type of ['pointerdown', 'pointerup']) {
                    over.dispatchEvent(new PointerEvent(type, {pointerType: 'touch', pointerId: 7, isPrimary: true,
                        clientX: arguments[0], clientY: arguments[1], bubbles: true}));
                }""", x, y)
            self.assertEqual(self.fields("readout")["sample"], sample)

    def test_a_phone_shows_a_short_list_and_the_plot_together(self):
        """At a phone's size and with a touch screen: the list, the readout
        and the plot in view together, and hints for a finger."""
        DRIVER.set_window_size(390, 844)
        DRIVER.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        self.open_page()
        self.assertEqual(self.convert(EXAMPLE), "done")
        self.wait_for_plot(3)
        hints = DRIVER.execute_script(
            "return [...document.querySelectorAll('.fine, .coarse')].filter(e => e.offsetParent !== null)"
            ".map(e => e.textContent.replace(/\\s+/g, ' ').trim())")
        self.assertEqual(hints, ["Tap a recording to plot it; with “Choose several” on, each tap adds or takes out one.",
                                 "Choose several",
                                 "Pinch to zoom, drag sideways to move, tap a point for its values."])
        # Several recordings chosen by taps, with "Choose several" on.
        choose_several = DRIVER.find_element(By.CSS_SELECTOR, "label:has(#choose-several)")
        choose_several.click()
        for index in (1, 3):
            DRIVER.find_element(By.CSS_SELECTOR, f"#recordings [role=option][data-index='{index}']").click()
        self.assertEqual(self.selected_rows(), [0, 1, 3])
        choose_several.click()
        DRIVER.find_element(By.CSS_SELECTOR, "#recordings [role=option][data-index='2']").click()
        self.assertEqual(self.selected_rows(), [2])
        DRIVER.execute_script("logger2csvPage.select(0, 0)")
        self.wait_for_plot(3)
        self.assertEqual(DRIVER.find_element(By.CSS_SELECTOR, "#drop-zone p").text, "Choose logger.bin.")
        chart, listbox, readout = (DRIVER.execute_script(
            "const r = document.getElementById(arguments[0]).getBoundingClientRect();"
            "return {top: r.top, bottom: r.bottom, height: r.height}", name)
            for name in ("chart", "recordings", "readout"))
        self.assertLess(readout["bottom"], chart["top"] + 1)
        self.assertLess(listbox["bottom"], readout["top"])
        self.assertLessEqual(chart["height"], 250)
        # The list, the readout and the plot below fit in the phone's height together.
        self.assertLess(chart["bottom"] - listbox["top"], 844 - 60)

    def test_whole_flow_with_the_keyboard(self):
        self.open_page()
        self.assertEqual(self.convert(EXAMPLE), "done")
        DRIVER.execute_script("document.activeElement.blur()")
        self.tab_to("recordings")
        ActionChains(DRIVER).send_keys(Keys.ARROW_DOWN).key_down(Keys.SHIFT).send_keys(Keys.ARROW_DOWN) \
            .key_up(Keys.SHIFT).perform()
        self.wait_for_plot(16, "clock")
        self.assertTrue(DRIVER.find_element(By.ID, "chart-caption").text.startswith("2 recordings: 16 samples"))
        self.tab_to("chart")
        self.assertEqual(self.fields("readout")["clock"], "2014-01-13 23:59:50.00")
        ActionChains(DRIVER).send_keys(Keys.ARROW_RIGHT * 4).perform()
        self.assertEqual(self.fields("readout")["clock"], "2014-01-14 00:00:00.00")
        whole = self.chart_range()
        ActionChains(DRIVER).send_keys("+").perform()
        self.assertLess(self.chart_range()[1] - self.chart_range()[0], whole[1] - whole[0])
        ActionChains(DRIVER).send_keys("0").perform()
        self.assertEqual(self.chart_range(), whole)
        self.tab_to("save-selection")
        self.clear_downloads()
        ActionChains(DRIVER).send_keys(Keys.ENTER).perform()
        saved = list(csv_module_rows(self.downloaded("LoggeNIGHT-01-and-1-more.csv")))
        self.assertEqual(len(saved), 1 + 16)
        self.assertEqual(saved[5][1], "2014-01-14T00:00:00.00")

    def test_a_thousand_consecutive_recordings_on_one_time_line(self):
        logger_bin = consecutive_recordings(1000)
        self.open_page()
        self.assertEqual(self.convert(logger_bin), "done")
        listbox = DRIVER.find_element(By.ID, "recordings")
        listbox.send_keys(Keys.HOME)
        started = time.perf_counter()
        listbox.send_keys(Keys.SHIFT + Keys.END)
        self.wait_for_plot(224000, "clock")
        print(f"\n1,000 recordings selected and plotted in {time.perf_counter() - started:.2f} s", file=sys.stderr)
        self.assertEqual(DRIVER.execute_script("return logger2csvPage.now().plot.y.filter(v => v === null).length"),
                         999)
        whole = self.chart_range()
        first = datetime.datetime(2025, 12, 31, 20, 0, 0, tzinfo=datetime.timezone.utc).timestamp()
        self.assertEqual(whole[0], first)
        self.chart_keys(Keys.HOME, "+", "+", "+")
        self.assertLess(self.chart_range()[1] - self.chart_range()[0], (whole[1] - whole[0]) / 7)
        self.assertEqual(self.fields("readout")["clock"], "2025-12-31 20:00:00.00")

    def test_field_like_file_plots_its_first_two_thousand_recordings(self):
        # 40,000 recordings as loggers write them: intervals up to 15 min, so
        # recordings of up to 56 hours, a few with stamps that are no dates,
        # noise between. Shift+End from the first selects at most 2,000.
        logger_bin = make_logger_bin("field", 40000, 21)
        found = recordings_in(logger_bin)
        self.assertEqual(len(found), 40000)
        self.open_page()
        self.assertEqual(self.convert(logger_bin), "done")
        listbox = DRIVER.find_element(By.ID, "recordings")
        listbox.send_keys(Keys.HOME)
        listbox.send_keys(Keys.SHIFT + Keys.END)
        self.wait_for_plot(sum(r["rows"] for r in found[:2000]), "elapsed")
        self.assertTrue(DRIVER.find_element(By.ID, "chart-caption").text.startswith("2,000 recordings: "))
        # Years drawn at random: some recordings overlap in time.
        self.assertIn("overlap in time", DRIVER.find_element(By.ID, "chart-note").text)
        self.assertEqual(DRIVER.execute_script("return logger2csvPage.now().selection.last"), 1999)
        self.assertEqual(DRIVER.find_element(By.ID, "list-message").text,
                         "At most 2,000 recordings are plotted at once: the run ends at the 2,000th from where it began.")
        self.chart_keys(Keys.END)
        last = found[1999]
        self.assertEqual(self.fields("readout")["recording"], last["header"])
        self.assertEqual(self.fields("readout")["sample"], f"{last['rows']} of {last['rows']}")
        # One more, apart from the run, is refused with a word why; one out is not.
        requests = DRIVER.execute_script("return logger2csvPage.now().plotRequest")
        DRIVER.execute_script("logger2csvPage.toggle(3000)")
        self.assertEqual(DRIVER.find_element(By.ID, "list-message").text,
                         "At most 2,000 recordings are plotted at once: take one out first.")
        self.assertEqual(DRIVER.find_element(By.ID, "status").text, "40,000 recordings converted.")
        self.assertEqual(DRIVER.execute_script("return logger2csvPage.now().selection.indices.length"), 2000)
        self.assertEqual(DRIVER.execute_script("return logger2csvPage.now().plotRequest"), requests)
        DRIVER.execute_script("logger2csvPage.toggle(5)")
        self.assertEqual(DRIVER.execute_script("return logger2csvPage.now().selection.indices.length"), 1999)

    def test_header_text_is_shown_as_text(self):
        hostile = (block(b"Logge<b>x</b>", [1, 2]) + block(b"Logge\x1b[2J\x07\x9b\xe9a", [3]) +
                   block(b"Logge,a,b,c,d", [4], count=255))
        self.open_page()
        self.expect_program_output(hostile)
        self.assertEqual(DRIVER.find_elements(By.CSS_SELECTOR, "#results b"), [])
        texts = listed_rows()
        self.assertEqual(texts[0], "Logge<b>x</b>  (2 samples)\n2014-01-13 09:30:05 – 09:31:04")
        self.assertTrue(texts[1].startswith("Logge?[2J?\x9b\xe9a  (1 sample)\n"), texts[1])
        self.assertEqual(texts[2], "Logge,a,b,c,d  (255 samples, 224 in the block)\n2014-01-13 09:30:05 – 09:31:04")

    def test_page_stays_offline(self):
        self.open_page()
        policy = DRIVER.execute_script(
            "return document.querySelector('meta[http-equiv=\"Content-Security-Policy\"]').content")
        self.assertIn("connect-src 'none'", policy)
        self.assertIn("default-src 'none'", policy)
        self.assertEqual(self.convert(make_logger_bin("random", 20, 3)), "done")
        self.assertEqual(DRIVER.execute_script("return performance.getEntriesByType('resource').length"), 0)
        # Even a script that tries is refused.
        refused = DRIVER.execute_async_script(
            "const done = arguments[0];"
            "fetch('data:text/plain,x').then(() => done('fetched'), () => done('refused'))")
        self.assertEqual(refused, "refused")


    def emulate(self, media="", **features):
        """Emulates a media type ("print") and media features, given as
        prefers_color_scheme="dark"; none given, the browser's own again."""
        DRIVER.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": media, "features": [
            {"name": name.replace("_", "-"), "value": value} for name, value in features.items()]})

    def axe_violations(self):
        return accessibility.axe_violations(SeleniumEngine(DRIVER).run)

    def test_axe_finds_no_violations_in_light_and_dark(self):
        found = {}  # (scheme, state): violations

        def check(scheme, state):
            violations = self.axe_violations()
            if violations:
                found[scheme, state] = violations

        for scheme in ("light", "dark"):
            self.emulate(prefers_color_scheme=scheme)
            self.open_page()
            self.assertTrue(DRIVER.execute_script(
                "return matchMedia(`(prefers-color-scheme: ${arguments[0]})`).matches", scheme))
            check(scheme, "no file chosen")
            self.assertEqual(self.convert(EXAMPLE), "done")
            self.wait_for_plot(3)
            check(scheme, "the first recording plotted")
            listbox = DRIVER.find_element(By.ID, "recordings")
            listbox.send_keys(Keys.HOME)
            listbox.send_keys(Keys.SHIFT + Keys.END)
            self.wait_for_plot(219)
            check(scheme, "every recording selected")
            # Open: the table of the shown samples, and the units form.
            DRIVER.find_element(By.CSS_SELECTOR, "#table-view summary").click()
            DRIVER.find_element(By.CSS_SELECTOR, "#units summary").click()
            self.chart_keys(Keys.HOME, Keys.ARROW_RIGHT)
            check(scheme, "the table and the units open, the readout on a sample")
            DRIVER.execute_script("logger2csvPage.receive({type: 'error', conversion: logger2csvPage.now()"
                                  ".conversion, message: 'the worker failed'})")
            self.assertEqual(DRIVER.execute_script("return document.body.dataset.state"), "error")
            check(scheme, "an error")
            self.assertEqual(self.convert(bytes(512)), "done")
            self.assertIn("holds no recordings", DRIVER.find_element(By.ID, "status").text)
            check(scheme, "a file without recordings")
        self.assertEqual(found, {}, "\n".join(f"{scheme}, {state}:\n{accessibility.describe(v)}"
                                             for (scheme, state), v in found.items()))

    def test_focus_rings_and_accent_text_stand_out_in_light_and_dark(self):
        for scheme in ("light", "dark"):
            with self.subTest(scheme):
                self.emulate(prefers_color_scheme=scheme)
                self.open_page()
                self.assertEqual(self.convert(EXAMPLE), "done")
                self.wait_for_plot(3)
                style = DRIVER.execute_script(
                    "const css = (selector, property) => getComputedStyle(document.querySelector(selector))"
                    "[property]; return {background: css('body', 'backgroundColor'),"
                    " label: css('#drop-zone label', 'color')}")
                background = style["background"]
                if scheme == "dark":
                    self.assertLess(accessibility.luminance(background), 0.2, background)
                self.assertGreaterEqual(accessibility.contrast(style["label"], background), 4.5, style)
                # A button reached with Tab, and the focused row of the list.
                DRIVER.execute_script("document.activeElement.blur()")
                self.tab_to("zoom-out")
                ring = DRIVER.execute_script(
                    "const e = document.activeElement, s = getComputedStyle(e);"
                    "return {visible: e.matches(':focus-visible'), style: s.outlineStyle,"
                    " width: parseFloat(s.outlineWidth), color: s.outlineColor}")
                self.assertEqual((ring["visible"], ring["style"]), (True, "solid"))
                self.assertGreaterEqual(ring["width"], 2)
                self.assertGreaterEqual(accessibility.contrast(ring["color"], background), 3, ring)
                self.tab_to("recordings", backwards=True)
                row = DRIVER.execute_script(
                    "const s = getComputedStyle(document.querySelector('#recordings .focus'));"
                    "return {style: s.outlineStyle, color: s.outlineColor, band: s.boxShadow}")
                self.assertEqual(row["style"], "solid")
                # The ring lies on a band of the page's background, within
                # a selected row as well.
                self.assertTrue(row["band"].startswith("rgb") and row["band"].endswith("inset"), row)
                band = row["band"][:row["band"].index(")") + 1]
                self.assertEqual(band, background)
                self.assertGreaterEqual(accessibility.contrast(row["color"], band), 3, row)

    def test_load_settings_shows_a_ring_when_tabbed_to(self):
        # The file input under "Load settings" takes the focus unseen: its
        # label, the button seen, shows the ring.
        self.open_page()
        self.assertEqual(self.convert(EXAMPLE), "done")
        self.wait_for_plot(3)
        DRIVER.execute_script("document.getElementById('units').open = true;"
                              "document.getElementById('units-export').focus()")
        self.tab_to("units-import")
        ring = DRIVER.execute_script(
            "const s = getComputedStyle(document.querySelector('label[for=units-import]'));"
            "return {style: s.outlineStyle, width: parseFloat(s.outlineWidth), shadow: s.boxShadow}")
        self.assertTrue(ring["style"] == "solid" and ring["width"] >= 2 or ring["shadow"] != "none", ring)

    def test_selection_and_buttons_show_in_forced_colours(self):
        self.open_page()
        self.assertEqual(self.convert(EXAMPLE), "done")
        listbox = DRIVER.find_element(By.ID, "recordings")
        listbox.send_keys(Keys.HOME)
        listbox.send_keys(Keys.SHIFT + Keys.ARROW_DOWN)
        self.wait_for_plot(11)
        self.emulate(forced_colors="active")
        self.assertTrue(DRIVER.execute_script("return matchMedia('(forced-colors: active)').matches"))
        colours = DRIVER.execute_script("""
            const probe = document.body.appendChild(document.createElement('div'));
            probe.style.cssText = 'forced-color-adjust: none; background: Highlight; color: HighlightText';
            const system = getComputedStyle(probe);
            const row = (selected) => getComputedStyle(
                document.querySelector(`#recordings [role=option][aria-selected="${selected}"]`));
            const result = {highlight: system.backgroundColor, highlightText: system.color,
                selected: row(true).backgroundColor, selectedText: row(true).color,
                unselected: row(false).backgroundColor};
            probe.remove();
            return result;""")
        self.assertEqual((colours["selected"], colours["selectedText"]),
                         (colours["highlight"], colours["highlightText"]), colours)
        self.assertNotEqual(colours["selected"], colours["unselected"], colours)
        for element_id in ("logger-csv", "zoom-out", "save-selection", "print-report"):
            with self.subTest(element_id):
                border = DRIVER.execute_script(
                    "const s = getComputedStyle(document.getElementById(arguments[0]));"
                    "return [s.borderTopStyle, parseFloat(s.borderTopWidth), s.borderTopColor, s.backgroundColor]",
                    element_id)
                self.assertEqual(border[0], "solid", border)
                self.assertGreaterEqual(border[1], 1, border)
                self.assertNotEqual(border[2], border[3], border)

    def test_printed_page_shows_the_plot_and_its_figures_without_controls(self):
        printed = ["#chart", "#chart canvas", "#chart-caption", "#readout", "#statistics", "#limits", "#excursions"]
        controls = ["#drop-zone", "#logger-bin", "#progress", "#status", ".toolbar", "#zoom-out", "#print-report",
                    "#logger-csv", "#units", "#recordings", "#summary", "footer", ".exports", "#save-shown", "#table-view",
                    "#chart-hint"]
        for scheme in ("light", "dark"):
            with self.subTest(scheme):
                # The plot drawn in the scheme's colours, with limits, so
                # that their figures and excursions are there to print.
                self.emulate(prefers_color_scheme=scheme)
                self.open_page()
                self.assertEqual(self.convert(EXAMPLE), "done")
                DRIVER.find_element(By.ID, "recordings").send_keys(Keys.END)
                self.wait_for_plot(200)
                DRIVER.execute_script("""
                    document.getElementById('units-low').value = '-50';
                    document.getElementById('units-high').value = '50';
                    document.getElementById('units-form').requestSubmit();""")
                wait_for(lambda: not DRIVER.find_element(By.ID, "limits").get_attribute("hidden"), 5, "the limits")
                axis_share = DRIVER.execute_script(
                    "const canvas = document.querySelector('#chart canvas').getBoundingClientRect();"
                    "return (document.querySelector('#chart .u-over').getBoundingClientRect().left - canvas.left)"
                    " / canvas.width")
                self.emulate("print", prefers_color_scheme=scheme)
                self.assertTrue(DRIVER.execute_script("return matchMedia('print').matches"))
                shown = DRIVER.execute_script("""
                    return Object.fromEntries(arguments[0].map((selector) => {
                      const e = document.querySelector(selector);
                      return [selector, e.getClientRects().length > 0 && getComputedStyle(e).visibility === 'visible'];
                    }));""", printed + controls)
                self.assertEqual(shown, {**{s: True for s in printed}, **{s: False for s in controls}})
                body = DRIVER.execute_script(
                    "const s = getComputedStyle(document.body); return [s.backgroundColor, s.color]")
                self.assertEqual(body, ["rgb(255, 255, 255)", "rgb(0, 0, 0)"])
                self.assertGreater(self.dark_pixels_left_of("#chart canvas", axis_share), 100)
                # The report's plot, the chart's image, likewise.
                self.assertTrue(DRIVER.execute_async_script("logger2csvPage.prepareReport().then(arguments[0])"))
                self.assertGreater(self.dark_pixels_left_of("#report img", axis_share), 100)
                DRIVER.execute_script("document.body.classList.remove('printing-report')")

    def printed_report(self, width, height):
        """The report of what is shown printed to PDF on paper of `width` by
        `height` inches, as the browser prints it: see pdf_facts()."""
        self.assertTrue(DRIVER.execute_async_script("logger2csvPage.prepareReport().then(arguments[0])"))
        pdf = base64.b64decode(DRIVER.execute_cdp_cmd("Page.printToPDF", {
            "printBackground": False, "paperWidth": width, "paperHeight": height})["data"])
        return pdf_facts(pdf)

    def test_report_gives_each_recordings_unit_limits_and_excursions_on_one_page(self):
        # Four recordings of the example, the wave 0.25 °C a step from 5 °C
        # with limits 2 and 8 °C: beside three raw (its excursions), then all
        # four alike (their excursions and mean kinetic temperature).
        found = program_recordings(EXAMPLE)
        chosen = [found[i] for i in REPORTED]
        celsius = {"scale": 0.25, "offset": 5, "unit": "°C", "low": 2, "high": 8}
        stored = REPORTED_AS_STORED

        def excursion_rows(limited):
            """The report's excursion rows of the `limited` recordings among
            those chosen, worked out here from the program's logger.csv: runs
            of samples below 2 or above 8 °C within a recording, each sample
            standing for its interval."""
            out = []
            for recording, (_, _, _, interval) in zip(chosen, stored):
                if recording["header"] not in limited:
                    continue
                step = float(interval.split()[0])
                times = [t.replace("T", " ") for t, _ in recording["times"]]
                for kind, first, last, extreme in excursions([int(v) * 0.25 + 5 for _, _, v in recording["csv"]], 2, 8):
                    seconds = (last - first + 1) * step
                    # Runs here last under a minute, which the page gives as
                    # seconds alone, to 6 significant digits.
                    self.assertLess(seconds, 60)
                    out.append([recording["header"], kind, times[first], times[last], f"{seconds:.6g} s",
                                f"{extreme:.2f} °C"])
            return out

        mixed = {
            "loggers": ["LoggeWAVE-200"],
            "units": ["raw", "raw", "raw", "°C"],
            "values": "In LoggeABCDEFGH, LoggeNIGHT-01 and LoggeEMPTY-01, values are the logger's raw samples. In "
                      "LoggeWAVE-200, value (°C) = raw × 0.25 + 5. Limits: 2.00 °C to 8.00 °C. Activation energy "
                      "83.144 kJ/mol.",
            "excursions": excursion_rows(["LoggeWAVE-200"]),
        }
        alike = {
            "loggers": [r["header"] for r in chosen],
            "units": ["°C"] * 4,
            "values": "Value (°C) = raw × 0.25 + 5. Limits: 2.00 °C to 8.00 °C. Activation energy 83.144 kJ/mol.",
            "excursions": excursion_rows([r["header"] for r in chosen]),
        }
        self.open_page()
        self.assertEqual(self.convert(EXAMPLE), "done")
        for name, case in (("beside raw recordings", mixed), ("all alike", alike)):
            self.load_settings({f"logger:{logger}": celsius for logger in case["loggers"]})
            DRIVER.execute_script("logger2csvPage.select(0, 4); logger2csvPage.toggle(2)")
            self.wait_for_plot(sum(r["rows"] for r in chosen))
            wait_for(lambda: bool(DRIVER.find_element(By.ID, "limits").get_attribute("hidden")) ==
                     (case is mixed), 5, "the limits")
            shown = DRIVER.execute_script(
                "return [...document.querySelectorAll('#excursions tbody tr')].map(r => [...r.cells]"
                ".map(c => c.textContent))")
            mkt = self.fields("limits")["mkt"] if case is alike else None
            expected = case["excursions"]
            self.assertTrue(expected)
            if case is alike:  # the page's own table: the same runs, without the recording
                self.assertEqual(shown, [row[1:] for row in expected])
            for paper, width, height in (("letter", 8.5, 11), ("A4", 210 / 25.4, 297 / 25.4)):
                with self.subTest(name, paper=paper):
                    pages, size, images, text = self.printed_report(width, height)
                    self.assertEqual((pages, size, images), (1, paper, 1))
                    # Compared line by line without white space: the
                    # layout spaces the table's columns.
                    lines = ["".join(line.split()) for line in text.splitlines()]
                    flat = "".join(lines)
                    for header, (unit, (begun, stopped, samples, interval)) in zip(
                            [r["header"] for r in chosen], zip(case["units"], stored)):
                        limits = "2.00 °C to 8.00 °C" if unit == "°C" else "none"
                        self.assertIn("".join(f"{header} {begun} {stopped} {samples} {interval} {unit} {limits}"
                                              .split()), lines)
                    self.assertIn("".join(f"Values {case['values']}".split()), flat)
                    columns = "".join("Recording Beyond Start End Duration Extreme".split())
                    self.assertIn(columns, lines)
                    table = lines.index(columns)
                    self.assertEqual(lines[table + 1:table + 1 + len(expected)],
                                     ["".join(" ".join(row).split()) for row in expected])
                    self.assertTrue(lines[table + 1 + len(expected)].startswith("Timesarethelogger's"))
                    self.assertNotIn("Nolimitsareset.", flat)
                    if mkt:  # whole on one line
                        self.assertEqual([line[line.index("Meankinetic"):] for line in lines
                                          if "Meankinetic" in line],
                                         ["".join(f"Mean kinetic temperature: {mkt}".split())])
                    # Every sentence begins with a capital: after a full
                    # stop, and first under each heading.
                    words = " ".join(text.split())
                    self.assertEqual([words[i:i + 12] for i in range(len(words) - 2)
                                      if words[i] in ".!?" and words[i + 1] == " " and words[i + 2].islower()], [])
                    plain = [line.strip() for line in text.splitlines() if line.strip()]
                    for heading in ("Values", "Statistics of what is shown"):
                        after = plain[plain.index(heading) + 1]
                        self.assertTrue(after[0].isupper(), after)

    def dark_pixels_left_of(self, selector, share):
        """The dark pixels in the left `share` of an image of a plot
        (`selector`) as the page shows it now: its y axis's numbers and label,
        which on paper must be dark on white."""
        png = DRIVER.find_element(By.CSS_SELECTOR, selector).screenshot_as_base64
        return DRIVER.execute_async_script("""
            const [png, share, done] = arguments;
            const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
            createImageBitmap(new Blob([bytes], {type: 'image/png'})).then((bitmap) => {
              const context = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
              context.drawImage(bitmap, 0, 0);
              const data = context.getImageData(0, 0, Math.floor(bitmap.width * share) - 2, bitmap.height).data;
              let dark = 0;
              for (let i = 0; i < data.length; i += 4) if (Math.max(data[i], data[i + 1], data[i + 2]) < 100) dark += 1;
              done(dark);
            }, (error) => done(String(error)));""", png, share)

def main():
    global ARGS, DRIVER, DOWNLOADS
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", type=pathlib.Path, required=True)
    parser.add_argument("--linux-build", type=pathlib.Path, required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.page = ARGS.page.resolve()
    ARGS.linux_build = ARGS.linux_build.resolve()
    with tempfile.TemporaryDirectory() as work:
        DOWNLOADS = pathlib.Path(work) / "downloads"
        DOWNLOADS.mkdir()
        DRIVER = start_browser(DOWNLOADS)
        try:
            result = unittest.main(argv=[sys.argv[0], *rest], exit=False).result
        finally:
            DRIVER.quit()
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
