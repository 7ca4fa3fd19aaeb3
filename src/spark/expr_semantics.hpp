// Spark types of column expressions (lit, col, literals, the function table)
// and the columns a select projects.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/schema.hpp"
#include "common/variables.hpp"
#include "common/diagnostics.hpp"
#include "syntax/source_text.hpp"
#include "syntax/parse_helpers.hpp"

namespace quorlex::spark {

using syntax::Node;
using syntax::StringLit;

/// The dtype of a withColumn expression; "UnknownType" when it cannot be told.
std::string withcolumn_rhs_dtype(std::string_view source, Node expr, const ColumnSchema& schema,
                                 DiagnosticBuffer& diagnostics);
std::optional<std::string> infer_expression_dtype(std::string_view source, Node n, const ColumnSchema& schema,
                                                  DiagnosticBuffer& diagnostics);
/// lit, col and the function table; appends the missing-column diagnostic for
/// a col('x') whose x the schema lacks.
std::optional<std::string> infer_call_dtype(std::string_view source, Node call, const ColumnSchema& schema,
                                            DiagnosticBuffer& diagnostics);
std::optional<std::string> dtype_for_lit_call(std::string_view source, Node call);
std::optional<std::string> literal_node_to_spark_dtype(std::string_view source, Node n);
std::optional<StringLit> referenced_column_for_col_like_call(std::string_view source, Node call);
std::optional<StringLit> first_string_arg_in_call(std::string_view source, Node call);
std::optional<std::string_view> call_function_leaf_name(std::string_view source, Node call);
std::optional<Node> first_positional_arg_node(Node call);

/// Peels .alias('x') suffixes: the node reached and the aliases, outermost first.
std::pair<Node, std::vector<StringLit>> peel_alias_suffixes(std::string_view source, Node n);

using Projection = std::pair<std::string, std::string>;

/// The schema a select produces; `schema` absent or empty selects untyped mode.
/// `all_named`, when given, is set to whether every argument's columns are in
/// the result or were reported missing (typed mode only), which is when the
/// result lists all the columns the select gives.
ColumnSchema apply_select_from_argument_list(const ColumnSchema* schema, const Variables& variables,
                                             std::string_view receiver, Node arguments, const SourceText& source,
                                             DiagnosticBuffer& diagnostics, bool* all_named = nullptr);
std::optional<Projection> select_projection_from_arg(std::string_view source, Node arg, const ColumnSchema& schema,
                                                     DiagnosticBuffer& diagnostics);
std::string effective_alias_name(const std::vector<StringLit>& aliases, std::string_view default_name);
std::optional<std::string_view> for_in_left_single_identifier(std::string_view source, Node clause);
std::optional<std::pair<std::string_view, std::string_view>> for_in_left_pattern_tuple(std::string_view source,
                                                                                       Node clause);

}  // namespace quorlex::spark
