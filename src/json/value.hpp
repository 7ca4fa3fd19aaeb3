// A parsed JSON document, as the dataset service replies are read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorlex::json {

/// A JSON number as the reader classifies it: non-negative integers that fit
/// u64, negative ones that fit i64, everything else a double.
struct Number {
  enum class Kind { U64, I64, F64 };
  Kind kind = Kind::U64;
  uint64_t u = 0;
  int64_t i = 0;
  double f = 0;
};

struct Member;

struct Value {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  Number number;
  std::string string;
  std::vector<Value> array;
  /// Members in document order; a repeated key is looked up by its last occurrence.
  std::vector<Member> object;

  bool is_string() const { return kind == Kind::String; }
  bool is_array() const { return kind == Kind::Array; }
  bool is_object() const { return kind == Kind::Object; }
  /// The member of that exact name, or nullptr (also for a value that is not an object).
  const Value* member(std::string_view name) const;
};

/// One object member (named like a pair's halves, for structured bindings).
struct Member {
  std::string first;
  Value second;
};

inline const Value* Value::member(std::string_view name) const {
  if (kind != Kind::Object) return nullptr;
  for (size_t i = object.size(); i-- > 0;) {
    if (object[i].first == name) return &object[i].second;
  }
  return nullptr;
}

}  // namespace quorlex::json
