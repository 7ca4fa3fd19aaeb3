// The product's workloads, in instructions: each runs once between
// callgrind's counters (the bare parse they are held to is counted by
// bare_parse.cpp, in a process of its own), and the counts a row needs are
// printed as `name N` (scripts/bench-ratios runs both under callgrind and
// holds each row of bench/records.json to its goal and record). Outside
// callgrind it simply runs.
//   quorlex_ratios            the requests, the server edit, imports, check
//   quorlex_ratios typing     the typing sessions on the small sources
//   quorlex_ratios typing-5000  the typing session on the 5,000-line module
//   quorlex_ratios module     only the 5,000-line module's requests (profiling)
//   quorlex_ratios trees DIR  writes the server's memory workload (200
//                             documents of 1,000 lines and their settings)
//                             to DIR, and prints what their trees alone hold
//                             in memory (not under callgrind; see
//                             bench/server_memory.py)
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/findings.hpp"
#include "config/config.hpp"
#include "json/writer.hpp"
#include "lsp/analyzed_document.hpp"
#include "lsp/documents.hpp"
#include "lsp/settings.hpp"
#include "server/request_loop.hpp"
#include "syntax/tree.hpp"
#include "workloads.hpp"

namespace {

namespace fs = std::filesystem;
using quorlex::bench::etl_module;
using quorlex::bench::imported_module;

#ifndef QUORLEX_SOURCE_DIR
#define QUORLEX_SOURCE_DIR "."
#endif

/// Counts the instructions of `work` under its own name.
template <class Work>
void segment(const char* name, Work&& work) {
  CALLGRIND_ZERO_STATS;
  CALLGRIND_TOGGLE_COLLECT;
  work();
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT(name);
}

std::string line_for(const std::string& source, const std::string& members) {
  std::string line = "{\"source\":";
  quorlex::json::write_string(line, source);
  return line + "," + members + "}";
}

/// One character typed in the middle of the text, inside a name.
std::string edited(const std::string& text) {
  size_t at = text.find("df_", text.size() / 2);
  std::string out = text;
  out.insert(at + 3, "x");
  return out;
}

/// The text with `'amount'` in its middle followed by a stray `x`: a syntax
/// error typed into a valid text.
std::string broken(const std::string& text) {
  size_t at = text.find("'amount'", text.size() / 2) + 8;
  std::string out = text;
  out.insert(at, "x");
  return out;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// The request members of a golden case: its request.json without its source.
std::string case_members(const std::string& request_json) {
  const size_t open = request_json.find('{'), close = request_json.rfind('}');
  return request_json.substr(open + 1, close - open - 1);
}

/// A typing session: every keystroke of the typed lines answered as a
/// request, once with reuse across requests and once without, each counted
/// as `typing_<name>_on_<k>` and `typing_<name>_off_<k>`. The document's text
/// before the first keystroke is answered first in both runs, uncounted.
void typing_session(quorlex::syntax::Parser& parser, const std::string& name, const std::string& text,
                    const std::string& members, size_t lines) {
  auto typed = quorlex::bench::typed_lines();
  typed.resize(lines);
  // The person first opens a blank line, then types on it.
  const size_t at = quorlex::bench::typing_point(text);
  const std::string base = text.substr(0, at) + "\n" + text.substr(at);
  const auto states = quorlex::bench::typing_session(base, at, typed);
  const std::string doc = members + R"(,"document_path":"/bench/typing_)" + name + R"(.py")";
  for (const bool reuse : {true, false}) {
    if (reuse) {
      unsetenv("QUORLEX_NO_REUSE");
    } else {
      setenv("QUORLEX_NO_REUSE", "1", 1);
    }
    quorlex::server::RequestHandler handler(parser, nullptr);
    (void)handler.answer(line_for(base, doc));
    for (size_t k = 0; k < states.size(); ++k) {
      const std::string line = line_for(states[k], doc);
      const std::string counted = "typing_" + name + (reuse ? "_on_" : "_off_") + std::to_string(k);
      segment(counted.c_str(), [&] { (void)handler.answer(line); });
    }
  }
  unsetenv("QUORLEX_NO_REUSE");
}

int typing(quorlex::syntax::Parser& parser, bool large) {
  const std::string orders = R"j("datasets":{"orders":{"id":"LongType","amount":"DecimalType(10,2)"}})j";
  if (large) {
    // One line on the 5,000-line module: each keystroke without reuse is a
    // parse of the whole module, under callgrind.
    typing_session(parser, "module_5000", etl_module(5000), orders, 1);
    return 0;
  }
  const fs::path cases = fs::path(QUORLEX_SOURCE_DIR) / "tests" / "e2e" / "cases";
  for (const char* name : {"etl_orders_enrichment", "etl_events_sessionize", "extended_glue_job"}) {
    const std::string text = read_file(cases / name / "request.py");
    const std::string members = case_members(read_file(cases / name / "request.json"));
    if (text.empty() || members.empty()) {
      std::printf("typing: the golden case %s is missing\n", name);
      return 1;
    }
    typing_session(parser, name, text, members, 3);
  }
  typing_session(parser, "module_1000", etl_module(1000), orders, 2);
  return 0;
}

/// Resident memory of this process in KiB (Linux), 0 when unknown.
long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

/// The documents a server holds open in the memory row, written to `dir`
/// with a workspace setting that gives their table a dozen columns; then
/// the same texts parsed by the product's parser and kept, and the resident
/// memory their trees added printed as `server_memory_trees_kib N`.
int trees(quorlex::syntax::Parser& parser, const fs::path& dir) {
  fs::create_directories(dir);
  std::ofstream(dir / "quorlex.toml")
      << "[datasets]\n\"orders\" = \"id BIGINT, amount DECIMAL(10,2), customer_id BIGINT, order_day DATE, "
         "status STRING, region STRING, channel STRING, created_at TIMESTAMP, updated_at TIMESTAMP, "
         "discount DOUBLE, quantity INT, currency STRING\"\n";
  std::vector<std::string> texts;
  for (int d = 0; d < 200; ++d) {
    texts.push_back(imported_module(d));
    std::ofstream(dir / ("doc_" + std::to_string(d) + ".py"), std::ios::binary) << texts.back();
  }
  std::vector<quorlex::syntax::Tree> kept;
  const long before = resident_kib();
  for (const auto& t : texts) kept.push_back(parser.parse(t));
  std::printf("server_memory_trees_kib %ld\n", resident_kib() - before);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  quorlex::syntax::Parser parser;
  if (mode == "trees" && argc > 2) return trees(parser, argv[2]);
  if (mode == "typing" || mode == "typing-5000") return typing(parser, mode == "typing-5000");
  const bool only_module = mode == "module";
  quorlex::server::RequestHandler handler(parser, nullptr);
  const std::string orders =
      R"j("datasets":{"orders":{"id":"LongType","amount":"DecimalType(10,2)","status":"StringType","name":"StringType"}})j";

  // A 5,000-line module: the first request (after a warm-up document, as a
  // running editor meets it), the request after a one-character edit, and
  // after an edit that breaks the syntax.
  const std::string module = etl_module(5000);
  const std::string module_edit = edited(module);
  // The request lines are built outside the counted work: the editor sends them.
  std::string warm_up = module;
  warm_up.insert(warm_up.size() / 2, "\n");
  (void)handler.answer(line_for(warm_up, orders + R"(,"document_path":"/bench/warm_up.py")"));
  const std::string doc_members = orders + R"(,"document_path":"/bench/etl.py")";
  const std::string module_line = line_for(module, doc_members), module_edit_line = line_for(module_edit, doc_members),
                    module_broken_line = line_for(broken(module_edit), doc_members);
  segment("request_module", [&] { (void)handler.answer(module_line); });
  segment("request_module_edit", [&] { (void)handler.answer(module_edit_line); });
  segment("request_module_error_edit", [&] { (void)handler.answer(module_broken_line); });
  // The same module's first request in the extended analysis (another
  // document, so that nothing of the requests above is reused).
  const std::string extended_line =
      line_for(module, orders + R"(,"document_path":"/bench/etl_extended.py","analysis":"extended")");
  segment("request_module_extended", [&] { (void)handler.answer(extended_line); });

  // The language server's work for one character typed inside a string of
  // the same module: the edit applied, the analysis, the diagnostics'
  // message (what the worker thread does between didChange and
  // publishDiagnostics; the thread hand-off and the pipe are left out).
  {
    using namespace quorlex::lsp;
    quorlex::server::RequestHandler server_handler(parser, nullptr);
    Settings settings;
    const std::string uri = "file:///bench/server.py";
    DocumentStore docs;
    docs.open(uri, 1, module);
    (void)server_handler.analyze(settings.request_for(uri, module));
    // Inside the string 'amount' at the middle of the text.
    const size_t at = module.find("'amount'", module.size() / 2) + 3;
    const LineIndex lines(module);
    const Position p = lines.position_of(at, PositionEncoding::utf16);
    quorlex::json::Value change, range, start, text, changes;
    const auto number = [](uint32_t n) {
      quorlex::json::Value v;
      v.kind = quorlex::json::Value::Kind::Number;
      v.number.u = n;
      return v;
    };
    start.kind = quorlex::json::Value::Kind::Object;
    start.object = {{"line", number(p.line)}, {"character", number(p.character)}};
    range.kind = quorlex::json::Value::Kind::Object;
    range.object = {{"start", start}, {"end", start}};
    text.kind = quorlex::json::Value::Kind::String;
    text.string = "x";
    change.kind = quorlex::json::Value::Kind::Object;
    change.object = {{"range", range}, {"text", text}};
    changes.kind = quorlex::json::Value::Kind::Array;
    changes.array = {change};
    std::string string_edit = module;
    string_edit.insert(at, "x");
    std::string published;
    segment("server_string_edit", [&] {
      (void)docs.change(uri, 2, changes, PositionEncoding::utf16);
      DocumentSnapshot doc = docs.get(uri);
      auto analysis = server_handler.analyze(settings.request_for(uri, doc->text));
      const AnalyzedDocument analyzed(doc, std::move(*analysis));
      published = diagnostics_params(analyzed, PositionEncoding::utf16);
    });
    if (docs.get(uri)->text != string_edit) std::printf("server edit went wrong\n");
  }

  if (only_module) return 0;

  // A document importing 50 modules of about 1,000 lines.
  const fs::path dir = fs::temp_directory_path() / "quorlex-ratios";
  fs::create_directories(dir);
  for (int m = 0; m < 50; ++m) std::ofstream(dir / ("mod_" + std::to_string(m) + ".py")) << imported_module(m);
  const std::string main_text = quorlex::bench::imports_document();
  std::string doc = R"("document_path":)";
  quorlex::json::write_string(doc, (dir / "main.py").string());
  const std::string members = doc + R"j(,"datasets":{"orders":{"id":"LongType","amount":"DoubleType"}})j";
  const std::string imports_line = line_for(main_text, members),
                    imports_edit_line = line_for(edited(main_text), members);
  segment("request_imports", [&] { (void)handler.answer(imports_line); });
  const size_t parses_before_edit = quorlex::syntax::Parser::parse_count();
  segment("request_imports_edit", [&] { (void)handler.answer(imports_edit_line); });
  std::printf("imports_edit_parses %zu\n", quorlex::syntax::Parser::parse_count() - parses_before_edit);

  // A helper whose body imports a 1 MB module, called 100 times in one request.
  std::string big = "from pyspark.sql import functions as F\nbig = spark.read.table('orders')\n";
  for (int i = 0; big.size() < (1u << 20); ++i) {
    big += "d_" + std::to_string(i) + " = big.withColumn('c', F.lit(1)).select('id')\n";
  }
  std::ofstream(dir / "big.py") << big;
  std::string helper = "def helper(frame):\n    from big import big\n    return frame\n";
  helper += "orders = spark.read.table('orders')\n";
  for (int i = 0; i < 100; ++i) helper += "r_" + std::to_string(i) + " = helper(orders)\n";
  const size_t before = quorlex::syntax::Parser::parse_count();
  const std::string helper_line = line_for(helper, members);
  segment("request_helper_imports", [&] { (void)handler.answer(helper_line); });
  std::printf("helper_parses %zu\n", quorlex::syntax::Parser::parse_count() - before - 1);

  // `quorlex check` over a repository of mixed styles, one process.
  {
    const fs::path repo = dir / "repo";
    fs::create_directories(repo);
    std::vector<std::string> repo_paths;
    for (auto& [name, text] : quorlex::bench::mixed_repository(546)) {
      std::ofstream(repo / name) << text;
      repo_paths.push_back((repo / name).string());
    }
    quorlex::config::Config config;
    config.root = repo.string();
    config.datasets["orders"] = {{"id", "LongType"}, {"amount", "DoubleType"}, {"status", "StringType"}};
    config.datasets["/data/orders"] = config.datasets["orders"];
    size_t reported = 0;
    segment("check_repository", [&] {
      quorlex::cli::FileAnalyzer analyzer(parser, config, repo.string());
      for (const auto& path : repo_paths) reported += analyzer.analyze(path).findings.size();
    });
    if (reported != 0) std::printf("the repository should be clean: %zu findings\n", reported);
  }
  fs::remove_all(dir);
  return 0;
}
