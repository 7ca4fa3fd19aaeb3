// Only the footer is read: a 1 GB file costs what a 1 KB file with the same
// schema costs, and a footer of 10,000 columns is decoded in one pass.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "parquet/parquet_schema.hpp"

namespace {

namespace fs = std::filesystem;

// A minimal compact-protocol encoder for the footer of a synthetic file.
struct Encoder {
  std::string out;
  void varint(uint64_t v) {
    while (v >= 0x80) {
      out.push_back(static_cast<char>((v & 0x7F) | 0x80));
      v >>= 7;
    }
    out.push_back(static_cast<char>(v));
  }
  void i32(int32_t v) { varint((static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31)); }
  void field(int delta, int type) { out.push_back(static_cast<char>((delta << 4) | type)); }
  void binary(const std::string& s) {
    varint(s.size());
    out += s;
  }
  void stop() { out.push_back('\0'); }
};

std::string footer_with_columns(int columns) {
  Encoder e;
  e.field(1, 5);  // version
  e.i32(1);
  e.field(1, 9);  // schema: list<struct>
  e.out.push_back(static_cast<char>(0xF0 | 12));
  e.varint(static_cast<uint64_t>(columns) + 1);
  e.field(4, 8);  // root: name, num_children
  e.binary("schema");
  e.field(1, 5);
  e.i32(columns);
  e.stop();
  for (int c = 0; c < columns; ++c) {
    e.field(1, 5);  // type INT64
    e.i32(2);
    e.field(2, 5);  // repetition OPTIONAL
    e.i32(1);
    e.field(1, 8);  // name
    e.binary("column_" + std::to_string(c));
    e.stop();
  }
  e.field(1, 6);  // num_rows
  e.varint(0);
  e.field(1, 9);  // row_groups: empty list
  e.out.push_back(static_cast<char>(0x0C));
  e.stop();
  return e.out;
}

/// Writes PAR1, `body` bytes (a sparse hole for large sizes), the footer and its tail.
std::string write_file(const std::string& name, uint64_t body, const std::string& footer) {
  const auto path = (fs::temp_directory_path() / name).string();
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << "PAR1";
  }
  fs::resize_file(path, 4 + body);
  std::ofstream f(path, std::ios::binary | std::ios::app);
  const auto len = static_cast<uint32_t>(footer.size());
  f << footer;
  const char tail[8] = {static_cast<char>(len),
                        static_cast<char>(len >> 8),
                        static_cast<char>(len >> 16),
                        static_cast<char>(len >> 24),
                        'P',
                        'A',
                        'R',
                        '1'};
  f.write(tail, 8);
  return path;
}

void BM_ReadSchema(benchmark::State& state, uint64_t body, int columns) {
  const std::string path =
      write_file("quorlex-bench-" + std::to_string(body) + "-" + std::to_string(columns) + ".parquet", body,
                 footer_with_columns(columns));
  for (auto _ : state) {
    auto schema = quorlex::parquet::read_parquet_schema(path);
    if (!schema || schema->size() != static_cast<size_t>(columns)) state.SkipWithError("schema not read");
    benchmark::DoNotOptimize(schema);
  }
  fs::remove(path);
}

BENCHMARK_CAPTURE(BM_ReadSchema, file_1KB_8_columns, 1024, 8)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadSchema, file_1GB_8_columns, uint64_t{1} << 30, 8)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadSchema, footer_10000_columns, 1024, 10000)->Unit(benchmark::kMillisecond);

}  // namespace
