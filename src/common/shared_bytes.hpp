// How much two versions of a text have in common at each end: every request
// compares a document with its last version, whole, so the bytes are compared
// a block at a time (a byte loop cost a keystroke more than its parse saved).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace quorlex {

/// How many bytes `a` and `b` share at their start.
inline size_t shared_prefix(std::string_view a, std::string_view b) {
  constexpr size_t kBlock = 64;
  const size_t n = std::min(a.size(), b.size());
  size_t k = 0;
  while (k + kBlock <= n && std::memcmp(a.data() + k, b.data() + k, kBlock) == 0) k += kBlock;
  while (k < n && a[k] == b[k]) ++k;
  return k;
}

/// How many bytes `a` and `b` share at their end, counting at most `limit`
/// (so that the end does not overlap a start already counted).
inline size_t shared_suffix(std::string_view a, std::string_view b, size_t limit) {
  constexpr size_t kBlock = 64;
  const size_t n = std::min({a.size(), b.size(), limit});
  const char* const a_end = a.data() + a.size();
  const char* const b_end = b.data() + b.size();
  size_t k = 0;
  while (k + kBlock <= n && std::memcmp(a_end - k - kBlock, b_end - k - kBlock, kBlock) == 0) k += kBlock;
  while (k < n && *(a_end - k - 1) == *(b_end - k - 1)) ++k;
  return k;
}

}  // namespace quorlex
