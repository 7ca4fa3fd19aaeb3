// Finding the end of a run of string bytes JSON carries as they are.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace quorlex::json {

/// The index of the first byte at or after `i` that a JSON string cannot hold
/// as it is: a quote, a backslash or a control byte, and with `kStopAtHigh`
/// also any byte above 0x7f. `s.size()` when there is none. Sources run to
/// hundreds of kilobytes between escapes, so eight bytes are tested at once;
/// each test below is exact about whether any byte of the word qualifies.
template <bool kStopAtHigh>
inline size_t skip_plain(std::string_view s, size_t i) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = kOnes * 0x80;
  while (s.size() - i >= 8) {
    uint64_t v;
    std::memcpy(&v, s.data() + i, 8);
    const uint64_t quote = v ^ (kOnes * '"'), backslash = v ^ (kOnes * '\\');
    uint64_t hit = ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | ((v - kOnes * 0x20) & ~v);
    if constexpr (kStopAtHigh) hit |= v;
    if ((hit & kHighs) != 0) break;
    i += 8;
  }
  for (; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\' || c < 0x20 || (kStopAtHigh && c >= 0x80)) break;
  }
  return i;
}

}  // namespace quorlex::json
