// POSIX files with flock() advisory locks, and POSIX threads. The locks bind
// only programs that ask for them, which is what two converters in one
// directory do.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string_view>
#include <thread>

#include "platform.hpp"

namespace logger2csv {

namespace {

int open_retrying(const char* name, int flags) noexcept {
  int fd;
  do fd = ::open(name, flags | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Takes the lock without waiting. False only when another program holds a
// conflicting one: a file system that cannot lock at all (some network
// mounts) holds nothing against anybody, and must not stop the conversion.
bool lock(int fd, int operation) noexcept {
  int result;
  do result = ::flock(fd, operation | LOCK_NB);
  while (result < 0 && errno == EINTR);
  return result == 0 || errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS;
}

// ext4 takes a file truncated to nothing for one being rewritten in place
// and, when any descriptor of it is closed, starts writing all its unwritten
// data to disk in the closing process, after the conversion is done. The
// mark is dropped at the first close, which costs nothing while the file
// holds no data yet. So a second descriptor is opened through /proc and
// closed at once, and the rows of a re-run go to disk on the kernel's usual
// schedule, as those of a first run do. It is opened for reading only, so
// that a program waiting for logger.csv to be closed after writing is not
// woken by it; the lock belongs to the first descriptor and stays. Where
// there is no such mark this does nothing, and its failure changes only
// speed.
void drop_rewrite_mark([[maybe_unused]] int fd) noexcept {
#ifdef __linux__
  constexpr std::string_view folder = "/proc/self/fd/";
  char path[folder.size() + std::numeric_limits<int>::digits10 + 2];  // the number and a null
  char* const end = std::to_chars(std::copy(folder.begin(), folder.end(), path), std::end(path) - 1, fd).ptr;
  *end = '\0';
  if (const int other = open_retrying(path, O_RDONLY | O_NOCTTY); other >= 0) ::close(other);
#endif
}

// File system types (statfs' f_type) that decide how far inode numbers tell
// files apart.
enum : std::uint32_t {
  fuse_magic = 0x65735546,  // fuse and fuseblk
  cifs_magic = 0xFF534D42,
  smb2_magic = 0xFE534D42,
  smb_magic = 0x517B,
  v9fs_magic = 0x01021997,
  vboxsf_magic = 0x786F4256,
  nfs_magic = 0x6969,
  overlay_magic = 0x794C7630,
};

// What tells one file from another: its status and its file system's type
// (0 where it cannot be read).
struct file_identity {
  struct stat status;
  std::uint32_t file_system;
};

// False if the identity cannot be read.
bool identify(int fd, file_identity& identity) noexcept {
  if (::fstat(fd, &identity.status) != 0) return false;
  identity.file_system = 0;
#ifdef __linux__
  struct statfs system;
  if (::fstatfs(fd, &system) == 0) identity.file_system = static_cast<std::uint32_t>(system.f_type);
#endif
  return true;
}

// Whether two names of one file may have different inode numbers on this file
// system: FUSE (sshfs without use_ino), CIFS and SMB (mounted with
// noserverino), 9p and VirtualBox's shared folders make them up rather than
// keep the server's. sshfs cannot lock either, so there a hard link passes the
// locks as well. NFS is not among them: its inode numbers are the server's
// file ids, one for each file under every name. Where the type cannot be
// read, they may differ.
bool inode_numbers_may_differ(const file_identity& file) noexcept {
  switch (file.file_system) {
    case 0:
    case fuse_magic:
    case cifs_magic:
    case smb2_magic:
    case smb_magic:
    case v9fs_magic:
    case vboxsf_magic:
      return true;
    default:
      return false;
  }
}

// Whether the same inode number on two devices names one file: a path through
// an overlay's merged folder and one through the layer that holds the file
// (the overlay shows a device of its own with the layer's numbers), or one
// NFS export mounted twice (two devices, the server's one file id). Elsewhere
// two file systems number their files each from its own start, and small
// numbers meet often (every tmpfs mount begins at 1), so there the numbers
// tell nothing. Within one overlay whose layers lie on two file systems the
// layers' numbers meet in the same way, so two paths both through overlays
// are left to the size and time.
bool one_number_across_devices(const file_identity& one, const file_identity& other) noexcept {
  const bool one_overlay = one.file_system == overlay_magic;
  const bool other_overlay = other.file_system == overlay_magic;
  return one_overlay != other_overlay || (one.file_system == nfs_magic && other.file_system == nfs_magic);
}

// The same modification time as far as the coarser of the two clocks shows
// it: one file seen through two mounts may show its time to the nanosecond
// through one (ext4) and to the second (sshfs) or to 100 ns (CIFS) through
// the other. The coarser clock is the one whose nanoseconds end in more
// zeros.
bool same_time(const struct timespec& one, const struct timespec& other) noexcept {
  if (one.tv_sec != other.tv_sec) return false;
  const auto trailing_zeros = [](long nanoseconds) {
    int zeros = 0;
    for (; zeros < 9 && nanoseconds % 10 == 0; ++zeros) nanoseconds /= 10;
    return zeros;
  };
  long unit = 1;
  for (int digits = std::max(trailing_zeros(one.tv_nsec), trailing_zeros(other.tv_nsec)); digits > 0; --digits)
    unit *= 10;
  return one.tv_nsec / unit == other.tv_nsec / unit;
}

// Whether two regular files, or anything else, are one: the same device and
// inode. Between two regular files also, where the devices differ, the same
// inode number where that names one file (above); and, where the devices
// differ or either file system's inode numbers may differ between two names of
// one file, the same size, not zero, and modification time, on which two names
// of one file always agree, whatever devices and numbers they show (one share
// mounted twice; an overlay whose numbers carry their layer, xino). Two files
// rarely agree so across two mounts (a copy with its times kept), and are then
// refused as well, which loses nothing. On one device with trusted inode
// numbers such files are told apart, as files unpacked from an archive that
// gives all of them one time must be.
bool same_file(const file_identity& one, const file_identity& other) noexcept {
  const struct stat& a = one.status;
  const struct stat& b = other.status;
  if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) return true;
  if (!S_ISREG(a.st_mode) || !S_ISREG(b.st_mode)) return false;
  const bool devices_differ = a.st_dev != b.st_dev;
  if (devices_differ && a.st_ino == b.st_ino && one_number_across_devices(one, other)) return true;
  if (!devices_differ && !inode_numbers_may_differ(one) && !inode_numbers_may_differ(other)) return false;
  return a.st_size != 0 && a.st_size == b.st_size && same_time(a.st_mtim, b.st_mtim);
}

// One whose identity cannot be read counts as the input, so that nothing is
// emptied on a guess.
bool empty_unless_input(int fd, int input) noexcept {
  file_identity file;
  if (!identify(fd, file)) return false;
  if (input >= 0) {
    file_identity input_file;
    if (!identify(input, input_file) || same_file(file, input_file)) return false;
  }
  const struct stat& status = file.status;
  if (!S_ISREG(status.st_mode) || status.st_size == 0) return true;
  if (::ftruncate(fd, 0) != 0) return false;
  drop_rewrite_mark(fd);
  return true;
}

}  // namespace

bool is_named_file(file_handle stream, const char* name) noexcept {
  file_identity streamed;
  if (stream.fd < 0 || !identify(stream.fd, streamed) || !S_ISREG(streamed.status.st_mode)) return false;
    // Opened without asking to read, so that neither a FIFO nor a device under
    // that name is disturbed, and only to learn what it is.
#ifdef O_PATH
  const int fd = open_retrying(name, O_PATH);
#else
  const int fd = open_retrying(name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
#endif
  if (fd < 0) return false;
  file_identity named;
  const bool same = identify(fd, named) && same_file(streamed, named);
  ::close(fd);
  return same;
}

bool open_input(const char* name, file_handle& file) noexcept {
  const int fd = open_retrying(name, O_RDONLY);
  if (fd < 0) return false;
  if (!lock(fd, LOCK_SH)) {
    ::close(fd);
    return false;
  }
  file.fd = fd;
  return true;
}

bool open_shared_input(const char* name, file_handle& file, std::uint32_t& system_error) noexcept {
  const int fd = open_retrying(name, O_RDONLY);
  if (fd < 0) {
    system_error = static_cast<std::uint32_t>(errno);
    return false;
  }
  file.fd = fd;
  return true;
}

std::uint32_t last_system_error() noexcept { return static_cast<std::uint32_t>(errno); }

bool open_output(const char* name, file_handle input, file_handle& file) noexcept {
  // No O_TRUNC: the file is emptied only once the lock is held and it is known
  // not to be the input.
  const int fd = open_retrying(name, O_WRONLY | O_CREAT);
  if (fd < 0) return false;
  if (!lock(fd, LOCK_EX) || !empty_unless_input(fd, input.fd)) {
    ::close(fd);
    return false;
  }
  file.fd = fd;
  return true;
}

read_outcome read_fully(file_handle file, std::span<std::uint8_t> buffer) noexcept {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const ssize_t got = ::read(file.fd, buffer.data() + filled, buffer.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return {read_result::error, filled};
    }
    if (got == 0) return {read_result::end, filled};
    filled += static_cast<std::size_t>(got);
  }
  return {read_result::full, filled};
}

read_outcome read_at(file_handle file, std::uint64_t offset, std::span<std::uint8_t> buffer) noexcept {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const ssize_t got =
        ::pread(file.fd, buffer.data() + filled, buffer.size() - filled, static_cast<off_t>(offset + filled));
    if (got < 0) {
      if (errno == EINTR) continue;
      return {read_result::error, filled};
    }
    if (got == 0) return {read_result::end, filled};
    filled += static_cast<std::size_t>(got);
  }
  return {read_result::full, filled};
}

bool write_all(file_handle file, std::span<const char> bytes) noexcept { return write_all(file, bytes, {}); }

bool write_all(file_handle file, std::span<const char> first, std::span<const char> second) noexcept {
  while (!first.empty() || !second.empty()) {
    const iovec pieces[] = {{const_cast<char*>(first.data()), first.size()},
                            {const_cast<char*>(second.data()), second.size()}};
    const ssize_t put = ::writev(file.fd, pieces, 2);
    if (put < 0) {
      if (errno == EINTR) continue;
      // A stream left non-blocking by whoever shares it (a parent's pipe, a
      // terminal) is full for now, not failed: wait until it takes more.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd ready{file.fd, POLLOUT, 0};
        if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
      }
      return false;
    }
    const auto put_bytes = static_cast<std::size_t>(put);
    if (put_bytes < first.size()) {
      first = first.subspan(put_bytes);
    } else {
      second = second.subspan(put_bytes - first.size());
      first = {};
    }
  }
  return true;
}

