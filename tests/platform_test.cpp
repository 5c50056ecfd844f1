#include "platform.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "converter_harness.hpp"
#include "recording.hpp"

#ifdef __linux__
#include <sched.h>
#endif
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <stdio.h>  // fileno
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace logger2csv;
using namespace logger2csv::testing_support;

using reads = std::vector<std::pair<read_result, std::size_t>>;

// Every read of the file into a buffer of one block, with the bytes it got.
reads reads_of(const fs::path& file) {
  file_handle input;
  if (!open_input(file.string().c_str(), input)) return {};
  std::array<std::uint8_t, block_size> block{};
  reads results;
  read_outcome got;
  do {
    got = read_fully(input, block);
    results.emplace_back(got.result, got.bytes);
  } while (got.result == read_result::full);
  EXPECT_TRUE(close_file(input));
  return results;
}

TEST(Platform, ReadsFillTheBufferUntilTheEnd) {
  using enum read_result;
  const std::pair<std::size_t, reads> cases[] = {
      {0, {{end, 0}}},
      {255, {{end, 255}}},
      {256, {{full, 256}, {end, 0}}},
      {300, {{full, 256}, {end, 44}}},
      {512, {{full, 256}, {full, 256}, {end, 0}}},
      {767, {{full, 256}, {full, 256}, {end, 255}}},
  };
  temp_dir dir;
  for (const auto& [size, expected] : cases) {
    write_file(dir.path / "logger.bin", std::string(size, 'L'));
    EXPECT_EQ(reads_of(dir.path / "logger.bin"), expected) << size;
  }
  fs::create_directory(dir.path / "folder");
#ifdef _WIN32
  EXPECT_EQ(reads_of(dir.path / "folder"), reads{});  // not opened as a file
#else
  EXPECT_EQ(reads_of(dir.path / "folder"), (reads{{error, 0}}));  // opened, but not readable
#endif
  EXPECT_EQ(reads_of(dir.path / "missing"), reads{});
}

TEST(Platform, OutputIsEmptiedOnlyOnceItIsHeld) {
  temp_dir dir;
  const fs::path csv = dir.path / "logger.csv";
  write_file(csv, "earlier rows\r\n");
  file_handle first, second;
  ASSERT_TRUE(open_output(csv.string().c_str(), {}, first));
  EXPECT_EQ(fs::file_size(csv), 0u);  // sizes only: Windows lets nobody read it now
  ASSERT_TRUE(write_all(first, std::string_view("r")));
  ASSERT_TRUE(write_all(first, std::string_view("o"), std::string_view("w")));  // in one write where there is one
  ASSERT_TRUE(write_all(first, std::string_view(""), std::string_view("\r")));
  ASSERT_TRUE(write_all(first, std::string_view("\n"), std::string_view("")));
  EXPECT_FALSE(open_output(csv.string().c_str(), {}, second));  // held by the first
  EXPECT_EQ(fs::file_size(csv), 5u);
  file_handle reader;
  EXPECT_FALSE(open_input(csv.string().c_str(), reader));  // no reader while it is written either
  EXPECT_TRUE(close_file(first));
  EXPECT_EQ(read_file(csv), "row\r\n");
  ASSERT_TRUE(open_output(csv.string().c_str(), {}, second));
  EXPECT_TRUE(close_file(second));
}

TEST(Platform, InputMayBeSharedByReaders) {
  temp_dir dir;
  const fs::path bin = dir.path / "logger.bin";
  write_file(bin, std::string(block_size, 'L'));
  file_handle first, second, writer;
  ASSERT_TRUE(open_input(bin.string().c_str(), first));
  EXPECT_TRUE(open_input(bin.string().c_str(), second));
  EXPECT_FALSE(open_output(bin.string().c_str(), {}, writer));  // and a writer is kept out
  EXPECT_EQ(read_file(bin), std::string(block_size, 'L'));
  EXPECT_TRUE(close_file(first));
  EXPECT_TRUE(close_file(second));
}

