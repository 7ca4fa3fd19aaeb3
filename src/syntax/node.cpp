// Text slicing with the boundary checks every node text goes through.
#include "syntax/node.hpp"

#include <vector>

#include "common/utf8.hpp"

namespace quorlex::syntax {

namespace {
struct CursorPool {
  // Room for every cursor it keeps, so releasing never allocates.
  CursorPool() { free.reserve(64); }
  std::vector<TSTreeCursor> free;
  ~CursorPool() {
    for (auto& c : free) ts_tree_cursor_delete(&c);
  }
};
thread_local CursorPool pool;
}  // namespace

Cursor::Cursor(Node at) {
  if (pool.free.empty()) {
    cursor_ = ts_tree_cursor_new(at);
    return;
  }
  cursor_ = pool.free.back();
  pool.free.pop_back();
  ts_tree_cursor_reset(&cursor_, at);
}

Cursor::~Cursor() {
  if (!owned_) return;
  if (pool.free.size() < 64) {
    pool.free.push_back(cursor_);
  } else {
    ts_tree_cursor_delete(&cursor_);
  }
}

std::optional<std::string_view> slice_source(std::string_view source, uint64_t start, uint64_t end) {
  if (start > end || end > source.size()) return std::nullopt;
  if (!utf8::is_boundary(source, start) || !utf8::is_boundary(source, end)) return std::nullopt;
  return source.substr(start, end - start);
}

}  // namespace quorlex::syntax
