// Owners for tree-sitter objects: the parser and parsed trees.
#pragma once

#include <tree_sitter/api.h>

#include <memory>
#include <string>
#include <string_view>

namespace quorlex::syntax {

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
  /// then be recovered before its next use.
  std::shared_ptr<TSTree> parse(std::string_view source);

  /// Replaces the parser after a parse was cut short by an allocation
  /// failure. The old one is abandoned, not deleted: its state is whatever
  /// the failure left, and a few leaked bytes are safer than walking it.
  void recover();

 private:
  TSParser* parser_;
  bool ready_ = false;
  std::string problem_;
};

}  // namespace quorlex::syntax
