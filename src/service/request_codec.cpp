// Request decoding. A request is an object, or an array holding the fields
// in order (trailing ones may be left out); fields default when absent, a
// repeated key is a fault, unknown keys are skipped unread, and a dataset's
// columns are a list of names or else a map of name to type. Each fault is
// reported where the JSON reader stands when it notices it, so the order of
// the checks below is part of the reply.
#include <array>

#include "common/dtype_names.hpp"
#include "json/reader.hpp"
#include "service/request.hpp"

namespace quorlex::service {

std::vector<std::pair<std::string, std::string>> DatasetColumnsSpec::into_column_dtypes() const {
  std::vector<std::pair<std::string, std::string>> out;
  if (const auto* names = std::get_if<std::vector<std::string>>(&spec)) {
    out.reserve(names->size());
    for (const auto& n : *names) out.emplace_back(n, std::string(dtypes::kUnknown));
  } else {
    const auto& map = std::get<std::map<std::string, std::string>>(spec);
    out.assign(map.begin(), map.end());
  }
  return out;
}

ColumnSchema DatasetColumnsSpec::to_schema() const { return ColumnSchema::from_entries(into_column_dtypes()); }

namespace {

using json::Reader;

constexpr std::array<std::string_view, 6> kFields = {"source",       "datasets",     "assumptions", "workspace_folders",
                                                     "document_uri", "document_path"};

/// A map of string keys whose values `value` reads; repeated keys: last wins.
template <class ReadValue>
bool read_string_map(Reader& r, std::string_view expected, ReadValue&& value) {
  return r.deserialize_map(expected, [&] {
    bool first = true;
    for (;;) {
      bool has = false;
      if (!r.has_next_key(first, has)) return false;
      if (!has) return true;
      r.eat();
      std::string key;
      if (!r.parse_str(key)) return false;
      if (!r.parse_object_colon()) return false;
      if (!value(std::move(key))) return false;
    }
  });
}

bool read_string_list(Reader& r, std::vector<std::string>& out) {
  return r.deserialize_seq("a sequence", [&] {
    bool first = true;
    for (;;) {
      bool has = false;
      if (!r.has_next_element(first, has)) return false;
      if (!has) return true;
      std::string s;
      if (!r.deserialize_string(s)) return false;
      out.push_back(std::move(s));
    }
  });
}

/// The column spec is read whole as generic JSON first (with every syntax,
/// range and depth check), then matched against the list form and the map form.
bool read_columns_spec(Reader& r, DatasetColumnsSpec& out) {
  json::Value v;
  if (!r.parse_any(v)) return false;
  if (v.is_array()) {
    std::vector<std::string> names;
    bool all_strings = true;
    for (auto& e : v.array) {
      if (!e.is_string()) {
        all_strings = false;
        break;
      }
      names.push_back(std::move(e.string));
    }
    if (all_strings) {
      out.order = names;
      out.spec = std::move(names);
      return true;
    }
  } else if (v.is_object()) {
    std::map<std::string, std::string> map;
    bool all_strings = true;
    for (auto& [k, e] : v.object) {
      if (!e.is_string()) {
        all_strings = false;
        break;
      }
      if (map.insert_or_assign(k, std::move(e.string)).second) out.order.push_back(k);
    }
    if (all_strings) {
      out.spec = std::move(map);
      return true;
    }
  }
  return r.fail_late("data did not match any variant of untagged enum DatasetColumnsSpec");
}

/// The analysis mode's members, read leniently: a member of another shape
/// is skipped like any unknown key, so that it changes no reply of the
/// default mode (its syntax was checked where it stands).
void read_mode_member(std::string_view key, std::string_view text, Request& req) {
  Reader sub(text);
  sub.limit_values(64);
  json::Value v;
  if (!sub.parse_any(v)) return;
  if (key == "analysis") {
    if (v.is_string() && v.string == "extended") req.extended = true;
    if (v.is_string() && v.string == "spec") req.extended = false;
    return;
  }
  if (const json::Value* ansi = v.member("ansi"); ansi != nullptr && ansi->kind == json::Value::Kind::Bool) {
    req.ansi = ansi->boolean;
  }
}

bool read_field(Reader& r, size_t field, Request& req, json::StringMemo* memo) {
  switch (field) {
    case 0: return r.deserialize_string(req.source, memo);
    case 1:
      return read_string_map(r, "a map", [&](std::string key) {
        DatasetColumnsSpec spec;
        if (!read_columns_spec(r, spec)) return false;
        req.dataset_order.insert_or_assign(key, std::move(spec.order));
        req.datasets.insert_or_assign(std::move(key), spec.to_schema());
        return true;
      });
    case 2:
      return read_string_map(r, "a map", [&](std::string var) {
        ColumnSchema::Entries columns;
        if (!read_string_map(r, "a map", [&](std::string col) {
              std::string dtype;
              if (!r.deserialize_string(dtype)) return false;
              columns.emplace_back(std::move(col), std::move(dtype));
              return true;
            })) {
          return false;
        }
        req.assumptions.insert_or_assign(std::move(var), ColumnSchema::from_entries(std::move(columns)));
        return true;
      });
    case 3: return read_string_list(r, req.workspace_folders);
    case 4: return r.deserialize_string(req.document_uri);
    default: return r.deserialize_string(req.document_path);
  }
}

bool visit_map(Reader& r, Request& req, json::StringMemo* memo) {
  std::array<bool, 6> seen{};
  bool first = true;
  for (;;) {
    bool has = false;
    if (!r.has_next_key(first, has)) return false;
    if (!has) break;
    r.eat();
    std::string key;
    if (!r.parse_str(key)) return false;
    size_t field = kFields.size();
    for (size_t k = 0; k < kFields.size(); ++k) {
      if (key == kFields[k]) field = k;
    }
    if (field == kFields.size()) {
      if (!r.parse_object_colon()) return false;
      r.parse_whitespace();
      const size_t start = r.offset();
      if (!r.ignore_value()) return false;
      if (key == "analysis" || key == "spark") read_mode_member(key, r.text(start), req);
      continue;
    }
    if (seen[field]) return r.fail_late("duplicate field `" + std::string(kFields[field]) + "`");
    if (!r.parse_object_colon()) return false;
    if (!read_field(r, field, req, memo)) return false;
    seen[field] = true;
  }
  if (!seen[0]) return r.fail_late("missing field `source`");
  return true;
}

bool visit_seq(Reader& r, Request& req, json::StringMemo* memo) {
  bool first = true;
  for (size_t field = 0; field < kFields.size(); ++field) {
    bool has = false;
    if (!r.has_next_element(first, has)) return false;
    if (!has) {
      if (field == 0) return r.fail_late("invalid length 0, expected struct Request with 6 elements");
      return true;
    }
    if (!read_field(r, field, req, memo)) return false;
  }
  return true;
}

}  // namespace

Result<Request> decode_request(std::string_view line, json::StringMemo* source_memo) {
  Reader r(line);
  Request req;
  const bool ok = r.deserialize_struct(
      "struct Request", [&] { return visit_seq(r, req, source_memo); }, [&] { return visit_map(r, req, source_memo); });
  if (!ok || !r.end()) return Result<Request>::failure(r.fault().describe());
  return req;
}

}  // namespace quorlex::service
