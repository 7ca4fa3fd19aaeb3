// Configuration and lookup. A lookup is a cache check, then (for a dataset
// path) the resource-by-path exchange, then the schema exchange.
#include "foundry/foundry.hpp"

#include <cstdlib>
#include <limits>

#include "common/utf8.hpp"
#include "foundry/reply_parsing.hpp"
#include "json/reader.hpp"
#include "service/debug_log.hpp"

namespace quorlex {

namespace {

constexpr std::string_view kDatasetRidPrefix = "ri.foundry.main.dataset.";

/// An environment variable that is set and valid UTF-8.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || !utf8::is_valid(v)) return std::nullopt;
  return std::string(v);
}

std::optional<json::Value> parse_json(const std::string& body) {
  json::Reader r(body);
  json::Value v;
  if (!r.parse_any(v) || !r.end()) return std::nullopt;
  return v;
}

std::string with_leading_slash(const std::string& path) { return !path.empty() && path[0] == '/' ? path : "/" + path; }

}  // namespace

std::string mask_token(std::string_view token) {
  const size_t n = utf8::count_chars(token);
  if (n == 0) return "(empty)";
  if (n < 24) return "***";
  // Byte offsets of the first three and the last three characters.
  size_t head = 0;
  for (int k = 0; k < 3; ++k) {
    size_t len = 1;
    utf8::decode_at(token, head, len);
    head += len;
  }
  size_t tail = token.size();
  for (int k = 0; k < 3; ++k) {
    do {
      --tail;
    } while (tail > 0 && (static_cast<unsigned char>(token[tail]) & 0xC0) == 0x80);
  }
  return std::string(token.substr(0, head)) + "***" + std::string(token.substr(tail)) + " (len=" +
         std::to_string(n) + ")";
}

std::chrono::seconds parse_cache_ttl(const char* value) {
  constexpr std::chrono::seconds kDefault(300);
  if (value == nullptr) return kDefault;
  std::string_view s(value);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return kDefault;
  uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return kDefault;
    const auto d = static_cast<uint64_t>(c - '0');
    if (n > (std::numeric_limits<uint64_t>::max() - d) / 10) return kDefault;
    n = n * 10 + d;
  }
  // Durations beyond what the clock can add are as good as forever.
  constexpr uint64_t kMax = uint64_t{1} << 40;
  return std::chrono::seconds(static_cast<int64_t>(n > kMax ? kMax : n));
}

std::unique_ptr<FoundrySchemaClient> FoundrySchemaClient::from_env() {
  auto token = env("FOUNDRY_TOKEN");
  if (!token) {
    debug_log("FOUNDRY_TOKEN not set; Foundry client disabled");
    return nullptr;
  }
  const std::string trimmed_token(utf8::trim(*token));
  debug_log("FOUNDRY_TOKEN detected: " + mask_token(trimmed_token));
  if (trimmed_token.empty()) {
    debug_log("FOUNDRY_TOKEN is empty; Foundry client disabled");
    return nullptr;
  }
  auto url = env("FOUNDRY_API_URL");
  if (!url) {
    debug_log("FOUNDRY_API_URL not set; Foundry client disabled");
    return nullptr;
  }
  std::string base(utf8::trim(*url));
  while (!base.empty() && base.back() == '/') base.pop_back();
  debug_log("FOUNDRY_API_URL detected: " + (base.empty() ? std::string("(empty)") : base));
  if (base.empty()) {
    debug_log("FOUNDRY_API_URL is empty; Foundry client disabled");
    return nullptr;
  }
  const std::string schema_template = env("FOUNDRY_SCHEMA_ENDPOINT_TEMPLATE").value_or(kDefaultSchemaTemplate);
  const std::string by_path = env("FOUNDRY_RESOURCE_BY_PATH_ENDPOINT").value_or(kDefaultResourceByPath);
  auto ttl_text = env("FOUNDRY_SCHEMA_CACHE_TTL_SECONDS");
  const auto ttl = parse_cache_ttl(ttl_text ? ttl_text->c_str() : nullptr);
  return std::make_unique<FoundrySchemaClient>(std::move(base), trimmed_token, schema_template, by_path, ttl);
}

