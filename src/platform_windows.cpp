// Windows files held by share modes, which the system enforces on every
// program: while the converter runs, others may read logger.bin but not write
// it, and may not touch logger.csv at all. And Windows threads.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <bit>
#include <iterator>
#include <limits>
#include <thread>

#include "platform.hpp"

namespace logger2csv {

namespace {

HANDLE native(file_handle file) noexcept { return static_cast<HANDLE>(file.handle); }

bool open_file(const char* name, DWORD access, DWORD share, DWORD disposition, DWORD flags,
               file_handle& file) noexcept {
  HANDLE handle = ::CreateFileA(name, access, share, nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  file.handle = handle;
  return true;
}

// The most one ReadFile or WriteFile call is asked to move.
constexpr std::size_t max_transfer = std::numeric_limits<DWORD>::max();

}  // namespace

bool open_input(const char* name, file_handle& file) noexcept {
  return open_file(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, file);
}

bool open_shared_input(const char* name, file_handle& file, std::uint32_t& system_error) noexcept {
  // The longest path Windows takes (with the \\?\ prefix), in UTF-16 units
  // with its zero.
  constexpr int max_path_units = 32768;
  wchar_t wide[max_path_units];
  int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide, max_path_units);
  if (units == 0 && ::GetLastError() == ERROR_NO_UNICODE_TRANSLATION)
    units = ::MultiByteToWideChar(CP_ACP, 0, name, -1, wide, max_path_units);
  if (units == 0) {
    const DWORD error = ::GetLastError();
    system_error = error == ERROR_INSUFFICIENT_BUFFER ? ERROR_FILENAME_EXCED_RANGE : error;
    return false;
  }
  HANDLE handle = ::CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    system_error = ::GetLastError();
    return false;
  }
  file.handle = handle;
  return true;
}

std::uint32_t last_system_error() noexcept { return ::GetLastError(); }

namespace {

// Whether `file` is the file open as `other`: same volume, same file id. The
// 128-bit id of FileIdInfo is unique on every file system, ReFS included;
// where the system or the file system has no such class, the 64-bit file
// index of both files is compared instead (unique on NTFS and FAT). One
// whose identity cannot be read counts as the same, so that nothing is
// emptied on a guess. (The share modes already refuse a second handle on the
// input for writing while the input is open for reading; this does not rely
// on them.)
bool same_file(file_handle file, file_handle other) noexcept {
  if (other == file_handle{}) return false;
  FILE_ID_INFO ids[2];
  if (::GetFileInformationByHandleEx(native(file), FileIdInfo, &ids[0], sizeof ids[0]) &&
      ::GetFileInformationByHandleEx(native(other), FileIdInfo, &ids[1], sizeof ids[1]))
    return ids[0].VolumeSerialNumber == ids[1].VolumeSerialNumber &&
           std::equal(std::begin(ids[0].FileId.Identifier), std::end(ids[0].FileId.Identifier),
                      std::begin(ids[1].FileId.Identifier));
  BY_HANDLE_FILE_INFORMATION indexes[2];
  if (!::GetFileInformationByHandle(native(file), &indexes[0]) ||
      !::GetFileInformationByHandle(native(other), &indexes[1]))
    return true;
  return indexes[0].dwVolumeSerialNumber == indexes[1].dwVolumeSerialNumber &&
         indexes[0].nFileIndexHigh == indexes[1].nFileIndexHigh && indexes[0].nFileIndexLow == indexes[1].nFileIndexLow;
}

// Empties the file just opened (its position is 0) unless it is `input`.
bool empty_unless_input(file_handle file, file_handle input) noexcept {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(native(file), &size) || same_file(file, input)) return false;
  if (size.QuadPart == 0) return true;
  return ::SetEndOfFile(native(file)) != 0;
}

}  // namespace

bool is_named_file(file_handle stream, const char* name) noexcept {
  if (stream == file_handle{} || ::GetFileType(native(stream)) != FILE_TYPE_DISK) return false;
  // Attributes only: that needs no share mode, so another program's hold
  // (the command interpreter's own, for one) cannot hide the file; and a
  // folder opens as well, to be found different.
  file_handle named;
  if (!open_file(name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                 FILE_FLAG_BACKUP_SEMANTICS, named))
    return false;
  // Unlike the output's check, a stream whose identity cannot be read (a
  // handle made without the right to read attributes) is taken for another
  // file: refusing it would stop a run over a stream that most likely is not
  // either file, and logger.bin is still kept from being emptied by
  // open_output().
  BY_HANDLE_FILE_INFORMATION readable;
  const bool same = ::GetFileInformationByHandle(native(stream), &readable) && same_file(stream, named);
  ::CloseHandle(native(named));
  return same;
}

bool open_output(const char* name, file_handle input, file_handle& file) noexcept {
  // OPEN_ALWAYS, not CREATE_ALWAYS: the file is emptied only once the sharing
  // check has passed, so a file held elsewhere keeps its bytes, and once it is
  // known not to be the input. Its identity is read through this handle, and
  // the file index needs FILE_READ_ATTRIBUTES, so the handle asks for it rather
  // than count on CreateFile adding it. Share modes do not govern it.
  file_handle opened;
  if (!open_file(name, GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, opened))
    return false;
  if (!empty_unless_input(opened, input)) {
    ::CloseHandle(native(opened));
    return false;
  }
  file = opened;
  return true;
}

