// Any bytes as a request line: exactly one reply, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/request_loop.hpp"
#include "syntax/tree.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static quorlex::syntax::Parser parser;
  quorlex::server::RequestHandler handler(parser, nullptr);
  auto reply = handler.answer(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)reply;
  return 0;
}
