// The failure texts of a dataset-schema lookup, as users see them at the end
// of a transform input's warning. The short descriptions of the HTTP client's
// failures ("error sending request", ...) are those of the HTTP client the
// product's texts were written against, and are kept as they stand.
#pragma once

#include <string>
#include <string_view>

namespace quorlex::foundry::texts {

inline std::string by_path_request_failed(std::string_view why) {
  return "Foundry getByPath request failed: " + std::string(why);
}
inline std::string by_path_status(std::string_view status, std::string_view table) {
  return "Foundry getByPath returned " + std::string(status) + " for '" + std::string(table) + "'";
}
inline std::string by_path_json(std::string_view why) {
  return "Could not parse Foundry getByPath JSON: " + std::string(why);
}
inline std::string by_path_no_rid(std::string_view table) {
  return "Foundry getByPath response for '" + std::string(table) + "' does not include a dataset RID";
}
inline std::string schema_request_failed(std::string_view why) { return "Foundry request failed: " + std::string(why); }
inline std::string schema_status(std::string_view status, std::string_view rid) {
  return "Foundry schema endpoint returned " + std::string(status) + " for '" + std::string(rid) + "'";
}
inline std::string schema_json(std::string_view why) {
  return "Could not parse Foundry schema JSON: " + std::string(why);
}
inline std::string schema_unrecognized(std::string_view rid) {
  return "Foundry schema response for '" + std::string(rid) + "' does not contain recognizable fields";
}

// The HTTP client's short descriptions; " for url (...)" follows when the URL is known.
inline constexpr std::string_view kBuilderError = "builder error";
inline constexpr std::string_view kSendError = "error sending request";
inline constexpr std::string_view kRedirectError = "error following redirect";
inline constexpr std::string_view kBodyError = "request or response body error";
inline constexpr std::string_view kDecodeError = "error decoding response body";

}  // namespace quorlex::foundry::texts