read_outcome read_fully(file_handle file, std::span<std::uint8_t> buffer) noexcept {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    DWORD got = 0;
    const auto wanted = static_cast<DWORD>(std::min(buffer.size() - filled, max_transfer));
    if (!::ReadFile(native(file), buffer.data() + filled, wanted, &got, nullptr)) {
      const DWORD error = ::GetLastError();
      const bool at_end = error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE;
      return {at_end ? read_result::end : read_result::error, filled};
    }
    if (got == 0) return {read_result::end, filled};
    filled += got;
  }
  return {read_result::full, filled};
}

read_outcome read_at(file_handle file, std::uint64_t offset, std::span<std::uint8_t> buffer) noexcept {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const std::uint64_t at = offset + filled;
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(at);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    const auto wanted = static_cast<DWORD>(std::min(buffer.size() - filled, max_transfer));
    if (!::ReadFile(native(file), buffer.data() + filled, wanted, &got, &position)) {
      const DWORD error = ::GetLastError();
      return {error == ERROR_HANDLE_EOF ? read_result::end : read_result::error, filled};
    }
    if (got == 0) return {read_result::end, filled};
    filled += got;
  }
  return {read_result::full, filled};
}

bool write_all(file_handle file, std::span<const char> bytes) noexcept {
  while (!bytes.empty()) {
    DWORD put = 0;
    const auto count = static_cast<DWORD>(std::min(bytes.size(), max_transfer));
    if (!::WriteFile(native(file), bytes.data(), count, &put, nullptr) || put == 0) return false;
    bytes = bytes.subspan(put);
  }
  return true;
}

// Windows has no gathering write for files opened for ordinary buffered I/O.
bool write_all(file_handle file, std::span<const char> first, std::span<const char> second) noexcept {
  return write_all(file, first) && write_all(file, second);
}

bool close_file(file_handle file) noexcept { return ::CloseHandle(native(file)) != 0; }

// A write to a pipe whose reader has gone fails with an error; there is no
// signal to ignore.
void ignore_broken_pipe() noexcept {}

// Large pages on Windows need a privilege that ordinary users lack.
void prefer_large_pages(std::span<char> /*memory*/) noexcept {}

bool claim_standard_streams(bool& output_was_closed) noexcept {
  output_was_closed = false;
  return true;
}

namespace {

file_handle copy_of_standard(DWORD which) noexcept {
  HANDLE stream = ::GetStdHandle(which);
  if (stream == nullptr || stream == INVALID_HANDLE_VALUE) return {};
  // The value may be left from a parent and name nothing open here, or
  // something that is closed later; either way a file opened afterwards may be
  // given it. A copy made now fails for a dead value and otherwise stays open,
  // with a value of its own, until the process ends.
  HANDLE copy = nullptr;
  HANDLE self = ::GetCurrentProcess();
  if (!::DuplicateHandle(self, stream, self, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) return {};
  // A value that names one of the system's own objects here rather than a
  // stream it could write to is no stream either: as with a closed descriptor
  // on POSIX, its text is dropped, not counted as lost. Such are an event or
  // a key (no file type), the current folder (a folder), and a console's
  // input (a character device that refuses even a write of nothing, which is
  // harmless there; a pipe is not asked, since its reader would see an empty
  // message).
  ::SetLastError(NO_ERROR);
  const DWORD type = ::GetFileType(copy);
  BY_HANDLE_FILE_INFORMATION information;
  DWORD put = 0;
  const bool no_stream = (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) ||
                         (type == FILE_TYPE_DISK && ::GetFileInformationByHandle(copy, &information) &&
                          (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) ||
                         (type == FILE_TYPE_CHAR && !::WriteFile(copy, "", 0, &put, nullptr));
  if (no_stream) {
    ::CloseHandle(copy);
    return {};
  }
  return {copy};
}

}  // namespace

file_handle standard_output() noexcept { return copy_of_standard(STD_OUTPUT_HANDLE); }

file_handle standard_error() noexcept { return copy_of_standard(STD_ERROR_HANDLE); }

bool is_terminal(file_handle output) noexcept {
  DWORD mode = 0;
  return output.handle != nullptr && ::GetConsoleMode(native(output), &mode) != 0;
}

namespace {

DWORD WINAPI run_thread(void* start) noexcept {
  const auto& thread = *static_cast<const thread_handle*>(start);
  thread.run(thread.argument);
  return 0;
}

}  // namespace

// The process's mask covers the cores of its processor group; with the
// conversion's few threads that is enough.
std::size_t usable_core_count() noexcept {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
    return static_cast<std::size_t>(std::popcount(static_cast<std::uint64_t>(process)));
  return std::max(1u, std::thread::hardware_concurrency());
}

bool start_thread(thread_handle& thread, void (*run)(void*), void* argument) noexcept {
  thread.run = run;
  thread.argument = argument;
  HANDLE handle = ::CreateThread(nullptr, 0, run_thread, &thread, 0, nullptr);
  if (handle == nullptr) return false;
  thread.system = handle;
  return true;
}

void join_thread(thread_handle& thread) noexcept {
  HANDLE handle = thread.system;
  ::WaitForSingleObject(handle, INFINITE);
  ::CloseHandle(handle);
}

}  // namespace logger2csv
