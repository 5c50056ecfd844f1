// Preloaded into the converter (LD_PRELOAD) by end-to-end tests, to make
// system calls fail the way they do on some systems:
//
//   LOGGER2CSV_TEST_FLOCK_ERRNO=n     every flock() fails with errno n (ENOLCK:
//                                     a network mount that cannot lock)
//   LOGGER2CSV_TEST_DEV_NULL_ERRNO=n  opening /dev/null fails with errno n
//
// Without these variables every call goes to the system's own.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

int errno_from(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr ? std::atoi(value) : 0;
}

template <typename Function>
Function* next_definition(const char* name) {
  return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

template <typename Function>
int open_or_fail(const char* name, const char* path, int flags, va_list rest) {
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(rest, unsigned)) : 0;
  if (const int error = errno_from("LOGGER2CSV_TEST_DEV_NULL_ERRNO");
      error != 0 && std::strcmp(path, "/dev/null") == 0) {
    errno = error;
    return -1;
  }
  static Function* const next = next_definition<Function>(name);
  return next(path, flags, mode);
}

}  // namespace

extern "C" {

int flock(int fd, int operation) {
  if (const int error = errno_from("LOGGER2CSV_TEST_FLOCK_ERRNO"); error != 0) {
    errno = error;
    return -1;
  }
  static auto* const next = next_definition<int(int, int)>("flock");
  return next(fd, operation);
}

int open(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const int fd = open_or_fail<int(const char*, int, ...)>("open", path, flags, rest);
  va_end(rest);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const int fd = open_or_fail<int(const char*, int, ...)>("open64", path, flags, rest);
  va_end(rest);
  return fd;
}

}  // extern "C"
