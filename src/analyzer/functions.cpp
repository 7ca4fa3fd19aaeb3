// Function definitions: when a body is walked, and the return schema of a
// call of a same-module function, found in the tree by name and walked once
// per call site in its own analyzer.
#include "analyzer/analyzer.hpp"
#include "syntax/parse_helpers.hpp"
#include "syntax/statements.hpp"

namespace quorlex::analyzer {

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
  if (!is(fn, Kind::function_definition) || !(collecting_returns_ || has_bindings)) return std::nullopt;
  Node body = field(fn, Field::body);
  if (is_null(body)) return std::nullopt;
  return body;
}

namespace {

// Visits the definitions that a by-name search can find, in its order: module
// level functions, and methods of classes where the class stands (any class
// nesting). Sibling lists on an explicit stack, so deep class nesting costs
// no machine stack.
template <class Visit>
void for_each_findable_definition(const std::vector<Node>& top_level, Visit&& visit) {
  SiblingStack stack;
  stack.push_list(top_level);
  Node c;
  while (stack.next(c)) {
    switch (kind(c)) {
      case Kind::class_definition: {
        Node body = field(c, Field::body);
        if (!is_null(body)) stack.push_children(body);
        break;
      }
      case Kind::decorated_definition: {
        Node def = field(c, Field::definition);
        if (is(def, Kind::function_definition)) visit(def);
        break;
      }
      case Kind::function_definition: visit(c); break;
      default: break;
    }
  }
}

/// The name of the first parameter that has one (star parameters and
/// separators are passed over).
std::optional<std::string_view> first_parameter_name(std::string_view source, Node parameters) {
  for (Node c : Children(parameters)) {
    if (auto id = parameter_identifier(c)) return text(source, *id);
  }
  return std::nullopt;
}

}  // namespace

const std::vector<Node>& ParsedModule::top_level() const {
  if (!top_level_) {
    top_level_.emplace();
    append_children(tree_.root(), *top_level_);
  }
  return *top_level_;
}

std::optional<Node> ParsedModule::find_function(std::string_view source, std::string_view name) const {
  if (!functions_) {
    functions_.emplace();
    for_each_findable_definition(top_level(), [&](Node def) {
      if (auto t = text(source, field(def, Field::name))) functions_->try_emplace(std::string(*t), def);
    });
  }
  auto it = functions_->find(name);
  if (it == functions_->end()) return std::nullopt;
  return it->second;
}

std::optional<DataFrameSchema> Analyzer::instantiate_callee_return_schema(std::string_view callee,
                                                                          std::string_view argument,
                                                                          const SourceText& source) {
  if (!tree_) return std::nullopt;
  auto def = tree_->find_function(source.text(), callee);
  if (!def) return std::nullopt;
  Node body = field(*def, Field::body);
  Node params = field(*def, Field::parameters);
  if (is_null(body) || is_null(params)) return std::nullopt;
  auto param = first_parameter_name(source.text(), params);
  if (!param) return std::nullopt;
  const DataFrameSchema* arg = variables_.find(argument);
  if (arg == nullptr) return std::nullopt;

  const auto guard = session_.enter_callee(tree_->tree().identity(), start_byte(*def));
  if (!guard) return std::nullopt;
  Analyzer walk = for_callee(*this);
  walk.store(*param, *arg);
  walk.process_suite(body, source);
  diagnostics_.append_all(std::move(walk.diagnostics_));
  if (walk.return_schemas_.empty()) return std::nullopt;
  if (walk.return_schemas_.size() == 1) return std::move(walk.return_schemas_.front());
  // The union of every return's columns lists them all only if each return did.
  DataFrameSchema merged{{}, true};
  for (const auto& schema : walk.return_schemas_) {
    for (const auto& [name, dtype] : schema.columns) merged.columns.try_emplace(name, dtype);
    merged.complete = merged.complete && schema.complete;
  }
  return merged;
}

}  // namespace quorlex::analyzer
