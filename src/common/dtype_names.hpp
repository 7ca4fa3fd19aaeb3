// The Spark data type texts the system writes. Every text that enters from a
// file, the service or a type rule is one of these, a decimal text, or (for
// the request's own schemas) whatever the request says.
#pragma once

#include <string>
#include <string_view>

namespace quorlex::dtypes {

inline constexpr std::string_view kNull = "NullType";
inline constexpr std::string_view kBoolean = "BooleanType";
inline constexpr std::string_view kByte = "ByteType";
inline constexpr std::string_view kShort = "ShortType";
inline constexpr std::string_view kInteger = "IntegerType";
inline constexpr std::string_view kLong = "LongType";
inline constexpr std::string_view kFloat = "FloatType";
inline constexpr std::string_view kDouble = "DoubleType";
inline constexpr std::string_view kDate = "DateType";
inline constexpr std::string_view kTimestamp = "TimestampType";
inline constexpr std::string_view kString = "StringType";
inline constexpr std::string_view kBinary = "BinaryType";
inline constexpr std::string_view kArray = "ArrayType";
inline constexpr std::string_view kStruct = "StructType";
inline constexpr std::string_view kMap = "MapType";
/// A column whose type cannot be told.
inline constexpr std::string_view kUnknown = "UnknownType";
/// Appended to a nullable Parquet column's text.
inline constexpr std::string_view kNullableMark = " (nullable)";

/// "DecimalType(p,s)".
inline std::string decimal(int precision, int scale) {
  return "DecimalType(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
}

}  // namespace quorlex::dtypes
