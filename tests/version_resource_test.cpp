// logger2csv.exe's version resource, read back as Windows' file properties
// read it: every field present, with the project's version and license.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The version resource of the built program, whole.
std::vector<char> version_info() {
  const std::wstring program = std::filesystem::path(LOGGER2CSV_EXE).wstring();
  DWORD ignored = 0;
  // A size of 0 means the file has no version resource or cannot be read, so an empty vector is
  // returned and the test's first assertion fails on it.
  const DWORD size = ::GetFileVersionInfoSizeW(program.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<char> info(size);
  if (!::GetFileVersionInfoW(program.c_str(), 0, size, info.data())) return {};
  return info;
}

std::string string_value(const std::vector<char>& info, const char* name) {
  // Only the one string table named in this path is searched, so a string kept under another
  // language block reads as missing.
  const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
  void* value = nullptr;
  UINT length = 0;
  // The reported length counts the terminating null, so the null is dropped; a length of 0 counts
  // as missing.
  if (!::VerQueryValueA(info.data(), path.c_str(), &value, &length) || length == 0) return "(missing)";
  return std::string(static_cast<const char*>(value), length - 1);  // without its null
}

TEST(VersionResource, CarriesTheProjectsVersionAndLicense) {
  const std::vector<char> info = version_info();
  ASSERT_FALSE(info.empty()) << "logger2csv.exe has no version resource";
  const std::string version = LOGGER2CSV_VERSION;
  EXPECT_EQ(string_value(info, "FileVersion"), version);
  EXPECT_EQ(string_value(info, "ProductVersion"), version);
  EXPECT_EQ(string_value(info, "ProductName"), "logger2csv");
  EXPECT_EQ(string_value(info, "FileDescription"), LOGGER2CSV_DESCRIPTION);
  EXPECT_EQ(string_value(info, "LegalCopyright"), std::string(LOGGER2CSV_COPYRIGHT_LINE) + ". MIT License.");
  EXPECT_EQ(string_value(info, "OriginalFilename"), "logger2csv.exe");

  void* fixed = nullptr;
  UINT length = 0;
  // The root path "\\" yields the fixed, numeric part of the resource rather than a string.
  ASSERT_TRUE(::VerQueryValueA(info.data(), "\\", &fixed, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto& numbers = *static_cast<const VS_FIXEDFILEINFO*>(fixed);
  const WORD parts[] = {LOGGER2CSV_VERSION_PARTS};
  // Each DWORD holds two 16-bit parts: for parts {1, 4, 2}, MS is 0x00010004 and LS is 0x00020000,
  // so the fourth part must be zero.
  EXPECT_EQ(numbers.dwFileVersionMS, static_cast<DWORD>(parts[0] << 16 | parts[1]));
  EXPECT_EQ(numbers.dwFileVersionLS, static_cast<DWORD>(parts[2] << 16));
  EXPECT_EQ(numbers.dwProductVersionMS, numbers.dwFileVersionMS);
  EXPECT_EQ(numbers.dwFileType, static_cast<DWORD>(VFT_APP));
}

}  // namespace