bool close_file(file_handle file) noexcept {
  // After EINTR the descriptor is gone on Linux; retrying could close another.
  return ::close(file.fd) == 0 || errno == EINTR;
}

bool claim_standard_streams(bool& output_was_closed) noexcept {
  // open() gives the lowest free number, so in this order each stream that is
  // closed gets its own.
  output_was_closed = false;
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) output_was_closed = true;
    int opened;
    do opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    while (opened < 0 && errno == EINTR);
    if (opened != fd) {
      if (opened >= 0) ::close(opened);
      return false;
    }
  }
  return true;
}

file_handle standard_output() noexcept { return {STDOUT_FILENO}; }

file_handle standard_error() noexcept { return {STDERR_FILENO}; }

void ignore_broken_pipe() noexcept { (void)std::signal(SIGPIPE, SIG_IGN); }

bool is_terminal(file_handle output) noexcept { return ::isatty(output.fd) == 1; }

namespace {

#ifdef __linux__
// The cores the process may use, as the first thread is started: where each
// new thread returns to once it runs.
const cpu_set_t* usable_cores() noexcept {
  static const struct usable {
    cpu_set_t cores;
    bool known;
  } saved = [] {
    usable found{};
    found.known = ::sched_getaffinity(0, sizeof found.cores, &found.cores) == 0;
    return found;
  }();
  return saved.known ? &saved.cores : nullptr;
}
#endif

void* run_thread(void* start) noexcept {
  const auto& thread = *static_cast<const thread_handle*>(start);
#ifdef __linux__
  if (const cpu_set_t* cores = usable_cores()) (void)::sched_setaffinity(0, sizeof *cores, cores);
#endif
  thread.run(thread.argument);
  return nullptr;
}

}  // namespace

