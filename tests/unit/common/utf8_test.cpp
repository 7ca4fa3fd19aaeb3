// The first invalid byte is found wherever it stands, including after runs
// of ASCII that the scan takes eight bytes at a time.
#include "common/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorlex::utf8 {
namespace {

TEST(Utf8, FirstInvalidAtEveryOffset) {
  const std::string bad[] = {"\xFF", "\xC3", "\xE2\x82", "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80"};
  for (const auto& b : bad) {
    for (size_t at = 0; at < 24; ++at) {
      const std::string text = std::string(at, 'a') + b + std::string(9, 'z');
      EXPECT_EQ(first_invalid(text), at) << at;
      // A valid multi-byte character before it moves the position by its length.
      EXPECT_EQ(first_invalid("\xC3\xA9" + text), at + 2) << at;
    }
  }
  for (size_t n = 0; n < 20; ++n) {
    EXPECT_EQ(first_invalid(std::string(n, 'a') + "\xE2\x82\xAC" + std::string(n, 'b')), std::nullopt) << n;
  }
}

}  // namespace
}  // namespace quorlex::utf8
