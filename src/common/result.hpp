// A value or an error text: the one result type for fallible work.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace quorlex {

/// Holds either a T or an error text. Chosen over std::expected so that the
/// code builds with every toolchain we use (clang 14 lacks libstdc++'s one).
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  static Result failure(std::string text) { return Result(Error{std::move(text)}); }

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const std::string& error() const { return std::get<1>(v_).text; }

 private:
  struct Error {
    std::string text;
  };
  explicit Result(Error e) : v_(std::in_place_index<1>, std::move(e)) {}
  std::variant<T, Error> v_;
};

}  // namespace quorlex
