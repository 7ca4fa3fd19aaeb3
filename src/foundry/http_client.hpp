// The HTTPS client of the dataset-schema service: blocking GETs with a bearer
// token, one overall time limit, redirects within a fixed limit, TLS verified
// against the public roots built into the program.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace quorlex::foundry {

struct HttpResult {
  enum class Failure { none, builder, send, redirect, body };
  Failure failure = Failure::none;
  std::string url;  ///< the request URL in display form ("" when it is not part of the failure)
  long status = 0;
  std::string body;
  /// The service was not reached at all: no connection, or the time limit
  /// passed before any reply came.
  bool unreachable = false;

  /// The short description of a failure: "error sending request for url (...)" etc.
  std::string describe() const;
};

class HttpClient {
 public:
  /// A real schema reply is well under a megabyte; past `max_body_bytes` the
  /// transfer is cut and the request fails with the body error.
  explicit HttpClient(std::chrono::milliseconds timeout = std::chrono::seconds(30),
                      size_t max_body_bytes = kDefaultMaxBodyBytes);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  /// GET `url` with "Authorization: Bearer <token>" and "Accept: */*". The
  /// token is sent to the URL's own host only, never to a host a redirect names.
  /// A token that cannot stand in a header (control characters) is a builder
  /// error and nothing is sent. With `offline`, everything up to sending is
  /// done and the request then fails as unreachable without touching the network.
  HttpResult get(const std::string& url, const std::string& token, bool offline = false);

  std::chrono::milliseconds timeout() const { return timeout_; }
  size_t max_body_bytes() const { return max_body_bytes_; }

  static constexpr long kMaxRedirects = 10;
  static constexpr size_t kDefaultMaxBodyBytes = size_t{8} << 20;

 private:
  void* curl_;  // CURL*, reused for every request this client makes
  std::chrono::milliseconds timeout_;
  size_t max_body_bytes_;
};

/// Whether the text may stand as an HTTP header value: no control
/// characters other than tab.
bool is_valid_header_value(std::string_view value);

/// application/x-www-form-urlencoded value encoding (space -> '+').
std::string form_encode(std::string_view s);
/// Path-segment percent-encoding: letters, digits and -._~ stay, all else %XX.
std::string percent_encode(std::string_view s);
/// "404 Not Found"; a code without a standard reason gets "<unknown status code>".
std::string status_text(long status);

}  // namespace quorlex::foundry
