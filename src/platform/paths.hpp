// Path text rules of both systems, as pure functions over UTF-8 text: the
// parent of a path, joining, absoluteness and a key for comparing paths
// component by component. Every host's rules can therefore be tested on any
// host; the calls without a style use the host's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlex::platform {

enum class PathStyle { posix, windows };

#ifdef _WIN32
inline constexpr PathStyle kHostPathStyle = PathStyle::windows;
#else
inline constexpr PathStyle kHostPathStyle = PathStyle::posix;
#endif

/// Whether c separates path components: '/' everywhere, '\' on Windows too.
bool is_separator(char c, PathStyle style = kHostPathStyle);

/// The length of the path's root, 0 when it has none: "/" on POSIX; on
/// Windows a drive with or without its separator ("C:" or "C:\"), a UNC share
/// ("\\server\share\"), a verbatim prefix ("\\?\C:\", "\\?\UNC\server\share\")
/// or a lone separator.
size_t root_length(std::string_view path, PathStyle style = kHostPathStyle);

/// Whether the path is absolute: a root with a separator, and on Windows a
/// drive (a lone "\x" or "C:x" is not absolute there).
bool is_absolute(std::string_view path, PathStyle style = kHostPathStyle);

/// The parent of a path: the text up to its last component, separators at
/// the end removed but the root kept whole ("C:/x.py" gives "C:/", "/x" gives
/// "/"); "" for a bare name; absent for a root or an empty path. Single "."
/// components after the first are ignored ("a/b/." has the parent "a").
std::optional<std::string> parent(std::string_view path, PathStyle style = kHostPathStyle);

/// `base` joined with `rel` as the host joins: an absolute `rel` replaces
/// `base`, an empty `base` gives `rel`, and one separator ('/' on POSIX, '\' on
/// Windows) stands between them.
std::string join(std::string_view base, std::string_view rel, PathStyle style = kHostPathStyle);

/// `base` joined with each piece in turn, built in one pass (a join per piece
/// would re-read the growing path every time).
std::string join_all(std::string_view base, const std::vector<std::string_view>& pieces,
                     PathStyle style = kHostPathStyle);

/// A key under which equal paths compare equal component by component:
/// repeated separators and "." components after the first do not count, and
/// on Windows '/' and '\' are alike ("a//b/./c" and "a/b/c" give one key).
std::string path_key(std::string_view path, PathStyle style = kHostPathStyle);

/// The longest file name component any file system we run on accepts; a
/// longer piece names nothing that can exist.
inline constexpr size_t kMaxComponentBytes = 255;

}  // namespace quorlex::platform
