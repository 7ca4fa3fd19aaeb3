// The request loop. Lines may be of any length; the read size is not a limit.
#include "server/request_loop.hpp"

#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

#include "analyzer/analyzer.hpp"
#include "common/utf8.hpp"
#include "extended/analysis.hpp"
#include "platform/platform.hpp"
#include "server/binding_adapter.hpp"
#include "server/texts.hpp"
#include "service/debug_log.hpp"
#include "service/document_dir.hpp"
#include "service/response.hpp"
#include "syntax/allocator.hpp"

namespace quorlex::server {

using namespace service;

std::optional<std::string> RequestHandler::answer(std::string_view raw_line) {
  // What earlier requests left behind may be what leaves too little memory
  // for this one: a fresh process would answer it, so once that is dropped
  // the request is answered again.
  for (int attempt = 0;; ++attempt) {
    const bool kept = has_kept();
    try {
      return answer_line(raw_line);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    recover();
    if (!kept || attempt > 0) return encode_failure_reply(texts::kOutOfMemory);
  }
}

bool RequestHandler::release_kept() {
  const bool kept = has_kept();
  documents_.clear();
  modules_.clear();
  source_memo_.clear();
  syntax::release_free_memory();
  return kept;
}

void RequestHandler::recover() {
  // The analysis unwound; the parser may have been cut mid-parse.
  parser_.recover();
  documents_.clear();
  modules_.clear();
  source_memo_.clear();
}

struct RequestHandler::Walked {
  const VariableSchemas& variables;
  const DiagnosticBuffer& diagnostics;
  const syntax::Tree& tree;  ///< empty when the text could not be parsed
  const analyzer::Session& session;
  /// The extended analysis's bindings; null in the default mode.
  const std::vector<FrameBinding>* bindings = nullptr;
  /// The extended analysis's result, which its user may take apart.
  extended::ExtendedResult* result = nullptr;
};

namespace {

/// The request's "analysis" member, else QUORLEX_ANALYSIS (read at each
/// request, so that a running sidecar can be switched).
bool extended_mode(const Request& request) {
  if (request.extended) return *request.extended;
  const auto env = platform::get_env("QUORLEX_ANALYSIS");
  return env && *env == "extended";
}

}  // namespace

template <class Use>
auto RequestHandler::walk(const Request& request, bool variables, bool reuse, Use&& use) {
  if (client_ != nullptr) client_->begin_request();
  if (!reuse) modules_.clear();
  analyzer::Session session(parser_, request, client_, reuse ? &modules_ : nullptr);
  const auto document_directory = derive_document_directory(request);
  auto analyzer = analyzer::Analyzer::for_request(session, document_directory);
  syntax::Tree tree;
  if (reuse) {
    const std::string& key = !request.document_path.empty() ? request.document_path : request.document_uri;
    tree = documents_.parse(parser_, key, request.source);
  } else {
    documents_.clear();
    tree = parser_.parse(request.source);
  }
  const bool extended = extended_mode(request);
  if (!tree) {
    const VariableSchemas none;
    DiagnosticBuffer diagnostics;
    diagnostics.push(std::string(texts::kParseFailed), ByteRange{}, DiagnosticKind::analysis_failed);
    const std::vector<FrameBinding> no_bindings;
    return use(Walked{none, diagnostics, tree, session, extended ? &no_bindings : nullptr});
  }
  if (extended) {
    const extended::ExtendedOptions options{spark::types::CoercionMode{request.ansi}, variables};
    auto result = extended::analyze_extended(session, tree, request.source, document_directory, options);
    auto reply = use(Walked{result.variables, result.diagnostics, tree, session, &result.bindings, &result});
    parser_.drop_retired();
    return reply;
  }
  // The walk takes a second handle of the tree, which costs nothing.
  analyzer.analyze_module(syntax::Tree(tree), request.source);
  auto result = use(Walked{analyzer.variables(), analyzer.diagnostics(), tree, session});
  parser_.drop_retired();
  return result;
}

std::optional<std::string> RequestHandler::answer_line(std::string_view raw_line) {
  const std::string_view line = utf8::trim(raw_line);
  if (line.empty()) return std::nullopt;
  const bool reuse = reuse_enabled();
  if (!reuse) source_memo_.clear();
  auto request = decode_request(line, reuse ? &source_memo_ : nullptr);
  if (!request) return encode_error_reply(request.error());
  auto reply = walk(*request, true, reuse, [](const Walked& w) {
    if (w.bindings != nullptr) return encode_response(w.variables, w.diagnostics, *w.bindings);
    return encode_response(w.variables, w.diagnostics);
  });
  source_memo_.take_back(std::move(request->source));
  return reply;
}

Result<Analysis> RequestHandler::analyze(const Request& request) {
  const bool kept = has_kept();
  auto once = analyze_once(request);
  if (once || !kept) return once;
  // As for answer(): dropped what earlier requests kept, and tried again.
  return analyze_once(request);
}

Result<Analysis> RequestHandler::analyze_once(const Request& request) {
  try {
    return walk(request, false, reuse_enabled(), [&](const Walked& w) {
      Analysis out;
      // An editor keeps one analysis per open document: the saved states
      // stay with the few documents whose next version is parsed from them.
      out.tree = w.tree.without_record();
      out.modules = w.session.resolved_modules();
      if (w.result != nullptr) {
        // The extended result is this request's own: taken, not copied.
        out.diagnostics = std::move(w.result->diagnostics);
        out.bindings = std::move(w.result->bindings);
        return out;
      }
      out.diagnostics = w.diagnostics;
      if (w.bindings != nullptr) {
        out.bindings = *w.bindings;
      } else if (w.tree) {
        out.bindings = derive_module_bindings(w.tree, request.source, w.variables);
      }
      return out;
    });
  } catch (const std::bad_alloc&) {
    recover();
  } catch (const std::length_error&) {
    recover();
  }
  return Result<Analysis>::failure(std::string(texts::kOutOfMemory));
}

namespace {

void fatal(std::string_view what, const std::string& why) {
  platform::write_stderr("quorlex-sidecar: " + std::string(what) + ": " + why + "\n");
}

}  // namespace

namespace {

/// Standard input as lines, of any length. A line that outgrows the memory
/// there is comes out as `too_long` (its bytes skipped up to its line feed),
/// so that it can still be answered.
class LineReader {
 public:
  explicit LineReader(std::function<bool()> release) : release_(std::move(release)) {}
  struct Next {
    enum Kind { line, too_long, end, failed } kind;
    std::string_view text;  ///< the line without its line feed; valid until the next call
    std::string error;      ///< for `failed`
  };

  Next next() {
    release();
    bool too_long = false;
    for (;;) {
      const size_t nl = pending_.find('\n', scan_from_);
      if (nl != std::string::npos || !open_) {
        if (pending_.empty() && !open_ && !too_long) return {Next::end, {}, {}};
        // A last line without a line feed counts as a line.
        const size_t len = nl == std::string::npos ? pending_.size() : nl;
        consumed_ = nl == std::string::npos ? pending_.size() : nl + 1;
        scan_from_ = 0;
        if (too_long) return {Next::too_long, {}, {}};
        return {Next::line, std::string_view(pending_).substr(0, len), {}};
      }
      if (too_long) pending_.clear();  // a line being skipped keeps nothing
      scan_from_ = pending_.size();
      std::string err;
      const long n = platform::read_stdin(buf_.data(), buf_.size(), err);
      if (n < 0) return {Next::failed, {}, std::move(err)};
      if (n == 0) {
        open_ = false;
        continue;
      }
      if (!append(static_cast<size_t>(n))) too_long = true;
    }
  }

  /// Drops the line handed out last; a long line's buffer is not kept for
  /// the rest of the session.
  void release() {
    pending_.erase(0, consumed_);
    consumed_ = 0;
    constexpr size_t kKeepCapacity = size_t{1} << 20;
    if (pending_.capacity() > kKeepCapacity && pending_.size() < kKeepCapacity) std::string(pending_).swap(pending_);
  }

 private:
  bool append(size_t n) {
    // A line that does not fit while earlier requests' documents are kept
    // gets the room they hold, as it would in a fresh process.
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        pending_.append(buf_.data(), n);
        return true;
      } catch (const std::bad_alloc&) {
      } catch (const std::length_error&) {
      }
      if (attempt > 0 || release_ == nullptr || !release_()) break;
    }
    std::string().swap(pending_);
    pending_.assign(buf_.data(), n);
    scan_from_ = 0;
    return false;
  }

  std::vector<char> buf_ = std::vector<char>(8192);
  std::string pending_;
  /// Drops what earlier requests kept; whether there was anything.
  std::function<bool()> release_;
  size_t consumed_ = 0;  ///< bytes of `pending_` handed out by the last call
  size_t scan_from_ = 0;
  bool open_ = true;
};

bool write_reply(std::string reply) {
  reply.push_back('\n');
  std::string err;
  if (platform::write_stdout(reply, err)) return true;
  fatal("write stdout", err);
  return false;
}

}  // namespace

int run_request_loop(RequestHandler& handler) {
  LineReader input([&handler] { return handler.release_kept(); });
  for (;;) {
    const auto got = input.next();
    std::optional<std::string> reply;
    switch (got.kind) {
      case LineReader::Next::end: return 0;
      case LineReader::Next::failed: fatal("read stdin", got.error); return 1;
      case LineReader::Next::too_long: reply = encode_failure_reply(texts::kOutOfMemory); break;
      case LineReader::Next::line:
        reply = handler.answer(got.text);
        input.release();
        syntax::release_free_memory();
        break;
    }
    if (reply && !write_reply(std::move(*reply))) return 1;
  }
}

}  // namespace quorlex::server
