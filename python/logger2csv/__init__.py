"""logger2csv for Python: a data logger's logger.bin as pandas DataFrames.

    read_logger(source)      the rows of logger.csv, with clock times
    read_recordings(source)  one row per recording
    Logger2csvWarning        what the frames do not show (a file with no
                             recording, a trailing part of a block)
    to_csv_bytes(rows, recordings), write_csv(rows, recordings, file)
                             logger.csv's bytes, as the converter writes them
    logger2csv.dask.read_loggers(paths)
                             many files as one Dask DataFrame (needs Dask)

Pure Python over the C library liblogger2csv, through ctypes; see
docs/python.md.
"""

from ._library import library_path, library_version
from ._chunks import LoggerChunks
from ._notes import Logger2csvWarning
from ._reader import read_logger, read_recordings
from ._text import to_csv_bytes, write_csv

__version__ = "0.3.0"

__all__ = ["read_logger", "read_recordings", "to_csv_bytes", "write_csv", "LoggerChunks", "Logger2csvWarning",
           "library_path", "library_version", "__version__"]
