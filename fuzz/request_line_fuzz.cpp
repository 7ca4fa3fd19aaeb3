// Any bytes as a request line: exactly one reply, never a crash. Bytes after
// a line feed are typed into the middle of the line before it, and the two
// lines go to one handler as two requests, the second decoded and answered
// with what the first left behind: its source's decoding must be the one a
// decode from nothing gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/reader.hpp"
#include "server/request_loop.hpp"
#include "service/request.hpp"
#include "syntax/tree.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static quorlex::syntax::Parser parser;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  quorlex::server::RequestHandler handler(parser, nullptr);
  const size_t nl = input.find('\n');
  if (nl == std::string_view::npos) {
    (void)handler.answer(input);
    return 0;
  }
  const std::string first(input.substr(0, nl));
  const std::string_view typed = input.substr(nl + 1);
  const size_t at = first.size() / 2;
  const std::string second =
      first.substr(0, at) + std::string(typed) + first.substr(std::min(first.size(), at + typed.size() % 4));
  quorlex::json::StringMemo memo;
  auto before = quorlex::service::decode_request(first, &memo);
  if (before) memo.take_back(std::move(before->source));
  const auto again = quorlex::service::decode_request(second, &memo);
  const auto fresh = quorlex::service::decode_request(second);
  if (again.ok() != fresh.ok() || (fresh.ok() ? again->source != fresh->source : again.error() != fresh.error())) {
    __builtin_trap();
  }
  (void)handler.answer(first);
  (void)handler.answer(second);
  return 0;
}
