// Whole file bytes in, a schema or an error text out: never a crash, a leak
// or an allocation larger than the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "parquet/parquet_schema.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto result = quorlex::parquet::schema_from_file_bytes(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)result;
  return 0;
}
