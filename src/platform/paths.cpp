// Component-wise parent computation.
#include "platform/paths.hpp"

#include <vector>

namespace quorlex::paths {

bool is_separator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

std::optional<std::string> parent(std::string_view path) {
  struct Comp {
    size_t start, end;
    bool root;
  };
  std::vector<Comp> comps;
  size_t i = 0;
  if (!path.empty() && is_separator(path[0])) {
    comps.push_back({0, 1, true});
    i = 1;
  }
  while (i < path.size()) {
    while (i < path.size() && is_separator(path[i])) ++i;
    const size_t start = i;
    while (i < path.size() && !is_separator(path[i])) ++i;
    if (i == start) break;
    const std::string_view piece = path.substr(start, i - start);
    if (piece == "." && start != 0) continue;
    comps.push_back({start, i, false});
  }
  if (comps.empty() || comps.back().root) return std::nullopt;
  comps.pop_back();
  if (comps.empty()) return std::string();
  return std::string(path.substr(0, comps.back().end));
}

}  // namespace quorlex::paths
