"""What the page's output is compared with: the Linux program's logger.csv
and console text, and the test inputs its make_logger_bin writes."""
import os
import pathlib
import pty
import subprocess
import tempfile
import tty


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
        assert process.wait() == 0 and errors == b"", errors
        return (folder / "logger.csv").read_bytes(), console