// The input open without holding it against writers: POSIX, with no lock, as
// on a file system that cannot lock; Windows, for its attributes alone and
// sharing everything, so the share modes let a second handle on it, for
// writing, through. Only the files' identity then keeps the output from being
// the input.
file_handle open_without_holding(const fs::path& file) {
#ifdef _WIN32
  HANDLE handle =
      ::CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return handle == INVALID_HANDLE_VALUE ? file_handle{} : file_handle{handle};
#else
  std::FILE* const opened = std::fopen(file.c_str(), "rb");       // <fcntl.h> has a file_handle of its own
  if (opened == nullptr) return {};
  const int fd = ::dup(::fileno(opened));
  std::fclose(opened);
  return fd < 0 ? file_handle{} : file_handle{fd};
#endif
}

// Opens names of the input as the output (refused, the input kept) and other
// files of its bytes (emptied), with the input open so that only the files'
// identity tells them apart.
void expect_only_the_input_refused() {
  temp_dir dir;
  const fs::path bin = dir.path / "logger.bin";
  const std::string bytes(block_size, 'L');
  write_file(bin, bytes);
  fs::create_hard_link(bin, dir.path / "hard.csv");
  std::vector<std::string> names = {"hard.csv", "logger.bin"};
  try {
    fs::create_symlink(bin, dir.path / "symbolic.csv");
    names.emplace_back("symbolic.csv");
  } catch (const fs::filesystem_error&) {  // Wine makes none
  }
  const file_handle input = open_without_holding(bin);
  ASSERT_NE(input, file_handle{});
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    file_handle output;
    EXPECT_FALSE(open_output((dir.path / name).string().c_str(), input, output));
    EXPECT_EQ(read_file(bin), bytes);
  }
  // A file with the same bytes, written at another time, is another file, and
  // so is any file when there is no input to compare with.
  const fs::path other_bin = dir.path / "other.bin";
  for (const file_handle compared : {input, file_handle{}}) {
    write_file(other_bin, bytes);
    fs::last_write_time(other_bin, fs::last_write_time(bin) - std::chrono::hours(1));
    file_handle other;
    ASSERT_TRUE(open_output(other_bin.string().c_str(), compared, other));
    EXPECT_TRUE(close_file(other));
    EXPECT_EQ(fs::file_size(other_bin), 0u);
  }
  // So is one with the same size and modification time, as a placeholder
  // unpacked from one archive with the input has, on a file system that keeps
  // inode numbers (the end-to-end tests fake one that does not).
  write_file(other_bin, bytes);
  fs::last_write_time(other_bin, fs::last_write_time(bin));
  ASSERT_EQ(fs::last_write_time(other_bin), fs::last_write_time(bin));
  file_handle copy;
  ASSERT_TRUE(open_output(other_bin.string().c_str(), input, copy));
  EXPECT_TRUE(close_file(copy));
  EXPECT_EQ(fs::file_size(other_bin), 0u);
  EXPECT_EQ(read_file(bin), bytes);
  EXPECT_TRUE(close_file(input));
}

TEST(Platform, OutputThatIsTheInputIsRefusedUnemptied) { expect_only_the_input_refused(); }

// A standard stream is one of the files when it is that file under any name;
// not when the name is another file (even as long and as old), a folder, or
// nothing, nor when the stream is no file.
#ifndef _WIN32
// A stream left non-blocking by whoever shares it (a parent's pipe) that is
// full for now takes the rest once its reader catches up: a write is not lost.
TEST(Platform, FullNonBlockingStreamIsWaitedFor) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  int non_blocking = 1;
  ASSERT_EQ(::ioctl(ends[1], FIONBIO, &non_blocking), 0);
  const std::string text(std::size_t{1} << 20, 'x');  // far more than a pipe holds
  std::string got;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    char buffer[65536];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
  });
  EXPECT_TRUE(write_all(file_handle{ends[1]}, text));
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_TRUE(got == text) << got.size() << " bytes arrived";
}
#endif

