/* The parser library, built as one unit with the resumable parse, which
 * needs the library's own parse steps (they are private to its parser.c).
 *
 * Why a resumed parse gives the tree of a parse from nothing
 * ----------------------------------------------------------
 * The library parses left to right in rounds: each round advances every
 * live stack version by a token and then condenses them. Everything a
 * round does is a function of the parser's state at its start and of the
 * text the lexer reads. At the start of a round where one version is left,
 * that state is: the version's stack (a chain of nodes, each a subtree and a
 * parse state), three fields of its head (the last external token, whose
 * scanner state the lexer restores, the node count at its last error, and a
 * recovery summary that is only read after a new error records a fresh
 * one), the furthest position reached by any version (`last_position`), and
 * the cached token, which can only serve a version at its own position.
 *
 * Starting again. At the start of each line's first round with one version
 * the stack is saved (`QuorlexSaved`), with how far into the text the lexer
 * had been given text so far (the reads are served in small chunks, so this
 * bounds every byte any version looked at, dead ones included). A later text
 * that differs only at or after that bound reaches the same state from
 * nothing, so the parse of it may start from the saved state: the same
 * subtrees pushed in order give the same nodes, and the head fields are set
 * as they were. States are saved only where the cached token is dead and no
 * version got further than the one left.
 *
 * Stopping early. Past the edit, at the start of a line's round, the new
 * parse meets a state the old parse saved at the same place in the shared
 * rest of the text: the same parse states on a stack of the same depth (the
 * subtrees differ where the edit is). From there the old parse's rounds are
 * the new parse's rounds, provided nothing in them reads what differs: the
 * contents of the stack's subtrees, their error costs and node counts as
 * absolute values, and absolute positions. Reading the library's parser.c
 * and stack.c, only these steps read them:
 *   - error recovery (the summary of earlier states with their positions,
 *     recovery costs, node counts since the last error, missing tokens);
 *     it always starts by recording a summary, which is counted here;
 *   - choosing between two sets of children where merged versions reduce
 *     (error costs, `error_cost > 0`, a deep comparison of the subtrees),
 *     and between two finished trees; both follow a pop along more than one
 *     path, which is counted here, or a second accept, counted at the end;
 *   - the check whether a version has advanced since its last error, made
 *     for every empty external token (each NEWLINE): it is true at once when
 *     the version has no error cost, and otherwise walks down the stack over
 *     empty subtrees while their nodes count more nodes than the last error.
 *     Every node pushed after the saved state counts at least as many nodes
 *     as the stack's top did then, and the walk stops at the first subtree
 *     that is not empty, at the latest at the saved top token, which is not
 *     empty; so where the top counts more nodes than the last error
 *     (`target`), the walk is true in both parses.
 * Without those events after the saved state (no recovery, no multi-path
 * pop, one accept), versions compare only by cost differences between them,
 * all of them zero, and by dynamic precedence differences; merges compare
 * nodes made after the saved state. So the old parse's remaining rounds are
 * the new parse's, and the new tree is the old tree with each saved stack
 * subtree replaced by the new stack's, and every node that contains one
 * rebuilt around the replacement as the reduction that made it would.
 *
 * The trees are not rebalanced (saved states hold their repetition nodes,
 * which the library's balancing would rotate in place): the module's
 * repetition nodes are taken out instead, so that its statements are its
 * direct children. Only hidden nodes differ from a plain parse's tree.
 *
 * The same loop parses from nothing (without saving states where no later
 * parse will read them), and does two things the library does more cheaply,
 * each with the library's result (see each): the commonest reduction in
 * place, and error handling's reads of the parse table once per state. */
// clang-format off
// The library's own order (its lib.c), with the hooks before its parser.
#include "alloc.c"
#include "get_changed_ranges.c"
#include "language.c"
#include "lexer.c"
#include "node.c"
#include "stack.h"

/* Events after which a round may read what a resumed parse does not share
 * with the old one (see above). Per thread: parses on one thread run one at
 * a time. */
static _Thread_local uint32_t quorlex_sensitive_events;

static inline StackSliceArray quorlex_note_paths(StackSliceArray pop) {
  if (pop.size > 1) quorlex_sensitive_events++;
  return pop;
}

#define ts_stack_record_summary(stack, version, depth) \
  (quorlex_sensitive_events++, ts_stack_record_summary(stack, version, depth))
#define ts_stack_pop_count(stack, version, count) quorlex_note_paths(ts_stack_pop_count(stack, version, count))
#define ts_stack_pop_all(stack, version) quorlex_note_paths(ts_stack_pop_all(stack, version))
#include "parser.c"
#undef ts_stack_record_summary
#undef ts_stack_pop_count
#undef ts_stack_pop_all

#include "query.c"
#include "stack.c"
#include "subtree.c"
#include "tree_cursor.c"
#include "tree.c"
#include "wasm_store.c"
// clang-format on

#include "resumable_parse.h"

/* Text handed to the lexer in chunks of this many bytes: the furthest byte
 * served bounds what the parse has seen. */
enum { QUORLEX_CHUNK = 64 };
/* Deeper stacks (long bracketed runs) are not saved. */
enum { QUORLEX_MAX_DEPTH = 48 };

typedef struct {
  Subtree subtree;
  TSStateId state;
} QuorlexEntry;

typedef struct {
  Length position;    /* of the one version */
  uint32_t watermark; /* bytes of text served by then (the length + 1 once the end was read) */
  uint32_t sensitive_before;
  uint32_t first_entry; /* its stack, base first, in the record's entries */
  uint32_t entry_count;
  unsigned node_count_at_last_error;
  Subtree last_external; /* retained; may be null */
  bool target;           /* the top counts more nodes than the last error */
} QuorlexSaved;

typedef Array(QuorlexSaved) QuorlexSavedArray;
typedef Array(QuorlexEntry) QuorlexEntryArray;

struct QuorlexParseRecord {
  QuorlexSavedArray saved;
  QuorlexEntryArray entries;
  Subtree root; /* retained */
  uint32_t sensitive_total;
};

typedef struct {
  const char* text;
  uint32_t length;
  uint32_t watermark;
} QuorlexText;

static const char* quorlex_read(void* payload, uint32_t byte, TSPoint point, uint32_t* bytes_read) {
  (void)point;
  QuorlexText* input = payload;
  if (byte >= input->length) {
    *bytes_read = 0;
    input->watermark = input->length + 1;
    return "";
  }
  uint32_t n = input->length - byte;
  if (n > QUORLEX_CHUNK) n = QUORLEX_CHUNK;
  if (byte + n > input->watermark) input->watermark = byte + n;
  *bytes_read = n;
  return input->text + byte;
}

/* Lets go of the saved states from number `saved` and the entries from
 * number `entries` on. */
