// Text slicing with the boundary checks every node text goes through.
#include "syntax/node.hpp"

#include "common/utf8.hpp"

#include <vector>

namespace quorlex::syntax {

namespace {
struct CursorPool {
  std::vector<TSTreeCursor> free;
  ~CursorPool() {
    for (auto& c : free) ts_tree_cursor_delete(&c);
  }
};
thread_local CursorPool pool;
}  // namespace

TSTreeCursor acquire_cursor(Node at) {
  if (pool.free.empty()) return ts_tree_cursor_new(at);
  TSTreeCursor c = pool.free.back();
  pool.free.pop_back();
  ts_tree_cursor_reset(&c, at);
  return c;
}

void release_cursor(TSTreeCursor& cursor) {
  if (pool.free.size() < 64) {
    pool.free.push_back(cursor);
  } else {
    ts_tree_cursor_delete(&cursor);
  }
}

std::optional<std::string_view> slice_source(std::string_view source, uint64_t start, uint64_t end) {
  if (start > end || end > source.size()) return std::nullopt;
  if (!utf8::is_boundary(source, start) || !utf8::is_boundary(source, end)) return std::nullopt;
  return source.substr(start, end - start);
}

}  // namespace quorlex::syntax
