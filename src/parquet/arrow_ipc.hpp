// Decoding of the Arrow schema that Arrow-based writers store in the footer
// under "ARROW:schema" (a base64 Arrow IPC schema message).
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "parquet/arrow_types.hpp"

namespace quorlex::parquet {

/// The top-level fields of the encoded schema; absent when the text is not
/// base64, the message does not verify, or it holds no schema.
std::optional<std::vector<ArrowField>> decode_arrow_schema_hint(std::string_view base64);

/// Standard base64 with padding; absent for anything else.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace quorlex::parquet