static void quorlex_record_truncate(QuorlexParseRecord* record, uint32_t saved, uint32_t entries, SubtreePool* pool) {
  for (uint32_t i = saved; i < record->saved.size; i++) {
    if (record->saved.contents[i].last_external.ptr) ts_subtree_release(pool, record->saved.contents[i].last_external);
  }
  for (uint32_t i = entries; i < record->entries.size; i++)
    ts_subtree_release(pool, record->entries.contents[i].subtree);
  record->saved.size = saved;
  record->entries.size = entries;
}

static void quorlex_record_clear(QuorlexParseRecord* record) {
  SubtreePool pool = ts_subtree_pool_new(0);
  quorlex_record_truncate(record, 0, 0, &pool);
  if (record->root.ptr) ts_subtree_release(&pool, record->root);
  ts_subtree_pool_delete(&pool);
  array_delete(&record->saved);
  array_delete(&record->entries);
  record->root = NULL_SUBTREE;
}

void quorlex_parse_record_delete(QuorlexParseRecord* record) {
  if (!record) return;
  quorlex_record_clear(record);
  ts_free(record);
}

size_t quorlex_parse_record_bytes(const QuorlexParseRecord* record) {
  if (!record) return 0;
  return sizeof *record + record->saved.capacity * sizeof(QuorlexSaved) +
         record->entries.capacity * sizeof(QuorlexEntry);
}

/* Appends `saved` with its entries to `record`, retaining what it keeps. */
static void quorlex_record_push(QuorlexParseRecord* record, QuorlexSaved saved, const QuorlexEntry* entries) {
  saved.first_entry = record->entries.size;
  for (uint32_t i = 0; i < saved.entry_count; i++) {
    ts_subtree_retain(entries[i].subtree);
    array_push(&record->entries, entries[i]);
  }
  if (saved.last_external.ptr) ts_subtree_retain(saved.last_external);
  array_push(&record->saved, saved);
}

/* The one version's stack, base first, when the parser stands where a state
 * may be saved or met: one active version out of recovery, every node one
 * link away from the next, no pending subtree, the top a token that is not
 * empty and begins its line, and each node holding exactly what its link
 * adds to the node below (a merge that kept one link may have raised a
 * count). Returns the depth, 0 when it may not. */
static uint32_t quorlex_stack_entries(const TSParser* self, QuorlexEntry out[QUORLEX_MAX_DEPTH]) {
  const Stack* stack = self->stack;
  if (stack->heads.size != 1 || self->finished_tree.ptr) return 0;
  const StackHead* head = &stack->heads.contents[0];
  if (head->status != StackStatusActive) return 0;
  const StackNode* node = head->node;
  if (node->state == ERROR_STATE || node->link_count != 1) return 0;
  const Subtree top = node->links[0].subtree;
  if (!top.ptr || ts_subtree_child_count(top) > 0 || ts_subtree_padding(top).extent.row == 0 ||
      ts_subtree_size(top).bytes == 0) {
    return 0;
  }
  const StackNode* nodes[QUORLEX_MAX_DEPTH];
  uint32_t depth = 0;
  while (node != stack->base_node) {
    if (node->link_count != 1 || depth == QUORLEX_MAX_DEPTH) return 0;
    const StackLink link = node->links[0];
    if (!link.subtree.ptr || link.is_pending) return 0;
    nodes[depth] = node;
    out[depth] = (QuorlexEntry){link.subtree, node->state};
    depth++;
    node = link.node;
  }
  for (uint32_t i = 0, j = depth - 1; i < j; i++, j--) {
    const QuorlexEntry e = out[i];
    out[i] = out[j];
    out[j] = e;
    const StackNode* n = nodes[i];
    nodes[i] = nodes[j];
    nodes[j] = n;
  }
  Length position = length_zero();
  unsigned error_cost = 0, node_count = 0;
  int dynamic_precedence = 0;
  for (uint32_t i = 0; i < depth; i++) {
    const Subtree s = out[i].subtree;
    position = length_add(position, ts_subtree_total_size(s));
    error_cost += ts_subtree_error_cost(s);
    node_count += stack__subtree_node_count(s);
    dynamic_precedence += ts_subtree_dynamic_precedence(s);
    const StackNode* n = nodes[i];
    if (n->position.bytes != position.bytes || n->position.extent.row != position.extent.row ||
        n->position.extent.column != position.extent.column || n->error_cost != error_cost ||
        n->node_count != node_count || n->dynamic_precedence != dynamic_precedence) {
      return 0;
    }
  }
  return depth;
}

/* The rest of the saved state, beside its stack: whether it may be saved at
 * all (the cached token dead, no version further on). */
static bool quorlex_state_at(const TSParser* self, uint32_t last_position, uint32_t depth, QuorlexSaved* out) {
  const StackHead* head = &self->stack->heads.contents[0];
  const Length position = head->node->position;
  if (last_position != position.bytes) return false;
  if (self->token_cache.token.ptr && self->token_cache.byte_index >= position.bytes) return false;
  *out = (QuorlexSaved){
      .position = position,
      .watermark = 0,
      .sensitive_before = quorlex_sensitive_events,
      .first_entry = 0,
      .entry_count = depth,
      .node_count_at_last_error = head->node_count_at_last_error,
      .last_external = head->last_external_token,
      .target = head->node->node_count > head->node_count_at_last_error,
  };
  return true;
}

/* Old subtree -> its replacement, for rebuilding the old tree around the new
 * stack. A subtree is known by its value (a pointer, or a small token's
 * inline bits) and where its padding starts, since equal small tokens share
 * a value. Values are not owned; each use retains them. */
typedef struct {
  uint64_t bits;
  uint32_t start;
  bool used;
  Subtree value;
} QuorlexMemoSlot;

typedef struct {
  QuorlexMemoSlot* slots;
  uint32_t capacity; /* a power of two */
  uint32_t size;
  bool ambiguous; /* one key was given two values */
} QuorlexMemo;

static uint64_t quorlex_bits(Subtree s) {
  uint64_t bits = 0;
  memcpy(&bits, &s, sizeof s < sizeof bits ? sizeof s : sizeof bits);
  return bits;
}

static uint32_t quorlex_memo_slot(const QuorlexMemo* memo, uint64_t bits, uint32_t start) {
  const uint64_t h = (bits ^ ((uint64_t)start << 32 | start)) * 0x9E3779B97F4A7C15ull;
  uint32_t i = (uint32_t)(h >> 32) & (memo->capacity - 1);
  while (memo->slots[i].used && (memo->slots[i].bits != bits || memo->slots[i].start != start)) {
    i = (i + 1) & (memo->capacity - 1);
  }
  return i;
}

