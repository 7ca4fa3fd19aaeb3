// Node access for the analyzer: kinds, fields, children and text. Analyzer
// and Spark code ask these helpers and never call ts_* functions directly.
#pragma once

#include <tree_sitter/api.h>

#include <optional>
#include <string_view>

#include "common/byte_range.hpp"
#include "syntax/grammar.hpp"

namespace quorlex::syntax {

using Node = TSNode;

inline bool is_null(Node n) { return ts_node_is_null(n); }
inline Kind kind(Node n) { return Grammar::get().kind(ts_node_symbol(n)); }
inline bool is(Node n, Kind k) { return !is_null(n) && kind(n) == k; }
inline bool is_named(Node n) { return ts_node_is_named(n); }
inline uint32_t start_byte(Node n) { return ts_node_start_byte(n); }
inline uint32_t end_byte(Node n) { return ts_node_end_byte(n); }
inline ByteRange range(Node n) { return {ts_node_start_byte(n), ts_node_end_byte(n)}; }
/// The child in that field, or a null node.
inline Node field(Node n, Field f) { return ts_node_child_by_field_id(n, Grammar::get().field(f)); }
/// Named child number 0, or a null node.
inline Node first_named_child(Node n) { return ts_node_named_child(n, 0); }

/// `slice_source`: the text between two offsets when both lie on character
/// boundaries and start <= end <= size; else absent.
std::optional<std::string_view> slice_source(std::string_view source, uint64_t start, uint64_t end);
/// The text a node covers, through slice_source.
inline std::optional<std::string_view> text(std::string_view source, Node n) {
  return slice_source(source, start_byte(n), end_byte(n));
}

/// Tree cursors are reused: creating one allocates, and the walks create one
/// per visited node. Released cursors wait here for the next use.
TSTreeCursor acquire_cursor(Node at);
void release_cursor(TSTreeCursor& cursor);

/// Direct children in order, named and anonymous, through a tree cursor (so a
/// node with many children costs linear time).
class Children {
 public:
  explicit Children(Node parent) : cursor_(acquire_cursor(parent)) {
    has_ = ts_tree_cursor_goto_first_child(&cursor_);
  }
  ~Children() { release_cursor(cursor_); }
  Children(const Children&) = delete;
  Children& operator=(const Children&) = delete;

  struct Sentinel {};
  class Iterator {
   public:
    explicit Iterator(Children* c) : c_(c) {}
    Node operator*() const { return ts_tree_cursor_current_node(&c_->cursor_); }
    Iterator& operator++() {
      c_->has_ = ts_tree_cursor_goto_next_sibling(&c_->cursor_);
      return *this;
    }
    bool operator!=(Sentinel) const { return c_->has_; }

   private:
    Children* c_;
  };
  Iterator begin() { return Iterator(this); }
  Sentinel end() { return {}; }

 private:
  TSTreeCursor cursor_;
  bool has_ = false;
};

enum class Walk { descend, skip_children, stop };

/// Pre-order walk of the subtree (the root first), without recursion.
template <class Visit>
void walk_preorder(Node root, Visit&& visit) {
  TSTreeCursor c = acquire_cursor(root);
  for (;;) {
    const Walk w = visit(ts_tree_cursor_current_node(&c));
    if (w == Walk::stop) break;
    if (w == Walk::descend && ts_tree_cursor_goto_first_child(&c)) continue;
    bool moved = false;
    for (;;) {
      if (ts_tree_cursor_goto_next_sibling(&c)) {
        moved = true;
        break;
      }
      if (!ts_tree_cursor_goto_parent(&c)) break;
    }
    if (!moved) break;
  }
  release_cursor(c);
}

}  // namespace quorlex::syntax
