// Component-wise parent computation and joining.
#include "platform/paths.hpp"

namespace quorlex::platform {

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

bool is_absolute(std::string_view path) { return !path.empty() && path[0] == '/'; }

std::string join(std::string_view base, std::string_view rel) {
  if (is_absolute(rel) || base.empty()) return std::string(rel);
  std::string out(base);
  if (!is_separator(out.back())) out.push_back('/');
  out.append(rel);
  return out;
}

std::string join_all(std::string_view base, const std::vector<std::string_view>& pieces) {
  size_t size = base.size();
  for (auto p : pieces) size += p.size() + 1;
  std::string out;
  out.reserve(size);
  out.append(base);
  for (auto p : pieces) {
    if (is_absolute(p) || out.empty()) {
      out.assign(p);
      continue;
    }
    if (!is_separator(out.back())) out.push_back('/');
    out.append(p);
  }
  return out;
}

}  // namespace quorlex::platform
