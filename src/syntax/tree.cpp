// Parser set-up with the start-up grammar check.
#include "syntax/tree.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

#include "syntax/grammar.hpp"

namespace quorlex::syntax {

namespace {

// tree-sitter aborts the process when an allocation fails; these report the
// failure as std::bad_alloc instead, which unwinds through the library (it is
// built with unwind tables) to the request boundary.
void* throwing_malloc(size_t n) {
  void* p = std::malloc(n);
  if (p == nullptr && n != 0) throw std::bad_alloc();
  return p;
}
void* throwing_calloc(size_t count, size_t size) {
  void* p = std::calloc(count, size);
  if (p == nullptr && count != 0 && size != 0) throw std::bad_alloc();
  return p;
}
void* throwing_realloc(void* old, size_t n) {
  void* p = std::realloc(old, n);
  if (p == nullptr && n != 0) throw std::bad_alloc();
  return p;
}

TSParser* new_parser() {
  static const bool installed = [] {
    ts_set_allocator(throwing_malloc, throwing_calloc, throwing_realloc, std::free);
    return true;
  }();
  (void)installed;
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
  parser_ = new_parser();
  if (ready_ && !ts_parser_set_language(parser_, Grammar::get().language())) ready_ = false;
}

namespace {
std::atomic<size_t> parses{0};
}  // namespace

size_t Parser::parse_count() { return parses.load(std::memory_order_relaxed); }

Tree Parser::parse(std::string_view source) {
  parses.fetch_add(1, std::memory_order_relaxed);
  if (!ready_ || source.size() > UINT32_MAX) return {};
  TSTree* tree = ts_parser_parse_string_encoding(parser_, nullptr, source.data(), static_cast<uint32_t>(source.size()),
                                                 TSInputEncodingUTF8);
  if (tree == nullptr) {
    ts_parser_reset(parser_);
    return {};
  }
  return Tree(tree);
}

}  // namespace quorlex::syntax
