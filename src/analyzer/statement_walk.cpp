// The statement walk: statements in source order, compound statements'
// blocks entered in order, flow-insensitive. Deep nesting is walked with an
// explicit stack of cursors, so 5,000 nested blocks cost no machine stack.
#include "analyzer/analyzer.hpp"
#include "syntax/parse_helpers.hpp"
#include "syntax/statements.hpp"

namespace quorlex::analyzer {

using namespace syntax;

Analyzer Analyzer::for_request(Session& session, std::optional<std::string> document_directory) {
  return Analyzer(session, session.imports(), std::move(document_directory));
}

Analyzer Analyzer::for_module(Session& session, ImportState& imports, std::optional<std::string> directory) {
  return Analyzer(session, imports, std::move(directory));
}

Analyzer Analyzer::for_callee(Analyzer& caller) {
  auto imports = std::make_unique<ImportState>();
  imports->base = &caller.imports_;
  Analyzer callee(caller.session_, *imports, caller.document_directory_);
  callee.own_imports_ = std::move(imports);
  // The caller is suspended while its callee walks, so reading through to its
  // variables is the same as working on a copy of them.
  callee.variables_ = Variables(&caller.variables_);
  callee.tree_ = caller.tree_;
  callee.collecting_returns_ = true;
  return callee;
}

void Analyzer::analyze_module(Tree tree, std::string_view text) {
  tree_ = std::make_shared<ParsedModule>(std::move(tree));
  const SourceText source(text);
  SiblingStack stack;
  stack.push_list(tree_->top_level());
  walk_statements(stack, source);
  session_.retire(std::move(tree_));
}

void Analyzer::process_suite(Node suite, const SourceText& source) {
  SiblingStack stack;
  stack.push_children(suite);
  walk_statements(stack, source);
}

void Analyzer::walk_statements(SiblingStack& stack, const SourceText& source) {
  std::vector<Node> walk_next;
  Node child;
  while (stack.next(child)) {
    walk_next.clear();
    walk_statement(child, source, walk_next);
    // The first block to walk goes on top.
    for (auto it = walk_next.rbegin(); it != walk_next.rend(); ++it) stack.push_children(*it);
  }
}

void Analyzer::walk_statement(Node child, const SourceText& source, std::vector<Node>& walk_next) {
  switch (kind(child)) {
    case Kind::expression_statement: {
      Node first = first_named_child(child);
      if (is(first, Kind::call)) {
        if (auto mc = parse_method_call(source.text(), first)) {
          handle_method_call(mc->receiver, std::nullopt, mc->method, mc->arguments, source);
        }
      } else if (is(first, Kind::assignment)) {
        process_assignment(first, source);
      }
      return;
    }
    case Kind::function_definition:
      if (auto body = process_function_like(child, source)) walk_next.push_back(*body);
      return;
    case Kind::decorated_definition:
      if (is(field(child, Field::definition), Kind::function_definition)) {
        if (auto body = process_function_like(child, source)) walk_next.push_back(*body);
      } else {
        walked_blocks(child, walk_next);  // a decorated class: its body
      }
      return;
    case Kind::import_statement: process_import_statement(child, source); return;
    case Kind::import_from_statement: process_import_from_statement(child, source); return;
    case Kind::return_statement:
      if (collecting_returns_) collect_return(child, source);
      return;
    default: walked_blocks(child, walk_next); return;
  }
}

void Analyzer::collect_return(Node node, const SourceText& source) {
  Node value = first_named_child(node);
  if (is_null(value)) return;
  if (is(value, Kind::expression_list)) {
    for (Node c : Children(value)) {
      if (auto s = schema_of_expression(c, source)) return_schemas_.push_back(std::move(*s));
    }
    return;
  }
  if (auto s = schema_of_expression(value, source)) return_schemas_.push_back(std::move(*s));
}

std::optional<Node> first_descendant_by_kind(Node node, Kind k) {
  std::optional<Node> found;
  walk_preorder(node, [&](Node n) {
    if (kind(n) == k) {
      found = n;
      return Walk::stop;
    }
    return Walk::descend;
  });
  return found;
}

}  // namespace quorlex::analyzer
