// The yardstick of the speed gate: the bare parse, in a process that does
// nothing else, with the C library's allocator, already running (a warm-up
// document is parsed and freed first) and freeing each tree after its count.
// The counts are callgrind dumps named `bare_*` (scripts/bench-ratios).
#include <tree_sitter/api.h>
#include <valgrind/callgrind.h>

#include <string>
#include <vector>

#include "workloads.hpp"

extern "C" const TSLanguage* tree_sitter_python();

namespace {

/// Counts the parses of `texts` (and nothing between them) under `name`.
void count_parses(TSParser* parser, const char* name, const std::vector<std::string>& texts) {
  CALLGRIND_ZERO_STATS;
  for (const auto& text : texts) {
    CALLGRIND_TOGGLE_COLLECT;
    TSTree* tree = ts_parser_parse_string(parser, nullptr, text.data(), static_cast<uint32_t>(text.size()));
    CALLGRIND_TOGGLE_COLLECT;
    ts_tree_delete(tree);
  }
  CALLGRIND_DUMP_STATS_AT(name);
}

}  // namespace

int main() {
  TSParser* parser = ts_parser_new();
  if (!ts_parser_set_language(parser, tree_sitter_python())) return 1;
  std::string warm_up = quorlex::bench::etl_module(5000);
  warm_up.insert(warm_up.size() / 2, "\n");
  ts_tree_delete(ts_parser_parse_string(parser, nullptr, warm_up.data(), static_cast<uint32_t>(warm_up.size())));

  count_parses(parser, "bare_parse_module", {quorlex::bench::etl_module(5000)});
  std::vector<std::string> imports;
  for (int m = 0; m < 50; ++m) imports.push_back(quorlex::bench::imported_module(m));
  imports.push_back(quorlex::bench::imports_document());
  count_parses(parser, "bare_parse_imports", imports);
  std::vector<std::string> repository;
  for (auto& [name, text] : quorlex::bench::mixed_repository(546)) repository.push_back(std::move(text));
  count_parses(parser, "bare_parse_repository", repository);
  ts_parser_delete(parser);
  return 0;
}
