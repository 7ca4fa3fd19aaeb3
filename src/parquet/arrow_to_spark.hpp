// Arrow data types written as Spark dtype texts.
#pragma once

#include <string>

#include "parquet/arrow_types.hpp"

namespace quorlex::parquet {

/// The Spark dtype text of an Arrow type; " (nullable)" is appended for a
/// nullable field unless the base text is "NullType".
std::string arrow_to_spark_dtype(const ArrowType& type, bool nullable);

}  // namespace quorlex::parquet
