// The schema values every subsystem passes around.
#pragma once

#include <map>
#include <string>

namespace quorlex {

/// Column name -> dtype text ("StringType", "DecimalType(10,2)", ...). Ordered
/// byte-wise, which is the order a reply lists columns in.
using ColumnSchema = std::map<std::string, std::string, std::less<>>;

/// Variable name -> that variable's schema, one per analyzer.
using VariableSchemas = std::map<std::string, ColumnSchema, std::less<>>;

}  // namespace quorlex
