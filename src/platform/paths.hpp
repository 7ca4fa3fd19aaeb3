// Path text rules that must not depend on the host's own path library: the
// parent of a path as the reference implementation computes it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorlex::paths {

/// Whether c separates path components on this host.
bool is_separator(char c);

/// The parent of a path: the text up to its last component, separators at
/// the end removed; "" for a bare name; absent for a root or an empty path.
/// Single "." components after the first are ignored, as component-wise
/// iteration does ("a/b/." has the parent "a").
std::optional<std::string> parent(std::string_view path);

}  // namespace quorlex::paths
