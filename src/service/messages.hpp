// Every text the system shows to users, in one place for code and tests.
#pragma once

#include <string>
#include <string_view>

namespace quorlex::msg {

inline constexpr std::string_view kParseFailed = "Failed to parse Python source";
/// The reply to a request whose analysis ran out of memory (the process goes on).
inline constexpr std::string_view kOutOfMemory = "the request could not be answered: out of memory";

inline std::string missing_column(std::string_view column) {
  return "Column '" + std::string(column) + "' does not exist in DataFrame schema";
}
inline std::string parquet_unresolved(std::string_view path) {
  return "Could not resolve Parquet path '" + std::string(path) +
         "' (set workspace folder or use an absolute path)";
}
inline std::string parquet_not_a_file(std::string_view path) {
  return "Parquet path is not a file: " + std::string(path);
}
inline std::string parquet_unreadable(std::string_view path, std::string_view error) {
  return "Could not read Parquet schema from '" + std::string(path) + "': " + std::string(error);
}
inline std::string transform_input_unconfigured(std::string_view param, std::string_view table) {
  return "Warning: Could not resolve schema for @transform_df input '" + std::string(param) + "' (table '" +
         std::string(table) + "'). Set datasets metadata or configure FOUNDRY_TOKEN + FOUNDRY_API_URL.";
}
inline std::string transform_input_failed(std::string_view param, std::string_view table, std::string_view error) {
  return "Warning: Could not resolve schema for @transform_df input '" + std::string(param) + "' (table '" +
         std::string(table) + "'): " + std::string(error);
}

}  // namespace quorlex::msg
