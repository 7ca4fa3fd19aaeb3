// Arrow type -> Spark dtype text. Nested types collapse to their bare names.
#include "parquet/arrow_types.hpp"

namespace quorlex::parquet {

namespace {

std::string base_text(const ArrowType& t) {
  using Id = ArrowType::Id;
  switch (t.id) {
    case Id::null: return "NullType";
    case Id::boolean: return "BooleanType";
    case Id::int8: return "ByteType";
    case Id::int16: return "ShortType";
    case Id::int32: return "IntegerType";
    case Id::int64:
    case Id::uint8:
    case Id::uint16:
    case Id::uint32:
    case Id::uint64: return "LongType";
    case Id::float16:
    case Id::float32: return "FloatType";
    case Id::float64: return "DoubleType";
    case Id::decimal32:
    case Id::decimal64:
    case Id::decimal128:
    case Id::decimal256:
      return "DecimalType(" + std::to_string(t.precision) + "," + std::to_string(t.scale) + ")";
    case Id::date32:
    case Id::date64: return "DateType";
    case Id::timestamp:
    case Id::time32:
    case Id::time64: return "TimestampType";
    case Id::duration: return "LongType";
    case Id::interval: return "StringType";
    case Id::utf8:
    case Id::large_utf8:
    case Id::utf8_view: return "StringType";
    case Id::binary:
    case Id::large_binary:
    case Id::binary_view:
    case Id::fixed_size_binary: return "BinaryType";
    case Id::list:
    case Id::large_list:
    case Id::list_view:
    case Id::large_list_view:
    case Id::fixed_size_list: return "ArrayType";
    case Id::struct_: return "StructType";
    case Id::map: return "MapType";
    case Id::union_: return "StringType";
    case Id::dictionary: return t.value ? base_text(*t.value) : "UnknownType";
    case Id::run_end_encoded: return t.children.size() == 2 ? base_text(t.children[1].type) : "UnknownType";
    case Id::unsupported: return "UnknownType";
  }
  return "UnknownType";
}

}  // namespace

std::string arrow_to_spark_dtype(const ArrowType& type, bool nullable) {
  std::string base = base_text(type);
  if (nullable && base != "NullType") base += " (nullable)";
  return base;
}

}  // namespace quorlex::parquet
