// One whole request for a generated PySpark module against the bare parse of
// the same text: the analysis should cost little on top of the parse.
#include <benchmark/benchmark.h>

#include <string>

#include "json/writer.hpp"
#include "server/request_loop.hpp"
#include "syntax/tree.hpp"

namespace {

// A module of about `lines` lines written the way ETL jobs are: reads,
// derived columns, renames, selects with column lists, joins and functions.
std::string generated_module(int lines) {
  std::string s = "from pyspark.sql import functions as F\norders = spark.read.table('orders')\n";
  int n = 2;
  for (int i = 0; n < lines; ++i) {
    const std::string k = std::to_string(i);
    s += "cols_" + k + " = ['id', 'amount', 'total_" + k + "']\n";
    s += "df_" + k + " = orders.withColumn('total_" + k + "', F.round(F.col('amount'), 2))\n";
    s += "df_" + k + " = df_" + k + ".withColumnRenamed('status', 'state_" + k + "')\n";
    s += "sel_" + k + " = df_" + k + ".select(cols_" + k + ")\n";
    s += "named_" + k + " = df_" + k + ".select('id', F.col('amount').alias('amt'), F.upper(F.col('name')))\n";
    s += "joined_" + k + " = sel_" + k + ".join(named_" + k + ", 'id')\n";
    s += "if joined_" + k + ":\n    dropped_" + k + " = joined_" + k + ".drop('amt', 'missing_" + k + "')\n";
    s += "def helper_" + k + "(frame):\n    return frame.select('id')\n";
    s += "out_" + k + " = helper_" + k + "(joined_" + k + ")\n";
    n += 11;
  }
  return s;
}

std::string request_line(const std::string& source) {
  std::string line = "{\"source\":";
  quorlex::json::write_string(line, source);
  line +=
      R"j(,"datasets":{"orders":{"id":"LongType","amount":"DecimalType(10,2)","status":"StringType","name":"StringType"}}})j";
  return line;
}

void BM_ParseOnly(benchmark::State& state) {
  quorlex::syntax::Parser parser;
  const std::string src = generated_module(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(parser.parse(src));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.size()));
}

void BM_WholeRequest(benchmark::State& state) {
  quorlex::syntax::Parser parser;
  quorlex::server::RequestHandler handler(parser, nullptr);
  const std::string line = request_line(generated_module(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(handler.answer(line));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}

BENCHMARK(BM_ParseOnly)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRequest)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
