// Owners for tree-sitter objects: the parser and parsed trees.
#pragma once

#include <tree_sitter/api.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/node.hpp"
#include "syntax/resumable_parse.h"

namespace quorlex::syntax {

/// A parsed syntax tree, shared by the analyses that walk it (a second handle
/// costs nothing). Empty when the parser gave no tree.
class Tree {
 public:
  Tree() = default;
  explicit operator bool() const { return tree_ != nullptr; }
  /// The module node; only for a tree that is not empty.
  [[nodiscard]] Node root() const { return ts_tree_root_node(tree_.get()); }
  /// Two handles of one tree have the same identity.
  [[nodiscard]] const void* identity() const { return tree_.get(); }
  /// Every node with its kind and byte range, in pre-order; for tests.
  [[nodiscard]] std::string to_sexp() const;
  /// Whether the parser met a syntax error anywhere in the text.
  [[nodiscard]] bool has_error() const { return ts_node_has_error(root()); }
  /// Whether a parse of an edit of its text may start from this tree's parse.
  [[nodiscard]] bool resumable() const { return record_ != nullptr; }
  /// A handle of the same tree without the saved states (which only the
  /// next parse of the same document reads): for keeping a tree long.
  [[nodiscard]] Tree without_record() const {
    Tree t;
    t.tree_ = tree_;
    return t;
  }
  /// What keeping the parse's saved states costs, beside the tree itself.
  [[nodiscard]] size_t record_bytes() const { return quorlex_parse_record_bytes(record_.get()); }

 private:
  friend class Parser;
  explicit Tree(TSTree* tree, QuorlexParseRecord* record = nullptr)
      : tree_(tree, ts_tree_delete), record_(record, quorlex_parse_record_delete) {}
  std::shared_ptr<TSTree> tree_;
  /// The states the parse saved, from which the parse of an edited text
  /// starts again; null for a plain parse.
  std::shared_ptr<const QuorlexParseRecord> record_;
};

/// One parser set to the Python grammar; the process keeps one and lends it.
class Parser {
 public:
  Parser();
  ~Parser();
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  /// False when the grammar was refused; `problem()` says why.
  bool ready() const { return ready_; }
  const std::string& problem() const { return problem_; }

  /// Parses UTF-8 text from scratch. Null when the parser yields no tree.
  /// Throws std::bad_alloc when memory runs out mid-parse; the parser must
  /// then be recovered before its next use. The tree is the library's (see
  /// resumable_parse.c), its module's statements direct children.
  [[nodiscard]] Tree parse(std::string_view source);

  /// The parser library's own parse, as released: what the trees of the
  /// other parses are held to.
  [[nodiscard]] Tree library_parse(std::string_view source);

  /// Parses UTF-8 text from scratch and keeps the parse's saved states with
  /// the tree, so that an edit of the text is parsed from where it differs
  /// (see reparse).
  [[nodiscard]] Tree parse_resumable(std::string_view source);

  /// Parses `source`, an edit of `old_text` whose tree is `old_tree`: from
  /// the last state the old parse saved before the edit, up to where the
  /// parse meets the old one again past it. The tree is the tree a parse from
  /// nothing gives (see resumable_parse.c); it can be resumed in its turn.
  [[nodiscard]] Tree reparse(std::string_view old_text, Tree old_tree, std::string_view source);

  /// Where the last reparse started and stopped (bytes of its text).
  [[nodiscard]] const QuorlexParseStats& last_reparse() const { return last_reparse_; }

  /// Replaces the parser after a parse was cut short by an allocation
  /// failure. The old one is abandoned, not deleted: its state is whatever
  /// the failure left, and leaked bytes are safer than walking it. After a
  /// failure outside a parse the parser is kept as it is.
  void recover();

  /// How many parses this process has made (all parsers); for benchmarks.
  static size_t parse_count();

  /// Keeps a tree whose walk is done until this parser's next parse (or
  /// drop_retired). A tree is freed as a great many small blocks; freed
  /// before a file is read, the allocator merges them all to serve the read,
  /// which cost the next parse as much as a tenth of it. Freed right before
  /// the parse, they are reused as they are.
  void retire(std::shared_ptr<const void> tree) { retired_.push_back(std::move(tree)); }
  void drop_retired() { retired_.clear(); }

 private:
  Tree resumable_parse(std::string_view source, const QuorlexParseRecord* edit_of, size_t start, size_t old_end,
                       size_t new_end, bool keep_record);

  TSParser* parser_;
  std::vector<std::shared_ptr<const void>> retired_;
  QuorlexParseStats last_reparse_{};
  bool ready_ = false;
  bool parsing_ = false;  ///< inside the parser's parse call
  std::string problem_;
};

/// The last text and tree of the few documents edited most recently, so that
/// the next version of a document is reparsed from its previous tree (and,
/// for a small document, the version before, which a keystroke taken back
/// brings back without a parse).
/// Bounded by a number of documents and a byte budget, least recently used
/// first out.
class DocumentTrees {
 public:
  /// The tree of `text`, the document `key` names (its path or URI).
  Tree parse(Parser& parser, const std::string& key, std::string_view text);
  void clear() { entries_.clear(); }
  bool empty() const { return entries_.empty(); }

  static constexpr size_t kMaxDocuments = 4;
  /// What a kept document may cost in all: its text and its tree.
  static constexpr size_t kMaxKeptBytes = size_t{256} << 20;
  /// A tree holds 54 to 78 bytes per byte of the text it was parsed from
  /// (measured on PySpark sources): its cost is counted as this many.
  static constexpr size_t kTreeBytesPerTextByte = 80;
  /// What keeping `text_bytes` of text and its tree costs.
  static constexpr size_t kept_cost(size_t text_bytes) { return text_bytes * (1 + kTreeBytesPerTextByte); }
  /// The version before the last is kept too, for a keystroke taken back (a
  /// typo and its backspace), while a text is at most this long: its tree
  /// then costs a few MB at most.
  static constexpr size_t kMaxPreviousBytes = size_t{64} << 10;

 private:
  struct Entry {
    std::string key;
    std::string text;
    Tree tree;
    std::string previous_text;
    Tree previous_tree;  ///< empty when no earlier version is kept
    size_t cost() const {
      return kept_cost(text.size()) + tree.record_bytes() +
             (previous_tree ? kept_cost(previous_text.size()) + previous_tree.record_bytes() : 0);
    }
  };
  std::vector<Entry> entries_;  // most recently used last
};

}  // namespace quorlex::syntax
