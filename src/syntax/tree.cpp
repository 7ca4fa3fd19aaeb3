// Parser set-up with the start-up grammar check.
#include "syntax/tree.hpp"

#include "syntax/grammar.hpp"

namespace quorlex::syntax {

Parser::Parser() : parser_(ts_parser_new()) {
  const Grammar& g = Grammar::get();
  problem_ = g.check();
  if (problem_.empty() && !ts_parser_set_language(parser_, g.language())) {
    problem_ = "the parser refused the grammar's version";
  }
  ready_ = problem_.empty();
}

Parser::~Parser() { ts_parser_delete(parser_); }

std::shared_ptr<TSTree> Parser::parse(std::string_view source) {
  if (!ready_ || source.size() > UINT32_MAX) return nullptr;
  TSTree* tree = ts_parser_parse_string_encoding(parser_, nullptr, source.data(),
                                                 static_cast<uint32_t>(source.size()), TSInputEncodingUTF8);
  if (tree == nullptr) {
    ts_parser_reset(parser_);
    return nullptr;
  }
  return std::shared_ptr<TSTree>(tree, ts_tree_delete);
}

}  // namespace quorlex::syntax
