// libcurl behind the client. Proxies come from HTTP_PROXY, HTTPS_PROXY,
// ALL_PROXY and NO_PROXY in either letter case (curl alone ignores the
// upper-case HTTP_PROXY).
#include "foundry/http_client.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <optional>

#include "common/ascii.hpp"
#include "foundry/texts.hpp"
#include "platform/platform.hpp"

namespace quorlex::foundry {

extern const unsigned char kCaBundle[];
extern const size_t kCaBundleSize;

namespace {

/// The lower-case variable if set and not empty, else the upper-case one.
std::optional<std::string> env_either(const char* lower, const char* upper) {
  auto v = platform::get_env(lower);
  if (!v || v->empty()) v = platform::get_env(upper);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

/// Scheme of an absolute URL with a host, or "" when the text is no such URL.
std::string url_scheme(const std::string& url) {
  const size_t colon = url.find("://");
  if (colon == std::string::npos || colon == 0) return "";
  for (size_t i = 0; i < colon; ++i) {
    const char c = url[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return "";
  }
  const size_t host_start = colon + 3;
  const size_t host_end = url.find_first_of("/?#", host_start);
  std::string authority =
      url.substr(host_start, host_end == std::string::npos ? std::string::npos : host_end - host_start);
  if (const size_t at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
  if (authority.empty() || authority[0] == ':') return "";
  if (authority.find_first_of(" \t\r\n<>\\^`{|}") != std::string::npos) return "";
  return ascii_lower(url.substr(0, colon));
}

struct BodySink {
  std::string* body;
  size_t limit;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const size_t n = size * count;
  if (sink->body->size() + n > sink->limit) return 0;  // aborts the transfer
  // An exception must not unwind through curl; a failed append aborts instead.
  try {
    sink->body->append(data, n);
  } catch (...) {
    return 0;
  }
  return n;
}

}  // namespace

std::string HttpResult::describe() const {
  std::string text;
  switch (failure) {
    case Failure::builder: text = texts::kBuilderError; break;
    case Failure::send: text = texts::kSendError; break;
    case Failure::redirect: text = texts::kRedirectError; break;
    case Failure::body: text = texts::kBodyError; break;
    case Failure::none: return {};
  }
  if (!url.empty()) text += " for url (" + url + ")";
  return text;
}

bool is_valid_header_value(std::string_view value) {
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

HttpClient::HttpClient(std::chrono::milliseconds timeout, size_t max_body_bytes)
    : curl_(nullptr), timeout_(timeout), max_body_bytes_(max_body_bytes) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  curl_ = curl_easy_init();
}

HttpClient::~HttpClient() {
  if (curl_ != nullptr) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

namespace {

// What the client does on every request: one overall time limit, redirects
// within a fixed limit (and only to http or https), no compression asked for.
void set_transfer_options(CURL* c, const std::string& url, std::chrono::milliseconds timeout) {
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, HttpClient::kMaxRedirects);
  // curl then sends a custom Authorization header to the original host only.
  curl_easy_setopt(c, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, nullptr);
}

// TLS: the built-in public roots only; the system store is not read.
void set_trusted_roots(CURL* c) {
  curl_blob ca{const_cast<unsigned char*>(kCaBundle), kCaBundleSize, CURL_BLOB_NOCOPY};
  curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &ca);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Where the TLS library checks revocation (Schannel on Windows), a revoked
  // certificate is refused but an unreachable revocation list is not an
  // error: behind proxies those lists are often out of reach, and the Linux
  // build (OpenSSL) does not check revocation at all.
  curl_easy_setopt(c, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
}

void set_proxies(CURL* c, const std::string& scheme) {
  auto proxy = scheme == "https" ? env_either("https_proxy", "HTTPS_PROXY") : env_either("http_proxy", "HTTP_PROXY");
  if (!proxy) proxy = env_either("all_proxy", "ALL_PROXY");
  curl_easy_setopt(c, CURLOPT_PROXY, proxy ? proxy->c_str() : "");
  if (auto no_proxy = env_either("no_proxy", "NO_PROXY")) curl_easy_setopt(c, CURLOPT_NOPROXY, no_proxy->c_str());
}

using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

HeaderList request_headers(const std::string& token) {
  HeaderList headers(curl_slist_append(nullptr, "Accept: */*"), &curl_slist_free_all);
  const std::string auth = "Authorization: Bearer " + token;
  if (curl_slist* more = curl_slist_append(headers.get(), auth.c_str())) {
    (void)headers.release();
    headers.reset(more);
  }
  return headers;
}

/// Sorts a transfer that did not complete into the client's kinds of failure.
void classify_failure(CURLcode rc, long status, HttpResult& result) {
  result.status = status;
  switch (rc) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: result.failure = HttpResult::Failure::builder; break;
    case CURLE_TOO_MANY_REDIRECTS: result.failure = HttpResult::Failure::redirect; break;
    default:
      if (status == 0) {
        result.failure = HttpResult::Failure::send;
        result.unreachable = rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST ||
                             rc == CURLE_COULDNT_RESOLVE_PROXY || rc == CURLE_OPERATION_TIMEDOUT;
      } else if (status == 200) {
        result.failure = HttpResult::Failure::body;  // a good status that lost its body
      }
      // Any other status is reported as such; its body is never read.
  }
  result.body.clear();
}

}  // namespace

HttpResult HttpClient::get(const std::string& url, const std::string& token, bool offline) {
  HttpResult result;
  const std::string scheme = url_scheme(url);
  if (scheme.empty()) {
    result.failure = HttpResult::Failure::builder;  // no URL to name
    return result;
  }
  result.url = url;
  if (scheme != "http" && scheme != "https") {
    result.failure = HttpResult::Failure::builder;
    return result;
  }
  // A line break in the token would start a header of its own.
  if (!is_valid_header_value(token)) {
    result.failure = HttpResult::Failure::builder;
    result.url.clear();
    return result;
  }
  CURL* c = static_cast<CURL*>(curl_);
  if (offline || c == nullptr) {
    result.failure = HttpResult::Failure::send;
    result.unreachable = offline;
    return result;
  }
  curl_easy_reset(c);
  set_transfer_options(c, url, timeout_);
  set_trusted_roots(c);
  set_proxies(c, scheme);
  const HeaderList headers = request_headers(token);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  BodySink sink{&result.body, max_body_bytes_};
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);

  const CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
  if (rc == CURLE_OK) {
    result.status = status;
    return result;
  }
  classify_failure(rc, status, result);
  return result;
}

namespace {
/// Letters and digits stay, so do the bytes of `keep`; with `space_plus` a
/// space becomes '+'; every other byte becomes %XX.
std::string encode(std::string_view s, std::string_view keep, bool space_plus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        keep.find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else if (space_plus && c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}
}  // namespace

std::string form_encode(std::string_view s) { return encode(s, "*-._", true); }

std::string percent_encode(std::string_view s) { return encode(s, "-._~", false); }

std::string status_text(long status) {
  struct Reason {
    long code;
    const char* text;
  };
  static constexpr Reason kReasons[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  for (const auto& r : kReasons) {
    if (r.code == status) return std::to_string(status) + " " + r.text;
  }
  return std::to_string(status) + " <unknown status code>";
}

}  // namespace quorlex::foundry
