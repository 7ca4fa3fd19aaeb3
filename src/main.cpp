// quorlex-sidecar: answers one JSON request line per analysis on standard
// input with one JSON reply line on standard output.
#include "foundry/foundry.hpp"
#include "platform/platform.hpp"
#include "server/request_loop.hpp"
#include "syntax/tree.hpp"

int main() {
  quorlex::platform::init_stdio();
  quorlex::syntax::Parser parser;
  if (!parser.ready()) {
    quorlex::platform::write_stderr(
        "quorlex-sidecar: cannot load the tree-sitter-python language: " + parser.problem() + "\n");
    return 2;
  }
  const auto client = quorlex::foundry::FoundrySchemaClient::from_env();
  quorlex::server::RequestHandler handler(parser, client.get());
  return quorlex::server::run_request_loop(handler);
}
