// The harness's parts that are the same on every platform.
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "converter_harness.hpp"

namespace logger2csv::testing_support {

namespace fs = std::filesystem;

// Names come from one generator per process, seeded from random_device; create_directory returns
// false for a name already taken, so up to 100 names are tried before giving up.
temp_dir::temp_dir() {
  static std::mt19937_64 names{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = fs::temp_directory_path() / ("logger2csv-test-" + std::to_string(names()));
    if (fs::create_directory(path)) return;  // false: taken, try another name
  }
  throw std::runtime_error("cannot make a temporary directory");
}

temp_dir::~temp_dir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

run_result run_converter(const fs::path& dir, const std::vector<std::string>& args, console mode) {
  return run_converter(dir, run_options{.args = args, .mode = mode});
}

// Each "\n" gains a "\r" before it on Windows, so "a\nb\n" becomes "a\r\nb\r\n".
std::string console_text(std::string_view lines) {
#ifdef _WIN32
  std::string text;
  for (const char c : lines) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
#else
  return std::string(lines);
#endif
}

std::string read_file(const fs::path& file) {
  // Binary mode, so the bytes come back exactly as written, with no line-end translation.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Write errors only show in the stream's state, so flush and test it before returning.
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace logger2csv::testing_support
