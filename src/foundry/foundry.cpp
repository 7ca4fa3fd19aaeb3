// Configuration and lookup. A lookup is a cache check, then (for a dataset
// path) the resource-by-path exchange, then the schema exchange.
#include "foundry/foundry.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <thread>

#include "common/utf8.hpp"
#include "foundry/reply_parsing.hpp"
#include "foundry/texts.hpp"
#include "json/reader.hpp"
#include "platform/platform.hpp"
#include "service/debug_log.hpp"

namespace quorlex::foundry {

using service::debug_enabled;
using service::debug_log;

namespace {

/// An environment variable that is set and valid UTF-8.
std::optional<std::string> env(const char* name) {
  auto v = platform::get_env(name);
  // A variable that is unset and one that is not valid UTF-8 look the same to from_env: the client
  // is disabled, or the setting's default is used.
  if (!v || !utf8::is_valid(*v)) return std::nullopt;
  return v;
}

// exchange words the two failures differently: invalid gives the JSON decode text, too_large the
// error of an oversized body.
enum class Parsed { ok, invalid, too_large };

/// The reply body as JSON, within the value budget.
Parsed parse_json(const std::string& body, json::Value& v) {
  json::Reader r(body);
  r.limit_values(FoundrySchemaClient::kMaxReplyValues);
  // One value must make up the whole body, so text left over after it makes the reply invalid even
  // though a value was read.
  if (r.parse_any(v) && r.end()) return Parsed::ok;
  return r.over_value_budget() ? Parsed::too_large : Parsed::invalid;
}

// Lets a configured path be written with or without its slash: "a/b" and "/a/b" both give "/a/b",
// and an empty path gives "/".
std::string with_leading_slash(const std::string& path) { return !path.empty() && path[0] == '/' ? path : "/" + path; }

}  // namespace

std::string mask_token(std::string_view token) {
  const size_t n = utf8::count_chars(token);
  if (n == 0) return "(empty)";
  // Below four times the six characters shown, even the length is withheld. The bound also
  // guarantees that the two loops below find three characters at each end without overlapping.
  if (n < 24) return "***";
  // Byte offsets of the first three and the last three characters.
  size_t head = 0;
  for (int k = 0; k < 3; ++k) {
    size_t len = 1;
    utf8::decode_at(token, head, len);
    head += len;
  }
  size_t tail = token.size();
  // Steps back over UTF-8 continuation bytes (10xxxxxx) to a lead byte, three times, so the tail
  // never starts inside a character. A 24-character token starting "abc" and ending "xyz" gives
  // "abc***xyz (len=24)".
  for (int k = 0; k < 3; ++k) {
    do {
      --tail;
    } while (tail > 0 && (static_cast<unsigned char>(token[tail]) & 0xC0) == 0x80);
  }
  return std::string(token.substr(0, head)) + "***" + std::string(token.substr(tail)) + " (len=" + std::to_string(n) +
         ")";
}

std::chrono::seconds parse_cache_ttl(const char* value) {
  constexpr std::chrono::seconds kDefault(300);
  if (value == nullptr) return kDefault;
  std::string_view s(value);
  // Only one sign is dropped: "+60" gives 60, while "+" alone and "++60" give the default.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return kDefault;
  uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return kDefault;
    const auto d = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap unnoticed. With n at
    // 1844674407370955161 a next digit of 5 still fits exactly, and a 6 gives the default.
    if (n > (std::numeric_limits<uint64_t>::max() - d) / 10) return kDefault;
    n = n * 10 + d;
  }
  // Kept whole up to what a signed count holds; anything near that is forever
  // anyway, and freshness is tested without converting it to clock ticks.
  constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  return std::chrono::seconds(static_cast<int64_t>(n > kMax ? kMax : n));
}

std::unique_ptr<FoundrySchemaClient> FoundrySchemaClient::from_env() {
  auto token = env("FOUNDRY_TOKEN");
  if (!token) {
    debug_log("FOUNDRY_TOKEN not set; Foundry client disabled");
    return nullptr;
  }
  // Trimming comes before the log line and the emptiness test, so a token of blanks only is logged
  // as "(empty)" and disables the client.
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
  // Trailing slashes go because fetch appends paths that begin with one. A value made only of
  // slashes ends up empty and disables the client.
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
                                         Clock clock, std::chrono::milliseconds http_timeout, size_t max_body_bytes)
    : base_url_(std::move(base_url)),
      token_(std::move(token)),
      schema_endpoint_template_(std::move(schema_endpoint_template)),
      resource_by_path_endpoint_(std::move(resource_by_path_endpoint)),
      cache_ttl_(cache_ttl),
      clock_(std::move(clock)),
      http_client_(http_timeout, max_body_bytes) {}

