// Helpers shared by the unit tests: run one request through the real handler,
// read its reply, and mark byte ranges in the source with ⟦ ⟧ (which cannot
// clash with Python) instead of counting offsets by hand.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "analyzer/analyzer.hpp"
#include "common/byte_range.hpp"
#include "common/diagnostics.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "server/request_loop.hpp"
#include "syntax/tree.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace quorlex::testing {

/// Sets (or with nullptr removes) an environment variable of this process.
inline void set_env(const char* name, const char* value) {
#ifdef _WIN32
  const auto wide = [](const char* s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
    return w;
  };
  SetEnvironmentVariableW(wide(name).c_str(), value ? wide(value).c_str() : nullptr);
#else
  if (value) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
#endif
}

/// Whether file permissions bind this process (the superuser reads anything,
/// and Windows under Wine has no such permissions).
inline bool permissions_bind() {
#ifdef _WIN32
  return false;
#else
  return ::geteuid() != 0;
#endif
}

/// The Python sources of the golden cases (tests/e2e/cases/*/request.py).
inline std::vector<std::string> golden_sources() {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(fs::path(QUORLEX_TEST_DIR) / "e2e" / "cases")) {
    const fs::path py = entry.path() / "request.py";
    if (!fs::exists(py)) continue;
    std::ifstream in(py, std::ios::binary);
    out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return out;
}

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

/// Removes ⟦ ⟧ markers; returns the clean text and the marked ranges in order.
inline std::pair<std::string, std::vector<ByteRange>> annotated(std::string_view marked) {
  std::string out;
  std::vector<ByteRange> ranges;
  std::vector<size_t> open;
  for (size_t i = 0; i < marked.size();) {
    if (marked.substr(i, 3) == "\u27e6") {
      open.push_back(ranges.size());
      ranges.push_back({out.size(), out.size()});
      i += 3;
    } else if (marked.substr(i, 3) == "\u27e7") {
      ranges[open.back()].end = out.size();
      open.pop_back();
      i += 3;
    } else {
      out.push_back(marked[i++]);
    }
  }
  return {out, ranges};
}

/// A reply taken apart: each variable's columns, and the diagnostics in order.
struct Reply {
  std::map<std::string, ColumnSchema> variables;
  std::vector<Diagnostic> diagnostics;
  friend bool operator==(const Reply&, const Reply&) = default;
};

inline Reply parse_reply(const std::string& line) {
  json::Reader r(line);
  json::Value v;
  Reply out;
  EXPECT_TRUE(r.parse_any(v)) << line;
  if (const json::Value* vars = v.member("variable_schemas")) {
    for (const auto& [name, columns] : vars->object) {
      ColumnSchema& schema = out.variables[name];
      for (const auto& [col, dtype] : columns.object) schema.insert_or_assign(col, dtype.string);
    }
  }
  if (const json::Value* diags = v.member("diagnostics")) {
    for (const auto& d : diags->array) {
      out.diagnostics.push_back(
          {d.member("message")->string, {d.member("start_byte")->number.u, d.member("end_byte")->number.u}});
    }
  }
  return out;
}

/// Where two replies part, for a failure message: gtest lists a map's first
/// 32 entries only, so a reply of a thousand variables hides the one that differs.
inline std::string differences(const Reply& got, const Reply& want) {
  std::string out = "where they differ:";
  auto g = got.variables.begin();
  auto w = want.variables.begin();
  while (g != got.variables.end() || w != want.variables.end()) {
    if (w == want.variables.end() || (g != got.variables.end() && g->first < w->first)) {
      out += "\n  unexpected variable " + g->first + " " + ::testing::PrintToString(g->second);
      ++g;
    } else if (g == got.variables.end() || w->first < g->first) {
      out += "\n  missing variable " + w->first + " " + ::testing::PrintToString(w->second);
      ++w;
    } else {
      if (g->second != w->second) {
        out += "\n  variable " + g->first + " is " + ::testing::PrintToString(g->second) + " instead of " +
               ::testing::PrintToString(w->second);
      }
      ++g;
      ++w;
    }
  }
  if (got.diagnostics != want.diagnostics) {
    out += "\n  diagnostics are " + ::testing::PrintToString(got.diagnostics) + " instead of " +
           ::testing::PrintToString(want.diagnostics);
  }
  return out;
}

/// The reply line the handler writes for `variables` (the JSON object of
/// variable_schemas, spelled out by the test) and `diagnostics`, so that an
/// expected line can take its ranges from marks.
inline std::string reply_line(const std::string& variables, const std::vector<Diagnostic>& diagnostics) {
  std::string out = "{\"variable_schemas\":" + variables + ",\"diagnostics\":[";
  for (const auto& d : diagnostics) {
    if (out.back() != '[') out += ",";
    out += "{\"message\":";
    json::write_string(out, d.message);
    out += ",\"start_byte\":" + std::to_string(d.range.start) + ",\"end_byte\":" + std::to_string(d.range.end) + "}";
  }
  return out + "]}";
}

/// The missing-column finding for each marked range, named by the marked text.
inline std::vector<Diagnostic> missing_columns_at(const std::string& text, const std::vector<ByteRange>& ranges,
                                                  size_t offset = 0) {
  std::vector<Diagnostic> out;
  for (const auto& r : ranges) {
    out.push_back({"Column '" + text.substr(r.start, r.end - r.start) + "' does not exist in DataFrame schema",
                   {r.start + offset, r.end + offset}});
  }
  return out;
}

}  // namespace quorlex::testing

namespace quorlex {
inline void PrintTo(const Diagnostic& d, std::ostream* os) {
  // A test's names may run to megabytes: a failure shows their two ends.
  const std::string_view m = d.message;
  *os << "{\"";
  if (m.size() > 300) {
    *os << m.substr(0, 120) << "...(" << m.size() << " bytes)..." << m.substr(m.size() - 120);
  } else {
    *os << m;
  }
  *os << "\", " << d.range.start << ".." << d.range.end << "}";
}
namespace testing {
inline void PrintTo(const Reply& r, std::ostream* os) {
  *os << "variables " << ::testing::PrintToString(r.variables) << ", diagnostics "
      << ::testing::PrintToString(r.diagnostics);
}
}  // namespace testing
}  // namespace quorlex