static void quorlex_memo_put(QuorlexMemo* memo, Subtree key, uint32_t start, Subtree value) {
  if ((memo->size + 1) * 2 > memo->capacity) {
    QuorlexMemo bigger = {ts_calloc(memo->capacity ? memo->capacity * 2 : 64, sizeof(QuorlexMemoSlot)),
                          memo->capacity ? memo->capacity * 2 : 64, 0, memo->ambiguous};
    for (uint32_t i = 0; i < memo->capacity; i++) {
      if (memo->slots[i].used)
        bigger.slots[quorlex_memo_slot(&bigger, memo->slots[i].bits, memo->slots[i].start)] = memo->slots[i];
    }
    bigger.size = memo->size;
    ts_free(memo->slots);
    *memo = bigger;
  }
  const uint64_t bits = quorlex_bits(key);
  QuorlexMemoSlot* slot = &memo->slots[quorlex_memo_slot(memo, bits, start)];
  if (slot->used) {
    if (slot->value.ptr != value.ptr) memo->ambiguous = true;
    return;
  }
  *slot = (QuorlexMemoSlot){bits, start, true, value};
  memo->size++;
}

static bool quorlex_memo_get(const QuorlexMemo* memo, Subtree key, uint32_t start, Subtree* value) {
  if (!memo->capacity) return false;
  const QuorlexMemoSlot* slot = &memo->slots[quorlex_memo_slot(memo, quorlex_bits(key), start)];
  if (!slot->used) return false;
  *value = slot->value;
  return true;
}

/* A node rebuilt with new children, as the reduction that made `old` would
 * make it of them: the same symbol and production, the children summarized,
 * and what the reduction set besides (its own dynamic precedence, the extra
 * and reuse flags) taken over. */
static Subtree quorlex_rebuild(Subtree old, SubtreeArray* children, const TSLanguage* language) {
  int32_t old_children_precedence = 0;
  for (uint32_t i = 0; i < old.ptr->child_count; i++) {
    old_children_precedence += ts_subtree_dynamic_precedence(ts_subtree_children(old)[i]);
  }
  MutableSubtree node = ts_subtree_new_node(old.ptr->symbol, children, old.ptr->production_id, language);
  node.ptr->dynamic_precedence += old.ptr->dynamic_precedence - old_children_precedence;
  node.ptr->extra = old.ptr->extra;
  node.ptr->fragile_left = old.ptr->fragile_left;
  node.ptr->fragile_right = old.ptr->fragile_right;
  node.ptr->parse_state = old.ptr->parse_state;
  return ts_subtree_from_mut(node);
}

typedef struct {
  Subtree old;
  uint32_t start;
  uint32_t next_child;
  uint32_t offset; /* where the next child's padding starts */
  SubtreeArray children;
} QuorlexFrame;

/* `old`, whose padding starts at `start`, with every subtree the memo holds
 * replaced and every node before `limit` that contains one rebuilt; nodes
 * from `limit` on are kept. False when a leaf before `limit` is not in the
 * memo (the old tree is not the one the saved state was taken from). */
static bool quorlex_replace(Subtree old, uint32_t start, uint32_t limit, QuorlexMemo* memo, const TSLanguage* language,
                            SubtreePool* pool, Subtree* out) {
  Subtree found;
  if (start >= limit) {
    ts_subtree_retain(old);
    *out = old;
    return true;
  }
  if (quorlex_memo_get(memo, old, start, &found)) {
    ts_subtree_retain(found);
    *out = found;
    return true;
  }
  if (ts_subtree_child_count(old) == 0) return false;
  Array(QuorlexFrame) frames = array_new();
  array_push(&frames, ((QuorlexFrame){old, start, 0, start, array_new()}));
  bool ok = true;
  while (frames.size > 0) {
    QuorlexFrame* top = array_back(&frames);
    if (top->next_child < top->old.ptr->child_count) {
      const Subtree child = ts_subtree_children(top->old)[top->next_child++];
      const uint32_t child_start = top->offset;
      top->offset += ts_subtree_total_bytes(child);
      Subtree replaced = NULL_SUBTREE;
      if (child_start >= limit) {
        replaced = child;
        ts_subtree_retain(replaced);
      } else if (quorlex_memo_get(memo, child, child_start, &replaced)) {
        ts_subtree_retain(replaced);
      } else if (ts_subtree_child_count(child) == 0) {
        ok = false;
        break;
      } else {
        array_push(&frames, ((QuorlexFrame){child, child_start, 0, child_start, array_new()}));
        continue;
      }
      array_push(&top->children, replaced);
      continue;
    }
    QuorlexFrame done = array_pop(&frames);
    const Subtree rebuilt = quorlex_rebuild(done.old, &done.children, language);
    quorlex_memo_put(memo, done.old, done.start, rebuilt);
    if (frames.size == 0) {
      *out = rebuilt;
    } else {
      array_push(&array_back(&frames)->children, rebuilt);
    }
  }
  if (!ok) {
    for (uint32_t i = 0; i < frames.size; i++) ts_subtree_array_delete(pool, &frames.contents[i].children);
  }
  array_delete(&frames);
  return ok;
}

/* The module node with the repetition nodes below it taken out: every
 * statement a direct child, as the node functions list them anyway (they
 * look through hidden nodes). A module the parse does not rebalance would
 * otherwise nest one repetition node per statement, which listings walk
 * down one by one. Only for a module whose production has neither aliases
 * nor fields (child positions index those). Returns a reference. */
static Subtree quorlex_flat_root(Subtree raw, const TSLanguage* language) {
  TSSymbol repeat = 0;
  if (ts_subtree_child_count(raw) > 0 && raw.ptr->production_id == 0 && !ts_subtree_is_error(raw) &&
      ts_subtree_visible(raw)) {
    for (uint32_t i = 0; i < raw.ptr->child_count; i++) {
      const Subtree c = ts_subtree_children(raw)[i];
      if (ts_subtree_extra(c)) continue;
      if (ts_subtree_child_count(c) > 0 && !ts_subtree_visible(c) && !ts_subtree_named(c)) repeat = c.ptr->symbol;
      break;
    }
  }
  if (!repeat) {
    ts_subtree_retain(raw);
    return raw;
  }
  typedef struct {
    Subtree node;
    uint32_t next_child;
  } Level;
  SubtreeArray children = array_new();
  Array(Level) levels = array_new();
  array_push(&levels, ((Level){raw, 0}));
  while (levels.size > 0) {
    Level* top = array_back(&levels);
    if (top->next_child == top->node.ptr->child_count) {
      levels.size--;
      continue;
    }
    const Subtree c = ts_subtree_children(top->node)[top->next_child++];
    if (!ts_subtree_extra(c) && ts_subtree_child_count(c) > 0 && c.ptr->symbol == repeat) {
      array_push(&levels, ((Level){c, 0}));
    } else {
      ts_subtree_retain(c);
      array_push(&children, c);
    }
  }
  array_delete(&levels);
  MutableSubtree root = ts_subtree_new_node(raw.ptr->symbol, &children, 0, language);
  root.ptr->extra = raw.ptr->extra;
  root.ptr->fragile_left = raw.ptr->fragile_left;
  root.ptr->fragile_right = raw.ptr->fragile_right;
  root.ptr->parse_state = raw.ptr->parse_state;
  return ts_subtree_from_mut(root);
}

