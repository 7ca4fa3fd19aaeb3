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
#include <vector>

#include "common/schema_source.hpp"
#include "foundry/http_client.hpp"
#include "json/value.hpp"

namespace quorlex::foundry {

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
                      std::chrono::milliseconds http_timeout = std::chrono::seconds(30),
                      size_t max_body_bytes = HttpClient::kDefaultMaxBodyBytes);

  Result<ColumnSchema> get_table_schema(const std::string& table) override;
  /// Looks the tables up side by side, so that one request's lookups do not
  /// wait for each other; get_table_schema then answers them in its own order
  /// (debug lines included) as if each had been fetched at that moment.
  void prefetch(const std::vector<std::string>& tables) override;
  const ColumnSchema* cached_schema(const std::string& table) const override;
  void begin_request() override {
    failed_this_request_.clear();
    prefetched_.clear();
  }

  const std::string& base_url() const { return base_url_; }
  const std::string& schema_endpoint_template() const { return schema_endpoint_template_; }
  const std::string& resource_by_path_endpoint() const { return resource_by_path_endpoint_; }
  std::chrono::seconds cache_ttl() const { return cache_ttl_; }

  static constexpr const char* kDefaultSchemaTemplate = "/api/v2/datasets/{dataset}/getSchema";
  static constexpr const char* kDefaultResourceByPath = "/api/v2/filesystem/resources/getByPath";

  /// The failure texts of one of a lookup's two exchanges (resource by path, schema).
  struct ExchangeTexts;

 private:
  /// One lookup's outcome, with the debug lines it would have written.
  struct Lookup {
    Result<ColumnSchema> result = ColumnSchema{};
    std::vector<std::string> debug;
    bool unreachable = false;  ///< failed without reaching the service
    bool reached = false;      ///< some exchange got an HTTP reply
  };
  /// The exchanges of one lookup over `http` (safe to run on several threads
  /// at once, each with its own client). `offline` fails the first exchange
  /// as unreachable without sending it.
  Lookup fetch(const std::string& table, HttpClient& http, bool offline) const;
  /// One GET whose reply must have status 200 and a JSON body: that JSON, or
  /// absent with the failure recorded in `out` in the exchange's own texts.
  std::optional<json::Value> exchange(HttpClient& http, const std::string& url, bool offline,
                                      const ExchangeTexts& texts, std::string_view subject, Lookup& out) const;
  bool fresh_in_cache(const std::string& table) const;
  bool backing_off() const;
  void note_reachability(const Lookup& lookup);

  std::string base_url_;
  std::string token_;
  std::string schema_endpoint_template_;
  std::string resource_by_path_endpoint_;
  std::chrono::seconds cache_ttl_;
  Clock clock_;
  HttpClient http_client_;
  struct Entry {
    ColumnSchema schema;
    std::chrono::steady_clock::time_point stored;
  };
  std::map<std::string, Entry> cache_;
  // Within one request a failed reference is not asked again: the same error
  // text is given at once instead of another wait on an unreachable service.
  std::map<std::string, std::string> failed_this_request_;
  std::map<std::string, Lookup> prefetched_;
  // After the service could not be reached, lookups fail at once until
  // `backoff_until_`; the window doubles while it stays unreachable and is
  // forgotten at the first reply.
  std::chrono::steady_clock::time_point backoff_until_{};
  std::chrono::seconds backoff_window_{0};

 public:
  static constexpr std::chrono::seconds kFirstBackoff{5};
  static constexpr std::chrono::seconds kMaxBackoff{300};
  /// A service reply may hold at most this many JSON values (a 40,000-column
  /// schema needs about 250,000); more fails with the body error.
  static constexpr size_t kMaxReplyValues = 500'000;
};

/// The token as debug output may show it: "(empty)", "***" when short, or the
/// first and last three characters around "***" with the length when those six
/// characters are at most a quarter of it.
std::string mask_token(std::string_view token);

/// FOUNDRY_SCHEMA_CACHE_TTL_SECONDS: digits with one optional leading '+',
/// within u64; anything else gives 300.
std::chrono::seconds parse_cache_ttl(const char* value);

}  // namespace quorlex::foundry
