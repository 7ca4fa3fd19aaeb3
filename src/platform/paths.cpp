// Path rules for POSIX and Windows text.
#include "platform/paths.hpp"

namespace quorlex::platform {

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char separator_of(PathStyle style) { return style == PathStyle::windows ? '\\' : '/'; }

/// The end of the component that starts at `from` (the next separator or the end).
size_t component_end(std::string_view path, size_t from, PathStyle style) {
  while (from < path.size() && !is_separator(path[from], style)) ++from;
  return from;
}

size_t windows_root_length(std::string_view p) {
  const auto sep = [&](size_t i) { return i < p.size() && is_separator(p[i], PathStyle::windows); };
  // \\?\C:\ and \\?\UNC\server\share\ (verbatim), \\.\ (device)
  if (p.size() >= 4 && sep(0) && sep(1) && (p[2] == '?' || p[2] == '.') && sep(3)) {
    const std::string_view rest = p.substr(4);
    if (rest.size() >= 4 && (rest.substr(0, 3) == "UNC" || rest.substr(0, 3) == "unc") && sep(7)) {
      size_t end = component_end(p, 8, PathStyle::windows);  // server
      end = component_end(p, end + 1, PathStyle::windows);   // share
      return std::min(end + 1, p.size());
    }
    if (rest.size() >= 2 && is_letter(rest[0]) && rest[1] == ':') return sep(6) ? 7 : 6;
    return std::min(component_end(p, 4, PathStyle::windows) + 1, p.size());
  }
  // \\server\share\ (UNC)
  if (p.size() >= 3 && sep(0) && sep(1) && !sep(2)) {
    size_t end = component_end(p, 2, PathStyle::windows);  // server
    if (end >= p.size()) return p.size();
    end = component_end(p, end + 1, PathStyle::windows);  // share
    return std::min(end + 1, p.size());
  }
  if (p.size() >= 2 && is_letter(p[0]) && p[1] == ':') return sep(2) ? 3 : 2;
  return sep(0) ? 1 : 0;
}

}  // namespace

bool is_separator(char c, PathStyle style) { return c == '/' || (style == PathStyle::windows && c == '\\'); }

size_t root_length(std::string_view path, PathStyle style) {
  if (style == PathStyle::windows) return windows_root_length(path);
  return !path.empty() && path[0] == '/' ? 1 : 0;
}

bool is_absolute(std::string_view path, PathStyle style) {
  if (style == PathStyle::posix) return !path.empty() && path[0] == '/';
  const size_t root = root_length(path, style);
  if (root == 0) return false;
  // A drive needs its separator; a lone separator has no drive.
  if (root <= 3 && path.size() >= 2 && path[1] == ':') return root == 3;
  return root > 1;
}

std::optional<std::string> parent(std::string_view path, PathStyle style) {
  const size_t root = root_length(path, style);
  // The components after the root: their starts and ends.
  std::vector<std::pair<size_t, size_t>> comps;
  size_t i = root;
  while (i < path.size()) {
    while (i < path.size() && is_separator(path[i], style)) ++i;
    const size_t start = i;
    i = component_end(path, i, style);
    if (i == start) break;
    // "." after the first component does not count, as component-wise iteration has it.
    if (path.substr(start, i - start) == "." && start != 0) continue;
    comps.emplace_back(start, i);
  }
  if (comps.empty()) return std::nullopt;  // a root, or nothing
  comps.pop_back();
  if (comps.empty()) return std::string(path.substr(0, root));
  return std::string(path.substr(0, comps.back().second));
}

std::string join(std::string_view base, std::string_view rel, PathStyle style) { return join_all(base, {rel}, style); }

std::string join_all(std::string_view base, const std::vector<std::string_view>& pieces, PathStyle style) {
  size_t size = base.size();
  for (auto p : pieces) size += p.size() + 1;
  std::string out;
  out.reserve(size);
  out.append(base);
  for (auto p : pieces) {
    if (is_absolute(p, style) || out.empty()) {
      out.assign(p);
      continue;
    }
    if (style == PathStyle::windows && root_length(p, style) > 0) {
      // "D:x" (a drive without its root) replaces the base; "\x" keeps only the base's drive or share.
      if (p.size() >= 2 && p[1] == ':') {
        out.assign(p);
      } else {
        size_t prefix = root_length(out, style);
        while (prefix > 0 && is_separator(out[prefix - 1], style)) --prefix;
        out.resize(prefix);
        out.append(p);
      }
      continue;
    }
    if (!is_separator(out.back(), style)) out.push_back(separator_of(style));
    out.append(p);
  }
  return out;
}

std::string path_key(std::string_view path, PathStyle style) {
  const size_t root = root_length(path, style);
  std::string key;
  for (char c : path.substr(0, root)) key.push_back(is_separator(c, style) ? '/' : c);
  bool first = true;
  size_t i = root;
  while (i < path.size()) {
    while (i < path.size() && is_separator(path[i], style)) ++i;
    const size_t start = i;
    i = component_end(path, i, style);
    if (i == start) break;
    const std::string_view piece = path.substr(start, i - start);
    if (piece == "." && !(first && root == 0)) continue;
    if (!key.empty() && key.back() != '/') key.push_back('/');
    key.append(piece);
    first = false;
  }
  return key;
}

}  // namespace quorlex::platform
