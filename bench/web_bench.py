"""What the web page's benchmarks share: the memory a browser's processes
take, and the turns pages take in a round."""
import pathlib
import threading
import time


def descendants(pid):
    """The process `pid` and all below it."""
    children = {}
    for stat in pathlib.Path("/proc").glob("[0-9]*/stat"):
        try:
            fields = stat.read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(stat.parent.name))
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found


def pss_bytes(pids):
    total = 0
    for pid in pids:
        try:
            for line in pathlib.Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
                if line.startswith("Pss:"):
                    total += int(line.split()[1]) * 1024
        except OSError:
            pass
    return total


class MemoryWatch:
    """The largest PSS of a process tree, sampled every 50 ms."""

    def __init__(self, pid):
        self.pid, self.peak, self.running = pid, 0, True
        self.base = pss_bytes(descendants(pid))
        self.thread = threading.Thread(target=self.sample, daemon=True)
        self.thread.start()

    def sample(self):
        while self.running:
            self.peak = max(self.peak, pss_bytes(descendants(self.pid)))
            time.sleep(0.05)

    def stop(self):
        self.running = False
        self.thread.join()
        return (self.peak - self.base) / 1e6


def root_pid(engine):
    if hasattr(engine, "process"):
        return engine.process.pid  # the Firefox bridge
    return engine.driver.service.process.pid  # chromedriver


def in_turn(pages, k):
    """The pages in round k's order: each goes first in turn."""
    return pages[k % len(pages):] + pages[:k % len(pages)]
