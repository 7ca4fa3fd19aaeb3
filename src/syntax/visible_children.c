// Built against the parser library's own headers (the version the lock file
// pins): a node's child array, its alias sequence and the padding and size of
// each child give every child's position, as the library's node functions
// compute them.
#include "syntax/visible_children.h"

#include "./language.h"
#include "./subtree.h"
#include "./tree.h"

enum { kMaxHiddenDepth = 64 };

typedef struct {
  TSNode* out;
  uint32_t capacity;
  uint32_t count;
  int too_deep;
} Listing;

static TSNode node_at(const TSTree* tree, const Subtree* subtree, Length position, TSSymbol alias) {
  TSNode node = {{position.bytes, position.extent.row, position.extent.column, alias}, subtree, tree};
  return node;
}

static void list_children(Listing* listing, TSNode parent, int depth) {
  const Subtree subtree = *(const Subtree*)parent.id;
  const uint32_t child_count = ts_subtree_child_count(subtree);
  if (child_count == 0) return;
  const TSTree* tree = parent.tree;
  const TSSymbol* aliases = ts_language_alias_sequence(tree->language, subtree.ptr->production_id);
  const Subtree* children = ts_subtree_children(subtree);
  Length position = {parent.context[0], {parent.context[1], parent.context[2]}};
  uint32_t structural = 0;
  for (uint32_t i = 0; i < child_count; ++i) {
    const Subtree* child = &children[i];
    TSSymbol alias = 0;
    if (!ts_subtree_extra(*child)) {
      if (aliases) alias = aliases[structural];
      ++structural;
    }
    if (i > 0) position = length_add(position, ts_subtree_padding(*child));
    const TSNode node = node_at(tree, child, position, alias);
    position = length_add(position, ts_subtree_size(*child));
    if (ts_subtree_visible(*child) || alias) {
      if (listing->count < listing->capacity) listing->out[listing->count] = node;
      ++listing->count;
    } else if (ts_subtree_child_count(*child) > 0 && child->ptr->visible_child_count > 0) {
      if (depth >= kMaxHiddenDepth) {
        listing->too_deep = 1;
        return;
      }
      list_children(listing, node, depth + 1);
      if (listing->too_deep) return;
    }
  }
}

uint32_t quorlex_visible_children(TSNode parent, TSNode* out, uint32_t capacity) {
  Listing listing = {out, capacity, 0, 0};
  if (parent.id == NULL) return 0;
  list_children(&listing, parent, 0);
  return listing.too_deep ? UINT32_MAX : listing.count;
}
