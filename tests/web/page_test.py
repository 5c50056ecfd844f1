#!/usr/bin/env python3
"""The web page, opened from disk in headless Chromium, against the Linux
build of the program: for each input, the logger.csv the page saves and the
console text it shows must be byte for byte the program's (the program's run
on a terminal, whose style the page shows).

Usage: page_test.py --page build-web/logger2csv.html --linux-build build [unittest arguments]
Needs Debian's chromium, chromium-driver and python3-selenium.
"""
import argparse
import os
import pathlib
import pty
import subprocess
import sys
import tempfile
import tty
import unittest

from selenium.webdriver.common.by import By

from browser import start_browser, wait_for

ARGS = None
DRIVER = None
DOWNLOADS = None
BLOCK = 256


def make_logger_bin(*args):
    """The bytes make_logger_bin writes for these arguments."""
    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder) / "logger.bin"
        subprocess.run([ARGS.linux_build / "make_logger_bin", args[0], path, *map(str, args[1:])], check=True,
                       stdout=subprocess.DEVNULL)
        return path.read_bytes()


def block(header, samples, count=None):
    """One recording block: its 13 header bytes, 14/1/13 9:30:5 to 9:31:4, the samples."""
    assert len(header) == 13
    data = bytearray(BLOCK)
    data[0:13] = header
    data[17:24] = bytes([0x05, 0x30, 0x09, 0x13, 0x00, 0x01, 0x14])
    data[24:31] = bytes([0x04, 0x31, 0x09, 0x13, 0x00, 0x01, 0x14])
    data[31] = len(samples) if count is None else count
    data[32:32 + len(samples)] = bytes(s & 0xFF for s in samples)
    return bytes(data)


def program_run(logger_bin):
    """The program's logger.csv and its console text on a terminal."""
    with tempfile.TemporaryDirectory() as folder:
        folder = pathlib.Path(folder)
        (folder / "logger.bin").write_bytes(logger_bin)
        leader, follower = pty.openpty()
        tty.setraw(follower)  # the bytes as written, no CR added
        process = subprocess.Popen([ARGS.linux_build / "logger2csv"], cwd=folder, stdin=subprocess.DEVNULL,
                                   stdout=follower, stderr=subprocess.PIPE)
        os.close(follower)
        console = b""
        while True:
            try:
                chunk = os.read(leader, 65536)
            except OSError:  # the terminal's other end has closed
                break
            if not chunk:
                break
            console += chunk
        os.close(leader)
        errors = process.stderr.read()
        process.stderr.close()
        assert process.wait() == 0 and errors == b"", errors
        return (folder / "logger.csv").read_bytes(), console


def listed_rows():
    """The texts of the recordings' rows in view, first to last."""
    return DRIVER.execute_script(
        "return [...document.querySelectorAll('#recordings [role=option]:not([hidden])')]"
        ".sort((a, b) => a.dataset.index - b.dataset.index).map(row => row.textContent)")