void prefer_large_pages(std::span<char> memory) noexcept {
#ifdef MADV_HUGEPAGE
  (void)::madvise(memory.data(), memory.size(), MADV_HUGEPAGE);
#else
  (void)memory;
#endif
}

std::size_t usable_core_count() noexcept {
#ifdef __linux__
  if (const cpu_set_t* cores = usable_cores()) return static_cast<std::size_t>(std::max(1, CPU_COUNT(cores)));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

bool start_thread(thread_handle& thread, void (*run)(void*), void* argument) noexcept {
  thread.run = run;
  thread.argument = argument;
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return false;
#ifdef __linux__
  // Only where it begins: run_thread() lets it go anywhere the process may.
  if (const cpu_set_t* cores = usable_cores()) {
    cpu_set_t elsewhere = *cores;
    const int here = ::sched_getcpu();
    if (here >= 0 && here < CPU_SETSIZE) CPU_CLR(here, &elsewhere);
    if (CPU_COUNT(&elsewhere) > 0) (void)::pthread_attr_setaffinity_np(&attributes, sizeof elsewhere, &elsewhere);
  }
#endif
  pthread_t id;
  const bool started = ::pthread_create(&id, &attributes, run_thread, &thread) == 0;
  ::pthread_attr_destroy(&attributes);
  static_assert(sizeof id <= sizeof thread.system);
  if (started) std::memcpy(&thread.system, &id, sizeof id);
  return started;
}

void join_thread(thread_handle& thread) noexcept {
  pthread_t id;
  std::memcpy(&id, &thread.system, sizeof id);
  (void)::pthread_join(id, nullptr);
}

}  // namespace logger2csv