/* The tree handed out for the parse's root `raw`: its module flattened. */
static TSTree* quorlex_tree(TSParser* self, Subtree raw) {
  return ts_tree_new(quorlex_flat_root(raw, self->language), self->language, self->lexer.included_ranges,
                     self->lexer.included_range_count);
}

typedef struct {
  TSParser* self;
  QuorlexText* input;
  const QuorlexParseRecord* old;
  QuorlexParseRecord* record;
  int64_t delta;    /* new position - old position, past the edit */
  uint32_t new_end; /* the edit's end in the new text */
  uint32_t last_saved_position;
  TSTree* converged; /* the tree, once the old parse was met */
  uint32_t stopped_at;
} QuorlexRun;

/* The old saved state at `position` of the old text, or null. */
static const QuorlexSaved* quorlex_find(const QuorlexParseRecord* old, uint32_t position) {
  uint32_t lo = 0, hi = old->saved.size;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (old->saved.contents[mid].position.bytes < position) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < old->saved.size && old->saved.contents[lo].position.bytes == position ? &old->saved.contents[lo] : NULL;
}

/* Finishes the parse on the old one from `match` on: the old tree rebuilt
 * around the new stack, and the record taken over past it. False when the
 * old tree does not hold the saved subtrees as expected. */
static bool quorlex_converge(QuorlexRun* run, const QuorlexSaved* match, const QuorlexEntry* entries,
                             const QuorlexSaved* here) {
  TSParser* self = run->self;
  const QuorlexParseRecord* old = run->old;
  const TSLanguage* language = self->language;
  SubtreePool* pool = &self->tree_pool;
  const uint32_t limit = match->position.bytes;
  QuorlexMemo memo = {NULL, 0, 0, false};
  uint32_t offset = 0;
  for (uint32_t i = 0; i < match->entry_count; i++) {
    const Subtree o = old->entries.contents[match->first_entry + i].subtree;
    quorlex_memo_put(&memo, o, offset, entries[i].subtree);
    offset += ts_subtree_total_bytes(o);
  }
  Subtree root = NULL_SUBTREE;
  QuorlexParseRecord* record = run->record;
  const uint32_t saved_before = record->saved.size, entries_before = record->entries.size;
  bool ok = !memo.ambiguous && quorlex_replace(old->root, 0, limit, &memo, language, pool, &root);
  const int64_t delta_rows = (int64_t)here->position.extent.row - (int64_t)match->position.extent.row;
  const uint32_t first_after = (uint32_t)(match - old->saved.contents) + 1;
  for (uint32_t k = first_after; k < old->saved.size && ok; k++) {
    const QuorlexSaved* s = &old->saved.contents[k];
    QuorlexSaved moved = *s;
    moved.position.bytes = (uint32_t)((int64_t)s->position.bytes + run->delta);
    moved.position.extent.row = (uint32_t)((int64_t)s->position.extent.row + delta_rows);
    const uint32_t shifted_watermark = (uint32_t)((int64_t)s->watermark + run->delta);
    moved.watermark = shifted_watermark > here->watermark ? shifted_watermark : here->watermark;
    moved.sensitive_before = quorlex_sensitive_events;
    moved.node_count_at_last_error = here->node_count_at_last_error;
    moved.target = true;
    moved.first_entry = record->entries.size;
    offset = 0;
    for (uint32_t i = 0; i < s->entry_count && ok; i++) {
      const QuorlexEntry e = old->entries.contents[s->first_entry + i];
      Subtree replaced;
      ok = quorlex_replace(e.subtree, offset, limit, &memo, language, pool, &replaced);
      if (ok) array_push(&record->entries, ((QuorlexEntry){replaced, e.state}));
      offset += ts_subtree_total_bytes(e.subtree);
    }
    if (!ok) break;
    if (moved.last_external.ptr) ts_subtree_retain(moved.last_external);
    array_push(&record->saved, moved);
  }
  ok = ok && !memo.ambiguous;
  ts_free(memo.slots);
  if (!ok) {
    quorlex_record_truncate(record, saved_before, entries_before, pool);
    if (root.ptr) ts_subtree_release(pool, root);
    return false;
  }
  record->root = root;
  record->sensitive_total = quorlex_sensitive_events;
  run->converged = quorlex_tree(self, root);
  return true;
}

/* At the start of a round: saves the state where it may be saved, and past
 * the edit, meets the old parse where it can. True when the parse is done. */
static bool quorlex_at_round(QuorlexRun* run, uint32_t last_position) {
  QuorlexEntry entries[QUORLEX_MAX_DEPTH];
  const uint32_t depth = quorlex_stack_entries(run->self, entries);
  if (depth == 0) return false;
  QuorlexSaved here;
  if (!quorlex_state_at(run->self, last_position, depth, &here)) return false;
  here.watermark = run->input->watermark;
  if (run->old && here.target && here.position.bytes >= run->new_end) {
    const int64_t old_position = (int64_t)here.position.bytes - run->delta;
    const QuorlexSaved* match = old_position >= 0 ? quorlex_find(run->old, (uint32_t)old_position) : NULL;
    if (match && match->target && match->sensitive_before == run->old->sensitive_total && match->entry_count == depth &&
        match->position.extent.column == here.position.extent.column &&
        ts_subtree_external_scanner_state_eq(match->last_external, here.last_external)) {
      bool same = true;
      for (uint32_t i = 0; i < depth && same; i++) {
        const QuorlexEntry o = run->old->entries.contents[match->first_entry + i];
        same = o.state == entries[i].state && ts_subtree_symbol(o.subtree) == ts_subtree_symbol(entries[i].subtree) &&
               ts_subtree_extra(o.subtree) == ts_subtree_extra(entries[i].subtree);
      }
      if (same) {
        quorlex_record_push(run->record, here, entries);
        if (quorlex_converge(run, match, entries, &here)) {
          run->stopped_at = here.position.bytes;
          return true;
        }
        /* Not met after all: the state stays saved and the parse goes on. */
        run->last_saved_position = here.position.bytes;
        return false;
      }
    }
  }
  if (here.position.bytes <= run->last_saved_position && run->record->saved.size > 0) return false;
  quorlex_record_push(run->record, here, entries);
  run->last_saved_position = here.position.bytes;
  return false;
}

