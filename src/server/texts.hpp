// What the request loop says when a request cannot be analyzed at all.
#pragma once

#include <string_view>

namespace quorlex::server::texts {

inline constexpr std::string_view kParseFailed = "Failed to parse Python source";
/// The reply to a request whose analysis ran out of memory (the process goes on).
inline constexpr std::string_view kOutOfMemory = "the request could not be answered: out of memory";

}  // namespace quorlex::server::texts
