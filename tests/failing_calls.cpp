// Preloaded into the converter (LD_PRELOAD) by end-to-end tests, to make
// system calls fail the way they do on some systems:
//
//   LOGGER2CSV_TEST_FLOCK_ERRNO=n     every flock() fails with errno n (ENOLCK:
//                                     a network mount that cannot lock)
//   LOGGER2CSV_TEST_DEV_NULL_ERRNO=n  opening /dev/null fails with errno n
//   LOGGER2CSV_TEST_READ_FAILS_AFTER=n  reads of logger.bin fail with EIO once
//                                     n bytes of it have been read (a disk
//                                     that goes bad partway through)
//   LOGGER2CSV_TEST_WRITE_FAILS_AFTER=n  writes to logger.csv fail with ENOSPC
//                                     once n bytes of it have been written
//                                     (the write that reaches n puts out what
//                                     fits, as a filling disk does)
//   LOGGER2CSV_TEST_SHORT_WRITES=n    every write to logger.csv puts out at
//                                     most n bytes and reports how many (as
//                                     a signal or a pipe may cut one short)
//   LOGGER2CSV_TEST_CLOSE_ERRNO=n     closing logger.csv fails with errno n
//                                     after the descriptor is gone, as Linux
//                                     does (NFS reports a failed write-back so)
//   LOGGER2CSV_TEST_THREAD_ERRNO=n    no thread can be started: pthread_create()
//                                     returns n (EAGAIN: a process at its
//                                     limit of threads, or a container's)
//   LOGGER2CSV_TEST_CORES=n           the process may use n cores, 0 to n - 1:
//                                     sched_getaffinity() says so, and
//                                     requests to run elsewhere are granted
//                                     without asking the system (some of
//                                     those cores may not exist here)
//   LOGGER2CSV_TEST_UNSTABLE_INODES=1  fstat() of logger.csv gives another
//                                     inode number than that of logger.bin,
//                                     even for one file under both names (as
//                                     sshfs without use_ino does)
//   LOGGER2CSV_TEST_OTHER_DEVICE=1    fstat() of logger.csv gives another
//                                     device than that of logger.bin, even
//                                     for one file under both names (one NFS
//                                     export mounted twice, nosharecache)
//   LOGGER2CSV_TEST_WHOLE_SECOND_TIMES=1  fstat() of logger.csv gives its
//                                     modification time in whole seconds
//                                     (as sshfs shows every file's)
//   LOGGER2CSV_TEST_FILE_SYSTEM=n     fstatfs() says every file lies on a file
//                                     system of type n (its f_type, e.g.
//                                     1702057286, 0x65735546: FUSE, as sshfs)
//   LOGGER2CSV_TEST_THREAD_LOG=path   a line is added to the file `path` for
//                                     every thread started with attributes,
//                                     as the converter's always are (the
//                                     ThreadSanitizer runtime starts one of
//                                     its own, without)
//
// Without these variables every call goes to the system's own.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The number a variable holds; 0 when it is not set.
std::size_t size_from(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr ? std::strtoull(value, nullptr, 10) : 0;
}

int errno_from(const char* variable) { return static_cast<int>(size_from(variable)); }