TEST(Platform, StreamIsKnownByTheFileItIs) {
  temp_dir dir;
  const fs::path bin = dir.path / "logger.bin";
  write_file(bin, std::string(512, 'L'));
  fs::create_hard_link(bin, dir.path / "another name");
  write_file(dir.path / "copy.bin", std::string(512, 'L'));
  fs::last_write_time(dir.path / "copy.bin", fs::last_write_time(bin));
  fs::create_directory(dir.path / "folder");
  file_handle stream;
  ASSERT_TRUE(open_input(bin.string().c_str(), stream));
  const std::pair<const char*, bool> names[] = {
      {"logger.bin", true}, {"another name", true}, {"copy.bin", false}, {"folder", false}, {"missing", false}};
  for (const auto& [name, same] : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(is_named_file(stream, (dir.path / name).string().c_str()), same);
    EXPECT_FALSE(is_named_file(file_handle{}, (dir.path / name).string().c_str()));
  }
  EXPECT_TRUE(close_file(stream));
  EXPECT_EQ(read_file(bin), std::string(512, 'L'));
}

#ifdef _WIN32
// Points this program's import of `function` from `library` at `replacement`
// and returns what it pointed at, or nullptr when there is no such import. The
// platform layer is linked into the program, so its calls take these imports.
void* replace_import(const char* library, const char* function, const void* replacement) {
  auto* const base = reinterpret_cast<std::uint8_t*>(::GetModuleHandleW(nullptr));
  const auto& dos = *reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto& headers = *reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos.e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = headers.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* from = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); from->Name != 0;
       ++from) {
    if (::_stricmp(reinterpret_cast<const char*>(base + from->Name), library) != 0) continue;
    const auto* name = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + from->OriginalFirstThunk);
    auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + from->FirstThunk);
    for (; name->u1.AddressOfData != 0; ++name, ++slot) {
      if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
      const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) != 0) continue;
      DWORD protection = 0;
      if (!::VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &protection)) return nullptr;
      void* const original = reinterpret_cast<void*>(slot->u1.Function);
      slot->u1.Function = reinterpret_cast<ULONGLONG>(replacement);
      ::VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, protection, &protection);
      return original;
    }
  }
  return nullptr;
}

