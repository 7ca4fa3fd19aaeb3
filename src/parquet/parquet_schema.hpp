// A Parquet file's schema as Spark dtype texts, read from its footer only.
#pragma once

#include <string>

#include "common/result.hpp"
#include "common/schema.hpp"

namespace quorlex::parquet {

/// One column per top-level field (a later field of the same name replaces an
/// earlier one), or the error text of the failure.
Result<ColumnSchema> read_parquet_schema(const std::string& path);

/// The same for footer bytes already in memory (the fuzz target uses it).
Result<ColumnSchema> schema_from_file_bytes(std::string_view file);

}  // namespace quorlex::parquet
