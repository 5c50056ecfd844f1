"""Many logger.bin files as one Dask DataFrame.

Imported on its own (`import logger2csv.dask`), so that logger2csv itself
needs no Dask.

Cost per file stays the same however many files there are: a partition's
task carries its own file's path, size and modification time and nothing of
the other files, and its frame's `file` categorical holds that one path. The
`file` categories are therefore unknown to the collection until computed
(see read_loggers()).

Never a stale result, nor rows of two versions of a file: a file's size and
modification time when the frame is made are part of its tasks' names, so
that a frame made after a change reads the file anew whatever an earlier
frame persisted. A frame made before the change reads a whole file as it is
when read, up to its size at that moment (a logger appends to its file),
unless it has become shorter; a
file read in pieces, by several tasks, must be as it was when the frame was
made, and each task checks that before and after it reads.
"""

import collections.abc
import contextlib
import datetime
import errno
import glob as _glob
import io
import os
import pickle
import stat
import sys
import threading
import warnings

import dask
import dask.dataframe as dd
import numpy as np
import pandas as pd

import logger2csv

from . import _library, _notes
from ._library import BLOCK_SIZE

__all__ = ["read_loggers", "FileChangedError"]


class FileChangedError(OSError):
    """A file was changed, shortened or replaced after the frame that reads it
    was made: reading it now would give rows of another version of it, or of
    two versions. Making the frame again reads it as it is then."""


# -- The files ---------------------------------------------------------------


def _status(path):
    """os.stat() of a path, or None when it cannot be looked up (_version()
    then says why, with the path)."""
    try:
        return os.stat(path)
    except OSError:
        return None


def _paths(paths_or_glob):
    """The paths given or matched, and each one's status, looked up once
    here for both the check that no file is given twice and its version."""
    if isinstance(paths_or_glob, (str, bytes, os.PathLike)):
        pattern = os.fsdecode(paths_or_glob)
        matched = ((path, _status(path)) for path in sorted(_glob.glob(pattern, recursive=True)))
        found = [(path, status) for path, status in matched if status is None or not stat.S_ISDIR(status.st_mode)]
        if not found:
            raise FileNotFoundError(f"logger2csv: no file matches {pattern}")
    else:
        paths = [os.fsdecode(path) for path in paths_or_glob]
        if not paths:
            raise ValueError("logger2csv: no files given")
        found = [(path, _status(path)) for path in paths]
    seen = set()
    files = {}  # (device, inode) of each path that names a file: one file may have several spellings
    for path, status in found:
        if path in seen:
            raise ValueError(f"logger2csv: {path} is given more than once; its rows would be read twice")
        seen.add(path)
        if status is not None and status.st_ino != 0:  # 0: a file system without inode numbers
            identity = (status.st_dev, status.st_ino)
            if identity in files:
                raise ValueError(f"logger2csv: {files[identity]} and {path} are the same file; its rows would be "
                                 "read twice")
            files[identity] = path
        # os.fsdecode() keeps the bytes of a name that is not UTF-8 as lone
        # surrogates, which the file column would then carry into every
        # CSV, Parquet file or print of it that cannot encode them.
        try:
            path.encode("utf-8")
        except UnicodeEncodeError:
            raise ValueError(f"logger2csv: the path {os.fsencode(path)!r} is not UTF-8, and the file column "
                             "holds paths as text: rename the file or its folder") from None
    return found


def _version(path, status):
    """(size, modification time in ns) of a file from its status (None: it is
    looked up again, to raise what names the path). Only a regular file has
    them: a pipe would hold up its task until a writer came."""
    if status is None:
        status = os.stat(path)  # FileNotFoundError and the like name the path
    if stat.S_ISDIR(status.st_mode):
        raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), path)
    if not stat.S_ISREG(status.st_mode):
        raise ValueError(f"logger2csv: {path} is not a regular file: only a file's bytes can be read as they were "
                         "when the frame was made")
    return status.st_size, status.st_mtime_ns


