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
  std::string url;  ///< the request URL in display form ("" when it did not parse)
  long status = 0;
  std::string body;

  /// The short description of a failure: "error sending request for url (...)" etc.
  std::string describe() const;
};

class HttpClient {
 public:
  explicit HttpClient(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  /// GET `url` with "Authorization: Bearer <token>" and "Accept: */*". The
  /// token is sent to the URL's own host only, never to a host a redirect names.
  HttpResult get(const std::string& url, const std::string& token);

  static constexpr long kMaxRedirects = 10;
  static constexpr size_t kMaxBodyBytes = size_t{256} << 20;

 private:
  void* curl_;  // CURL*, reused for every request of the process
  std::chrono::milliseconds timeout_;
};

/// application/x-www-form-urlencoded value encoding (space -> '+').
std::string form_encode(std::string_view s);
/// Path-segment percent-encoding: letters, digits and -._~ stay, all else %XX.
std::string percent_encode(std::string_view s);
/// "404 Not Found"; a code without a standard reason gets "<unknown status code>".
std::string status_text(long status);

}  // namespace quorlex::foundry
