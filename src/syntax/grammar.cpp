// Resolves kind names and field names of tree-sitter-python to ids.
#include "syntax/grammar.hpp"

#include <cstring>
#include <string_view>
#include <unordered_map>

namespace quorlex::syntax {

namespace {
std::string_view kind_name(std::string_view enum_name) {
  // `float`, `true` and `false` are C++ keywords, so their enumerators carry a '_'.
  if (enum_name == "float_") return "float";
  if (enum_name == "true_") return "true";
  if (enum_name == "false_") return "false";
  if (enum_name == "error") return "ERROR";
  return enum_name;
}
}  // namespace

Grammar::Grammar() : language_(tree_sitter_python()) {
  std::unordered_map<std::string_view, Kind> by_name;
#define QUORLEX_KIND_MAP(name) by_name.emplace(kind_name(#name), Kind::name);
  QUORLEX_KINDS(QUORLEX_KIND_MAP)
#undef QUORLEX_KIND_MAP
  const uint32_t count = ts_language_symbol_count(language_);
  kinds_.assign(count, Kind::other);
  for (uint32_t s = 0; s < count; ++s) {
    const char* name = ts_language_symbol_name(language_, static_cast<TSSymbol>(s));
    if (name == nullptr) continue;
    if (auto it = by_name.find(name); it != by_name.end()) kinds_[s] = it->second;
  }
#define QUORLEX_FIELD_MAP(name) \
  fields_[static_cast<size_t>(Field::name)] = ts_language_field_id_for_name(language_, #name, std::strlen(#name));
  QUORLEX_FIELDS(QUORLEX_FIELD_MAP)
#undef QUORLEX_FIELD_MAP
}

std::string Grammar::check() const {
  std::string problems;
  const uint32_t version = ts_language_version(language_);
  if (version != 14) problems += "language version " + std::to_string(version) + " (want 14); ";
  // The API counts alias names as symbols too: 273 grammar symbols + 2 aliases.
  if (ts_language_symbol_count(language_) != 275) problems += "symbol count differs; ";
  if (ts_language_field_count(language_) != 32) problems += "field count differs; ";
  for (size_t f = 0; f < static_cast<size_t>(Field::count_); ++f) {
    if (fields_[f] == 0) problems += "a field name is unknown; ";
  }
  return problems;
}

}  // namespace quorlex::syntax
