// File access for workspace modules and data files.
#pragma once

#include <optional>
#include <string>

#include "common/result.hpp"

namespace quorlex::platform {

/// Whether anything (file or directory, following links) exists at the path;
/// a failure to ask counts as no.
bool exists(const std::string& path);

/// Whether a regular file exists at the path (following links); errors count as no.
bool is_regular_file(const std::string& path);

/// The whole file's bytes, or the system's description of the failure.
Result<std::string> read_all(const std::string& path);

/// The path the file really has: absolute, every link and "." or ".." resolved.
/// Two paths that name the same file give the same text. Absent when the path
/// does not resolve.
std::optional<std::string> real_path(const std::string& path);

/// A key under which equal paths compare equal component by component
/// ("a//b/./c" and "a/b/c" give the same key).
std::string path_key(const std::string& path);

}  // namespace quorlex::platform