// Age is tested on each read and a stale entry stays in the map until a successful lookup replaces
// it. The limit is inclusive: with 300 s, an entry exactly 300 s old is still fresh.
bool FoundrySchemaClient::fresh_in_cache(const std::string& table) const {
  auto it = cache_.find(table);
  if (it == cache_.end()) return false;
  const auto elapsed = clock_() - it->second.stored;
  // A time-to-live past what the clock's ticks can count never runs out;
  // converting it to ticks would overflow.
  constexpr auto kLongest =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::duration::max());
  if (cache_ttl_ >= kLongest) return true;
  return elapsed <= std::chrono::duration_cast<std::chrono::steady_clock::duration>(cache_ttl_);
}

// Never sends a request. The pointer leads into the cache entry: inserting other tables leaves it
// valid, but a new lookup of the same table overwrites the schema it points to.
const ColumnSchema* FoundrySchemaClient::cached_schema(const std::string& table) const {
  if (!fresh_in_cache(table)) return nullptr;
  return &cache_.find(table)->second.schema;
}

// The window stays nonzero after its deadline has passed, which lets the next failed attempt
// double it instead of starting over.
bool FoundrySchemaClient::backing_off() const { return backoff_window_.count() > 0 && clock_() < backoff_until_; }

// A reply to either exchange outweighs a failure to connect in the other. A lookup with neither
// flag set leaves the window as it was.
void FoundrySchemaClient::note_reachability(const Lookup& lookup) {
  if (lookup.reached) {
    backoff_window_ = std::chrono::seconds(0);
  } else if (lookup.unreachable) {
    // Successive unreachable attempts wait 5, 10, 20, 40, 80, 160 and then 300 s, where the cap
    // replaces 320.
    backoff_window_ = backoff_window_.count() == 0 ? kFirstBackoff : std::min(backoff_window_ * 2, kMaxBackoff);
    backoff_until_ = clock_() + backoff_window_;
  }
}

// Sources are tried from cheapest to dearest: fresh cache, this request's failures, a prefetched
// outcome, then a fetch. Only the last two write debug lines and update the backoff.
Result<ColumnSchema> FoundrySchemaClient::get_table_schema(const std::string& table) {
  if (auto it = cache_.find(table); it != cache_.end() && fresh_in_cache(table)) return it->second.schema;
  if (auto failed = failed_this_request_.find(table); failed != failed_this_request_.end()) {
    return Result<ColumnSchema>::failure(failed->second);
  }
  Lookup lookup;
  if (auto pre = prefetched_.find(table); pre != prefetched_.end()) {
    // A prefetched outcome is used once; later calls in the same request are answered from the
    // cache or from the failure map.
    lookup = std::move(pre->second);
    prefetched_.erase(pre);
  } else {
    const bool offline = backing_off();
    // Runs even while backing off, so that the caller gets the usual failure text for an
    // unreachable service, though nothing is sent.
    lookup = fetch(table, http_client_, offline);
    if (offline) {
      // The cast drops the fraction, so one is added below: 4.2 s left is reported as 5 s.
      const auto left = std::chrono::duration_cast<std::chrono::seconds>(backoff_until_ - clock_());
      lookup.debug.insert(lookup.debug.begin(), "dataset service unreachable: no request for '" + table +
                                                    "' for another " + std::to_string(left.count() + 1) + " s");
      lookup.unreachable = false;  // not a new attempt: the window does not grow
    }
  }
  for (const auto& line : lookup.debug) debug_log(line);
  note_reachability(lookup);
  if (lookup.result) {
    // The age counts from this moment, also for a prefetched schema. The entry takes a copy, which
    // leaves the result free to be moved out at the end.
    cache_.insert_or_assign(table, Entry{*lookup.result, clock_()});
  } else {
    failed_this_request_.insert_or_assign(table, lookup.result.error());
  }
  return std::move(lookup.result);
}

void FoundrySchemaClient::prefetch(const std::vector<std::string>& tables) {
  if (backing_off()) return;  // every lookup is answered at once anyway
  std::vector<std::string> todo;
  for (const auto& t : tables) {
    // Leaves out tables that get_table_schema can already answer without a request; the next line
    // drops duplicates, so no table gets two threads.
    if (fresh_in_cache(t) || failed_this_request_.count(t) || prefetched_.count(t)) continue;
    if (std::find(todo.begin(), todo.end(), t) == todo.end()) todo.push_back(t);
  }
  if (todo.size() < 2) return;  // one lookup gains nothing from a thread
  // A lookup whose thread could not start, or that threw, stays absent and is
  // done in order when it is asked for.
  std::vector<std::optional<Lookup>> results(todo.size());
  std::vector<std::thread> threads;
  for (size_t k = 0; k < todo.size(); ++k) {
    try {
      threads.emplace_back([this, &todo, &results, k] {
        try {
          // Each thread has its own client with the limits of the shared one, as fetch requires
          // when it runs on several threads.
          HttpClient http(http_client_.timeout(), http_client_.max_body_bytes());
          results[k] = fetch(todo[k], http, false);
        } catch (...) {
          // An exception that left the thread function would end the process.
          results[k].reset();
        }
      });
    } catch (const std::system_error&) {
      // Threads already started must still be joined, so this leaves the loop and not the
      // function.
      break;
    }
  }
  for (auto& t : threads) t.join();
  for (size_t k = 0; k < todo.size(); ++k) {
    // Outcomes are only parked here. The cache, the failure map and the backoff change when
    // get_table_schema takes each one, on the caller's thread.
    if (results[k]) prefetched_.insert_or_assign(todo[k], std::move(*results[k]));
  }
}

