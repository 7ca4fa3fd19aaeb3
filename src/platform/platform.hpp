// The one place that talks to the operating system directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace quorlex::platform {

/// Puts standard input and output in binary mode (no CR LF translation on Windows).
void init_stdio();

/// Reads up to `cap` bytes from standard input. Returns the count, 0 at the
/// end of input, or -1 on an input error (errno-style code in `err`).
long read_stdin(char* buf, size_t cap, int& err);

/// Writes all bytes to standard output; false on failure (code in `err`).
bool write_stdout(std::string_view bytes, int& err);

/// Writes the bytes to standard error in one call; failures are ignored.
void write_stderr(std::string_view bytes);

/// The size of an open file, or -1 with the error code in `err`. 64-bit on every host.
int64_t file_size(std::FILE* f, int& err);

/// Reads exactly `n` bytes at `offset`; false on failure (code in `err`, 0 for a short read).
bool read_at(std::FILE* f, uint64_t offset, void* buf, size_t n, int& err);

/// The environment variable's value as the process received it (UTF-8 on every
/// host); absent when it is not set. An empty value is a value.
std::optional<std::string> get_env(const char* name);

/// Hands memory the allocator holds but no longer uses back to the system,
/// when it holds enough to matter. Cheap when there is nothing to give back.
void release_free_memory();

/// The system's description of an error code followed by " (os error N)",
/// e.g. "No such file or directory (os error 2)".
std::string os_error_text(int code);

}  // namespace quorlex::platform