def _open(path):
    """The file at `path` opened for reading without waiting (and named by
    the path): a path that has become a pipe since the frame was made is then
    found changed, not waited on."""
    return open(path, "rb", opener=lambda name, flags: os.open(name, flags | getattr(os, "O_NONBLOCK", 0)))


def _changed(path, version, status, how):
    return FileChangedError(
        f"logger2csv: {path} {how} after the frame was made: it had {version[0]} bytes, modified at "
        f"{pd.Timestamp(version[1], unit='ns')} UTC, and has {status.st_size}, modified at "
        f"{pd.Timestamp(status.st_mtime_ns, unit='ns')} UTC; make the frame again to read it as it is now")


def _check_unchanged(path, file, version):
    status = os.fstat(file.fileno())
    if not stat.S_ISREG(status.st_mode) or (status.st_size, status.st_mtime_ns) != tuple(version):
        raise _changed(path, version, status, "changed")


# A whole file rewritten in place while it is read is read again, up to this
# many times in all.
_WHOLE_READS = 3


class _NamedBytes(bytearray):
    """A file's bytes, read into memory once and named by its path for the
    reader's messages and warnings."""

    name = None


def _read_prefix(file, size, name):
    """The first `size` bytes of `file`, and how many it had of them."""
    data = _NamedBytes(size)
    data.name = name
    got = 0
    with memoryview(data) as view:
        while got < size:
            n = file.readinto(view[got:])
            if not n:
                break
            got += n
    return data, got


def _ends_as_read(file, data):
    """Whether the first and the last whole block of `data`, read from the
    start of `file`, are still in the file as read."""
    whole = len(data) // BLOCK_SIZE * BLOCK_SIZE
    for at in {0, max(whole - BLOCK_SIZE, 0)}:
        file.seek(at)
        if file.read(min(BLOCK_SIZE, whole - at)) != data[at:at + min(BLOCK_SIZE, whole - at)]:
            return False
    return True


def _read_whole(path, version, read):
    """read() of the file's bytes up to the size it has when it is opened,
    named by its path: one version of it, as it is now. A file that has grown
    or been rewritten since the frame was made (a logger appends to its file)
    is read as it is then; one that has become shorter, or is no longer a
    regular file, raises FileChangedError.

    A logger that appends while the file is read makes it longer, and the
    bytes read, up to the size at opening, are what the file was then: one
    version, however often it appends. A change while it is read that leaves
    the file as long as at opening, or leaves the first or the last whole
    block read otherwise than read, is a rewrite in place: the file is read
    again, and raises FileChangedError when that is so each time. Shorter
    after the read raises at once. (Only those two blocks are read again:
    a rewrite that makes the file longer and leaves both as they were is
    taken for an append.)"""
    for _ in range(_WHOLE_READS):
        with _open(path) as file:
            status = os.fstat(file.fileno())
            if not stat.S_ISREG(status.st_mode):
                raise _changed(path, version, status, "is no longer a regular file")
            if status.st_size < version[0]:
                raise _changed(path, version, status, "has become shorter")
            data, got = _read_prefix(file, status.st_size, path)
            rows = read(data) if got == status.st_size else None
            after = os.fstat(file.fileno())
            if after.st_size < status.st_size or got < status.st_size:
                raise FileChangedError(f"logger2csv: {path} became shorter while it was read: it had "
                                       f"{status.st_size} bytes when opened and has {after.st_size}")
            if (after.st_size, after.st_mtime_ns) == (status.st_size, status.st_mtime_ns):
                return rows
            if after.st_size > status.st_size and _ends_as_read(file, data):
                return rows  # appended to: what was read is the file as it was at opening
    raise FileChangedError(f"logger2csv: {path} was rewritten while it was read, each of the {_WHOLE_READS} times")


class _Named(io.BytesIO):
    """Bytes read from a file, named by its path for the reader's messages
    and warnings."""

    def __init__(self, data, name):
        super().__init__(data)
        self.name = name


