// The records that cross the process boundary: what the editor asks and how
// a dataset's columns are described.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/result.hpp"
#include "common/schema.hpp"

namespace quorlex::json {
struct StringMemo;
}  // namespace quorlex::json

namespace quorlex::service {

/// Known columns of one dataset: a list of names (types unknown) or a map of
/// name to dtype text.
struct DatasetColumnsSpec {
  std::variant<std::vector<std::string>, std::map<std::string, std::string>> spec;
  /// The names as the request lists them (a map's keys in document order, each once).
  std::vector<std::string> order;

  /// The (column name, dtype text) pairs: "UnknownType" for each listed name,
  /// or the map's entries unchanged.
  std::vector<std::pair<std::string, std::string>> into_column_dtypes() const;
  /// The pairs inserted one by one into a fresh schema.
  ColumnSchema to_schema() const;
};

struct Request {
  std::string source;
  /// Each dataset's columns, decoded from its DatasetColumnsSpec once.
  std::map<std::string, ColumnSchema, std::less<>> datasets;
  std::map<std::string, ColumnSchema> assumptions;
  std::vector<std::string> workspace_folders;
  std::string document_uri;
  std::string document_path;
  /// Each dataset's column names in the order the request lists them.
  std::map<std::string, std::vector<std::string>, std::less<>> dataset_order;
  /// "analysis": "extended" (true) or "spec" (false); absent otherwise.
  std::optional<bool> extended;
  /// "spark": {"ansi": true}.
  bool ansi = false;
};

/// Decodes one trimmed request line (any bytes). The error is the fault text
/// with its position, as the error reply shows it. With `source_memo` (the
/// previous line's source, which this call replaces), only what differs from
/// that source is decoded; the result is the same.
Result<Request> decode_request(std::string_view line, json::StringMemo* source_memo = nullptr);

}  // namespace quorlex::service
