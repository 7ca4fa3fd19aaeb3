// The request loop. Lines may be of any length; the read size is not a limit.
#include "server/request_loop.hpp"

#include <new>
#include <stdexcept>
#include <vector>

#include "analyzer/analyzer.hpp"
#include "common/utf8.hpp"
#include "platform/platform.hpp"
#include "server/texts.hpp"
#include "service/document_dir.hpp"
#include "service/response.hpp"

namespace quorlex::server {

using namespace service;

std::optional<std::string> RequestHandler::answer(std::string_view raw_line) {
  try {
    return answer_line(raw_line);
  } catch (const std::bad_alloc&) {
    // The analysis unwound; the parser may have been cut mid-parse.
    parser_.recover();
    return encode_failure_reply(texts::kOutOfMemory);
  } catch (const std::length_error&) {
    parser_.recover();
    return encode_failure_reply(texts::kOutOfMemory);
  }
}

std::optional<std::string> RequestHandler::answer_line(std::string_view raw_line) {
  const std::string_view line = utf8::trim(raw_line);
  if (line.empty()) return std::nullopt;
  auto request = decode_request(line);
  if (!request) return encode_error_reply(request.error());

  if (client_ != nullptr) client_->begin_request();
  analyzer::Session session(parser_, *request, client_);
  auto analyzer = analyzer::Analyzer::for_request(session, derive_document_directory(*request));
  auto tree = parser_.parse(request->source);
  if (!tree) {
    DiagnosticBuffer diagnostics;
    diagnostics.push(std::string(texts::kParseFailed), ByteRange{});
    return encode_response({}, diagnostics);
  }
  analyzer.analyze_module(std::move(tree), request->source);
  return encode_response(analyzer.variables(), analyzer.diagnostics());
}

namespace {

void fatal(std::string_view what, int err) {
  platform::write_stderr("quorlex-sidecar: " + std::string(what) + ": " + platform::os_error_text(err) + "\n");
}

}  // namespace

int run_request_loop(RequestHandler& handler) {
  constexpr size_t kKeepCapacity = size_t{1} << 20;
  std::vector<char> buf(8192);
  std::string line;
  bool input_open = true;
  // Set when a line outgrew the memory there was: its bytes are skipped up to
  // its line feed, and it is answered with the out-of-memory reply.
  bool discarding = false;
  size_t scan_from = 0;
  auto write_reply = [](std::string reply) {
    reply.push_back('\n');
    int err = 0;
    if (platform::write_stdout(reply, err)) return true;
    fatal("write stdout", err);
    return false;
  };
  while (input_open || !line.empty() || discarding) {
    size_t nl = line.find('\n', scan_from);
    if (discarding) {
      if (nl == std::string::npos && input_open) {
        line.clear();
      } else {
        line.erase(0, nl == std::string::npos ? line.size() : nl + 1);
        discarding = false;
        if (!write_reply(encode_failure_reply(texts::kOutOfMemory))) return 1;
        continue;
      }
    }
    if (nl == std::string::npos && input_open) {
      scan_from = line.size();
      int err = 0;
      const long n = platform::read_stdin(buf.data(), buf.size(), err);
      if (n < 0) {
        fatal("read stdin", err);
        return 1;
      }
      if (n == 0) {
        input_open = false;
        continue;
      }
      try {
        line.append(buf.data(), static_cast<size_t>(n));
      } catch (const std::bad_alloc&) {
        discarding = true;
        std::string().swap(line);
        line.assign(buf.data(), static_cast<size_t>(n));
        scan_from = 0;
      } catch (const std::length_error&) {
        discarding = true;
        std::string().swap(line);
        line.assign(buf.data(), static_cast<size_t>(n));
        scan_from = 0;
      }
      continue;
    }
    // A last line without a line feed counts as a line.
    const size_t len = nl == std::string::npos ? line.size() : nl;
    auto reply = handler.answer(std::string_view(line).substr(0, len));
    line.erase(0, nl == std::string::npos ? line.size() : nl + 1);
    scan_from = 0;
    // A long line's buffer is not kept for the rest of the session.
    if (line.capacity() > kKeepCapacity && line.size() < kKeepCapacity) std::string(line).swap(line);
    platform::release_free_memory();
    if (reply && !write_reply(std::move(*reply))) return 1;
  }
  return 0;
}

}  // namespace quorlex::server
