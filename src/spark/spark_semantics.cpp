// DataFrame method rules, one small function per method family.
#include "spark/spark_semantics.hpp"

#include "service/messages.hpp"
#include "spark/expr_semantics.hpp"

namespace quorlex::spark {

using namespace syntax;

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

ColumnSchema copy_of(const ColumnSchema* current) { return current ? *current : ColumnSchema{}; }

ColumnSchema with_column(const ColumnSchema* current, Node arguments, std::string_view source,
                         const std::vector<StringLit>& literals, DiagnosticBuffer& diagnostics) {
  static const ColumnSchema kEmpty;
  const auto positional = positional_named_children(arguments);
  std::string dtype = "UnknownType";
  if (positional.size() >= 2) {
    dtype = withcolumn_rhs_dtype(source, positional[1], current ? *current : kEmpty, diagnostics);
  }
  ColumnSchema out = copy_of(current);
  if (!literals.empty()) out.insert_or_assign(literals.front().value, std::move(dtype));
  return out;
}

ColumnSchema with_column_renamed(const ColumnSchema* current, const std::vector<StringLit>& literals,
                                 DiagnosticBuffer& diagnostics) {
  if (current == nullptr || current->empty()) return {};
  ColumnSchema out = *current;
  if (literals.empty()) return out;
  const StringLit& old_name = literals.front();
  auto it = out.find(old_name.value);
  if (it == out.end()) {
    diagnostics.push(msg::missing_column(old_name.value), old_name.range);
    return out;
  }
  std::string dtype = std::move(it->second);
  out.erase(it);
  if (literals.size() >= 2) out.insert_or_assign(literals[1].value, std::move(dtype));
  return out;
}

ColumnSchema drop(const ColumnSchema* current, const std::vector<StringLit>& literals,
                  DiagnosticBuffer& diagnostics) {
  if (current == nullptr || current->empty()) return {};
  ColumnSchema out = *current;
  for (const auto& lit : literals) {
    if (current->count(lit.value)) {
      out.erase(lit.value);
    } else {
      diagnostics.push(msg::missing_column(lit.value), lit.range);
    }
  }
  return out;
}

ColumnSchema merge(const ColumnSchema* current, const Variables& variables, Node arguments,
                   std::string_view source) {
  ColumnSchema out = copy_of(current);
  if (auto other = first_positional_arg_identifier(source, arguments)) {
    if (const ColumnSchema* right = variables.find(*other)) {
      for (const auto& [name, dtype] : *right) out.insert_or_assign(name, dtype);
    }
  }
  return out;
}

}  // namespace

ColumnSchema apply_dataframe_transform(const ColumnSchema* current, const Variables& variables,
                                       std::string_view receiver, std::string_view method, Node arguments,
                                       const SourceText& src, DiagnosticBuffer& diagnostics) {
  const std::string name = lower(method);
  const std::string_view source = src.text();
  if (name == "select") {
    return apply_select_from_argument_list(current, variables, receiver, arguments, src, diagnostics);
  }
  if (name == "join" || name == "union" || name == "unionbyname") return merge(current, variables, arguments, source);
  if (name != "withcolumn" && name != "withcolumnrenamed" && name != "drop") return copy_of(current);
  // withColumn reads only the first literal and withColumnRenamed the first two.
  if (name == "withcolumn") return with_column(current, arguments, source, first_string_literals(source, arguments, 1), diagnostics);
  if (name == "withcolumnrenamed") {
    return with_column_renamed(current, first_string_literals(source, arguments, 2), diagnostics);
  }
  return drop(current, string_literals_in_subtree(source, arguments), diagnostics);
}

}  // namespace quorlex::spark