/* Puts the parser in the state `saved` describes. */
static void quorlex_restore(TSParser* self, const QuorlexParseRecord* old, const QuorlexSaved* saved) {
  for (uint32_t i = 0; i < saved->entry_count; i++) {
    const QuorlexEntry e = old->entries.contents[saved->first_entry + i];
    ts_subtree_retain(e.subtree);
    ts_stack_push(self->stack, 0, e.subtree, false, e.state);
  }
  ts_stack_set_last_external_token(self->stack, 0, saved->last_external);
  self->stack->heads.contents[0].node_count_at_last_error = saved->node_count_at_last_error;
}

/* The library's reduction (ts_parser__reduce, then the renumbering that
 * puts the new version in the old one's place) for its commonest case, done
 * in place: one version, one action, and one link from each node down the
 * popped run. The library pops into a new version, builds the parent and
 * pushes it there, then deletes the old head and moves the new one into its
 * slot: the same subtrees, nodes and head fields result (the head keeps its
 * node count at the last error, last external token and summary, as the
 * renumbering hands them over), without the version made and deleted.
 * False when the case is another: the library's reduction runs. */
static bool quorlex_reduce_alone(TSParser* self, StackVersion version, TSSymbol symbol, uint32_t count,
                                 int dynamic_precedence, uint16_t production_id, bool end_of_non_terminal_extra) {
  Stack* stack = self->stack;
  if (stack->heads.size != 1) return false;
  StackHead* head = &stack->heads.contents[version];
  StackNode* node = head->node;
  uint32_t links = 0;
  for (uint32_t counted = 0; counted < count; links++) {
    if (node->link_count != 1 || !node->links[0].subtree.ptr) return false;
    if (!ts_subtree_extra(node->links[0].subtree)) counted++;
    node = node->links[0].node;
  }
  SubtreeArray children = array_new();
  array_reserve(&children, (uint32_t)ts_subtree_alloc_size(count) / sizeof(Subtree));
  for (StackNode* n = head->node; n != node; n = n->links[0].node) {
    ts_subtree_retain(n->links[0].subtree);
    array_push(&children, n->links[0].subtree);
  }
  ts_subtree_array_reverse(&children);
  ts_subtree_array_remove_trailing_extras(&children, &self->trailing_extras);
  MutableSubtree parent = ts_subtree_new_node(symbol, &children, production_id, self->language);
  const TSStateId state = node->state;
  const TSStateId next_state = ts_language_next_state(self->language, state, symbol);
  if (end_of_non_terminal_extra && next_state == state) parent.ptr->extra = true;
  parent.ptr->parse_state = state;
  parent.ptr->dynamic_precedence += dynamic_precedence;
  StackNode* old_top = head->node;
  stack_node_retain(node);
  head->node = node;
  ts_stack_push(stack, version, ts_subtree_from_mut(parent), false, next_state);
  for (uint32_t j = 0; j < self->trailing_extras.size; j++) {
    ts_stack_push(stack, version, self->trailing_extras.contents[j], false, next_state);
  }
  stack_node_release(old_top, &stack->node_pool, stack->subtree_pool);
  return true;
}

/* The library's ts_parser__advance (MIT licence, Copyright (c) 2014
 * maxbrunsfeld; the file is pinned by hash), for a parse from nothing: its
 * reductions done in place where quorlex_reduce_alone can, and without what
 * such a parse never meets (a node reused from an old tree, a lookahead or
 * stack top with children to break down, which only reused nodes have, and
 * a timeout or cancellation, which this parser never has set). */

typedef enum { QUORLEX_STEP_DONE, QUORLEX_STEP_REDUCED, QUORLEX_STEP_NO_ACTION } QuorlexStep;

/* The actions of `lookahead` in `state`, in the table's order: a shift,
 * accept or recovery ends the step; the reductions are made and the step
 * goes on from the state they leave, with the same lookahead. */
static QuorlexStep quorlex_take_actions(TSParser* self, StackVersion version, TSStateId state, Subtree lookahead,
                                        const TableEntry* table_entry) {
  StackVersion last_reduction_version = STACK_VERSION_NONE;
  bool reduced_alone = false;
  for (uint32_t i = 0; i < table_entry->action_count; i++) {
    const TSParseAction action = table_entry->actions[i];
    switch (action.type) {
      case TSParseActionTypeShift:
        if (action.shift.repetition) break;
        ts_parser__shift(self, version, action.shift.extra ? state : action.shift.state, lookahead, action.shift.extra);
        return QUORLEX_STEP_DONE;
      case TSParseActionTypeReduce: {
        const bool is_fragile = table_entry->action_count > 1;
        const bool end_of_non_terminal_extra = lookahead.ptr == NULL;
        if (!is_fragile && quorlex_reduce_alone(self, version, action.reduce.symbol, action.reduce.child_count,
                                                action.reduce.dynamic_precedence, action.reduce.production_id,
                                                end_of_non_terminal_extra)) {
          reduced_alone = true;
          break;
        }
        const StackVersion reduction_version = ts_parser__reduce(
            self, version, action.reduce.symbol, action.reduce.child_count, action.reduce.dynamic_precedence,
            action.reduce.production_id, is_fragile, end_of_non_terminal_extra);
        if (reduction_version != STACK_VERSION_NONE) last_reduction_version = reduction_version;
        break;
      }
      case TSParseActionTypeAccept: ts_parser__accept(self, version, lookahead); return QUORLEX_STEP_DONE;
      case TSParseActionTypeRecover: ts_parser__recover(self, version, lookahead); return QUORLEX_STEP_DONE;
    }
  }
  if (reduced_alone) return QUORLEX_STEP_REDUCED;
  if (last_reduction_version == STACK_VERSION_NONE) return QUORLEX_STEP_NO_ACTION;
  ts_stack_renumber_version(self->stack, last_reduction_version, version);
  return QUORLEX_STEP_REDUCED;
}

/* A keyword with no action in `state` is taken as the word token where that
 * one has actions. */
static bool quorlex_keyword_as_word(TSParser* self, TSStateId state, Subtree* lookahead, TableEntry* table_entry) {
  const TSSymbol word = self->language->keyword_capture_token;
  if (!ts_subtree_is_keyword(*lookahead) || ts_subtree_symbol(*lookahead) == word) return false;
  ts_language_table_entry(self->language, state, word, table_entry);
  if (table_entry->action_count == 0) return false;
  MutableSubtree mutable_lookahead = ts_subtree_make_mut(&self->tree_pool, *lookahead);
  ts_subtree_set_symbol(&mutable_lookahead, word, self->language);
  *lookahead = ts_subtree_from_mut(mutable_lookahead);
  return true;
}

