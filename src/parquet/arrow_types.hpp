// Apache Arrow data types, as far as the schema conversion and the Spark
// type mapping need them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorlex::parquet {

struct ArrowField;

/// Arrow's time units, in the order of its schema encoding.
enum class ArrowTimeUnit : uint8_t { second, millisecond, microsecond, nanosecond };
/// Arrow's interval units, in the order of its schema encoding.
enum class ArrowIntervalUnit : uint8_t { year_month, day_time, month_day_nano };

struct ArrowType {
  enum class Id {
    null,
    boolean,
    int8,
    int16,
    int32,
    int64,
    uint8,
    uint16,
    uint32,
    uint64,
    float16,
    float32,
    float64,
    decimal32,
    decimal64,
    decimal128,
    decimal256,
    date32,
    date64,
    time32,
    time64,
    timestamp,
    duration,
    interval,
    utf8,
    large_utf8,
    utf8_view,
    binary,
    large_binary,
    binary_view,
    fixed_size_binary,
    list,
    large_list,
    list_view,
    large_list_view,
    fixed_size_list,
    struct_,
    map,
    union_,
    dictionary,
    run_end_encoded,
    unsupported,
  };
  Id id = Id::null;
  int32_t precision = 0;                            ///< decimals
  int32_t scale = 0;                                ///< decimals
  int32_t byte_width = 0;                           ///< fixed_size_binary
  int32_t list_size = 0;                            ///< fixed_size_list
  ArrowTimeUnit time_unit = ArrowTimeUnit::second;  ///< time32, time64, timestamp, duration
  bool has_timezone = false;                        ///< timestamp
  ArrowIntervalUnit interval_unit = ArrowIntervalUnit::year_month;
  /// list item, struct fields, map entries, union members, run-end-encoded (run_ends, values)
  std::vector<ArrowField> children;
  /// dictionary value type
  std::shared_ptr<ArrowType> value;

  static ArrowType of(Id id);
  bool is_list_like() const {
    return id == Id::list || id == Id::large_list || id == Id::list_view || id == Id::large_list_view ||
           id == Id::fixed_size_list;
  }
};

struct ArrowField {
  std::string name;
  bool nullable = true;
  ArrowType type;
};

inline ArrowType ArrowType::of(Id id) {
  ArrowType t;
  t.id = id;
  return t;
}

}  // namespace quorlex::parquet