FoundrySchemaClient::FoundrySchemaClient(std::string base_url, std::string token, std::string schema_endpoint_template,
                                         std::string resource_by_path_endpoint, std::chrono::seconds cache_ttl,
                                         Clock clock, std::chrono::milliseconds http_timeout)
    : base_url_(std::move(base_url)),
      token_(std::move(token)),
      schema_endpoint_template_(std::move(schema_endpoint_template)),
      resource_by_path_endpoint_(std::move(resource_by_path_endpoint)),
      cache_ttl_(cache_ttl),
      clock_(std::move(clock)),
      http_client_(http_timeout) {}

Result<ColumnSchema> FoundrySchemaClient::get_table_schema(const std::string& table) {
  if (auto it = cache_.find(table); it != cache_.end()) {
    if (clock_() - it->second.stored <= cache_ttl_) return it->second.schema;
  }
  if (auto failed = failed_this_request_.find(table); failed != failed_this_request_.end()) {
    return Result<ColumnSchema>::failure(failed->second);
  }
  auto result = fetch(table);
  if (result) {
    cache_.insert_or_assign(table, Entry{*result, clock_()});
  } else {
    failed_this_request_.insert_or_assign(table, result.error());
  }
  return result;
}

Result<ColumnSchema> FoundrySchemaClient::fetch(const std::string& table) {
  using Fail = Result<ColumnSchema>;
  std::string rid = table;
  const bool is_rid = table.rfind(kDatasetRidPrefix, 0) == 0 || table.find('/') == std::string::npos;
  if (!is_rid) {
    const std::string url = base_url_ + with_leading_slash(resource_by_path_endpoint_) +
                            "?path=" + foundry::form_encode(table) + "&preview=true";
    const auto reply = http_client_.get(url, token_);
    if (reply.failure != foundry::HttpResult::Failure::none) {
      return Fail::failure("Foundry getByPath request failed: " + reply.describe());
    }
    if (reply.status != 200) {
      return Fail::failure("Foundry getByPath returned " + foundry::status_text(reply.status) + " for '" + table + "'");
    }
    auto json = parse_json(reply.body);
    if (!json) return Fail::failure("Could not parse Foundry getByPath JSON: error decoding response body");
    auto found = foundry::read_resource_rid(*json);
    if (!found) return Fail::failure("Foundry getByPath response for '" + table + "' does not include a dataset RID");
    rid = *found;
  }
  debug_log("schema lookup dataset reference '" + table + "' -> '" + rid + "'");

  const std::string encoded = foundry::percent_encode(rid);
  std::string path;
  const std::string& tpl = schema_endpoint_template_;
  for (size_t i = 0; i < tpl.size();) {
    if (tpl.compare(i, 9, "{dataset}") == 0) {
      path += encoded;
      i += 9;
    } else {
      path.push_back(tpl[i++]);
    }
  }
  const auto reply = http_client_.get(base_url_ + with_leading_slash(path), token_);
  if (reply.failure != foundry::HttpResult::Failure::none) {
    return Fail::failure("Foundry request failed: " + reply.describe());
  }
  if (reply.status != 200) {
    return Fail::failure("Foundry schema endpoint returned " + foundry::status_text(reply.status) + " for '" + rid + "'");
  }
  auto json = parse_json(reply.body);
  if (!json) return Fail::failure("Could not parse Foundry schema JSON: error decoding response body");
  auto schema = foundry::read_schema_reply(*json);
  if (!schema) return Fail::failure("Foundry schema response for '" + rid + "' does not contain recognizable fields");
  return std::move(*schema);
}

}  // namespace quorlex