def _read_blocks(path, version, first_block, blocks):
    """`blocks` blocks of a file from `first_block`, as it was at `version`;
    the last piece of a file also has the bytes after its last whole block,
    so that the reader sees them. Named by the path and the blocks."""
    size = version[0]
    begin = first_block * BLOCK_SIZE
    end = size if (first_block + blocks) * BLOCK_SIZE >= size // BLOCK_SIZE * BLOCK_SIZE \
        else (first_block + blocks) * BLOCK_SIZE
    with _open(path) as file:
        _check_unchanged(path, file, version)
        file.seek(begin)
        data = file.read(max(end - begin, 0))
        _check_unchanged(path, file, version)
    if len(data) != max(end - begin, 0):
        raise FileChangedError(f"logger2csv: {path} became shorter while it was read")
    last = first_block + max(end - begin, 0) // BLOCK_SIZE - 1
    return _Named(data, f"{path} (blocks {first_block} to {last})")


# -- Time zones ----------------------------------------------------------------


def _checked_zone(zone, what):
    """A time zone as read_logger() takes it: a name pandas knows or a
    tzinfo. `what` says where it came from, for the message."""
    if isinstance(zone, datetime.tzinfo):
        return zone
    if not isinstance(zone, str):
        raise TypeError(f"logger2csv: {what} must be a time zone's name or a tzinfo, not {zone!r}")
    if not zone.strip():
        raise ValueError(f"logger2csv: {what} is no time zone: {zone!r}")
    try:
        pd.Timestamp(0).tz_localize(zone)
    except Exception as error:
        raise ValueError(f"logger2csv: {what} is no time zone: {zone!r} ({type(error).__name__}: {error})") \
            from None
    return zone


def _zone_token(zone):
    """What names a zone in the tasks' names: Dask would name a tzinfo by a
    random token, so that equal frames made twice would share no task."""
    if zone is None or isinstance(zone, str):
        return zone
    try:
        return pickle.dumps(zone)
    except Exception:
        return zone


def _zones(tz, files):
    """The zone of each file, and whether the times are then made UTC (a
    zone per file)."""
    if tz is None:
        return [None] * len(files), False
    if isinstance(tz, collections.abc.Mapping):
        given = {os.fsdecode(key): zone for key, zone in tz.items()}
        absolute = {os.path.abspath(key): zone for key, zone in given.items()}
        zones = []
        for path in files:
            if path in given:
                zone = given[path]
            elif os.path.abspath(path) in absolute:
                zone = absolute[os.path.abspath(path)]
            else:
                raise ValueError(f"logger2csv: tz has no time zone for {path}")
            zones.append(_checked_zone(zone, f"tz for {path}"))
        return zones, True
    if callable(tz) and not isinstance(tz, datetime.tzinfo):
        return [_checked_zone(tz(path), f"tz({path!r})") for path in files], True
    return [_checked_zone(tz, "tz")] * len(files), False


# -- Warnings on a cluster ---------------------------------------------------

# A warning given in a worker of a distributed cluster shows in that worker's
# log; one given while a task here reads a file is also sent to the clients,
# as distributed.warn() sends it, so that it shows where the frame was
# computed. warnings.catch_warnings() cannot tell one task's warnings from
# another's (the worker runs tasks on several threads), so the hook is put in
# once per process and asks its thread whether a read is under way.
_reading = threading.local()
_hook_lock = threading.Lock()


def _worker():
    """The distributed worker running this task, or None. A worker has
    imported distributed; Dask's local schedulers need not pay for it."""
    distributed = sys.modules.get("distributed")
    if distributed is None:
        return None
    try:
        return distributed.get_worker()
    except ValueError:  # not in a worker
        return None