template <typename Function>
Function* next_definition(const char* name) {
  return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

bool names(int fd, std::string_view file_name) {
  char target[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
  return length > 0 && std::string_view(target, static_cast<std::size_t>(length)).ends_with(file_name);
}

bool is_logger_bin(int fd) { return names(fd, "/logger.bin"); }
bool is_logger_csv(int fd) { return names(fd, "/logger.csv"); }

}  // namespace

extern "C" {

ssize_t read(int fd, void* buffer, size_t size) {
  static auto* const next = next_definition<ssize_t(int, void*, size_t)>("read");
  if (std::getenv("LOGGER2CSV_TEST_READ_FAILS_AFTER") == nullptr || !is_logger_bin(fd)) return next(fd, buffer, size);
  static std::atomic<std::size_t> delivered = 0;
  const std::size_t limit = size_from("LOGGER2CSV_TEST_READ_FAILS_AFTER");
  if (delivered >= limit) {
    errno = EIO;
    return -1;
  }
  const ssize_t got = next(fd, buffer, std::min(size, limit - delivered));
  if (got > 0) delivered += static_cast<std::size_t>(got);
  return got;
}

ssize_t writev(int fd, const iovec* pieces, int count) {
  static auto* const next = next_definition<ssize_t(int, const iovec*, int)>("writev");
  const bool limited = std::getenv("LOGGER2CSV_TEST_WRITE_FAILS_AFTER") != nullptr ||
                       std::getenv("LOGGER2CSV_TEST_SHORT_WRITES") != nullptr;
  if (!limited || !is_logger_csv(fd)) return next(fd, pieces, count);
  static std::atomic<std::size_t> written = 0;
  std::size_t allowed = SIZE_MAX;
  if (std::getenv("LOGGER2CSV_TEST_WRITE_FAILS_AFTER") != nullptr) {
    const std::size_t limit = size_from("LOGGER2CSV_TEST_WRITE_FAILS_AFTER");
    if (written >= limit) {
      errno = ENOSPC;
      return -1;
    }
    allowed = limit - written;
  }
  if (const std::size_t most = size_from("LOGGER2CSV_TEST_SHORT_WRITES"); most > 0) allowed = std::min(allowed, most);
  // The pieces cut down to `allowed` bytes in all.
  std::vector<iovec> cut;
  for (int i = 0; i < count && allowed > 0; ++i) {
    const std::size_t length = std::min(pieces[i].iov_len, allowed);
    cut.push_back({pieces[i].iov_base, length});
    allowed -= length;
  }
  const ssize_t put = next(fd, cut.data(), static_cast<int>(cut.size()));
  if (put > 0) written += static_cast<std::size_t>(put);
  return put;
}

int close(int fd) {
  static auto* const next = next_definition<int(int)>("close");
  const int error = errno_from("LOGGER2CSV_TEST_CLOSE_ERRNO");
  if (error == 0 || !is_logger_csv(fd)) return next(fd);
  (void)next(fd);
  errno = error;
  return -1;
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*run)(void*), void* argument) {
  if (const int error = errno_from("LOGGER2CSV_TEST_THREAD_ERRNO"); error != 0) return error;
  static auto* const next =
      next_definition<int(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
  const int result = next(thread, attributes, run, argument);
  if (const char* log = std::getenv("LOGGER2CSV_TEST_THREAD_LOG");
      log != nullptr && result == 0 && attributes != nullptr) {
    const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
      (void)!::write(fd, "started\n", 8);
      ::close(fd);
    }
  }
  return result;
}

int sched_getaffinity(pid_t pid, size_t size, cpu_set_t* cores) {
  if (const std::size_t count = size_from("LOGGER2CSV_TEST_CORES"); count > 0) {
    CPU_ZERO_S(size, cores);
    for (std::size_t core = 0; core < count; ++core) CPU_SET_S(core, size, cores);
    return 0;
  }
  static auto* const next = next_definition<int(pid_t, size_t, cpu_set_t*)>("sched_getaffinity");
  return next(pid, size, cores);
}

int sched_setaffinity(pid_t pid, size_t size, const cpu_set_t* cores) {
  if (size_from("LOGGER2CSV_TEST_CORES") > 0) return 0;
  static auto* const next = next_definition<int(pid_t, size_t, const cpu_set_t*)>("sched_setaffinity");
  return next(pid, size, cores);
}

int pthread_attr_setaffinity_np(pthread_attr_t* attributes, size_t size, const cpu_set_t* cores) {
  if (size_from("LOGGER2CSV_TEST_CORES") > 0) return 0;
  static auto* const next =
      next_definition<int(pthread_attr_t*, size_t, const cpu_set_t*)>("pthread_attr_setaffinity_np");
  return next(attributes, size, cores);
}

// The converter asks for 64-bit file offsets, so its fstat() is fstat64().
int fstat64(int fd, struct stat64* status) {
  static auto* const next = next_definition<int(int, struct stat64*)>("fstat64");
  const int result = next(fd, status);
  if (result == 0 && size_from("LOGGER2CSV_TEST_UNSTABLE_INODES") != 0 && is_logger_csv(fd)) status->st_ino ^= 0x5A5A5A;
  if (result == 0 && size_from("LOGGER2CSV_TEST_OTHER_DEVICE") != 0 && is_logger_csv(fd)) status->st_dev ^= 0x2A;
  if (result == 0 && size_from("LOGGER2CSV_TEST_WHOLE_SECOND_TIMES") != 0 && is_logger_csv(fd))
    status->st_mtim.tv_nsec = 0;
  return result;
}

// Likewise fstatfs64() for fstatfs().
int fstatfs64(int fd, struct statfs64* system) {
  static auto* const next = next_definition<int(int, struct statfs64*)>("fstatfs64");
  const int result = next(fd, system);
  if (const std::size_t type = size_from("LOGGER2CSV_TEST_FILE_SYSTEM"); result == 0 && type != 0)
    system->f_type = static_cast<decltype(system->f_type)>(type);
  return result;
}

int flock(int fd, int operation) {
  if (const int error = errno_from("LOGGER2CSV_TEST_FLOCK_ERRNO"); error != 0) {
    errno = error;
    return -1;
  }
  static auto* const next = next_definition<int(int, int)>("flock");
  return next(fd, operation);
}

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
    va_list rest;
    va_start(rest, flags);
    mode = static_cast<mode_t>(va_arg(rest, unsigned));
    va_end(rest);
  }
  if (const int error = errno_from("LOGGER2CSV_TEST_DEV_NULL_ERRNO");
      error != 0 && std::strcmp(path, "/dev/null") == 0) {
    errno = error;
    return -1;
  }
  // The C library's open64(), for both names: with large-file semantics, which
  // a program built with 64-bit file offsets on a 32-bit system asks for and
  // on 64-bit Linux every open has.
  static auto* const next = next_definition<int(const char*, int, ...)>("open64");
  return next(path, flags | O_LARGEFILE, mode);
}

// A program built with 64-bit file offsets on a 32-bit system calls open64();
// on 64-bit Linux the two are one function.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

}  // extern "C"
