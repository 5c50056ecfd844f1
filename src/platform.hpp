// The converter's only contact with the operating system: the two files, held
// against other processes for the whole run, a few facts about standard
// output, and the conversion's threads. Everything else in the program is
// pure computation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace logger2csv {

// An open file of this layer: the system's own handle, nothing more. A
// default-made one is no file at all.
struct file_handle {
#ifdef _WIN32
  void* handle = nullptr;  // a Windows HANDLE
#else
  int fd = -1;
#endif
  friend bool operator==(const file_handle&, const file_handle&) = default;
};

// How a line of console text ends: what a text-mode stream makes of a line
// feed, so CR LF on Windows.
#ifdef _WIN32
inline constexpr std::string_view console_line_end = "\r\n";
#else
inline constexpr std::string_view console_line_end = "\n";
#endif

// Makes sure neither file can take the place of a standard stream. POSIX: each
// of descriptors 0, 1 and 2 that is closed is opened on /dev/null (0 for
// reading, 1 and 2 for writing), since the next file opened would otherwise
// get its number and, as descriptor 1, receive the console text. False if that
// cannot be done. `output_was_closed` tells whether descriptor 1 was among
// them, so that text meant only for standard output is known to be lost.
// Windows: nothing to do, a file never gets a standard stream's handle (see
// standard_output()), and a missing one shows as no file there.
bool claim_standard_streams(bool& output_was_closed) noexcept;

// Standard output, for write_all(); no file (file_handle{}) when the process
// has none. Windows: a handle that is missing, or that is not open in this
// process (a value left from a parent), counts as none, so that the console
// text is dropped rather than sent to whatever file is opened next and happens
// to get that value; what is returned is a copy of the handle, open until the
// process ends, so no file can share its value. Call it once, before opening
// any file.
file_handle standard_output() noexcept;

// Standard error, on the same terms as standard_output(); call it once, before
// opening any file.
file_handle standard_error() noexcept;

// Opens the input for reading, held so that other processes may read it but
// not write it (Windows: sharing for reading only; POSIX: a shared advisory
// lock). False if the file cannot be opened or held.
bool open_input(const char* name, file_handle& file) noexcept;

// Opens a file for reading as liblogger2csv does, whoever else has it open:
// no lock is taken and no sharing denied (Windows: reading, writing and
// deleting shared, as the C library's fopen() shares), so that a file a
// logger is still writing is read too. `name` is UTF-8; Windows converts it
// to UTF-16, taking a name that is not UTF-8 in the ANSI code page. On
// failure false, with the system's error (errno, GetLastError()) in
// `system_error`.
bool open_shared_input(const char* name, file_handle& file, std::uint32_t& system_error) noexcept;

// The system's error of the call that failed last on this thread: errno, or
// GetLastError() on Windows. Read it at once after read_fully() or read_at()
// report read_result::error.
std::uint32_t last_system_error() noexcept;

// Opens the output for writing, created if absent, held against any other
// access (Windows: no sharing; POSIX: an exclusive advisory lock), and only
// then emptied, so a file that is held elsewhere keeps its bytes. False if any
// step fails, and, with nothing emptied, when the file is `input` itself under
// another name (a symbolic or hard link, a bind mount, an overlay's merged
// folder and its layer, one network export mounted twice): the locks alone
// cannot be trusted to refuse that, since on a file system that cannot lock
// they hold nothing, and through two mounts they lock two different objects;
// emptying it would destroy the only copy of the input. POSIX: the same
// device and inode number name one file; across two devices the same inode
// number does too (an overlay shows its layers' numbers, an NFS export
// mounted twice its server's), and so do the same size, not zero, and
// modification time to the nanosecond, as they do on the file systems whose
// inode numbers are made up per name (FUSE, CIFS and SMB, 9p, vboxsf). `input` is an open
// file, or no file (file_handle{}) for none to compare with.
bool open_output(const char* name, file_handle input, file_handle& file) noexcept;

// True when `stream` (standard output or error) is a regular file that is the
// file called `name`, by the identity open_output() uses to keep the input
// from being emptied: such a stream must receive nothing, or the console text
// would land among logger.csv's rows or be appended to logger.bin. False when
// `name` does not exist, or when `stream` is no file, a terminal, a pipe or a
// device: none of those holds either file's bytes.
bool is_named_file(file_handle stream, const char* name) noexcept;

enum class read_result { full, end, error };

struct read_outcome {
  read_result result;
  std::size_t bytes;  // bytes that arrived, whatever the result
};

// Reads until `buffer` is full, the file ends, or the system reports an error.
read_outcome read_fully(file_handle file, std::span<std::uint8_t> buffer) noexcept;

// Reads until `buffer` is full or the file ends, from byte `offset` of the
// file on, leaving the file's position for read_fully() as it was on POSIX
// (Windows moves it; the callers that read at offsets read nothing else).
read_outcome read_at(file_handle file, std::uint64_t offset, std::span<std::uint8_t> buffer) noexcept;

// Writes all of `bytes`; false on any failure.
bool write_all(file_handle file, std::span<const char> bytes) noexcept;

// Writes all of `first` and then all of `second`, as one write where the
// system has one for two buffers (POSIX writev), so a file sees one piece
// rather than two; false on any failure.
bool write_all(file_handle file, std::span<const char> first, std::span<const char> second) noexcept;

// Closes the file (releasing its lock); false if the system reports a failure.
bool close_file(file_handle file) noexcept;

// Lets writes to a standard output whose reader has gone fail quietly instead
// of ending the process, so the output file is still completed. (Windows
// already behaves so.)
void ignore_broken_pipe() noexcept;

// True when `output` is a terminal (Windows: a console).
bool is_terminal(file_handle output) noexcept;

// Memory is asked for in large pages of this size, where the system has them
// (2 MiB on x86-64 and on ARM with 4 KiB pages).
inline constexpr std::size_t large_page_size = std::size_t{2} << 20;

// Asks the system to back `memory` (whole large pages, starting on a
// large_page_size boundary) with large pages as it is first touched: one
// fault per large page instead of one per 4 KiB. On a virtual machine a fault
// can cost 10 us. Linux only, and only as far as its settings allow;
// elsewhere, or if refused, nothing changes.
void prefer_large_pages(std::span<char> memory) noexcept;

// The number of cores this process may run on, at least 1: Linux, those of
// its affinity mask (which `taskset` and a container's cpuset narrow);
// Windows, those of its process affinity mask; the machine's count where
// neither can be read. Linux: the mask is read once, at the first call
// here or to start_thread(), and new threads keep to it.
std::size_t usable_core_count() noexcept;

// A thread started by start_thread(). It must stay where it is until
// join_thread(): the new thread reads `run` and `argument` from it.
struct thread_handle {
  void (*run)(void*) = nullptr;
  void* argument = nullptr;
  void* system = nullptr;  // the system's handle: a HANDLE, or the bytes of a pthread_t
};

// Runs run(argument) on a new thread; false if the system gives none. Linux:
// the thread begins on a core other than the caller's, if the process may use
// another, and is free to move from its first instruction on. Left to itself
// the kernel often queued a new thread behind its creator while the other
// core idled, for as much as a twentieth of a whole conversion.
bool start_thread(thread_handle& thread, void (*run)(void*), void* argument) noexcept;

// Waits until a thread from start_thread() has ended.
void join_thread(thread_handle& thread) noexcept;

}  // namespace logger2csv
