// The schema values every subsystem passes around.
#pragma once

#include <map>
#include <string>

namespace quorlex {

/// Column name -> dtype text ("StringType", "DecimalType(10,2)", ...). Ordered
/// byte-wise, which is the order a reply lists columns in.
using ColumnSchema = std::map<std::string, std::string, std::less<>>;

/// One DataFrame's schema as the analysis knows it. A complete schema lists
/// every column the frame has (it came from something that lists them, or a
/// rule derived it from complete schemas only), so a name it lacks does not
/// exist. A partial one lists columns the frame is known to have and nothing
/// more: no column can be reported missing from it.
struct DataFrameSchema {
  ColumnSchema columns;
  bool complete = false;
  friend bool operator==(const DataFrameSchema&, const DataFrameSchema&) = default;
};

/// Variable name -> that variable's schema, one per analyzer.
using VariableSchemas = std::map<std::string, DataFrameSchema, std::less<>>;

}  // namespace quorlex
