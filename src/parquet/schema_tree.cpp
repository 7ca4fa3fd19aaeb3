// Schema tree construction. Groups nest through num_children; primitive
// annotations are checked against their physical types.
#include "parquet/schema_tree.hpp"

#include <cmath>

#include "json/reader.hpp"

namespace quorlex::parquet {

namespace {

using K = LogicalType::Kind;

// Hostile footers can nest groups as deep as they are long; the tree is built
// recursively, so depth is bounded well above anything a real schema uses.
constexpr int kMaxDepth = 1000;

std::string err(const std::string& text) { return "Parquet error: " + text; }


/// A double as an int32 the way Rust's `as` converts: NaN is 0, out-of-range values saturate
/// (a plain cast would be undefined for the huge lengths a damaged footer can announce).
int32_t saturating_i32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}

std::optional<std::string> check_decimal(const SchemaNode& n) {
  switch (n.physical) {
    case PhysicalType::int32:
    case PhysicalType::int64:
    case PhysicalType::byte_array:
    case PhysicalType::fixed_len_byte_array: break;
    default: return err("DECIMAL can only annotate INT32, INT64, BYTE_ARRAY and FIXED_LEN_BYTE_ARRAY");
  }
  if (n.precision < 1) return err("Invalid DECIMAL precision: " + std::to_string(n.precision));
  if (n.scale < 0) return err("Invalid DECIMAL scale: " + std::to_string(n.scale));
  if (n.scale > n.precision) {
    return err("Invalid DECIMAL: scale (" + std::to_string(n.scale) + ") cannot be greater than precision (" +
               std::to_string(n.precision) + ")");
  }
  if (n.physical == PhysicalType::int32 && n.precision > 9) {
    return err("Cannot represent INT32 as DECIMAL with precision " + std::to_string(n.precision));
  }
  if (n.physical == PhysicalType::int64 && n.precision > 18) {
    return err("Cannot represent INT64 as DECIMAL with precision " + std::to_string(n.precision));
  }
  if (n.physical == PhysicalType::fixed_len_byte_array) {
    const int32_t max_precision = saturating_i32(std::floor(std::log10(std::pow(2.0, 8.0 * n.length - 1) - 1)));
    if (n.precision > max_precision) {
      return err("Cannot represent FIXED_LEN_BYTE_ARRAY as DECIMAL with length " + std::to_string(n.length) +
                 " and precision " + std::to_string(n.precision) + ". The max precision can only be " +
                 std::to_string(max_precision));
    }
  }
  return std::nullopt;
}

/// The primitive builder's checks, in its order.
std::optional<std::string> check_primitive(SchemaNode& n) {
  const std::string field = " for field '" + n.name + "'";
  if (n.physical == PhysicalType::fixed_len_byte_array && n.length < 0) {
    return err("Invalid FIXED_LEN_BYTE_ARRAY length: " + std::to_string(n.length) + field);
  }
  const ConvertedType declared = n.converted;
  if (n.logical) {
    const LogicalType& lt = *n.logical;
    if (declared != ConvertedType::none) {
      if (converted_from_logical(n.logical) != declared) {
        return err("Logical type " + logical_type_debug(lt) + " is incompatible with converted type " +
                   converted_type_name(declared) + field);
      }
    } else {
      n.converted = converted_from_logical(n.logical);
    }
    const PhysicalType p = n.physical;
    bool ok = false;
    switch (lt.kind) {
      case K::map:
      case K::list: return err(logical_type_debug(lt) + " cannot be applied to a primitive type" + field);
      case K::enum_: ok = p == PhysicalType::byte_array; break;
      case K::decimal:
        if (lt.scale != n.scale) {
          return err("DECIMAL logical type scale " + std::to_string(lt.scale) + " must match self.scale " +
                     std::to_string(n.scale) + field);
        }
        if (lt.precision != n.precision) {
          return err("DECIMAL logical type precision " + std::to_string(lt.precision) +
                     " must match self.precision " + std::to_string(n.precision) + field);
        }
        if (auto e = check_decimal(n)) return e;
        ok = true;
        break;
      case K::date: ok = p == PhysicalType::int32; break;
      case K::time:
        if (p == PhysicalType::int32 && lt.unit == TimeUnit::millis) {
          ok = true;
        } else if (p == PhysicalType::int64) {
          if (lt.unit == TimeUnit::millis) return err("Cannot use millisecond unit on INT64 type" + field);
          ok = true;
        }
        break;
      case K::timestamp: ok = p == PhysicalType::int64; break;
      case K::integer:
        ok = (p == PhysicalType::int32 && lt.bit_width <= 32) || (p == PhysicalType::int64 && lt.bit_width == 64);
        break;
      case K::unknown: ok = true; break;
      case K::string:
      case K::json:
      case K::bson:
      case K::geometry:
      case K::geography: ok = p == PhysicalType::byte_array; break;
      case K::variant: ok = false; break;
      case K::uuid:
        if (p == PhysicalType::fixed_len_byte_array) {
          if (n.length != 16) {
            return err("UUID cannot annotate field '" + n.name + "' because it is not a FIXED_LEN_BYTE_ARRAY(16) field");
          }
          ok = true;
        }
        break;
      case K::float16:
        if (p == PhysicalType::fixed_len_byte_array) {
          if (n.length != 2) {
            return err("FLOAT16 cannot annotate field '" + n.name + "' because it is not a FIXED_LEN_BYTE_ARRAY(2) field");
          }
          ok = true;
        }
        break;
      case K::other: ok = true; break;
    }
    if (!ok) {
      return err("Cannot annotate " + logical_type_debug(lt) + " from " + physical_type_name(p) + field);
    }
  }
  const std::string name(converted_type_name(declared));
  switch (declared) {
    case ConvertedType::none: break;
    case ConvertedType::utf8:
    case ConvertedType::bson:
    case ConvertedType::json:
      if (n.physical != PhysicalType::byte_array) {
        return err(name + " cannot annotate field '" + n.name + "' because it is not a BYTE_ARRAY field");
      }
      break;
    case ConvertedType::decimal:
      if (auto e = check_decimal(n)) return e;
      break;
    case ConvertedType::date:
    case ConvertedType::time_millis:
    case ConvertedType::uint_8:
    case ConvertedType::uint_16:
    case ConvertedType::uint_32:
    case ConvertedType::int_8:
    case ConvertedType::int_16:
    case ConvertedType::int_32:
      if (n.physical != PhysicalType::int32) {
        return err(name + " cannot annotate field '" + n.name + "' because it is not a INT32 field");
      }
      break;
    case ConvertedType::time_micros:
    case ConvertedType::timestamp_millis:
    case ConvertedType::timestamp_micros:
    case ConvertedType::uint_64:
    case ConvertedType::int_64:
      if (n.physical != PhysicalType::int64) {
        return err(name + " cannot annotate field '" + n.name + "' because it is not a INT64 field");
      }
      break;
    case ConvertedType::interval:
      if (n.physical != PhysicalType::fixed_len_byte_array || n.length != 12) {
        return err("INTERVAL cannot annotate field '" + n.name + "' because it is not a FIXED_LEN_BYTE_ARRAY(12) field");
      }
      break;
    case ConvertedType::enum_:
      if (n.physical != PhysicalType::byte_array) {
        return err("ENUM cannot annotate field '" + n.name + "' because it is not a BYTE_ARRAY field");
      }
      break;
    default: return err(name + " cannot be applied to primitive field '" + n.name + "'");
  }
  return std::nullopt;
}

struct Builder {
  const std::vector<SchemaElement>& elements;
  std::string error;

