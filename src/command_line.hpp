// The program's command line. It converts whatever arguments it is given, as
// it always has, except for a few: --help (or -h, or Windows' /?) and
// --version print their text on standard output instead, and no file is
// opened, let alone created or emptied.
#pragma once

#include <string_view>

namespace logger2csv {

// The text the first argument that is --help, -h, /? or --version asks for, its lines
// ended by '\n'; empty when there is none and the files are to be converted.
std::string_view requested_text(int argc, const char* const* argv) noexcept;

}  // namespace logger2csv
