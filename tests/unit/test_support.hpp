// Helpers shared by the unit tests: run one request through the real handler.
#pragma once

#include <string>

#include "analyzer/analyzer.hpp"
#include "json/writer.hpp"
#include "server/request_loop.hpp"
#include "syntax/tree.hpp"

namespace quorlex::testing {

inline syntax::Parser& parser() {
  static syntax::Parser p;
  return p;
}

/// The reply line for a request whose source is `source` and whose other
/// members are `members` (JSON text without braces, e.g. "\"datasets\":{...}").
inline std::string analyze(const std::string& source, const std::string& members = "",
                           TableSchemaSource* client = nullptr) {
  std::string line = "{\"source\":";
  json::write_string(line, source);
  if (!members.empty()) line += "," + members;
  line += "}";
  server::RequestHandler handler(parser(), client);
  return handler.answer(line).value_or("<no reply>");
}

}  // namespace quorlex::testing