  bool fail(std::string text) {
    error = std::move(text);
    return false;
  }

  bool build(size_t index, int depth, size_t& next, SchemaNode& out) {
    const bool is_root = index == 0;
    if (depth > kMaxDepth) return fail(err("schema nesting exceeds " + std::to_string(kMaxDepth) + " levels"));
    if (index >= elements.size()) {
      return fail(err("Index out of bound, index = " + std::to_string(index) + ", len = " +
                      std::to_string(elements.size())));
    }
    const SchemaElement& e = elements[index];
    out.name = e.name;
    if (is_root && (!e.num_children || *e.num_children == 0)) {
      out.is_group = true;
      next = index + 1;
      return true;
    }
    out.converted = e.converted_type.value_or(ConvertedType::none);
    out.logical = e.logical_type;
    if (out.logical && out.logical->kind == K::integer) {
      const int bw = out.logical->bit_width;
      if (bw != 8 && bw != 16 && bw != 32 && bw != 64) {
        return fail(err("Bit width must be 8, 16, 32, or 64 for Integer logical type"));
      }
    }
    if (!e.num_children || *e.num_children == 0) {
      if (!e.repetition) return fail(err("Repetition level must be defined for a primitive type"));
      if (e.type) {
        out.is_group = false;
        out.repetition = e.repetition;
        out.physical = *e.type;
        out.length = e.type_length.value_or(-1);
        out.scale = e.scale.value_or(-1);
        out.precision = e.precision.value_or(-1);
        if (auto problem = check_primitive(out)) return fail(*problem);
      } else {
        out.is_group = true;
        if (!is_root) out.repetition = e.repetition;
        finish_group(out);
      }
      next = index + 1;
      return true;
    }
    const int32_t n = *e.num_children;
    if (n < 0) return fail("Parquet error: Integer overflow: out of range integral type conversion attempted");
    out.is_group = true;
    if (!is_root) out.repetition = e.repetition;
    size_t cursor = index + 1;
    for (int32_t k = 0; k < n; ++k) {
      SchemaNode child;
      if (!build(cursor, depth + 1, cursor, child)) return false;
      out.children.push_back(std::move(child));
    }
    if (!is_root && !e.repetition) return fail(err("Repetition level must be defined for non-root types"));
    finish_group(out);
    next = cursor;
    return true;
  }

  static void finish_group(SchemaNode& g) {
    if (g.logical && g.converted == ConvertedType::none) g.converted = converted_from_logical(g.logical);
  }
};

}  // namespace

