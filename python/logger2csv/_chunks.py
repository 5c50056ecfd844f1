"""read_logger()'s rows a chunk at a time, and its first `nrows` rows.

A source is gone through twice, a window of blocks at a time, so that memory
stays bounded whatever its size: once to list its recordings' headers (every
chunk has the whole file's header categories, so that pd.concat() of chunks
keeps them a category) and, with nrows, to find the blocks that hold those
rows; then to fill the rows. What is read of a source that cannot seek back
(a pipe) is kept in memory between the two.
"""

import numpy as np

from ._arrays import concatenate, fill_rows, list_recordings
from ._frames import header_dtype, header_keys, logger_frame, recording_codes, value_dtype
from ._library import BLOCK_SIZE, MAX_SAMPLES, RECORDING_DTYPE
from ._notes import note_unshown

# Blocks listed at a time: at most 1 MiB of logger.bin, whose rows take at
# most 15 MiB; in chunks, no more than about a chunk's rows, but not so few
# that Python's work per window counts.
WINDOW_BLOCKS = 4096
LEAST_CHUNK_WINDOW_BLOCKS = 256


class LoggerChunks:
    """read_logger()'s frames, chunk by chunk: an iterator and, as pandas'
    TextFileReader, a context manager whose close() lets the source go (a
    path it opened is closed; a file object given stays open). Nothing is
    read before the first chunk is asked for."""

    def __init__(self, open_source, chunksize, nrows, options):
        self._frames = _frames(open_source, chunksize, nrows, options)

    def __iter__(self):
        return self

    def __next__(self):
        return next(self._frames)

    def get_chunk(self):
        """The next chunk, as next() gives it."""
        return next(self._frames)

    def close(self):
        self._frames.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def survey(source, nrows):
    """The sorted header keys of the recordings whose rows are to be given,
    and how many blocks hold them. Warns of what the
    frames will not show, once the source has been gone through to its end."""
    if nrows == 0:
        return np.zeros(0, dtype=np.uint64), 0
    # A stream that cannot seek back (a pipe) is kept in memory as it is
    # read: whole, or with nrows up to the blocks that hold those rows.
    kept = None if source.can_read_twice() else []
    keys = [np.zeros(0, dtype=np.uint64)]
    rows = found = 0
    most_blocks = None
    for first_block, data in source.windows(WINDOW_BLOCKS):
        if kept is not None:
            kept.append(data.copy())
        recordings = list_recordings(data, first_block)
        found += len(recordings)
        if nrows is not None and len(recordings):
            ends = rows + np.cumsum(recordings["samples"], dtype=np.int64)
            rows = int(ends[-1])
            if rows >= nrows:
                recordings = recordings[:int(np.searchsorted(ends, nrows)) + 1]
                most_blocks = int(recordings["block"][-1]) + 1
        keys.append(np.unique(header_keys(recordings["header"][recordings["samples"] > 0])))
        if most_blocks is not None:
            break
    if kept is not None:
        source.hold(np.concatenate(kept) if kept else np.zeros(0, dtype=np.uint8))
    if most_blocks is None:
        note_unshown(source.name, source.size, found)
        # The rows are those of the blocks seen: what a logger appends in
        # the meantime waits for the next read, rather than bringing headers
        # the chunks' categories lack.
        most_blocks = source.size // BLOCK_SIZE
    return np.unique(np.concatenate(keys)), most_blocks


def fill_wanted(options):
    """The arrays fill_rows() is to make for the columns asked for."""
    wanted = set(options.columns)
    if options.zone is not None and "time" in wanted:
        wanted.add("recording")  # to find each row's recording's offset
    return wanted


def _frames(open_source, chunksize, nrows, options):
    with open_source() as source:
        category_keys, most_blocks = survey(source, nrows)
        header_type = header_dtype(category_keys)
        wanted = fill_wanted(options)
        values = value_dtype(options)
        pending = None  # listed and filled, not yet given out
        next_number = 0
        next_row = 0
        left = nrows  # rows still to give, with nrows
        given = False
        window = min(WINDOW_BLOCKS, max(LEAST_CHUNK_WINDOW_BLOCKS, chunksize // MAX_SAMPLES + 1))
        windows = source.windows(window, most_blocks) if most_blocks != 0 else iter(())
        for final, (first_block, data) in _then_final(windows):
            if data is not None:
                recordings = list_recordings(data, first_block)
                if len(recordings) == 0:
                    continue
                numbers = np.arange(next_number, next_number + len(recordings), dtype=np.int32)
                next_number += len(recordings)
                codes = recording_codes(recordings, category_keys, source.name) if "header" in wanted else None
                rows, _ = fill_rows(data, first_block, recordings, source.name, wanted, values, codes)
                if rows["recording"] is not None:
                    np.add(rows["recording"], numbers[0] if len(numbers) else 0, out=rows["recording"])
                pending = _join(pending, (numbers, recordings, rows))
            if pending is None:
                continue
            frames, pending = _cut(pending, chunksize, next_row, final, header_type, options, source.name)
            for frame in frames:
                if left is not None:
                    if len(frame) > left:
                        frame = frame.iloc[:left]
                    left -= len(frame)
                next_row += len(frame)
                given = True
                yield frame
                if left == 0:
                    return
        if not given:
            empty_rows = {"elapsed": np.empty(0), "value": np.empty(0, values), "time": np.empty(0, np.int64),
                          "recording": np.empty(0, np.int32), "codes": np.empty(0, np.int8)}
            yield logger_frame(empty_rows, 0, np.empty(0, RECORDING_DTYPE), np.empty(0, np.int32), header_type, 0,
                               options, source.name)


def _then_final(windows):
    """(False, window) for each window, then (True, (None, None)) at the end:
    what is pending is then given out whole."""
    for window in windows:
        yield False, window
    yield True, (None, None)


def _join(pending, new):
    if pending is None or len(pending[1]) == 0:
        return new
    numbers, recordings, rows = pending
    more_numbers, more_recordings, more_rows = new
    joined = {name: None if array is None else np.concatenate([array, more_rows[name]])
              for name, array in rows.items()}
    return np.concatenate([numbers, more_numbers]), concatenate([recordings, more_recordings]), joined


def _cut(pending, chunksize, first_row, final, header_type, options, name):
    """Frames of whole recordings from the front of `pending`, each of at most
    `chunksize` rows (or one recording); the last, which a recording yet to
    come might still join, stays pending unless `final`."""
    numbers, recordings, rows = pending
    ends = np.cumsum(recordings["samples"], dtype=np.int64)
    frames = []
    start = 0  # the first recording not given out
    while start < len(recordings):
        begin = int(ends[start - 1]) if start else 0
        stop = max(int(np.searchsorted(ends, begin + chunksize, side="right")), start + 1)
        if stop >= len(recordings) and not final:
            break
        end = int(ends[stop - 1])
        if end > begin:
            part = {column: None if array is None else array[begin:end] for column, array in rows.items()}
            frames.append(logger_frame(part, end - begin, recordings[start:stop], numbers[start:stop], header_type,
                                       first_row, options, name))
            first_row += end - begin
        start = stop
    begin = int(ends[start - 1]) if start else 0
    rest = {column: None if array is None else array[begin:] for column, array in rows.items()}
    return frames, (numbers[start:], recordings[start:], rest)
