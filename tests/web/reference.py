"""What the page's output is compared with: the Linux program's logger.csv
and console text, and the test inputs its make_logger_bin writes; and the
check, shared by the tests in every engine, that a page's conversion gives
exactly the program's output."""
import base64
import os
import pathlib
import re
import pty
import subprocess
import tempfile
import tty

from browser import wait_for
from logger_blocks import BLOCK

EXAMPLE = pathlib.Path(__file__).resolve().parents[2].joinpath("examples", "logger.bin").read_bytes()

# logger.csv's Blob as base64, read in the page.
READ_CSV = """
const bytes = new Uint8Array(await logger2csvPage.csv().arrayBuffer());
let text = '';
for (let at = 0; at < bytes.length; at += 8192) text += String.fromCharCode(...bytes.subarray(at, at + 8192));
return btoa(text);"""


def make_logger_bin(linux_build, *args):
    """The bytes make_logger_bin writes for these arguments."""
    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder) / "logger.bin"
        subprocess.run([pathlib.Path(linux_build) / "make_logger_bin", args[0], path, *map(str, args[1:])],
                       check=True, stdout=subprocess.DEVNULL)
        return path.read_bytes()


def program_run(linux_build, logger_bin):
    """The program's logger.csv and its console text on a terminal, whose
    style the page shows."""
    with tempfile.TemporaryDirectory() as folder:
        folder = pathlib.Path(folder)
        (folder / "logger.bin").write_bytes(logger_bin)
        leader, follower = pty.openpty()
        tty.setraw(follower)  # the bytes as written, no CR added
        process = subprocess.Popen([pathlib.Path(linux_build) / "logger2csv"], cwd=folder, stdin=subprocess.DEVNULL,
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
        # Standard error holds only the program's notes on what the outputs
        # do not show (no recording, multi-day recordings, a cut-off end).
        notes = re.compile(rb"(logger\.bin holds no recording in its \d+ bytes?"
                           rb"|\d+ recordings? lasts? whole days longer than .*"
                           rb"|the last (byte|\d+ bytes) of logger\.bin (is|are) not a whole block and (was|were) ignored)\r?")
        assert process.wait() == 0 and all(notes.fullmatch(line) for line in errors.splitlines()), errors
        return (folder / "logger.csv").read_bytes(), console


def conversion_cases(linux_build):
    """The inputs every engine's page must convert as the program does, by
    name: the example, generated recordings as loggers write them with noise
    blocks between, nothing, and files cut inside a block and inside a
    header."""
    generated = (make_logger_bin(linux_build, "random", 300, 11) + make_logger_bin(linux_build, "noise", 400, 12) +
                 make_logger_bin(linux_build, "field", 3000, 13))
    return {
        "the example": EXAMPLE,
        "recordings as loggers write them, and noise": generated,
        "an empty file": b"",
        "a file cut inside a block": EXAMPLE[:3 * BLOCK + 100],
        "a file cut inside a header": generated[:5 * BLOCK + 7],
    }


def expect_program_output(test, run, linux_build, logger_bin, saved=None, name="logger.bin", alone=True):
    """Checks the page's conversion of logger_bin, the file chosen last (as
    `name`), once it has finished, against the program's run: the console
    text, logger.csv (as saved() gives the bytes its Save button saves; by
    default its Blob, read in the page), the status and, for a file open
    `alone`, the recordings listed and the first one plotted (with several,
    the list holds them all: see the tests of several files). run(body,
    *args) runs an async function body in the page; `test` is the
    unittest.TestCase that asserts."""
    csv, console = program_run(linux_build, logger_bin)
    finished = wait_for(lambda: run("const s = document.body.dataset.state;"
                                    "return s === 'done' || s === 'error' ? s : null"), 120, "the conversion")
    status = run("return document.getElementById('status').textContent")
    test.assertEqual(finished, "done", status)
    test.assertEqual(run("return document.getElementById('summary').textContent"), console.decode("latin-1"))
    test.assertEqual(run("return document.getElementById('logger-csv').hidden"), not csv)  # nothing to save
    got = saved() if saved and csv else base64.b64decode(run(READ_CSV))
    test.assertTrue(got == csv, f"logger.csv differs from the program's: {len(got)} bytes, not {len(csv)}")
    recordings = console.count(b"\n")
    if not logger_bin:
        test.assertTrue(status.startswith(f"{name} is empty: there is nothing to convert."), status)
    elif recordings == 0:
        test.assertTrue(status.startswith(f"{name} holds no recordings: is this a logger.bin?"), status)
    else:
        test.assertTrue(status.startswith(f"{recordings:,} recording{'' if recordings == 1 else 's'} converted."),
                        status)
    rest = len(logger_bin) % BLOCK
    test.assertEqual(f"The last {rest} bytes are not a whole block and were not read." in status, rest > 1, status)
    if not alone:
        return
    test.assertEqual(run("const row = document.querySelector('#recordings [role=option]:not([hidden])');"
                         "return row ? Number(row.getAttribute('aria-setsize')) : 0"), recordings)
    if recordings:  # the first is plotted
        wait_for(lambda: run("return document.getElementById('chart').dataset.points") is not None, 20,
                 "the first recording's plot")
        test.assertEqual(run("return document.getElementById('chart-caption').textContent").split(":")[0],
                         console.split(b",")[0].decode("latin-1"))
    else:  # nothing to plot, and no selection to save
        test.assertTrue(run("return document.getElementById('save-selection').disabled"))