class PageTest(unittest.TestCase):
    def open_page(self):
        DRIVER.get(pathlib.Path(ARGS.page).resolve().as_uri())
        self.assertEqual(DRIVER.execute_script("return document.body.dataset.state"), "idle")

    def convert(self, logger_bin, name="logger.bin"):
        """Gives the page `logger_bin` and returns its final state."""
        folder = pathlib.Path(tempfile.mkdtemp(dir=DOWNLOADS.parent))
        path = folder / name
        path.write_bytes(logger_bin)
        DRIVER.find_element(By.ID, "logger-bin").send_keys(str(path))
        return wait_for(lambda: DRIVER.execute_script(
            "const s = document.body.dataset.state; return s === 'done' || s === 'error' ? s : null"), 120,
            "the conversion")

    def saved_csv(self):
        """Clicks the link and returns the bytes saved."""
        for old in DOWNLOADS.iterdir():
            old.unlink()
        link = DRIVER.find_element(By.ID, "logger-csv")
        self.assertEqual(link.get_attribute("download"), "logger.csv")
        link.click()
        saved = DOWNLOADS / "logger.csv"
        wait_for(lambda: saved.exists() and not any(p.suffix == ".crdownload" for p in DOWNLOADS.iterdir()), 60,
                 "the download")
        return saved.read_bytes()

    def summary(self):
        return DRIVER.execute_script("return document.getElementById('summary').textContent")

    def expect_program_output(self, logger_bin):
        """Converts in the page and compares with the program."""
        csv, console = program_run(logger_bin)
        self.assertEqual(self.convert(logger_bin), "done")
        self.assertEqual(self.summary(), console.decode("latin-1"))
        self.assertTrue(self.saved_csv() == csv, "the saved logger.csv differs from the program's")
        listed = DRIVER.execute_script(
            "const row = document.querySelector('#recordings [role=option]:not([hidden])');"
            "return row ? Number(row.getAttribute('aria-setsize')) : 0")
        self.assertEqual(listed, console.count(b"\n"))

    def test_inputs_convert_exactly_as_the_program_does(self):
        example = pathlib.Path(__file__).resolve().parents[2].joinpath("examples", "logger.bin").read_bytes()
        generated = (make_logger_bin("random", 300, 11) + make_logger_bin("noise", 400, 12) +
                     make_logger_bin("random", 50, 13))
        cases = {
            "the example": example,
            "random recordings and noise blocks": generated,
            "an empty file": b"",
            "a file cut inside a block": example[:3 * BLOCK + 100],
            "a file cut inside a header": generated[:5 * BLOCK + 7],
        }
        self.open_page()
        for name, logger_bin in cases.items():  # one page, one file after another
            with self.subTest(name):
                self.expect_program_output(logger_bin)

    def test_example_lists_its_recordings_and_plots_the_first(self):
        self.open_page()
        example = pathlib.Path(__file__).resolve().parents[2].joinpath("examples", "logger.bin").read_bytes()
        self.assertEqual(self.convert(example), "done")
        rows = listed_rows()
        self.assertEqual(len(rows), 5)
        self.assertEqual(rows[0], "LoggeABCDEFGH  (3 samples)\n14/1/13 9:30:5 – 14/1/13 9:31:4")
        points = wait_for(lambda: DRIVER.execute_script(
            "const p = document.querySelector('#chart polyline'); return p && p.getAttribute('points')"), 10,
            "the plot")
        self.assertEqual(len(points.split()), 3)
        # Another recording, chosen with the keyboard: the wave of 200 samples.
        listbox = DRIVER.find_element(By.ID, "recordings")
        listbox.send_keys("\ue015" * 4)  # arrow down
        wait_for(lambda: DRIVER.execute_script(
            "const p = document.querySelector('#chart polyline');"
            "return p && p.getAttribute('points').split(' ').length === 200"), 10, "the fifth recording's plot")

    def test_header_text_is_shown_as_text(self):
        hostile = (block(b"Logge<b>x</b>", [1, 2]) + block(b"Logge\x1b[2J\x07\x9b\xe9a", [3]) +
                   block(b"Logge,a,b,c,d", [4], count=255))
        self.open_page()
        self.expect_program_output(hostile)
        self.assertEqual(DRIVER.find_elements(By.CSS_SELECTOR, "#results b"), [])
        texts = listed_rows()
        self.assertEqual(texts[0], "Logge<b>x</b>  (2 samples)\n14/1/13 9:30:5 – 14/1/13 9:31:4")
        self.assertTrue(texts[1].startswith("Logge?[2J?\x9b\xe9a  (1 sample)\n"), texts[1])
        self.assertEqual(texts[2], "Logge,a,b,c,d  (255 samples, 224 in the block)\n14/1/13 9:30:5 – 14/1/13 9:31:4")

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
