// A request whose module imports 50 workspace modules of about 1,000 lines,
// against parsing those 51 texts alone. One handler answers the request again
// and again, so after the first answer the modules' records are replayed and
// the timing is mostly that of the document's own parse and walk.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "json/writer.hpp"
#include "server/request_loop.hpp"
#include "syntax/tree.hpp"
#include "workloads.hpp"

namespace {

namespace fs = std::filesystem;

struct Workspace {
  fs::path dir = fs::temp_directory_path() / "quorlex-bench-imports";
  std::vector<std::string> texts;
  std::string main_text;
  Workspace() {
    fs::create_directories(dir);
    for (int m = 0; m < 50; ++m) {
      texts.push_back(quorlex::bench::imported_module(m));
      std::ofstream(dir / ("mod_" + std::to_string(m) + ".py")) << texts.back();
      main_text += "from mod_" + std::to_string(m) + " import base_" + std::to_string(m) + ", out_3 as o" +
                   std::to_string(m) + "\n";
    }
    main_text += quorlex::bench::imported_module(99);
    texts.push_back(main_text);
  }
};

Workspace& workspace() {
  static Workspace w;
  return w;
}

void BM_ParseImportedFiles(benchmark::State& state) {
  quorlex::syntax::Parser parser;
  auto& w = workspace();
  for (auto _ : state) {
    for (const auto& t : w.texts) benchmark::DoNotOptimize(parser.parse(t));
  }
}

void BM_RequestWithImports(benchmark::State& state) {
  quorlex::syntax::Parser parser;
  quorlex::server::RequestHandler handler(parser, nullptr);
  auto& w = workspace();
  std::string line = "{\"source\":";
  quorlex::json::write_string(line, w.main_text);
  line += ",\"document_path\":";
  quorlex::json::write_string(line, (w.dir / "main.py").string());
  line += R"j(,"datasets":{"orders":{"id":"LongType","amount":"DoubleType"}}})j";
  for (auto _ : state) benchmark::DoNotOptimize(handler.answer(line));
}

BENCHMARK(BM_ParseImportedFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequestWithImports)->Unit(benchmark::kMillisecond);

}  // namespace
