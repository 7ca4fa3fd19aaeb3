// Parser set-up with the start-up grammar check.
#include "syntax/tree.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/shared_bytes.hpp"
#include "syntax/allocator.hpp"
#include "syntax/grammar.hpp"

namespace quorlex::syntax {

namespace {

TSParser* new_parser() {
  install_parse_allocator();
  return ts_parser_new();
}

}  // namespace

Parser::Parser() : parser_(new_parser()) {
  const Grammar& g = Grammar::get();
  problem_ = g.check();
  if (problem_.empty() && !ts_parser_set_language(parser_, g.language())) {
    problem_ = "the parser refused the grammar's version";
  }
  ready_ = problem_.empty();
}

Parser::~Parser() { ts_parser_delete(parser_); }

void Parser::recover() {
  // A failure outside a parse left the parser as it was: it is kept.
  if (!parsing_) return;
  parsing_ = false;
  parser_ = new_parser();
  if (ready_ && !ts_parser_set_language(parser_, Grammar::get().language())) ready_ = false;
}

namespace {
std::atomic<size_t> parses{0};
}  // namespace

size_t Parser::parse_count() { return parses.load(std::memory_order_relaxed); }

Tree Parser::parse(std::string_view source) {
  drop_retired();
  return resumable_parse(source, nullptr, 0, 0, 0, false);
}

Tree Parser::library_parse(std::string_view source) {
  drop_retired();
  parses.fetch_add(1, std::memory_order_relaxed);
  if (!ready_ || source.size() > UINT32_MAX) return {};
  parsing_ = true;  // left set when an allocation failure cuts the parse short
  TSTree* tree = ts_parser_parse_string_encoding(parser_, nullptr, source.data(), static_cast<uint32_t>(source.size()),
                                                 TSInputEncodingUTF8);
  parsing_ = false;
  if (tree == nullptr) {
    ts_parser_reset(parser_);
    return {};
  }
  return Tree(tree);
}

std::string Tree::to_sexp() const {
  if (!tree_) return "(no tree)";
  // Every node with its byte range, named and anonymous, in pre-order.
  std::string out;
  walk_preorder(root(), [&](Node n) {
    out += ts_node_type(n);
    if (ts_node_is_missing(n)) out += '!';
    out += '[';
    out += std::to_string(start_byte(n));
    out += ',';
    out += std::to_string(end_byte(n));
    out += "] ";
    return Walk::descend;
  });
  return out;
}

Tree Parser::parse_resumable(std::string_view source) { return reparse({}, Tree(), source); }

Tree Parser::resumable_parse(std::string_view source, const QuorlexParseRecord* edit_of, size_t start, size_t old_end,
                             size_t new_end, bool keep_record) {
  parses.fetch_add(1, std::memory_order_relaxed);
  last_reparse_ = QuorlexParseStats{};
  if (!ready_ || source.size() >= UINT32_MAX) return {};
  parsing_ = true;  // left set when an allocation failure cuts the parse short
  QuorlexParseRecord* record = nullptr;
  TSTree* tree = quorlex_parse(parser_, source.data(), static_cast<uint32_t>(source.size()), edit_of,
                               static_cast<uint32_t>(start), static_cast<uint32_t>(old_end),
                               static_cast<uint32_t>(new_end), keep_record ? &record : nullptr, &last_reparse_);
  parsing_ = false;
  if (tree == nullptr) return {};
  return Tree(tree, record);
}

Tree Parser::reparse(std::string_view old_text, Tree old_tree, std::string_view source) {
  drop_retired();
  if (!old_tree.record_ || old_text.size() >= UINT32_MAX) {
    // Let go of the old tree first: freed right before the parse, its blocks
    // serve the parse as they are (see retire).
    old_tree = Tree();
    return resumable_parse(source, nullptr, 0, 0, 0, true);
  }
  // The edit: the bytes between the common prefix and the common suffix were replaced.
  const size_t prefix = shared_prefix(old_text, source);
  const size_t suffix = shared_suffix(old_text, source, std::min(old_text.size(), source.size()) - prefix);
  // The parse keeps what it reuses of the old one: the old tree may go once it is done.
  return resumable_parse(source, old_tree.record_.get(), prefix, old_text.size() - suffix, source.size() - suffix,
                         true);
}

Tree DocumentTrees::parse(Parser& parser, const std::string& key, std::string_view text) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
  // A tree costs far more than its text: both count against the budget. A
  // text too large to keep is parsed without saving states no parse will read.
  if (text.size() > kMaxKeptBytes / (1 + kTreeBytesPerTextByte)) {
    if (it != entries_.end()) entries_.erase(it);
    return parser.parse(text);
  }
  Entry entry{key, {}, {}, {}, {}};
  bool has_text = false;  // the text is copied only once it is to be kept
  if (it != entries_.end()) {
    Entry old = std::move(*it);
    entries_.erase(it);
    if (old.text == text) {
      entry = std::move(old);
      has_text = true;
    } else if (old.previous_tree && old.previous_text == text) {
      // Taken back: the version before is this text, and its tree is the
      // tree of a fresh parse.
      entry.text = std::move(old.previous_text);
      has_text = true;
      entry.tree = std::move(old.previous_tree);
      entry.previous_text = std::move(old.text);
      entry.previous_tree = std::move(old.tree);
    } else {
      // The version before the last goes before the parse (its blocks serve
      // the parse, as for a request that keeps no tree).
      old.previous_tree = Tree();
      old.previous_text = std::string();
      if (old.text.size() <= kMaxPreviousBytes && text.size() <= kMaxPreviousBytes) {
        entry.tree = parser.reparse(old.text, old.tree, text);
        entry.previous_text = std::move(old.text);
        entry.previous_tree = std::move(old.tree);
      } else {
        entry.tree = parser.reparse(old.text, std::move(old.tree), text);
      }
    }
  } else {
    entry.tree = parser.parse_resumable(text);
  }
  Tree tree = entry.tree;
  if (!tree) return tree;
  if (!has_text) entry.text.assign(text);
  entries_.push_back(std::move(entry));
  size_t bytes = 0;
  for (const auto& e : entries_) bytes += e.cost();
  while (entries_.size() > kMaxDocuments || bytes > kMaxKeptBytes) {
    bytes -= entries_.front().cost();
    entries_.erase(entries_.begin());
  }
  return tree;
}

}  // namespace quorlex::syntax
