// Path text rules: the parent of a path, joining, absoluteness. Pure
// functions over UTF-8 text, so every host's rules can be tested anywhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlex::platform {

/// Whether c separates path components on this host.
bool is_separator(char c);

/// The parent of a path: the text up to its last component, separators at
/// the end removed; "" for a bare name; absent for a root or an empty path.
/// Single "." components after the first are ignored, as component-wise
/// iteration does ("a/b/." has the parent "a").
std::optional<std::string> parent(std::string_view path);

/// Whether the path is absolute by this host's rules.
bool is_absolute(std::string_view path);

/// `base` joined with `rel` as the host joins: an absolute `rel` replaces
/// `base`, an empty `base` gives `rel`, and one separator stands between them.
std::string join(std::string_view base, std::string_view rel);

/// `base` joined with each piece in turn, built in one pass (a join per piece
/// would re-read the growing path every time).
std::string join_all(std::string_view base, const std::vector<std::string_view>& pieces);

/// The longest file name component any file system we run on accepts; a
/// longer piece names nothing that can exist.
inline constexpr size_t kMaxComponentBytes = 255;

}  // namespace quorlex::platform