def _forward_hook():
    with _hook_lock:
        if getattr(warnings.showwarning, "_logger2csv_forwards", False):
            return
        shown = warnings.showwarning

        def showwarning(message, category, filename, lineno, file=None, line=None):
            worker = getattr(_reading, "worker", None)
            if worker is not None:
                try:
                    worker.log_event("warn", {"message": pickle.dumps(message), "category": pickle.dumps(category)})
                except Exception:  # shown here all the same
                    pass
            return shown(message, category, filename, lineno, file, line)

        showwarning._logger2csv_forwards = True
        warnings.showwarning = showwarning


@contextlib.contextmanager
def _warnings_to_the_client():
    worker = _worker()
    if worker is None:
        yield
        return
    _forward_hook()
    _reading.worker = worker
    try:
        yield
    finally:
        _reading.worker = None


# -- Partitions --------------------------------------------------------------


def _meta(utc, zone, options):
    """The empty frame that every partition's frame matches: the file column,
    then read_logger()'s columns; the categories of file and header unknown
    until read."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # an empty source is no news here
        rows = logger2csv.read_logger(_Named(b"", "<meta>"), tz=None if utc else zone, **options)
    if utc:
        rows["time"] = rows["time"].dt.tz_localize("UTC")
    rows.insert(0, "file", pd.Categorical([]))
    return dd.utils.clear_known_categories(rows, cols=["file", "header"])


class _Piece:
    """Reads one partition. Its part: (path, (size, mtime_ns), zone,
    first_block, blocks), blocks None for the whole file; the rest of the
    options are the same for every part, and kept here once."""

    def __init__(self, options, utc):
        self.options = options
        self.utc = utc

    def __call__(self, part):
        path, version, zone, first_block, blocks = part
        if blocks is None:
            with _warnings_to_the_client():
                rows = _read_whole(path, version, lambda data: logger2csv.read_logger(data, tz=zone, **self.options))
        else:
            # Numbered from 0 in the piece: see _renumber().
            piece = _read_blocks(path, version, first_block, blocks)
            with _warnings_to_the_client(), _notes.reading_a_piece():
                rows = logger2csv.read_logger(piece, tz=zone, **self.options)
        if self.utc:
            rows["time"] = rows["time"].dt.tz_convert("UTC")
        rows.insert(0, "file", pd.Categorical.from_codes(np.zeros(len(rows), dtype=np.int8), categories=[path]))
        return rows


def _count_recordings(path, version, first_block, blocks):
    """How many recordings `blocks` blocks of a file hold from `first_block`."""
    data = np.frombuffer(_read_blocks(path, version, first_block, blocks).getbuffer(), dtype=np.uint8)
    return int(_library.lib.logger2csv_list(data.ctypes.data, len(data), first_block, None, 0))


def _offsets(counts, starts):
    """For each partition, the recordings of its file before it: `starts`
    says for each whether it starts its file; `counts` has the count of each
    piece that another of its file follows, in order."""
    offsets, taken, before = [], iter(counts), 0
    for starts_file in starts:
        before = 0 if starts_file else before + next(taken)
        offsets.append(before)
    return offsets


class _Renumber:
    """A piece's recordings numbered as read_logger() of the whole file
    numbers them; and for the last piece of a file, the warning of a file
    that holds no recording, which its pieces do not give (a piece of erased
    blocks between recordings is no news). `lasts` has for each partition
    None, or (path, version, first_block, blocks) for the last piece of a
    file read in pieces."""

    def __init__(self, lasts):
        self.lasts = lasts

    def __dask_tokenize__(self):  # equal frames share their tasks
        return type(self).__name__, self.lasts

    def __call__(self, rows, offsets, partition_info=None):
        number = partition_info["number"]
        before = offsets[number]
        if before:
            rows = rows.assign(recording=rows["recording"] + np.int32(before))
        last = self.lasts[number]
        # No recording before the last piece and no row in it: count its
        # recordings (those without samples have no rows).
        if last is not None and not before and not len(rows) and not _count_recordings(*last):
            path, version = last[:2]
            with _warnings_to_the_client():
                _notes.note_no_recording(path, version[0])
        return rows


def read_loggers(paths_or_glob, *, tz=None, ambiguous="raise", nonexistent="raise", blocks_per_partition=None):
    """logger.bin files as one Dask DataFrame of their rows.

    `paths_or_glob` is a glob pattern (** reaches into subdirectories) or a
    list of paths. Columns: `file` (category, the path as given or matched),
    then read_logger()'s: recording, header, time, elapsed, value.

    `tz` is one time zone for every file, as for read_logger(); or a zone per
    file: a mapping from path to zone, or a function of the path (a str, as
    in the file column) that returns it; the times are then in UTC.
    `ambiguous` and `nonexistent` are as for read_logger(), for every file.

    One partition per file, or with `blocks_per_partition` one per that many
    blocks of a file (256 bytes each), so that a large file is read by several
    workers; a recording's rows are never split, since a block holds all of
    them.

    The files' sizes and modification times are looked up now (a missing file
    raises FileNotFoundError) and name the tasks. A file that has grown or
    been rewritten since is read whole as it is then, up to its size when
    its task opens it (a logger may append meanwhile); one that has become
    shorter raises FileChangedError, as does any change to a file read in
    pieces. A file given twice (by one path, or by two that name it, such as
    "st/logger.bin" and "./st/logger.bin" or a hard link), or a path that is
    not UTF-8, raises ValueError.

    The `file` categories are unknown until computed: each partition's frame
    has only its own file's path among them. `.cat.as_known()` gives every
    file's path, in the order of the files; a computed frame has those of the
    files with rows (Dask leaves empty partitions out).
    """
    found = _paths(paths_or_glob)
    files = [path for path, _ in found]
    if blocks_per_partition is not None:
        if isinstance(blocks_per_partition, bool) or not isinstance(blocks_per_partition, (int, np.integer)) \
                or blocks_per_partition < 1:
            raise ValueError(f"logger2csv: blocks_per_partition must be a whole number from 1, "
                             f"not {blocks_per_partition!r}")
        blocks_per_partition = int(blocks_per_partition)
    zones, utc = _zones(tz, files)
    options = {"ambiguous": ambiguous, "nonexistent": nonexistent}
    parts = []
    for (path, status), zone in zip(found, zones):
        version = _version(path, status)
        blocks = version[0] // BLOCK_SIZE
        if blocks_per_partition is None or blocks <= blocks_per_partition:
            parts.append((path, version, zone, 0, None))
        else:
            parts.extend((path, version, zone, first, blocks_per_partition)
                         for first in range(0, blocks, blocks_per_partition))
    meta = _meta(utc, zones[0], options)
    # The parts hold each file's path, size and modification time: the
    # tasks' names follow the files' versions.
    token = dask.base.tokenize([(*part[:2], _zone_token(part[2]), *part[3:]) for part in parts], options, utc)
    rows = dd.from_map(_Piece(options, utc), parts, meta=meta, label="read-loggers", token=token,
                       enforce_metadata=False)
    followed = [part for part, after in zip(parts, parts[1:] + [None])
                if after is not None and after[0] == part[0] and after[3] != 0]
    if not followed:
        return rows
    # A piece after the first of its file numbers its recordings after those
    # of the pieces before it, which are counted by tasks of their own: each
    # block is then read twice in all, rather than every piece reading all
    # the blocks before it.
    counts = [dask.delayed(_count_recordings, pure=True)(path, version, first, blocks)
              for path, version, _, first, blocks in followed]
    offsets = dask.delayed(_offsets, pure=True)(counts, [part[3] == 0 for part in parts])
    lasts = [(path, version, first, blocks) if blocks is not None and (after is None or after[3] == 0) else None
             for (path, version, _, first, blocks), after in zip(parts, parts[1:] + [None])]
    return rows.map_partitions(_Renumber(lasts), offsets, meta=meta, align_dataframes=False, enforce_metadata=False)