static bool quorlex_advance(TSParser* self, StackVersion version) {
  TSStateId state = ts_stack_state(self->stack, version);
  const uint32_t position = ts_stack_position(self->stack, version).bytes;
  const Subtree last_external_token = ts_stack_last_external_token(self->stack, version);
  TableEntry table_entry = {.action_count = 0};
  Subtree lookahead = ts_parser__get_cached_token(self, state, position, last_external_token, &table_entry);
  bool needs_lex = !lookahead.ptr;
  for (;;) {
    if (needs_lex) {
      needs_lex = false;
      lookahead = ts_parser__lex(self, version, state);
      if (self->has_scanner_error) return false;
      if (lookahead.ptr) {
        ts_parser__set_cached_token(self, position, last_external_token, lookahead);
        ts_language_table_entry(self->language, state, ts_subtree_symbol(lookahead), &table_entry);
      } else {
        /* The end of a non-terminal extra: its reduction is in the EOF entry. */
        ts_language_table_entry(self->language, state, ts_builtin_sym_end, &table_entry);
      }
    }
    const QuorlexStep step = quorlex_take_actions(self, version, state, lookahead, &table_entry);
    if (step == QUORLEX_STEP_DONE) return true;
    if (step == QUORLEX_STEP_REDUCED) {
      state = ts_stack_state(self->stack, version);
      if (!lookahead.ptr) {
        needs_lex = true;
      } else {
        ts_language_table_entry(self->language, state, ts_subtree_leaf_symbol(lookahead), &table_entry);
      }
      continue;
    }
    /* A non-terminal extra reduced and merged into another version. */
    if (!lookahead.ptr) {
      ts_stack_halt(self->stack, version);
      return true;
    }
    if (quorlex_keyword_as_word(self, state, &lookahead, &table_entry)) continue;
    if (state == ERROR_STATE) {
      ts_parser__recover(self, version, lookahead);
      return true;
    }
    /* Not valid here: paused, for another version to go on or for recovery. */
    ts_stack_pause(self->stack, version, lookahead);
    return true;
  }
}

/* Error handling reads the parse table for every token in a state (the
 * reductions it could make, the tokens that could be missing): pure functions
 * of the table, kept for the length of one parse (a text broken early may
 * recover from an error on every line after). */
typedef struct {
  const TSSymbol* symbols;
  uint32_t count;
} QuorlexMissing;

typedef struct {
  uint32_t key; /* state << 16 | lookahead symbol, plus one */
  uint32_t first, count;
} QuorlexMissingSlot;

typedef struct {
  /* Per state: where its reductions start in `reductions` (+1; 0: not read
   * yet), how many, and whether some token shifts. */
  uint32_t* reduction_start;
  uint16_t* reduction_count;
  bool* shifts;
  Array(ReduceAction) reductions;
  QuorlexMissingSlot* missing_slots;
  uint32_t missing_capacity, missing_size;
  Array(TSSymbol) missing;
} QuorlexErrorTables;

/* The running parse's tables (made at its first error); per thread, as
 * parses on one thread run one at a time. */
static _Thread_local QuorlexErrorTables* quorlex_tables;

static void quorlex_tables_delete(QuorlexErrorTables* t) {
  if (!t) return;
  ts_free(t->reduction_start);
  ts_free(t->reduction_count);
  ts_free(t->shifts);
  ts_free(t->missing_slots);
  array_delete(&t->reductions);
  array_delete(&t->missing);
  ts_free(t);
}

static QuorlexErrorTables* quorlex_tables_for(const TSLanguage* language) {
  if (!quorlex_tables) {
    QuorlexErrorTables* t = ts_calloc(1, sizeof(QuorlexErrorTables));
    t->reduction_start = ts_calloc(language->state_count, sizeof(uint32_t));
    t->reduction_count = ts_calloc(language->state_count, sizeof(uint16_t));
    t->shifts = ts_calloc(language->state_count, sizeof(bool));
    quorlex_tables = t;
  }
  return quorlex_tables;
}

/* The actions of `symbol` in `state` as ts_parser__do_all_potential_reductions
 * reads them: its reductions added to the set `out`; whether it shifts. */
static bool quorlex_token_reductions(TSParser* self, TSStateId state, TSSymbol symbol, ReduceActionSet* out) {
  bool has_shift_action = false;
  TableEntry entry;
  ts_language_table_entry(self->language, state, symbol, &entry);
  for (uint32_t j = 0; j < entry.action_count; j++) {
    const TSParseAction action = entry.actions[j];
    switch (action.type) {
      case TSParseActionTypeShift:
      case TSParseActionTypeRecover:
        if (!action.shift.extra && !action.shift.repetition) has_shift_action = true;
        break;
      case TSParseActionTypeReduce:
        if (action.reduce.child_count > 0) {
          ts_reduce_action_set_add(out, (ReduceAction){
                                            .symbol = action.reduce.symbol,
                                            .count = action.reduce.child_count,
                                            .dynamic_precedence = action.reduce.dynamic_precedence,
                                            .production_id = action.reduce.production_id,
                                        });
        }
        break;
      default: break;
    }
  }
  return has_shift_action;
}

/* The same for every token in turn (the library's loop when no lookahead is
 * given): the set of reductions into `out` (which starts empty), in the
 * order the set keeps them; whether any token shifts. */
static bool quorlex_state_reductions(TSParser* self, TSStateId state, ReduceActionSet* out) {
  QuorlexErrorTables* t = quorlex_tables_for(self->language);
  if (!t->reduction_start[state]) {
    bool has_shift_action = false;
    for (TSSymbol symbol = 1; symbol < self->language->token_count; symbol++) {
      if (quorlex_token_reductions(self, state, symbol, out)) has_shift_action = true;
    }
    t->reduction_start[state] = t->reductions.size + 1;
    t->reduction_count[state] = (uint16_t)out->size;
    t->shifts[state] = has_shift_action;
    array_push_all(&t->reductions, out);
    return has_shift_action;
  }
  array_extend(out, t->reduction_count[state], &t->reductions.contents[t->reduction_start[state] - 1]);
  return t->shifts[state];
}

/* The library's test in ts_parser__handle_error of each token as missing
 * before `lookahead` in `state`: those whose insertion leads to another
 * state that reduces on the lookahead, in token order. */
static QuorlexMissing quorlex_missing_candidates(TSParser* self, TSStateId state, TSSymbol lookahead) {
  QuorlexErrorTables* t = quorlex_tables_for(self->language);
  const uint32_t key = ((uint32_t)state << 16 | lookahead) + 1;
  if ((t->missing_size + 1) * 2 > t->missing_capacity) {
    const uint32_t capacity = t->missing_capacity ? t->missing_capacity * 2 : 256;
    QuorlexMissingSlot* slots = ts_calloc(capacity, sizeof(QuorlexMissingSlot));
    for (uint32_t i = 0; i < t->missing_capacity; i++) {
      if (!t->missing_slots[i].key) continue;
      uint32_t j = (t->missing_slots[i].key * 2654435761u) & (capacity - 1);
      while (slots[j].key) j = (j + 1) & (capacity - 1);
      slots[j] = t->missing_slots[i];
    }
    ts_free(t->missing_slots);
    t->missing_slots = slots;
    t->missing_capacity = capacity;
  }
  uint32_t i = (key * 2654435761u) & (t->missing_capacity - 1);
  while (t->missing_slots[i].key && t->missing_slots[i].key != key) i = (i + 1) & (t->missing_capacity - 1);
  QuorlexMissingSlot* slot = &t->missing_slots[i];
  if (!slot->key) {
    slot->key = key;
    slot->first = t->missing.size;
    for (TSSymbol missing = 1; missing < (uint16_t)self->language->token_count; missing++) {
      const TSStateId after = ts_language_next_state(self->language, state, missing);
      if (after == 0 || after == state) continue;
      if (ts_language_has_reduce_action(self->language, after, lookahead)) array_push(&t->missing, missing);
    }
    slot->count = t->missing.size - slot->first;
    t->missing_size++;
  }
  return (QuorlexMissing){&t->missing.contents[slot->first], slot->count};
}

