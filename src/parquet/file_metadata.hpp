// The parts of a Parquet footer the schema needs: the flattened schema
// elements and the key-value metadata. Every other footer field is skipped.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace quorlex::parquet {

enum class PhysicalType { boolean = 0, int32, int64, int96, float_, double_, byte_array, fixed_len_byte_array };
enum class Repetition { required = 0, optional, repeated };
/// The Parquet converted types; `none` is the absence of one.
enum class ConvertedType {
  utf8 = 0,
  map,
  map_key_value,
  list,
  enum_,
  decimal,
  date,
  time_millis,
  time_micros,
  timestamp_millis,
  timestamp_micros,
  uint_8,
  uint_16,
  uint_32,
  uint_64,
  int_8,
  int_16,
  int_32,
  int_64,
  json,
  bson,
  interval,
  none = 100,
};
const char* converted_type_name(ConvertedType t);
const char* physical_type_name(PhysicalType t);

enum class TimeUnit { millis, micros, nanos };

struct LogicalType {
  enum class Kind {
    string,
    map,
    list,
    enum_,
    decimal,
    date,
    time,
    timestamp,
    integer,
    unknown,
    json,
    bson,
    uuid,
    float16,
    variant,
    geometry,
    geography,
    other,
  };
  Kind kind = Kind::other;
  int32_t scale = 0, precision = 0;       // decimal
  bool adjusted_to_utc = false;           // time, timestamp
  TimeUnit unit = TimeUnit::millis;       // time, timestamp
  int8_t bit_width = 0;                   // integer
  bool is_signed = false;                 // integer
  std::optional<int8_t> variant_version;  // variant: its encoding version
  std::optional<std::string> crs;         // geometry, geography
  std::optional<int32_t> algorithm;       // geography
  int16_t field_id = 0;                   // other: the union member this reader does not know
};

struct SchemaElement {
  std::optional<PhysicalType> type;
  std::optional<int32_t> type_length;
  std::optional<Repetition> repetition;
  std::string name;
  std::optional<int32_t> num_children;
  std::optional<ConvertedType> converted_type;
  std::optional<int32_t> scale, precision, field_id;
  std::optional<LogicalType> logical_type;
};

struct KeyValue {
  std::string key;  ///< raw bytes; checked as UTF-8 once the schema is built
  std::optional<std::string> value;
};

struct FooterMetadata {
  std::vector<SchemaElement> schema;
  std::vector<KeyValue> key_value_metadata;
};

/// The value of the first "ARROW:schema" entry that has one, after checking
/// that every key and value is UTF-8 (the external error text otherwise).
Result<std::optional<std::string>> arrow_schema_entry(const FooterMetadata& footer);

/// Decodes the Thrift FileMetaData: the schema (field 2) and key-value
/// metadata (field 5) by the types the format gives them; every other field
/// is skipped by its wire type without being interpreted.
Result<FooterMetadata> decode_file_metadata(std::string_view bytes);

/// The largest footer metadata this reader takes in. Real footers are
/// kilobytes to tens of megabytes (a wide table with thousands of row
/// groups); a length beyond this is damage or hostility, and reading it would
/// hold that much memory for nothing.
inline constexpr uint64_t kMaxFooterBytes = uint64_t{256} << 20;

/// Checks the last 8 bytes of a file of `file_size` bytes (size, magic,
/// announced metadata length, encryption) and gives the metadata length.
Result<uint64_t> check_footer_tail(const unsigned char* tail, uint64_t file_size);

/// Opens the file and reads only its footer.
Result<FooterMetadata> read_footer(const std::string& path);

}  // namespace quorlex::parquet
