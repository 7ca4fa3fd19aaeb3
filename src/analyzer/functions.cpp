// Function definitions: when a body is walked, and the return schema of a
// call of a same-module function, found in the tree by name and walked once
// per call site in its own analyzer.
#include "analyzer/analyzer.hpp"
#include "syntax/parse_helpers.hpp"

namespace quorlex {

using namespace syntax;

std::optional<Node> Analyzer::process_function_like(Node node, const SourceText& source) {
  bool has_bindings = false;
  if (is(node, Kind::decorated_definition) && is(field(node, Field::definition), Kind::function_definition)) {
    bind_transform_df_inputs(node, source);
    has_bindings = !parse_transform_df_bindings(node, source.text()).empty();
  }
  Node fn = node;
  if (is(node, Kind::decorated_definition)) {
    fn = field(node, Field::definition);
    if (is_null(fn)) return std::nullopt;
  }
  if (!is(fn, Kind::function_definition) || !(collecting_returns || has_bindings)) return std::nullopt;
  Node body = field(fn, Field::body);
  if (is_null(body)) return std::nullopt;
  return body;
}

std::optional<Node> find_function_definition_in_suite(Node node, std::string_view source, std::string_view name) {
  // Class bodies are searched where the class stands (document order), with an
  // explicit stack of cursors so that deep class nesting costs no machine stack.
  std::vector<TSTreeCursor> stack;
  auto push = [&stack](Node n) {
    stack.push_back(ts_tree_cursor_new(n));
    if (!ts_tree_cursor_goto_first_child(&stack.back())) {
      ts_tree_cursor_delete(&stack.back());
      stack.pop_back();
    }
  };
  auto name_matches = [&](Node def) { return text(source, field(def, Field::name)) == name; };
  std::optional<Node> found;
  push(node);
  while (!stack.empty() && !found) {
    TSTreeCursor& top = stack.back();
    const Node c = ts_tree_cursor_current_node(&top);
    if (!ts_tree_cursor_goto_next_sibling(&top)) {
      ts_tree_cursor_delete(&top);
      stack.pop_back();
    }
    switch (kind(c)) {
      case Kind::class_definition: {
        Node body = field(c, Field::body);
        if (!is_null(body)) push(body);
        break;
      }
      case Kind::decorated_definition: {
        Node def = field(c, Field::definition);
        if (is(def, Kind::function_definition) && name_matches(def)) found = def;
        break;
      }
      case Kind::function_definition:
        if (name_matches(c)) found = c;
        break;
      default: break;
    }
  }
  for (auto& c : stack) ts_tree_cursor_delete(&c);
  return found;
}

namespace {

std::optional<std::string_view> first_parameter_name(std::string_view source, Node parameters) {
  for (Node c : Children(parameters)) {
    const Kind k = kind(c);
    Node id{};
    if (k == Kind::identifier) {
      id = c;
    } else if (k == Kind::typed_parameter) {
      for (Node cc : Children(c)) {
        if (is(cc, Kind::identifier)) {
          id = cc;
          break;
        }
      }
    } else if (k == Kind::default_parameter || k == Kind::typed_default_parameter) {
      Node name = field(c, Field::name);
      if (is(name, Kind::identifier)) id = name;
    }
    if (!is_null(id)) return text(source, id);
  }
  return std::nullopt;
}

}  // namespace

std::optional<ColumnSchema> Analyzer::instantiate_callee_return_schema(std::string_view callee,
                                                                       std::string_view argument,
                                                                       const SourceText& source) {
  if (!tree) return std::nullopt;
  auto def = find_function_definition_in_suite(ts_tree_root_node(tree.get()), source.text(), callee);
  if (!def) return std::nullopt;
  Node body = field(*def, Field::body);
  Node params = field(*def, Field::parameters);
  if (is_null(body) || is_null(params)) return std::nullopt;
  auto param = first_parameter_name(source.text(), params);
  if (!param) return std::nullopt;
  auto arg = variables.find(std::string(argument));
  if (arg == variables.end()) return std::nullopt;

  // Recursion and fan-out bounds.
  const uint32_t def_start = start_byte(*def);
  for (const auto& active : ctx_.callee_chain) {
    if (active.tree == tree.get() && active.definition_start == def_start) return std::nullopt;
  }
  if (ctx_.callee_chain.size() >= InstantiationLimits::kMaxChainDepth ||
      ctx_.instantiations >= InstantiationLimits::kMaxPerRequest) {
    return std::nullopt;
  }
  ++ctx_.instantiations;
  ctx_.callee_chain.push_back({tree.get(), def_start});

  Analyzer callee_analyzer(ctx_, document_directory);
  callee_analyzer.module_cache.base = &module_cache;
  callee_analyzer.variables = variables;
  callee_analyzer.variables.insert_or_assign(std::string(*param), arg->second);
  callee_analyzer.tree = tree;
  callee_analyzer.collecting_returns = true;
  callee_analyzer.process_suite(body, source);

  ctx_.callee_chain.pop_back();
  diagnostics.append_all(std::move(callee_analyzer.diagnostics));
  if (callee_analyzer.return_schemas.empty()) return std::nullopt;
  ColumnSchema merged;
  for (const auto& schema : callee_analyzer.return_schemas) {
    for (const auto& [name, dtype] : schema) merged.try_emplace(name, dtype);
  }
  return merged;
}

}  // namespace quorlex