namespace {

/// The schema path for a resource id: every "{dataset}" of the template
/// replaced by the percent-encoded id.
std::string fill_template(const std::string& tpl, const std::string& rid) {
  const std::string encoded = percent_encode(rid);
  std::string path;
  for (size_t i = 0; i < tpl.size();) {
    // 9 is the length of "{dataset}". Near the end of the template compare looks at fewer
    // characters and simply does not match. Inserted ids are not scanned again.
    if (tpl.compare(i, 9, "{dataset}") == 0) {
      path += encoded;
      i += 9;
    } else {
      path.push_back(tpl[i++]);
    }
  }
  return path;
}

}  // namespace

/// The texts of one of a lookup's two exchanges.
struct FoundrySchemaClient::ExchangeTexts {
  std::string (*request_failed)(std::string_view why);
  std::string (*status)(std::string_view status, std::string_view subject);
  std::string (*json)(std::string_view why);
};

namespace {
constexpr FoundrySchemaClient::ExchangeTexts kByPathTexts{texts::by_path_request_failed, texts::by_path_status,
                                                          texts::by_path_json};
constexpr FoundrySchemaClient::ExchangeTexts kSchemaTexts{texts::schema_request_failed, texts::schema_status,
                                                          texts::schema_json};
}  // namespace

std::optional<json::Value> FoundrySchemaClient::exchange(HttpClient& http, const std::string& url, bool offline,
                                                         const ExchangeTexts& t, std::string_view subject,
                                                         Lookup& out) const {
  auto reply = http.get(url, token_, offline);
  // A status counts as contact even when the exchange then failed, for instance while reading the
  // body, so such a failure ends the backoff.
  if (reply.failure == HttpResult::Failure::none || reply.status != 0) out.reached = true;
  auto fail = [&out](std::string text) {
    out.result = Result<ColumnSchema>::failure(std::move(text));
    return std::nullopt;
  };
  if (reply.failure != HttpResult::Failure::none) {
    out.unreachable = reply.unreachable;
    return fail(t.request_failed(reply.describe()));
  }
  // Any other status fails, other 2xx codes included, but the service has been reached.
  if (reply.status != 200) return fail(t.status(status_text(reply.status), subject));
  json::Value json;
  switch (parse_json(reply.body, json)) {
    case Parsed::ok: return json;
    case Parsed::invalid: return fail(t.json(texts::kDecodeError));
    case Parsed::too_large:
      // More values than any schema reply holds: refused like an oversized body.
      reply.failure = HttpResult::Failure::body;
      return fail(t.request_failed(reply.describe()));
  }
  return std::nullopt;
}

// The result starts out as a success with no columns, so every early return must first have
// recorded a failure, here or in exchange.
FoundrySchemaClient::Lookup FoundrySchemaClient::fetch(const std::string& table, HttpClient& http, bool offline) const {
  Lookup out;
  std::string rid = table;
  // A reference is an id if it starts with the prefix, even with slashes in it, or if it has no
  // slash at all. "/a/b" is a path and costs two exchanges, "abc" only one.
  const bool is_rid = table.rfind(kDatasetRidPrefix, 0) == 0 || table.find('/') == std::string::npos;
  if (!is_rid) {
    const std::string url =
        base_url_ + with_leading_slash(resource_by_path_endpoint_) + "?path=" + form_encode(table) + "&preview=true";
    auto json = exchange(http, url, offline, kByPathTexts, table, out);
    if (!json) return out;
    auto found = read_resource_rid(*json);
    if (!found) {
      out.result = Result<ColumnSchema>::failure(texts::by_path_no_rid(table));
      return out;
    }
    rid = *found;
  }
  out.debug.push_back("schema lookup dataset reference '" + table + "' -> '" + rid + "'");
  const std::string url = base_url_ + with_leading_slash(fill_template(schema_endpoint_template_, rid));
  // For a path the offline flag has already failed the first exchange, so coming this far means
  // the service replied and the second request is really sent.
  auto json = exchange(http, url, offline && is_rid, kSchemaTexts, rid, out);
  if (!json) return out;
  auto schema = read_schema_reply(*json);
  if (!schema) {
    out.result = Result<ColumnSchema>::failure(texts::schema_unrecognized(rid));
    return out;
  }
  out.result = std::move(*schema);
  return out;
}

}  // namespace quorlex::foundry
