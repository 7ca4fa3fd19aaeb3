// The optional dataset-schema service client: configuration from the
// environment, lookup of a dataset's columns by path or resource id, and a
// time-limited cache that serves every request of the process.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "analyzer/analyzer.hpp"
#include "foundry/http_client.hpp"

namespace quorlex {

class FoundrySchemaClient final : public TableSchemaSource {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  /// A client when FOUNDRY_TOKEN and FOUNDRY_API_URL are set and not blank;
  /// every reason for having none is told only on the debug log.
  static std::unique_ptr<FoundrySchemaClient> from_env();

  /// A client with explicit settings (from_env's values), a clock and a time
  /// limit per HTTP request; tests use it to move time and shorten waits.
  FoundrySchemaClient(std::string base_url, std::string token, std::string schema_endpoint_template,
                      std::string resource_by_path_endpoint, std::chrono::seconds cache_ttl,
                      Clock clock = std::chrono::steady_clock::now,
                      std::chrono::milliseconds http_timeout = std::chrono::seconds(30));

  Result<ColumnSchema> get_table_schema(const std::string& table) override;
  void begin_request() override { failed_this_request_.clear(); }

  const std::string& base_url() const { return base_url_; }
  const std::string& schema_endpoint_template() const { return schema_endpoint_template_; }
  const std::string& resource_by_path_endpoint() const { return resource_by_path_endpoint_; }
  std::chrono::seconds cache_ttl() const { return cache_ttl_; }

  static constexpr const char* kDefaultSchemaTemplate = "/api/v2/datasets/{dataset}/getSchema";
  static constexpr const char* kDefaultResourceByPath = "/api/v2/filesystem/resources/getByPath";

 private:
  Result<ColumnSchema> fetch(const std::string& table);

  std::string base_url_;
  std::string token_;
  std::string schema_endpoint_template_;
  std::string resource_by_path_endpoint_;
  std::chrono::seconds cache_ttl_;
  Clock clock_;
  foundry::HttpClient http_client_;
  struct Entry {
    ColumnSchema schema;
    std::chrono::steady_clock::time_point stored;
  };
  std::map<std::string, Entry> cache_;
  // Within one request a failed reference is not asked again: the same error
  // text is given at once instead of another wait on an unreachable service.
  std::map<std::string, std::string> failed_this_request_;
};

/// The token as debug output may show it: "(empty)", "***" when short, or the
/// first and last three characters around "***" with the length when those six
/// characters are at most a quarter of it.
std::string mask_token(std::string_view token);

/// FOUNDRY_SCHEMA_CACHE_TTL_SECONDS: digits with one optional leading '+',
/// within u64; anything else gives 300.
std::chrono::seconds parse_cache_ttl(const char* value);

}  // namespace quorlex