/* The library's ts_parser__do_all_potential_reductions,
 * ts_parser__handle_error and ts_parser__condense_stack (MIT licence,
 * Copyright (c) 2014 maxbrunsfeld; the file is pinned by hash), with the
 * table reads above kept, and the recovery summary counted as an event. */
static bool quorlex_do_all_potential_reductions(TSParser* self, StackVersion starting_version,
                                                TSSymbol lookahead_symbol) {
  uint32_t initial_version_count = ts_stack_version_count(self->stack);

  bool can_shift_lookahead_symbol = false;
  StackVersion version = starting_version;
  for (unsigned i = 0; true; i++) {
    uint32_t version_count = ts_stack_version_count(self->stack);
    if (version >= version_count) break;

    bool merged = false;
    for (StackVersion j = initial_version_count; j < version; j++) {
      if (ts_stack_merge(self->stack, j, version)) {
        merged = true;
        break;
      }
    }
    if (merged) continue;

    TSStateId state = ts_stack_state(self->stack, version);
    array_clear(&self->reduce_actions);
    /* One token's reductions, or every token's, read once per state. */
    const bool has_shift_action = lookahead_symbol != 0
                                      ? quorlex_token_reductions(self, state, lookahead_symbol, &self->reduce_actions)
                                      : quorlex_state_reductions(self, state, &self->reduce_actions);

    StackVersion reduction_version = STACK_VERSION_NONE;
    for (uint32_t j = 0; j < self->reduce_actions.size; j++) {
      ReduceAction action = self->reduce_actions.contents[j];

      reduction_version = ts_parser__reduce(self, version, action.symbol, action.count, action.dynamic_precedence,
                                            action.production_id, true, false);
    }

    if (has_shift_action) {
      can_shift_lookahead_symbol = true;
    } else if (reduction_version != STACK_VERSION_NONE && i < MAX_VERSION_COUNT) {
      ts_stack_renumber_version(self->stack, reduction_version, version);
      continue;
    } else if (lookahead_symbol != 0) {
      ts_stack_remove_version(self->stack, version);
    }

    if (version == starting_version) {
      version = version_count;
    } else {
      version++;
    }
  }

  return can_shift_lookahead_symbol;
}

static void quorlex_handle_error(TSParser* self, StackVersion version, Subtree lookahead) {
  uint32_t previous_version_count = ts_stack_version_count(self->stack);

  // Perform any reductions that can happen in this state, regardless of the lookahead. After
  // skipping one or more invalid tokens, the parser might find a token that would have allowed
  // a reduction to take place.
  quorlex_do_all_potential_reductions(self, version, 0);
  uint32_t version_count = ts_stack_version_count(self->stack);
  Length position = ts_stack_position(self->stack, version);

  // Push a discontinuity onto the stack. Merge all of the stack versions that
  // were created in the previous step.
  bool did_insert_missing_token = false;
  for (StackVersion v = version; v < version_count;) {
    if (!did_insert_missing_token) {
      TSStateId state = ts_stack_state(self->stack, v);
      /* The tokens that, inserted, lead to a state that reduces on the
       * lookahead, in the library's order, read once per state and lookahead. */
      const QuorlexMissing candidates = quorlex_missing_candidates(self, state, ts_subtree_leaf_symbol(lookahead));
      for (uint32_t k = 0; k < candidates.count; k++) {
        const TSSymbol missing_symbol = candidates.symbols[k];
        const TSStateId state_after_missing_symbol = ts_language_next_state(self->language, state, missing_symbol);
        {
          // In case the parser is currently outside of any included range, the lexer will
          // snap to the beginning of the next included range. The missing token's padding
          // must be assigned to position it within the next included range.
          ts_lexer_reset(&self->lexer, position);
          ts_lexer_mark_end(&self->lexer);
          Length padding = length_sub(self->lexer.token_end_position, position);
          uint32_t lookahead_bytes = ts_subtree_total_bytes(lookahead) + ts_subtree_lookahead_bytes(lookahead);

          StackVersion version_with_missing_tree = ts_stack_copy_version(self->stack, v);
          Subtree missing_tree =
              ts_subtree_new_missing_leaf(&self->tree_pool, missing_symbol, padding, lookahead_bytes, self->language);
          ts_stack_push(self->stack, version_with_missing_tree, missing_tree, false, state_after_missing_symbol);

          if (quorlex_do_all_potential_reductions(self, version_with_missing_tree, ts_subtree_leaf_symbol(lookahead))) {
            did_insert_missing_token = true;
            break;
          }
        }
      }
    }

    ts_stack_push(self->stack, v, NULL_SUBTREE, false, ERROR_STATE);
    v = (v == version) ? previous_version_count : v + 1;
  }

  for (unsigned i = previous_version_count; i < version_count; i++) {
    bool did_merge = ts_stack_merge(self->stack, version, previous_version_count);
    ts_assert(did_merge);
  }

  quorlex_sensitive_events++;
  ts_stack_record_summary(self->stack, version, MAX_SUMMARY_DEPTH);

  // Begin recovery with the current lookahead node, rather than waiting for the
  // next turn of the parse loop. This ensures that the tree accounts for the
  // current lookahead token's "lookahead bytes" value, which describes how far
  // the lexer needed to look ahead beyond the content of the token in order to
  // recognize it.
  if (ts_subtree_child_count(lookahead) > 0) {
    ts_parser__breakdown_lookahead(self, &lookahead, ERROR_STATE, &self->reusable_node);
  }
  ts_parser__recover(self, version, lookahead);
}