ConvertedType converted_from_logical(const std::optional<LogicalType>& lt) {
  if (!lt) return ConvertedType::none;
  switch (lt->kind) {
    case K::string: return ConvertedType::utf8;
    case K::map: return ConvertedType::map;
    case K::list: return ConvertedType::list;
    case K::enum_: return ConvertedType::enum_;
    case K::decimal: return ConvertedType::decimal;
    case K::date: return ConvertedType::date;
    case K::time:
      return lt->unit == TimeUnit::millis ? ConvertedType::time_millis
             : lt->unit == TimeUnit::micros ? ConvertedType::time_micros
                                            : ConvertedType::none;
    case K::timestamp:
      return lt->unit == TimeUnit::millis ? ConvertedType::timestamp_millis
             : lt->unit == TimeUnit::micros ? ConvertedType::timestamp_micros
                                            : ConvertedType::none;
    case K::integer:
      switch (lt->bit_width) {
        case 8: return lt->is_signed ? ConvertedType::int_8 : ConvertedType::uint_8;
        case 16: return lt->is_signed ? ConvertedType::int_16 : ConvertedType::uint_16;
        case 32: return lt->is_signed ? ConvertedType::int_32 : ConvertedType::uint_32;
        case 64: return lt->is_signed ? ConvertedType::int_64 : ConvertedType::uint_64;
        default: return ConvertedType::none;
      }
    case K::json: return ConvertedType::json;
    case K::bson: return ConvertedType::bson;
    default: return ConvertedType::none;
  }
}

const char* time_unit_debug(TimeUnit u) {
  switch (u) {
    case TimeUnit::millis: return "MILLIS";
    case TimeUnit::micros: return "MICROS";
    case TimeUnit::nanos: return "NANOS";
  }
  return "";
}

namespace {

// Rust's Debug of Option<T>: "None" or "Some(<value>)".
template <class T, class Show>
std::string debug_option(const std::optional<T>& v, Show&& show) {
  return v ? "Some(" + show(*v) + ")" : std::string("None");
}

std::string algorithm_debug(int32_t a) {
  static const char* kNames[] = {"SPHERICAL", "VINCENTY", "THOMAS", "ANDOYER", "KARNEY"};
  if (a >= 0 && a < 5) return kNames[a];
  return "_Unknown(" + std::to_string(a) + ")";
}

}  // namespace

// The reference library keeps Time and Timestamp in one struct type, so both
// print as "TimestampType"; the texts are kept exactly as users see them there.
std::string logical_type_debug(const LogicalType& lt) {
  const auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
  const auto time_like = [&](const char* variant) {
    return std::string(variant) + "(TimestampType { is_adjusted_to_u_t_c: " + flag(lt.adjusted_to_utc) +
           ", unit: " + time_unit_debug(lt.unit) + " })";
  };
  const auto crs = [&] { return debug_option(lt.crs, [](const std::string& c) { return json::rust_debug_str(c); }); };
  switch (lt.kind) {
    case K::string: return "String";
    case K::map: return "Map";
    case K::list: return "List";
    case K::enum_: return "Enum";
    case K::decimal:
      return "Decimal(DecimalType { scale: " + std::to_string(lt.scale) + ", precision: " +
             std::to_string(lt.precision) + " })";
    case K::date: return "Date";
    case K::time: return time_like("Time");
    case K::timestamp: return time_like("Timestamp");
    case K::integer:
      return "Integer(IntType { bit_width: " + std::to_string(lt.bit_width) + ", is_signed: " + flag(lt.is_signed) +
             " })";
    case K::unknown: return "Unknown";
    case K::json: return "Json";
    case K::bson: return "Bson";
    case K::uuid: return "Uuid";
    case K::float16: return "Float16";
    case K::variant:
      return "Variant(VariantType { specification_version: " +
             debug_option(lt.specification_version, [](int8_t v) { return std::to_string(v); }) + " })";
    case K::geometry: return "Geometry(GeometryType { crs: " + crs() + " })";
    case K::geography:
      return "Geography(GeographyType { crs: " + crs() + ", algorithm: " + debug_option(lt.algorithm, algorithm_debug) +
             " })";
    case K::other: return "_Unknown { field_id: " + std::to_string(lt.field_id) + " }";
  }
  return "";
}

Result<SchemaNode> build_schema_tree(const std::vector<SchemaElement>& elements) {
  Builder b{elements, {}};
  std::vector<SchemaNode> roots;
  size_t index = 0;
  while (index < elements.size()) {
    SchemaNode node;
    if (!b.build(index, 0, index, node)) return Result<SchemaNode>::failure(b.error);
    roots.push_back(std::move(node));
  }
  if (roots.size() != 1) {
    return Result<SchemaNode>::failure(err("Expected exactly one root node, but found " + std::to_string(roots.size())));
  }
  if (!roots[0].is_group) return Result<SchemaNode>::failure(err("Expected root node to be a group type"));
  return std::move(roots[0]);
}

}  // namespace quorlex::parquet
