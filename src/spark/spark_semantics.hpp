// How one DataFrame method call changes a schema.
#pragma once

#include <string_view>

#include "common/schema.hpp"
#include "common/variables.hpp"
#include "service/diagnostics.hpp"
#include "spark/source_text.hpp"
#include "syntax/node.hpp"

namespace quorlex::spark {

/// The schema of receiver.method(arguments). `current` is the receiver's
/// schema or null when unknown; `variables` supplies the other side of join
/// and union. Recognised (any letter case): select, withColumn,
/// withColumnRenamed, drop, join, union, unionByName; every other method
/// copies the schema. Only missing-column diagnostics are appended.
ColumnSchema apply_dataframe_transform(const ColumnSchema* current, const Variables& variables,
                                       std::string_view receiver, std::string_view method, syntax::Node arguments,
                                       const SourceText& source, DiagnosticBuffer& diagnostics);

}  // namespace quorlex::spark
