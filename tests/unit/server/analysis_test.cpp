// The analysis as the front ends get it: findings with their kinds, those of
// imported modules marked, module-level bindings, the modules read, and the
// bindings that hold at a position.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "lsp/cursor.hpp"
#include "server/request_loop.hpp"
#include "test_support.hpp"

namespace quorlex::server {
namespace {

namespace fs = std::filesystem;

Analysis analyze(const std::string& source, const std::string& path = "") {
  service::Request r;
  r.source = source;
  r.document_path = path;
  r.assumptions["orders"] = {{"a", "LongType"}, {"b", "StringType"}};
  RequestHandler handler(testing::parser(), nullptr);
  auto result = handler.analyze(r);
  EXPECT_TRUE(result) << result.error();
  return result ? std::move(*result) : Analysis{};
}

TEST(Analysis, FindingsCarryTheirKind) {
  auto [source, ranges] = testing::annotated(
      "orders = spark.read.table('t')\n"
      "x = orders.select('⟦c⟧')\n"
      "y = orders.drop('⟦d⟧')\n"
      "z = orders.withColumnRenamed('⟦e⟧', 'f')\n"
      "p = spark.read.parquet('⟦no/such.parquet⟧')\n");
  const Analysis a = analyze(source);
  std::vector<std::pair<DiagnosticKind, ByteRange>> got;
  for (const auto& d : a.own_diagnostics()) got.emplace_back(d.kind, d.range);
  const std::vector<std::pair<DiagnosticKind, ByteRange>> want = {
      {DiagnosticKind::missing_column, ranges[0]},
      {DiagnosticKind::ignored_missing_column, ranges[1]},
      {DiagnosticKind::ignored_missing_column, ranges[2]},
      {DiagnosticKind::data_path, ranges[3]},
  };
  EXPECT_EQ(got, want);
}

TEST(Analysis, ImportedModulesFindingsAreMarkedAndTheModuleIsListed) {
  const fs::path dir = fs::temp_directory_path() / ("quorlex-analysis-" + std::to_string(std::random_device()()));
  fs::create_directories(dir);
  std::ofstream(dir / "helpers.py") << "orders = spark.read.table('t')\nbad = orders.select('zzz')\n";
  const std::string main_path = (dir / "main.py").string();
  const Analysis a =
      analyze("from helpers import bad\norders = spark.read.table('t')\nok = orders.select('a')\n", main_path);
  ASSERT_EQ(a.diagnostics.size(), 1u);
  EXPECT_TRUE(a.diagnostics.items()[0].imported);
  EXPECT_TRUE(a.own_diagnostics().empty());
  ASSERT_EQ(a.modules.size(), 1u);
  EXPECT_EQ(fs::path(a.modules[0]).filename(), "helpers.py");
  std::error_code ec;
  fs::remove_all(dir, ec);
}

TEST(Analysis, ModuleBindingsAndTheOnesThatHoldAtAPosition) {
  const std::string source =
      "orders = spark.read.table('t')\n"
      "if True:\n"
      "    kept = orders.drop('b')\n"
      "def f():\n"
      "    return kept.select('a')\n"
      "kept = kept.withColumn('c', F.lit(1))\n";
  const Analysis a = analyze(source);
  const size_t first = source.find("kept =");
  const size_t second = source.rfind("kept =");
  std::vector<std::pair<std::string, uint64_t>> names;
  for (const auto& b : a.bindings) names.emplace_back(b.name, b.range.start);
  EXPECT_EQ(names, (std::vector<std::pair<std::string, uint64_t>>{{"orders", 0}, {"kept", first}, {"kept", second}}));
  // Only the last binding of a rebound name is known.
  EXPECT_TRUE(a.bindings[1].columns.empty());
  EXPECT_FALSE(a.bindings[1].complete);
  EXPECT_EQ(a.bindings[2].columns, (FrameColumns{{"a", "LongType"}, {"c", "IntegerType"}}));
  // Only one path through the if assigns `kept`: what it holds after is not known whole.
  EXPECT_FALSE(a.bindings[2].complete);
  // On the right of the rebinding the earlier binding holds; inside the
  // function (which runs later), the last; on the target itself, its own.
  EXPECT_EQ(lsp::bindings_at(a, source, "kept", source.rfind("kept.with")).front()->range.start, first);
  EXPECT_EQ(lsp::bindings_at(a, source, "kept", source.find("kept.select")).front()->range.start, second);
  EXPECT_EQ(lsp::bindings_at(a, source, "kept", second + 1).front()->range.start, second);
  EXPECT_TRUE(lsp::bindings_at(a, source, "kept", 5).empty());
}

/// A schema source that runs out of memory the first time it is asked while
/// the handler keeps an earlier request's document: what a fresh process
/// would answer is then answered once what was kept is dropped.
class StarvedSource : public TableSchemaSource {
 public:
  Result<ColumnSchema> get_table_schema(const std::string&) override {
    if (!starved_once_) {
      starved_once_ = true;
      throw std::bad_alloc();
    }
    return ColumnSchema{{"id", "LongType"}};
  }
  bool starved_once_ = false;
};

TEST(Analysis, MemoryHeldForEarlierRequestsIsGivenUpBeforeARequestFails) {
  const std::string lookup =
      "from transforms.api import transform_df, Input, Output\n"
      "@transform_df(Output('/o'), src=Input('/in'))\n"
      "def f(src):\n    return src.select('id')\n";
  const std::string kept_line = R"j({"source":"x = 1\n","document_path":"/kept.py"})j";
  std::string line = "{\"source\":";
  json::write_string(line, lookup);
  line += R"j(,"document_path":"/job.py"})j";
  const std::string fresh_reply = [&] {
    StarvedSource source;
    source.starved_once_ = true;
    RequestHandler fresh(testing::parser(), &source);
    return fresh.answer(line).value_or("");
  }();
  ASSERT_NE(fresh_reply.find("\"src\":{\"id\":\"LongType\"}"), std::string::npos) << fresh_reply;
  {
    StarvedSource source;
    RequestHandler handler(testing::parser(), &source);
    ASSERT_TRUE(handler.answer(kept_line));
    EXPECT_EQ(handler.answer(line).value_or(""), fresh_reply);
  }
  {
    // With nothing kept, the failure is the request's own: one failure reply.
    StarvedSource source;
    RequestHandler handler(testing::parser(), &source);
    EXPECT_EQ(handler.answer(line).value_or(""), R"j({"error":"the request could not be answered: out of memory"})j");
  }
}

}  // namespace
}  // namespace quorlex::server
