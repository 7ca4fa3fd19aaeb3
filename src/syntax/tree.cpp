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

namespace {

/// The row and column (in bytes) of a byte offset, counted from `from` at `at`.
TSPoint advance(std::string_view text, size_t from, size_t to, TSPoint at) {
  // Line feeds found by memchr: the edit's start is counted from the top of
  // the text at every keystroke.
  const char* p = text.data() + from;
  const char* const end = text.data() + to;
  while (p < end) {
    const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p));
    if (nl == nullptr) {
      at.column += static_cast<uint32_t>(end - p);
      break;
    }
    ++at.row;
    at.column = 0;
    p = static_cast<const char*>(nl) + 1;
  }
  return at;
}

/// Words that may stand next to a name with only a space between (`not x`,
/// `x if y`, `import a`, and the grammar's `print x`).
bool joins_names(std::string_view word) {
  static constexpr std::string_view kWords[] = {
      "and",      "as",     "assert", "async", "await",  "case",   "class",  "def",   "del",  "elif",   "else",
      "exec",     "except", "for",    "from",  "global", "if",     "import", "in",    "is",   "lambda", "match",
      "nonlocal", "not",    "or",     "print", "raise",  "return", "type",   "while", "with", "yield"};
  return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
}

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

/// Follows the words of a line outside strings: whether two names stand
/// side by side with only spaces between them, neither a keyword.
class NamePairs {
 public:
  /// Byte `i` of `text`, within the line [begin, end); true at the end of a
  /// name that pairs with the one before it.
  bool step(std::string_view text, size_t i, size_t begin, size_t end) {
    const char c = text[i];
    if (name_char(c)) {
      if (i == begin || !name_char(text[i - 1])) word_start_ = i;
      if (i + 1 == end || !name_char(text[i + 1])) {
        word_ = text.substr(word_start_, i + 1 - word_start_);
        if (!word_before_.empty() && !joins_names(word_before_) && !joins_names(word_)) return true;
        word_before_ = {};
      }
    } else if (c != ' ' && c != '\t') {
      word_ = {};
      word_before_ = {};
    } else if (!word_.empty()) {
      word_before_ = word_;
      word_ = {};
    }
    return false;
  }

 private:
  std::string_view word_before_;  ///< the word before the current one, only spaces since
  std::string_view word_;
  size_t word_start_ = 0;
};

/// Whether the edited line(s) of `text`, [from, to) widened to whole lines,
/// end inside a one-line string, with more brackets opened than closed, or
/// on a token that cannot end a line, or hold a name glued to a closed
/// string or bracket, or two names side by side (`result q`, a mistyped
/// `=`). Python reads a line by line only outside brackets, so this is a
/// guess, not a proof: it only chooses which parse runs first.
bool line_looks_unfinished(std::string_view text, size_t from, size_t to) {
  size_t begin = text.rfind('\n', from == 0 ? 0 : from - 1);
  begin = begin == std::string_view::npos || from == 0 ? 0 : begin + 1;
  size_t end = text.find('\n', to);
  if (end == std::string_view::npos) end = text.size();
  int depth = 0;
  char quote = 0;
  char last = 0;
  NamePairs names;
  for (size_t i = begin; i < end; ++i) {
    const char c = text[i];
    if (quote == 0 && names.step(text, i, begin, end)) return true;
    if (quote != 0) {
      if (c == '\\') {
        ++i;
      } else if (c == quote) {
        quote = 0;
      }
      last = c;
      continue;
    }
    if (c == '#') break;
    // A name right after a closed string or bracket (`'a'x`, `f(a)b`).
    if (name_char(c) && i > begin &&
        (text[i - 1] == '"' || text[i - 1] == '\'' || text[i - 1] == ')' || text[i - 1] == ']' || text[i - 1] == '}')) {
      return true;
    }
    if (c == '"' || c == '\'') {
      // Triple quotes may span lines: no guess.
      if (i + 2 < end && text[i + 1] == c && text[i + 2] == c) return false;
      quote = c;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      --depth;
    }
    if (c != ' ' && c != '\t' && c != '\r') last = c;
  }
  if (quote != 0 || depth > 0) return true;
  return depth == 0 && (last == '.' || last == '=' || last == '+' || last == '-' || last == '*' || last == '/' ||
                        last == '<' || last == '>' || last == '%' || last == '&' || last == '|' || last == '^');
}

