"""What the frames do not show, said as the converter says it on standard
error: a source that holds no recording, and a trailing part of a block.

They are warnings of the package's own category, so that
warnings.simplefilter("error", logger2csv.Logger2csvWarning) makes them
errors. An empty source, or one of recordings without samples, is a logger
with nothing logged and gets none.
"""

import contextlib
import os
import sys
import threading
import warnings

from ._library import BLOCK_SIZE


class Logger2csvWarning(UserWarning):
    """Something in a logger.bin that the frames read from it do not show."""


_PACKAGE = os.path.dirname(os.path.abspath(__file__))


def _warn(message):
    # Shown at the caller's line, however deep in the package it is made.
    frame, level = sys._getframe(1), 2
    while frame is not None and os.path.dirname(os.path.abspath(frame.f_code.co_filename)) == _PACKAGE:
        frame, level = frame.f_back, level + 1
    warnings.warn(message, Logger2csvWarning, stacklevel=level)


# Set on a thread that reads a piece of a file, whose other pieces may hold
# its recordings.
_piece = threading.local()


@contextlib.contextmanager
def reading_a_piece():
    """While a piece of a file is read, a source without a recording is not
    warned of: whether the file holds one is the whole file's to say."""
    _piece.on = True
    try:
        yield
    finally:
        _piece.on = False


def note_unshown(name, size, recordings):
    """Warns of what a source of `size` bytes holding `recordings`
    recordings has that its frames do not show."""
    if size and not recordings and not getattr(_piece, "on", False):
        note_no_recording(name, size)
    rest = size % BLOCK_SIZE
    if rest == 1:
        _warn(f"the last byte of {name} is not a whole block and was ignored")
    elif rest > 1:
        _warn(f"the last {rest} bytes of {name} are not a whole block and were ignored")


def note_no_recording(name, size):
    """Warns of a source of `size` bytes (not 0) that holds no recording."""
    _warn(f"{name} holds no recording in its {size} byte{'' if size == 1 else 's'}")
