"""Many logger.bin files as one Dask DataFrame.

Imported on its own (`import logger2csv.dask`), so that logger2csv itself
needs no Dask.
"""

import glob as _glob
import os

import dask
import dask.dataframe as dd
import numpy as np
import pandas as pd

from . import _library, _reader
from ._library import BLOCK_SIZE

__all__ = ["read_loggers"]


def _paths(paths_or_glob):
    if isinstance(paths_or_glob, (str, os.PathLike)):
        pattern = os.fspath(paths_or_glob)
        if isinstance(pattern, bytes):
            pattern = os.fsdecode(pattern)
        paths = sorted(path for path in _glob.glob(pattern, recursive=True) if not os.path.isdir(path))
        if not paths:
            raise FileNotFoundError(f"logger2csv: no file matches {pattern}")
        return paths
    paths = [os.fsdecode(path) for path in paths_or_glob]
    if not paths:
        raise ValueError("logger2csv: no files given")
    return paths


def _meta(files, tz):
    """The empty frame that every partition's frame matches: the file column
    with every path as its categories, then read_logger()'s columns, the
    header's categories unknown until read."""
    rows = _reader.read_logger(b"", tz=tz)
    rows.insert(0, "file", pd.Categorical([], categories=files))
    return dd.utils.clear_known_categories(rows, cols=["header"])


class _Piece:
    """Reads one partition: a file, or `blocks` blocks of it from
    `first_block` (blocks None: the whole file)."""

    def __init__(self, files, options):
        self.files = files
        self.options = options

    def __call__(self, part):
        file, first_block, blocks = part
        path = self.files[file]
        if blocks is None:
            rows = _reader.read_logger(path, **self.options)
        else:
            # Numbered from 0 in the piece: see _renumber().
            rows = _reader.read_logger(_read_blocks(path, first_block, blocks), **self.options)
        rows.insert(0, "file", pd.Categorical.from_codes(np.full(len(rows), file, dtype=np.int32),
                                                         categories=self.files))
        return rows


class _Blocks(bytes):
    """Blocks of a file, named by its path for the reader's messages."""

    name = None


def _read_blocks(path, first_block, blocks):
    with open(path, "rb") as file:
        file.seek(first_block * BLOCK_SIZE)
        piece = _Blocks(file.read(blocks * BLOCK_SIZE))
    piece.name = path
    return piece


def _count_recordings(path, first_block, blocks):
    """How many recordings `blocks` blocks of a file hold from `first_block`."""
    data = np.frombuffer(_read_blocks(path, first_block, blocks), dtype=np.uint8)
    return int(_library.lib.logger2csv_list(data.ctypes.data, len(data), first_block, None, 0))


def _offsets(counts, parts):
    """For each partition, the recordings of its file before it: the counts
    of the pieces before it (`counts` has one for each piece that another
    follows)."""
    offsets, taken, previous_file = [], iter(counts), None
    for file, first_block, _ in parts:
        if file != previous_file or first_block == 0:
            before = 0
        else:
            before += next(taken)
        offsets.append(before)
        previous_file = file
    return offsets


def _renumber(rows, offsets, partition_info=None):
    """A piece's recordings numbered as read_logger() of the whole file
    numbers them."""
    before = offsets[partition_info["number"]]
    if before:
        rows = rows.assign(recording=rows["recording"] + np.int32(before))
    return rows


def read_loggers(paths_or_glob, *, tz=None, ambiguous="raise", nonexistent="raise", blocks_per_partition=None):
    """logger.bin files as one Dask DataFrame of their rows.

    `paths_or_glob` is a glob pattern (** reaches into subdirectories) or a
    list of paths. Columns: `file` (category, the path as given or matched),
    then read_logger()'s: recording, header, time, elapsed, value; `tz`,
    `ambiguous` and `nonexistent` as for read_logger() (for every file alike).

    One partition per file, or with `blocks_per_partition` one per that many
    blocks of a file (256 bytes each), so that a large file is read by several
    workers; a recording's rows are never split, since a block holds all of
    them. Building the frame reads no file: only with blocks_per_partition are
    their sizes looked up (a file that is missing then raises
    FileNotFoundError at once); otherwise a missing file raises it when the
    frame is computed. A path given twice raises ValueError.
    """
    files = _paths(paths_or_glob)
    if len(set(files)) != len(files):
        twice = next(path for k, path in enumerate(files) if path in files[:k])
        raise ValueError(f"logger2csv: {twice} is given more than once; its rows would be read twice")
    if blocks_per_partition is not None:
        if isinstance(blocks_per_partition, bool) or not isinstance(blocks_per_partition, (int, np.integer)) \
                or blocks_per_partition < 1:
            raise ValueError(f"logger2csv: blocks_per_partition must be a whole number from 1, "
                             f"not {blocks_per_partition!r}")
        blocks_per_partition = int(blocks_per_partition)
    parts = []
    for index, path in enumerate(files):
        if blocks_per_partition is None:
            parts.append((index, 0, None))
            continue
        blocks = os.stat(path).st_size // BLOCK_SIZE
        if blocks <= blocks_per_partition:
            parts.append((index, 0, None))
        else:
            parts.extend((index, first, blocks_per_partition) for first in range(0, blocks, blocks_per_partition))
    meta = _meta(files, tz)
    options = {"tz": tz, "ambiguous": ambiguous, "nonexistent": nonexistent}
    rows = dd.from_map(_Piece(files, options), parts, meta=meta, label="read-loggers",
                       token=dask.base.tokenize(files, options, parts), enforce_metadata=False)
    followed = [part for part, after in zip(parts, parts[1:] + [None])
                if after is not None and after[0] == part[0] and after[1] != 0]
    if not followed:
        return rows
    # A piece after the first of its file numbers its recordings after those
    # of the pieces before it, which are counted by tasks of their own: each
    # block is then read twice in all, rather than every piece reading all
    # the blocks before it.
    counts = [dask.delayed(_count_recordings, pure=True)(files[file], first, blocks)
              for file, first, blocks in followed]
    offsets = dask.delayed(_offsets, pure=True)(counts, parts)
    return rows.map_partitions(_renumber, offsets, meta=meta, align_dataframes=False)
