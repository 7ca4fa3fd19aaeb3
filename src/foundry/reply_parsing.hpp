// Reading the dataset service's JSON replies: the dataset id of a
// resource-by-path reply and the columns of a schema reply.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/schema.hpp"
#include "json/value.hpp"

namespace quorlex::foundry {

/// What every dataset resource id begins with (exact, case-sensitive).
inline constexpr std::string_view kDatasetRidPrefix = "ri.foundry.main.dataset.";

/// The dataset resource id of a resource reply: "rid", else "resource"."rid",
/// when it begins with "ri.foundry.main.dataset.".
std::optional<std::string> read_resource_rid(const json::Value& reply);

/// The columns of a schema reply: the first field list found in the reply
/// itself, "schema", "dataSchema", "datasetSchema" or "value". An empty list
/// found counts as found.
std::optional<ColumnSchema> read_schema_reply(const json::Value& reply);

/// "fieldSchemaList", else "fields", else the value itself as an array.
std::optional<ColumnSchema> try_parse_schema_object(const json::Value& value);

/// Field entries to columns; entries without a usable name are skipped.
ColumnSchema schema_from_fields(const std::vector<json::Value>& entries);

/// A service type text as dtype text: DECIMAL... passes through as sent,
/// known names map to Spark types, anything else is "UnknownType".
std::string map_foundry_type(std::string_view type_text);

}  // namespace quorlex::foundry