/// Whether byte `at` lies inside a string of `tree` that spans lines: a
/// docstring or a query, whose lines are prose, not code to guess about.
bool inside_long_string(const Tree& tree, size_t at) {
  TSTreeCursor cursor = ts_tree_cursor_new(tree.root());
  bool inside = false;
  while (ts_tree_cursor_goto_first_child_for_byte(&cursor, static_cast<uint32_t>(at)) >= 0) {
    const TSNode node = ts_tree_cursor_current_node(&cursor);
    if (ts_node_start_byte(node) >= at) break;
    if (Grammar::get().kind(ts_node_symbol(node)) == Kind::string) {
      inside = at < ts_node_end_byte(node) && ts_node_start_point(node).row != ts_node_end_point(node).row;
      break;
    }
  }
  ts_tree_cursor_delete(&cursor);
  return inside;
}

}  // namespace

Tree Parser::reparse(std::string_view old_text, Tree old_tree, std::string_view source) {
  // Wherever this parses afresh it lets go of the old tree first: freed
  // right before the parse, its blocks serve the parse as they are (see
  // retire), as they do for a request that keeps no tree.
  const auto afresh = [&] {
    old_tree = Tree();
    return parse(source);
  };
  drop_retired();
  if (!ready_ || !old_tree || source.size() > UINT32_MAX || old_text.size() > UINT32_MAX) return afresh();
  // The edit: the bytes between the common prefix and the common suffix were replaced.
  const size_t prefix = shared_prefix(old_text, source);
  const size_t suffix = shared_suffix(old_text, source, std::min(old_text.size(), source.size()) - prefix);
  // A star typed or deleted can flip how the grammar's splat conflict
  // resolves around the old nodes it keeps (`*a.b()` is a splat of the
  // call from nothing, a call on a splat around the old chain): parsed afresh.
  const auto star = [](std::string_view bytes) { return bytes.find('*') != std::string_view::npos; };
  if (star(old_text.substr(prefix, old_text.size() - suffix - prefix)) ||
      star(source.substr(prefix, source.size() - suffix - prefix))) {
    return afresh();
  }
  // A text with a syntax error is parsed afresh (error recovery may take
  // another path from the old tree than from nothing), so a reparse that
  // ends in one is wasted work. Most edits of a broken text leave it broken,
  // and an edit that leaves its line unfinished (`x = `, `df.`, an open
  // bracket or quote the old line did not have, two names side by side)
  // mostly breaks it: those go straight to the fresh parse. Not inside a
  // string of several lines, whose prose would pass for broken code.
  if (old_tree.has_error() ||
      (line_looks_unfinished(source, prefix, source.size() - suffix) &&
       !line_looks_unfinished(old_text, prefix, old_text.size() - suffix) && !inside_long_string(old_tree, prefix))) {
    return afresh();
  }
  TSInputEdit edit{};
  edit.start_byte = static_cast<uint32_t>(prefix);
  edit.old_end_byte = static_cast<uint32_t>(old_text.size() - suffix);
  edit.new_end_byte = static_cast<uint32_t>(source.size() - suffix);
  edit.start_point = advance(source, 0, prefix, TSPoint{0, 0});
  edit.old_end_point = advance(old_text, prefix, edit.old_end_byte, edit.start_point);
  edit.new_end_point = advance(source, prefix, edit.new_end_byte, edit.start_point);

  parses.fetch_add(1, std::memory_order_relaxed);
  TSTree* edited = ts_tree_copy(old_tree.tree_.get());
  ts_tree_edit(edited, &edit);
  parsing_ = true;
  TSTree* tree = ts_parser_parse_string_encoding(parser_, edited, source.data(), static_cast<uint32_t>(source.size()),
                                                 TSInputEncodingUTF8);
  parsing_ = false;
  ts_tree_delete(edited);
  if (tree == nullptr) {
    ts_parser_reset(parser_);
    return {};
  }
  Tree result(tree);
  // Error recovery may take another path from the old tree than from nothing:
  // a text with an error is parsed afresh, as a fresh process would.
  if (result.has_error()) {
    result = Tree();
    return afresh();
  }
  return result;
}

Tree DocumentTrees::parse(Parser& parser, const std::string& key, std::string_view text) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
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
    entry.tree = parser.parse(text);
  }
  Tree tree = entry.tree;
  // A tree costs far more than its text: both count against the budget.
  if (!tree || text.size() > kMaxKeptBytes / (1 + kTreeBytesPerTextByte)) return tree;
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
