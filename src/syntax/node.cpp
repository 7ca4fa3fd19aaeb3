// Text slicing with the boundary checks every node text goes through.
#include "syntax/node.hpp"

#include "common/utf8.hpp"

namespace quorlex::syntax {

std::optional<std::string_view> slice_source(std::string_view source, uint64_t start, uint64_t end) {
  if (start > end || end > source.size()) return std::nullopt;
  if (!utf8::is_boundary(source, start) || !utf8::is_boundary(source, end)) return std::nullopt;
  return source.substr(start, end - start);
}

}  // namespace quorlex::syntax