static unsigned quorlex_condense_stack(TSParser* self) {
  bool made_changes = false;
  unsigned min_error_cost = UINT_MAX;
  for (StackVersion i = 0; i < ts_stack_version_count(self->stack); i++) {
    // Prune any versions that have been marked for removal.
    if (ts_stack_is_halted(self->stack, i)) {
      ts_stack_remove_version(self->stack, i);
      i--;
      continue;
    }

    // Keep track of the minimum error cost of any stack version so
    // that it can be returned.
    ErrorStatus status_i = ts_parser__version_status(self, i);
    if (!status_i.is_in_error && status_i.cost < min_error_cost) {
      min_error_cost = status_i.cost;
    }

    // Examine each pair of stack versions, removing any versions that
    // are clearly worse than another version. Ensure that the versions
    // are ordered from most promising to least promising.
    for (StackVersion j = 0; j < i; j++) {
      ErrorStatus status_j = ts_parser__version_status(self, j);

      switch (ts_parser__compare_versions(self, status_j, status_i)) {
        case ErrorComparisonTakeLeft:
          made_changes = true;
          ts_stack_remove_version(self->stack, i);
          i--;
          j = i;
          break;

        case ErrorComparisonPreferLeft:
        case ErrorComparisonNone:
          if (ts_stack_merge(self->stack, j, i)) {
            made_changes = true;
            i--;
            j = i;
          }
          break;

        case ErrorComparisonPreferRight:
          made_changes = true;
          if (ts_stack_merge(self->stack, j, i)) {
            i--;
            j = i;
          } else {
            ts_stack_swap_versions(self->stack, i, j);
          }
          break;

        case ErrorComparisonTakeRight:
          made_changes = true;
          ts_stack_remove_version(self->stack, j);
          i--;
          j--;
          break;
      }
    }
  }

  // Enforce a hard upper bound on the number of stack versions by
  // discarding the least promising versions.
  while (ts_stack_version_count(self->stack) > MAX_VERSION_COUNT) {
    ts_stack_remove_version(self->stack, MAX_VERSION_COUNT);
    made_changes = true;
  }

  // If the best-performing stack version is currently paused, or all
  // versions are paused, then resume the best paused version and begin
  // the error recovery process. Otherwise, remove the paused versions.
  if (ts_stack_version_count(self->stack) > 0) {
    bool has_unpaused_version = false;
    for (StackVersion i = 0, n = ts_stack_version_count(self->stack); i < n; i++) {
      if (ts_stack_is_paused(self->stack, i)) {
        if (!has_unpaused_version && self->accept_count < MAX_VERSION_COUNT) {
          min_error_cost = ts_stack_error_cost(self->stack, i);
          Subtree lookahead = ts_stack_resume(self->stack, i);
          quorlex_handle_error(self, i, lookahead);
          has_unpaused_version = true;
        } else {
          ts_stack_remove_version(self->stack, i);
          i--;
          n--;
        }
      } else {
        has_unpaused_version = true;
      }
    }
  }

  if (made_changes) {
  }

  return min_error_cost;
}

/* The round loop of the library's ts_parser_parse, with the saved states
 * taken and met at the start of each round. */
static TSTree* quorlex_run(QuorlexRun* run, const QuorlexSaved* from) {
  TSParser* self = run->self;
  TSTree* result = NULL;
  ts_lexer_set_input(&self->lexer, (TSInput){run->input, quorlex_read, TSInputEncodingUTF8});
  array_clear(&self->included_range_differences);
  self->included_range_difference_index = 0;
  ts_parser__external_scanner_create(self);
  if (self->has_scanner_error) goto exit;
  reusable_node_clear(&self->reusable_node);
  self->operation_count = 0;
  self->end_clock = clock_null();

  quorlex_tables = NULL;
  uint32_t position = 0, last_position = 0, version_count = 0;
  if (from) {
    quorlex_restore(self, run->old, from);
    last_position = from->position.bytes;
  }
  do {
    if (run->record && quorlex_at_round(run, last_position)) {
      result = run->converged;
      goto exit;
    }
    for (StackVersion version = 0; version_count = ts_stack_version_count(self->stack), version < version_count;
         version++) {
      while (ts_stack_is_active(self->stack, version)) {
        if (!quorlex_advance(self, version)) goto exit;
        position = ts_stack_position(self->stack, version).bytes;
        if (position > last_position || (version > 0 && position == last_position)) {
          last_position = position;
          break;
        }
      }
    }
    unsigned min_error_cost = quorlex_condense_stack(self);
    if (self->finished_tree.ptr && ts_subtree_error_cost(self->finished_tree) < min_error_cost) {
      ts_stack_clear(self->stack);
      break;
    }
  } while (version_count != 0);

  run->stopped_at = run->input->length;
  result = quorlex_tree(self, self->finished_tree);
  if (run->record) {
    /* A second accept chose between finished trees by their absolute error
     * costs: no saved state may be met after it. */
    if (self->accept_count > 1) quorlex_sensitive_events++;
    run->record->sensitive_total = quorlex_sensitive_events;
    run->record->root = self->finished_tree;
  } else {
    ts_subtree_release(&self->tree_pool, self->finished_tree);
  }
  self->finished_tree = NULL_SUBTREE;

exit:
  quorlex_tables_delete(quorlex_tables);
  quorlex_tables = NULL;
  ts_parser_reset(self);
  return result;
}

TSTree* quorlex_parse(TSParser* self, const char* text, uint32_t length, const QuorlexParseRecord* edit_of,
                      uint32_t start, uint32_t old_end, uint32_t new_end, QuorlexParseRecord** record,
                      QuorlexParseStats* stats) {
  if (record) *record = NULL;
  if (!self->language || length == UINT32_MAX) return NULL;
  QuorlexText input = {text, length, 0};
  if (!record) edit_of = NULL;
  QuorlexParseRecord* made = record ? ts_calloc(1, sizeof(QuorlexParseRecord)) : NULL;
  QuorlexRun run = {self, &input, edit_of, made, 0, 0, 0, NULL, 0};
  const QuorlexSaved* from = NULL;
  if (edit_of) {
    run.delta = (int64_t)new_end - (int64_t)old_end;
    run.new_end = new_end;
    /* The last state saved before the lexer had been given the edited bytes
     * (the amounts given only grow). */
    uint32_t lo = 0, hi = edit_of->saved.size;
    while (lo < hi) {
      const uint32_t mid = lo + (hi - lo) / 2;
      if (edit_of->saved.contents[mid].watermark <= start) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    if (lo > 0) from = &edit_of->saved.contents[lo - 1];
    if (from) {
      for (const QuorlexSaved* s = edit_of->saved.contents; s <= from; s++) {
        quorlex_record_push(made, *s, &edit_of->entries.contents[s->first_entry]);
      }
      input.watermark = from->watermark;
      run.last_saved_position = from->position.bytes;
    }
  }
  quorlex_sensitive_events = from ? from->sensitive_before : 0;
  TSTree* tree = quorlex_run(&run, from);
  if (stats) {
    stats->started_at = from ? from->position.bytes : 0;
    stats->stopped_at = run.stopped_at;
  }
  if (!tree) {
    quorlex_parse_record_delete(made);
    return NULL;
  }
  if (record) *record = made;
  return tree;
}
