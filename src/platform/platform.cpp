// POSIX implementation of the platform calls (the Windows port replaces this file).
#include "platform/platform.hpp"

#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quorlex::platform {

void init_stdio() {
  // A host that goes away must surface as a failed write, not a silent kill.
  ::signal(SIGPIPE, SIG_IGN);
}

long read_stdin(char* buf, size_t cap, int& err) {
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buf, cap);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    err = errno;
    return -1;
  }
}

bool write_stdout(std::string_view bytes, int& err) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void write_stderr(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

int64_t file_size(std::FILE* f, int& err) {
  errno = 0;
  if (::fseeko(f, 0, SEEK_END) != 0) {
    err = errno;
    return -1;
  }
  const off_t end = ::ftello(f);
  if (end < 0) err = errno;
  return static_cast<int64_t>(end);
}

bool read_at(std::FILE* f, uint64_t offset, void* buf, size_t n, int& err) {
  errno = 0;
  if (::fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0 || std::fread(buf, 1, n, f) != n) {
    err = errno;
    return false;
  }
  return true;
}

std::optional<std::string> get_env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

void release_free_memory() {
#ifdef __GLIBC__
  // glibc keeps freed heap for reuse and raises its mmap threshold after big
  // frees, so one large request would otherwise pin its peak for the session.
  constexpr size_t kWorthTrimming = size_t{8} << 20;
  if (mallinfo2().fordblks >= kWorthTrimming) malloc_trim(0);
#endif
}

std::string os_error_text(int code) {
  char buf[256];
  const char* text = buf;
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
  text = ::strerror_r(code, buf, sizeof buf);
#else
  if (::strerror_r(code, buf, sizeof buf) != 0) std::snprintf(buf, sizeof buf, "Unknown error %d", code);
#endif
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

}  // namespace quorlex::platform
