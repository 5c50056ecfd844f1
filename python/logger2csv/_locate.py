"""Where liblogger2csv is: the file the package loads, by its full path.

No import of numpy nor of the library here, so that what this module decides
can be checked for any platform on any other (the Windows wheel's layout on
Linux, say).
"""

import os
import sys

# The ABI this package is written for: the number in the library's file name.
ABI = 0


def library_name(platform=sys.platform):
    """The library's file name under the ABI: its soname on Linux."""
    return f"liblogger2csv-{ABI}.dll" if platform == "win32" else f"liblogger2csv.so.{ABI}"


def library_file(package_dir, environ, platform=sys.platform, library_dir=None):
    """The library to load and how it was found, in this order:
      1. the file named by the environment variable LOGGER2CSV_LIBRARY
         (tests, and builds that are not installed): only there;
      2. the file beside the package's modules, in `package_dir`, where a
         wheel and the Windows zip put it;
      3. `library_dir`, relative to `package_dir`: where `cmake --install`
         put it (LIBRARY_DIR of the module logger2csv._install);
      4. the bare file name, for the system's search: as a distribution's
         package installs it.
    Every path found is absolute: Python 3.8 and later on Windows no longer
    look for a DLL along PATH nor in the current folder."""
    path = environ.get("LOGGER2CSV_LIBRARY")
    if path:
        return path, "LOGGER2CSV_LIBRARY"
    name = library_name(platform)
    package_dir = os.path.abspath(package_dir)
    beside = os.path.join(package_dir, name)
    if os.path.isfile(beside):
        return beside, "beside the package"
    if library_dir is not None:
        path = os.path.normpath(os.path.join(package_dir, library_dir, name))
        if os.path.exists(path):
            return path, "the installed package's LIBRARY_DIR"
    return name, "the system's library search"