// A volume as some are: without the 128-bit file ids of FileIdInfo (FAT, for
// one, or an older system), so that the file index is compared, and where
// the index is given only through a handle that asked for
// FILE_READ_ATTRIBUTES. Wine gives ids on every volume, and, like Windows'
// CreateFile, adds that access to every handle whatever was asked for, so
// the volume is made here: the platform layer's imports lead to these, which
// note the access each handle was opened with.
namespace volume_without_ids {

decltype(&::CreateFileA) create_file = nullptr;
decltype(&::GetFileInformationByHandleEx) information_ex = nullptr;
decltype(&::GetFileInformationByHandle) information = nullptr;
std::vector<std::pair<HANDLE, DWORD>> accesses;  // of the handles CreateFileA gave, the latest last
int index_queries = 0;

HANDLE WINAPI create_file_noting_access(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                        DWORD disposition, DWORD flags, HANDLE model) {
  const HANDLE handle = create_file(name, access, share, security, disposition, flags, model);
  if (handle != INVALID_HANDLE_VALUE) accesses.emplace_back(handle, access);
  return handle;
}

BOOL WINAPI information_ex_without_ids(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID out, DWORD size) {
  if (kind != FileIdInfo) return information_ex(file, kind, out, size);
  ::SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// Handles opened otherwise (by the test, asking for FILE_READ_ATTRIBUTES)
// are let through.
BOOL WINAPI information_with_access(HANDLE file, LPBY_HANDLE_FILE_INFORMATION out) {
  ++index_queries;
  constexpr DWORD reading_attributes = FILE_READ_ATTRIBUTES | GENERIC_READ | GENERIC_ALL;
  for (auto noted = accesses.rbegin(); noted != accesses.rend(); ++noted) {
    if (noted->first != file) continue;
    if ((noted->second & reading_attributes) == 0) {
      ::SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    break;
  }
  return information(file, out);
}

// The imports lead here while this lives.
struct in_use {
  in_use() {
    accesses.clear();
    index_queries = 0;
    create_file = reinterpret_cast<decltype(create_file)>(
        replace_import("kernel32.dll", "CreateFileA", reinterpret_cast<const void*>(&create_file_noting_access)));
    information_ex = reinterpret_cast<decltype(information_ex)>(replace_import(
        "kernel32.dll", "GetFileInformationByHandleEx", reinterpret_cast<const void*>(&information_ex_without_ids)));
    information = reinterpret_cast<decltype(information)>(replace_import(
        "kernel32.dll", "GetFileInformationByHandle", reinterpret_cast<const void*>(&information_with_access)));
  }
  ~in_use() {
    if (create_file) replace_import("kernel32.dll", "CreateFileA", reinterpret_cast<const void*>(create_file));
    if (information_ex)
      replace_import("kernel32.dll", "GetFileInformationByHandleEx", reinterpret_cast<const void*>(information_ex));
    if (information)
      replace_import("kernel32.dll", "GetFileInformationByHandle", reinterpret_cast<const void*>(information));
  }
  in_use(const in_use&) = delete;
  in_use& operator=(const in_use&) = delete;
  bool complete() const { return create_file && information_ex && information; }
};

}  // namespace volume_without_ids

// On such a volume the file indexes tell the files apart: the output's handle
// must be one they can be read through.
TEST(Platform, OutputThatIsTheInputIsRefusedUnemptiedByFileIndexes) {
  const volume_without_ids::in_use volume;
  ASSERT_TRUE(volume.complete()) << "the platform layer's imports were not found";
  expect_only_the_input_refused();
  EXPECT_GT(volume_without_ids::index_queries, 0);
}
#endif

// What a started thread saw and did.
struct thread_work {
  std::atomic<bool>* go;
  int seen = 0;
  std::atomic<bool> finished = false;
#ifdef __linux__
  bool may_use_every_core = false;  // all the cores its creator may use
#endif
};

void work(void* argument) {
  auto& w = *static_cast<thread_work*>(argument);
  while (!w.go->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  w.seen = 7;
#ifdef __linux__
  cpu_set_t mine, creators;
  w.may_use_every_core = ::sched_getaffinity(0, sizeof mine, &mine) == 0 &&
                         ::sched_getaffinity(::getpid(), sizeof creators, &creators) == 0 &&
                         CPU_EQUAL(&mine, &creators);
#endif
  w.finished = true;
}

// Each thread runs its own work, and join_thread() returns only once that is
// done. On Linux a thread begins on another core than its creator's but is
// then free to use every core its creator may.
TEST(Platform, ThreadsRunTheirWorkAndAreJoinedWhenDone) {
  std::atomic<bool> go = false;
  std::array<thread_work, 3> works{};
  std::array<thread_handle, 3> threads{};
  for (std::size_t i = 0; i < works.size(); ++i) {
    works[i].go = &go;
    ASSERT_TRUE(start_thread(threads[i], work, &works[i]));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (const thread_work& w : works) EXPECT_FALSE(w.finished);  // all still waiting for `go`
  go = true;
  for (thread_handle& t : threads) join_thread(t);
  for (const thread_work& w : works) {
    EXPECT_EQ(w.seen, 7);
    EXPECT_TRUE(w.finished);
#ifdef __linux__
    EXPECT_TRUE(w.may_use_every_core);
#endif
  }
}

}  // namespace
