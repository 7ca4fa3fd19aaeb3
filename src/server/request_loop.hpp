// One request line in, one reply line out; and the loop over standard input.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "analyzer/module_store.hpp"
#include "common/result.hpp"
#include "common/schema_source.hpp"
#include "json/reader.hpp"
#include "server/analysis.hpp"
#include "service/request.hpp"
#include "syntax/tree.hpp"

namespace quorlex::server {

/// Answers request lines with the long-lived parser and client (client may be null).
class RequestHandler {
 public:
  RequestHandler(syntax::Parser& parser, TableSchemaSource* client) : parser_(parser), client_(client) {}

  /// The reply for one raw line (its line feed removed), without a line feed;
  /// absent for a blank line.
  /// An allocation failure anywhere in the analysis gives the out-of-memory
  /// failure reply; the handler stays usable.
  std::optional<std::string> answer(std::string_view raw_line);

  /// The analysis of one request, as its reply line would show it plus the
  /// bindings. Running out of memory gives the out-of-memory text as the
  /// error; the handler stays usable.
  Result<Analysis> analyze(const service::Request& request);

  /// Drops the documents and module records earlier requests left; whether
  /// there were any. For memory a request needs.
  bool release_kept();
  /// Whether earlier requests left documents or module records behind.
  bool has_kept() const { return !documents_.empty() || modules_.size() > 0 || !source_memo_.empty(); }

 private:
  std::optional<std::string> answer_line(std::string_view raw_line);
  Result<Analysis> analyze_once(const service::Request& request);
  /// What one walk gave, lent to `Use` while the walk's state lives.
  struct Walked;
  /// `variables`: whether `Use` reads the module's variables (the extended
  /// analysis makes them only then); `reuse`: whether trees and module records
  /// carry over between requests (QUORLEX_NO_REUSE, read once per request).
  template <class Use>
  auto walk(const service::Request& request, bool variables, bool reuse, Use&& use);
  void recover();
  syntax::Parser& parser_;
  TableSchemaSource* client_;
  /// The previous versions of the documents edited last, and the records of
  /// the modules walked last (see QUORLEX_NO_REUSE).
  syntax::DocumentTrees documents_;
  analyzer::ModuleStore modules_;
  /// The last request line's source, so that the next line (the document a
  /// keystroke later) decodes only what changed.
  json::StringMemo source_memo_;
};

/// Reads standard input line by line until it ends, writing one reply per
/// non-blank line. Returns the exit status: 0 at the end of input, non-zero
/// after a fatal stop (its message already on standard error).
int run_request_loop(RequestHandler& handler);

}  // namespace quorlex::server
