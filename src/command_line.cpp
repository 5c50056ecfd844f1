#include "command_line.hpp"

namespace logger2csv {

namespace {

// The man page's summary first, then what a user needs to run it.
constexpr std::string_view help_text =
    "Usage: logger2csv [--help | -h | --version]\n"
    "Convert a data logger's logger.bin into logger.csv.\n"
    "\n"
    "Run it in the folder that holds logger.bin: it writes logger.csv there, one\n"
    "row per sample, and prints one line per recording. Other arguments are\n"
    "ignored.\n"
    "\n"
    "  -h, --help  show this text and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Exit status 0 when all of logger.bin was converted; 1, with a message on\n"
    "standard output, when a file could not be opened, read or written; 1 also\n"
    "when standard output itself could not be written. Notes on what logger.bin\n"
    "held that logger.csv does not show go to standard error.\n"
#ifdef _WIN32
    "README.md, beside logger2csv.exe, has the details.\n";
#else
    "The manual page, logger2csv(1), has the details.\n";
#endif

constexpr std::string_view version_text = "logger2csv " LOGGER2CSV_VERSION_TEXT "\n";

}  // namespace

std::string_view requested_text(int argc, const char* const* argv) noexcept {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // -h and /? as well: the usual short form, and Windows' own way to ask.
    if (argument == "--help" || argument == "-h" || argument == "/?") return help_text;
    if (argument == "--version") return version_text;
  }
  return {};
}

}  // namespace logger2csv
