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
    has_bindings = bind_transform_df_inputs(node, source);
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

namespace {

// Visits the definitions that a by-name search can find, in its order: module
// level functions, and methods of classes where the class stands (any class
// nesting). Stops when `visit` returns true. Cursors on an explicit stack, so
// deep class nesting costs no machine stack.
template <class Visit>
void for_each_findable_definition(Node node, Visit&& visit) {
  std::vector<TSTreeCursor> stack;
  auto push = [&stack](Node n) {
    stack.push_back(acquire_cursor(n));
    if (!ts_tree_cursor_goto_first_child(&stack.back())) {
      release_cursor(stack.back());
      stack.pop_back();
    }
  };
  push(node);
  bool done = false;
  while (!stack.empty() && !done) {
    TSTreeCursor& top = stack.back();
    const Node c = ts_tree_cursor_current_node(&top);
    if (!ts_tree_cursor_goto_next_sibling(&top)) {
      release_cursor(top);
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
        if (is(def, Kind::function_definition)) done = visit(def);
        break;
      }
      case Kind::function_definition: done = visit(c); break;
      default: break;
    }
  }
  for (auto& c : stack) release_cursor(c);
}

}  // namespace

std::optional<Node> ParsedModule::find_function(std::string_view source, std::string_view name) const {
  // The module is indexed once, so a module with thousands of call sites stays linear.
  if (!functions_) {
    functions_.emplace();
    for_each_findable_definition(ts_tree_root_node(tree.get()), [&](Node def) {
      if (auto t = text(source, field(def, Field::name))) functions_->try_emplace(std::string(*t), def);
      return false;
    });
  }
  auto it = functions_->find(name);
  if (it == functions_->end()) return std::nullopt;
  return it->second;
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

std::optional<DataFrameSchema> Analyzer::instantiate_callee_return_schema(std::string_view callee,
                                                                          std::string_view argument,
                                                                          const SourceText& source) {
  if (!tree) return std::nullopt;
  auto def = tree->find_function(source.text(), callee);
  if (!def) return std::nullopt;
  Node body = field(*def, Field::body);
  Node params = field(*def, Field::parameters);
  if (is_null(body) || is_null(params)) return std::nullopt;
  auto param = first_parameter_name(source.text(), params);
  if (!param) return std::nullopt;
  const DataFrameSchema* arg = variables.find(argument);
  if (arg == nullptr) return std::nullopt;

  // Recursion and fan-out bounds.
  const uint32_t def_start = start_byte(*def);
  for (const auto& active : ctx_.callee_chain) {
    if (active.tree == tree->tree.get() && active.definition_start == def_start) return std::nullopt;
  }
  if (ctx_.callee_chain.size() >= InstantiationLimits::kMaxChainDepth ||
      ctx_.instantiations >= InstantiationLimits::kMaxPerRequest) {
    return std::nullopt;
  }
  ++ctx_.instantiations;
  ctx_.callee_chain.push_back({tree->tree.get(), def_start});

  Analyzer callee_analyzer(ctx_, document_directory);
  callee_analyzer.module_cache.base = &module_cache;
  callee_analyzer.variables = Variables(&variables);
  callee_analyzer.variables.store(std::string(*param), *arg);
  callee_analyzer.tree = tree;
  callee_analyzer.collecting_returns = true;
  callee_analyzer.process_suite(body, source);

  ctx_.callee_chain.pop_back();
  diagnostics.append_all(std::move(callee_analyzer.diagnostics));
  if (callee_analyzer.return_schemas.empty()) return std::nullopt;
  // The union of every return's columns lists them all only if each return did.
  DataFrameSchema merged{{}, true};
  for (const auto& schema : callee_analyzer.return_schemas) {
    for (const auto& [name, dtype] : schema.columns) merged.columns.try_emplace(name, dtype);
    merged.complete = merged.complete && schema.complete;
  }
  return merged;
}

}  // namespace quorlex
