// The statement walk: statements in source order, compound statements'
// blocks entered in order, flow-insensitive. Deep nesting is walked with an
// explicit stack of cursors, so 5,000 nested blocks cost no machine stack.
#include "analyzer/analyzer.hpp"
#include "syntax/parse_helpers.hpp"

namespace quorlex {

using namespace syntax;

const ModuleSummary* ModuleCache::find(const std::string& key) const {
  for (const ModuleCache* c = this; c != nullptr; c = c->base) {
    if (auto it = c->entries.find(key); it != c->entries.end()) return &it->second;
  }
  return nullptr;
}

void Analyzer::analyze_module(std::shared_ptr<TSTree> t, std::string_view text) {
  tree = std::make_shared<ParsedModule>(std::move(t));
  const SourceText source(text);
  process_suite(ts_tree_root_node(tree->tree.get()), source);
  tree.reset();
}

void Analyzer::process_suite(Node suite, const SourceText& source) {
  struct Frame {
    TSTreeCursor cursor;
    bool has;
  };
  std::vector<Frame> stack;
  auto push = [&stack](Node n) {
    Frame f{acquire_cursor(n), false};
    f.has = ts_tree_cursor_goto_first_child(&f.cursor);
    stack.push_back(f);
  };
  push(suite);
  std::vector<Node> walk_next;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (!top.has) {
      release_cursor(top.cursor);
      stack.pop_back();
      continue;
    }
    const Node child = ts_tree_cursor_current_node(&top.cursor);
    top.has = ts_tree_cursor_goto_next_sibling(&top.cursor);
    walk_next.clear();
    walk_statement(child, source, walk_next);
    // The first block to walk goes on top.
    for (auto it = walk_next.rbegin(); it != walk_next.rend(); ++it) push(*it);
  }
}

namespace {
void add_field(std::vector<Node>& out, Node n, Field f) {
  Node c = field(n, f);
  if (!is_null(c)) out.push_back(c);
}
}  // namespace

void Analyzer::walk_statement(Node child, const SourceText& source, std::vector<Node>& walk_next) {
  const std::string_view text = source.text();
  switch (kind(child)) {
    case Kind::expression_statement: {
      Node first = first_named_child(child);
      if (is(first, Kind::call)) {
        if (auto mc = parse_method_call(text, first)) {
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
    case Kind::decorated_definition: {
      Node def = field(child, Field::definition);
      if (is(def, Kind::function_definition)) {
        if (auto body = process_function_like(child, source)) walk_next.push_back(*body);
      } else if (is(def, Kind::class_definition)) {
        process_class_definition(child, source, walk_next);
      }
      return;
    }
    case Kind::class_definition: process_class_definition(child, source, walk_next); return;
    case Kind::import_statement: process_import_statement(child, source); return;
    case Kind::import_from_statement: process_import_from_statement(child, source); return;
    case Kind::return_statement:
      if (collecting_returns) collect_return(child, source);
      return;
    case Kind::if_statement:
      add_field(walk_next, child, Field::consequence);
      for (Node c : Children(child)) {
        if (is(c, Kind::elif_clause)) add_field(walk_next, c, Field::consequence);
        if (is(c, Kind::else_clause)) add_field(walk_next, c, Field::body);
      }
      return;
    case Kind::for_statement:
      add_field(walk_next, child, Field::body);
      for (Node c : Children(child)) {
        if (is(c, Kind::else_clause)) add_field(walk_next, c, Field::body);
      }
      return;
    case Kind::while_statement: add_field(walk_next, child, Field::body); return;
    case Kind::try_statement:
      add_field(walk_next, child, Field::body);
      for (Node c : Children(child)) {
        const Kind k = kind(c);
        if (k == Kind::except_clause || k == Kind::except_group_clause || k == Kind::finally_clause) {
          for (Node b : Children(c)) {
            if (is(b, Kind::block)) walk_next.push_back(b);
          }
        } else if (k == Kind::else_clause) {
          add_field(walk_next, c, Field::body);
        }
      }
      return;
    case Kind::with_statement: add_field(walk_next, child, Field::body); return;
    case Kind::match_statement: {
      Node body = field(child, Field::body);
      if (is_null(body)) return;
      for (Node c : Children(body)) {
        if (is(c, Kind::case_clause)) add_field(walk_next, c, Field::consequence);
      }
      return;
    }
    default: return;
  }
}

void Analyzer::process_class_definition(Node node, const SourceText&, std::vector<Node>& walk_next) {
  if (is(node, Kind::decorated_definition)) {
    Node def = field(node, Field::definition);
    if (!is_null(def)) node = def;
  }
  if (!is(node, Kind::class_definition)) return;
  add_field(walk_next, node, Field::body);
}

void Analyzer::collect_return(Node node, const SourceText& source) {
  Node value = first_named_child(node);
  if (is_null(value)) return;
  if (is(value, Kind::expression_list)) {
    for (Node c : Children(value)) {
      if (auto s = schema_of_expression(c, source)) return_schemas.push_back(std::move(*s));
    }
    return;
  }
  if (auto s = schema_of_expression(value, source)) return_schemas.push_back(std::move(*s));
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

}  // namespace quorlex
