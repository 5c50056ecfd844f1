"""Where a logger.bin's bytes come from: a path, a binary file object, or
the file's contents already in memory; read whole, or window by window.

The rule, as Python's open() and pandas take a source:
  - str, bytes and os.PathLike are paths (`~` expanded);
  - an object with read() is a binary file object, read from where it
    stands;
  - any other object with the buffer protocol (bytearray, memoryview, a
    numpy array, mmap) is the file's contents.
"""

import errno
import io
import os
import stat

import numpy as np

from ._arrays import empty
from ._library import BLOCK_SIZE


def is_path(source):
    return isinstance(source, (str, bytes, os.PathLike))


def expanded_path(source):
    """A path source as open() takes it, `~` expanded. Bytes holding a zero
    byte are no path: most likely a file's contents given as bytes."""
    path = os.fspath(source)
    if isinstance(path, bytes) and b"\0" in path:
        raise ValueError("logger2csv: bytes are a path, as for open(), and these hold a zero byte: give a "
                         "file's contents as a memoryview, bytearray or numpy array")
    return os.path.expanduser(path)


def check_openable(path):
    """Raises what open() would for a path that cannot be read, without
    opening anything but a regular file: opening a named pipe and closing it
    again would cost its writer the pipe."""
    status = os.stat(path)  # FileNotFoundError and the like name the path
    if stat.S_ISDIR(status.st_mode):
        raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), os.fsdecode(path))
    if stat.S_ISREG(status.st_mode):
        open(path, "rb").close()  # PermissionError


def _name(source):
    name = getattr(source, "name", None)
    if isinstance(name, (str, bytes, os.PathLike)):
        return os.fsdecode(name)
    return f"<{type(source).__name__}>"


class Source:
    """A source opened for reading: every byte of it as one array, or its
    whole blocks window by window. A path is read (not mapped: a mapped file
    that another program shortens while it is read would end the whole
    process with SIGBUS, where a read just finds fewer blocks); contents are
    used where they lie.

    `size`, once the source has been read to its end, is how many bytes it
    had from where it stood."""

    def __init__(self, source):
        self._data = None  # every byte, when at hand without reading
        self._stream = None  # else a binary file object to read
        self._owned = False
        self._start = None  # where the stream stood at its first read
        self.size = None
        if is_path(source):
            path = expanded_path(source)
            self.name = os.fsdecode(path)
            self._stream = open(path, "rb")  # FileNotFoundError and the like name the path
            self._owned = True
        elif hasattr(source, "read"):
            self.name = _name(source)
            self._stream = source
        else:
            try:
                view = memoryview(source)
            except TypeError:
                raise TypeError(f"logger2csv: cannot read a {type(source).__name__}: give a path (str, bytes, "
                                "os.PathLike), a binary file object, or a file's contents as a buffer "
                                "(bytearray, memoryview, numpy array)") from None
            self.name = _name(source)
            contents = view.cast("B") if view.c_contiguous else view.tobytes()
            self._data = np.frombuffer(contents, dtype=np.uint8)

    def close(self):
        self._data = None
        if self._owned:
            self._stream.close()
        self._stream = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def in_memory(self):
        """Whether whole() has every byte at hand already."""
        return self._data is not None

    def can_read_twice(self):
        """Whether windows() may be gone through more than once: the bytes
        are in memory, or the stream can seek back."""
        if self._data is not None:
            return True
        try:
            return bool(self._stream.seekable()) and self._stream.tell() >= 0
        except (AttributeError, OSError, ValueError, io.UnsupportedOperation):
            return False

    def hold(self, data):
        """Keeps `data`, the whole blocks read so far, to be gone through
        again from memory: for a stream that cannot seek back."""
        self._data = data

    def _mark(self):
        if self._start is None and self._data is None:
            try:
                self._start = self._stream.tell()
            except (AttributeError, OSError, ValueError, io.UnsupportedOperation):
                self._start = -1
        elif self._start is not None and self._start >= 0:
            self._stream.seek(self._start)  # the second time through

    def whole(self):
        """Every byte of the source, as a uint8 array."""
        if self._data is None:
            self._mark()
            size = _regular_file_size(self._stream)
            if size is None:
                content = self._stream.read()
                if not isinstance(content, (bytes, bytearray)):
                    raise TypeError(f"logger2csv: {self.name} is not opened in binary mode")
                self._data = np.frombuffer(content, dtype=np.uint8)
            else:
                # Read into a numpy array rather than a bytes object: numpy
                # asks for large pages for a large array, and a file's worth
                # of small ones costs as much as the rest of the reading. A
                # file that grew since is read to its end all the same.
                data = empty(size + 1, np.uint8)
                got = _read_fully(self._stream, memoryview(data), self.name)
                if got <= size:
                    self._data = data[:got]
                else:
                    rest = self._stream.read()
                    self._data = np.concatenate([data, np.frombuffer(rest, dtype=np.uint8)])
        self.size = len(self._data)
        return self._data

    def windows(self, blocks, most_blocks=None):
        """(first block, uint8 array of up to `blocks` whole blocks) from the
        start to the last whole block, or to `most_blocks` blocks. An array
        from a file object is reused for the next window."""
        limit = None if most_blocks is None else most_blocks * BLOCK_SIZE
        if self._data is not None:
            step = blocks * BLOCK_SIZE
            whole = len(self._data) // BLOCK_SIZE * BLOCK_SIZE
            if limit is not None:
                whole = min(whole, limit)
            else:
                self.size = len(self._data)
            for at in range(0, whole, step):
                yield at // BLOCK_SIZE, self._data[at:min(at + step, whole)]
            return
        self._mark()
        buffer = bytearray(blocks * BLOCK_SIZE)
        view = memoryview(buffer)
        array = np.frombuffer(buffer, dtype=np.uint8)
        first_block = 0
        total = 0
        while True:
            want = len(buffer) if limit is None else min(len(buffer), limit - total)
            got = _read_fully(self._stream, view[:want], self.name) if want else 0
            total += got
            whole = got // BLOCK_SIZE * BLOCK_SIZE
            if whole:
                yield first_block, array[:whole]
                first_block += whole // BLOCK_SIZE
            if got < want or not want:
                if limit is None:
                    self.size = total
                return


def _regular_file_size(stream):
    """The bytes from the position of a regular file's stream to its end, or
    None for anything else (a pipe, a BytesIO)."""
    try:
        status = os.fstat(stream.fileno())
        position = stream.tell()
    except (AttributeError, OSError, ValueError, io.UnsupportedOperation):
        return None
    if not stat.S_ISREG(status.st_mode):
        return None
    return max(status.st_size - position, 0)


def _read_fully(stream, view, name):
    """Reads into `view` until it is full or the stream ends; returns the
    bytes read. A raw file may return fewer bytes than asked before its end."""
    got = 0
    readinto = getattr(stream, "readinto", None)
    while got < len(view):
        if readinto is not None:
            n = readinto(view[got:])
        else:
            piece = stream.read(len(view) - got)
            if piece is not None and not isinstance(piece, (bytes, bytearray)):
                raise TypeError(f"logger2csv: {name} is not opened in binary mode")
            n = None if piece is None else len(piece)
            if n:
                view[got:got + n] = piece
        if n is None:
            raise BlockingIOError(f"logger2csv: {name} gave no data (non-blocking and not ready)")
        if n == 0:
            break
        got += n
    return got
