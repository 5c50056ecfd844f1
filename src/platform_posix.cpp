// POSIX files with flock() advisory locks. The locks bind only programs that
// ask for them, which is what two converters in one directory do.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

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

// Empties a regular file. Devices and pipes have nothing to empty, as with
// O_TRUNC, and neither has a file that is already empty: truncating one would
// cost a new file its speed, since ext4 takes a file truncated to nothing for
// one being replaced and, on close, starts writing it to disk at once.
bool truncate_if_regular(int fd) noexcept {
  struct stat status;
  if (::fstat(fd, &status) != 0) return false;
  return !S_ISREG(status.st_mode) || status.st_size == 0 || ::ftruncate(fd, 0) == 0;
}

}  // namespace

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

bool open_output(const char* name, file_handle& file) noexcept {
  // No O_TRUNC: the file is emptied only once the lock is held.
  const int fd = open_retrying(name, O_WRONLY | O_CREAT);
  if (fd < 0) return false;
  if (!lock(fd, LOCK_EX) || !truncate_if_regular(fd)) {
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

bool write_all(file_handle file, std::span<const char> bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t put = ::write(file.fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(put));
  }
  return true;
}

bool close_file(file_handle file) noexcept {
  // After EINTR the descriptor is gone on Linux; retrying could close another.
  return ::close(file.fd) == 0 || errno == EINTR;
}

bool claim_standard_streams() noexcept {
  // open() gives the lowest free number, so in this order each stream that is
  // closed gets its own.
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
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

void ignore_broken_pipe() noexcept { (void)std::signal(SIGPIPE, SIG_IGN); }

bool is_terminal(file_handle output) noexcept { return ::isatty(output.fd) == 1; }

}  // namespace logger2csv
