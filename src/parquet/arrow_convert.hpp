// The standard Parquet-to-Arrow schema conversion, with an optional Arrow
// schema (from the "ARROW:schema" footer entry) as a hint for the types.
#pragma once

#include <optional>
#include <vector>

#include "common/result.hpp"
#include "parquet/arrow_types.hpp"
#include "parquet/schema_tree.hpp"

namespace quorlex::parquet {

/// The top-level Arrow fields of the schema. With a hint that does not fit
/// the Parquet schema the conversion fails; the caller then converts again
/// without it.
Result<std::vector<ArrowField>> parquet_to_arrow(const SchemaNode& root, const std::vector<ArrowField>* hint);

}  // namespace quorlex::parquet
