// The interface through which the analysis asks for a dataset's columns when
// the request does not list them; the dataset-schema service client is one.
#pragma once

#include <string>
#include <vector>

#include "common/result.hpp"
#include "common/schema.hpp"

namespace quorlex {

/// Where dataset schemas come from when the request does not list them (the
/// dataset-schema service client implements it).
class TableSchemaSource {
 public:
  virtual ~TableSchemaSource() = default;
  /// The columns of the dataset named by a path or resource id, or an error text.
  virtual Result<ColumnSchema> get_table_schema(const std::string& table) = 0;
  /// Called before each request is analyzed.
  virtual void begin_request() {}
  /// The tables that are about to be asked for one after the other; a source
  /// may start on all of them at once.
  virtual void prefetch(const std::vector<std::string>& /*tables*/) {}
  /// The columns a lookup of `table` would give now without asking anyone
  /// (from a cache still fresh); null when it would have to ask.
  virtual const ColumnSchema* cached_schema(const std::string& /*table*/) const { return nullptr; }
};

}  // namespace quorlex
