// Compact JSON output.
#pragma once

#include <string>
#include <string_view>

namespace quorlex::json {

/// Appends the text as a JSON string: quote, backslash and control characters
/// escaped, everything else as UTF-8. Ill-formed UTF-8 becomes U+FFFD, so the
/// reply line is always valid JSON text.
void write_string(std::string& out, std::string_view text);

}  // namespace quorlex::json
