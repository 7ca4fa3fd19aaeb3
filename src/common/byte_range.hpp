// A half-open byte range into a UTF-8 text.
#pragma once

#include <cstdint>

namespace quorlex {

struct ByteRange {
  uint64_t start = 0;
  uint64_t end = 0;  ///< exclusive
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

}  // namespace quorlex
