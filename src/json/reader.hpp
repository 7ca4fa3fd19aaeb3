// A JSON reader whose faults and positions are those of the JSON library that
// the editor extension's protocol was defined with (serde_json): the fault text,
// and which byte of the line a fault points at, are part of the wire format.
//
// The reader works on raw bytes. Strings that are decoded must be UTF-8;
// strings that are skipped (values of unknown keys) are not checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/value.hpp"

namespace quorlex::json {

/// One fault: its text and, once known, its 1-based line and byte column.
struct Fault {
  std::string message;
  size_t line = 0;  ///< 0 while the fault has no position yet.
  size_t column = 0;
  /// "message at line L column C", or the bare message while unpositioned.
  std::string describe() const;
};

/// Texts of values found where another kind was expected ("integer `1`").
std::string unexpected_number(const Number& n);
std::string unexpected_string(std::string_view s);
/// Shortest round-trip text of a double in the form the fault texts use.
std::string format_float(double d);
/// The string as Rust's Debug writes it, quotes included.
std::string rust_debug_str(std::string_view s);

/// A string decoded before, kept so that its next version (the same document
/// sent again a keystroke later) decodes only the bytes that changed: the
/// bytes both versions share at the start and at the end come from `text`.
struct StringMemo {
  /// One escape of the string: where its bytes are (from the string's first
  /// byte) and where its decoded text is.
  struct Escape {
    uint32_t raw_start, raw_end, text_start, text_end;
  };
  /// Longer documents are decoded without a memo and keep none: the memo
  /// holds the document and the string's text both.
  static constexpr size_t kMaxDocument = size_t{4} << 20;
  /// Nor is a memo kept of a string with more escapes than one per this many
  /// bytes of the document (each escape's record is 16 bytes).
  static constexpr size_t kMinBytesPerEscape = 8;

  std::string document;  ///< the whole document the string was read from
  size_t begin = 0;      ///< its first byte in `document`, after the opening quote
  size_t end = 0;        ///< its closing quote in `document`
  /// What it decoded to. A decode lends it out as the decoded value (a copy
  /// would cost as much as decoding it again): until it is handed back with
  /// take_back, the memo is empty.
  std::string text;
  bool text_lent = false;
  std::vector<Escape> escapes;

  bool empty() const { return document.empty() || text_lent; }
  /// Hands back the value the last decode gave, unchanged.
  void take_back(std::string&& decoded) {
    if (!text_lent) return;
    text = std::move(decoded);
    text_lent = false;
  }
  /// Lets go of the memory too.
  void clear() { *this = StringMemo(); }
};

/// A cursor over one document. Operations return false after recording a fault
/// (read it with fault()); after a fault the reader must not be used further.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : s_(bytes) {}

  const Fault& fault() const { return fault_; }
  /// The bytes read so far end here.
  size_t offset() const { return i_; }
  /// The document's bytes from `start` to where the reader stands.
  std::string_view text(size_t start) const { return s_.substr(start, i_ - start); }

  // --- bytes ---------------------------------------------------------------
  int peek() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : -1; }
  void eat() { ++i_; }
  /// Skips JSON white space (space, tab, CR, LF) and peeks the next byte (-1 at the end).
  int parse_whitespace();

  // --- faults --------------------------------------------------------------
  /// Fault positioned at the last consumed byte.
  bool fail(std::string message);
  /// Fault positioned at the byte being looked at (capped at the end).
  bool fail_peek(std::string message);
  /// Fault without a position; fix_position() gives it one later.
  bool fail_late(std::string message);
  void fix_position();
  /// The "invalid type" fault for the value that starts here; always false.
  bool fail_invalid_type(std::string_view expected);

  // --- nesting -------------------------------------------------------------
  /// Enters one level of arrays and objects; fails at the 128th.
  [[nodiscard]] bool enter();
  void leave() { ++remaining_depth_; }

  // --- scalars -------------------------------------------------------------
  /// After the opening quote: the decoded string, which must be UTF-8.
  [[nodiscard]] bool parse_str(std::string& out);
  /// parse_str, decoding only what differs from the string `memo` holds, and
  /// leaving this string in `memo` when it succeeds (its text lent to `out`).
  /// Same result, faults and positions as parse_str.
  [[nodiscard]] bool parse_str(std::string& out, StringMemo& memo);
  [[nodiscard]] bool ignore_str();
  [[nodiscard]] bool parse_ident(std::string_view rest);
  /// A number starting here (after a consumed '-' when !positive).
  [[nodiscard]] bool parse_number(bool positive, Number& out);

  // --- structure -----------------------------------------------------------
  [[nodiscard]] bool has_next_element(bool& first, bool& has);
  [[nodiscard]] bool has_next_key(bool& first, bool& has);
  [[nodiscard]] bool parse_object_colon();
  [[nodiscard]] bool end_seq();
  [[nodiscard]] bool end_map();
  /// Only white space may follow the top-level value.
  [[nodiscard]] bool end();

  /// A whole value of any kind, with the nesting limit.
  [[nodiscard]] bool parse_any(Value& out);
  /// Bounds how many values parse_any may build (each costs about a hundred
  /// bytes however short its text); past it parsing fails and
  /// over_value_budget() says why.
  void limit_values(size_t max) { values_left_ = max; }
  [[nodiscard]] bool over_value_budget() const { return over_budget_; }
  /// Skips a value of any kind: syntax is checked, nothing is decoded, no depth limit.
  [[nodiscard]] bool ignore_value();
  /// A string value where a string is expected ("invalid type" otherwise),
  /// decoded with `memo` where one is given (see parse_str).
  [[nodiscard]] bool deserialize_string(std::string& out, StringMemo* memo = nullptr);

  /// Runs `visit` inside an array (after '['); `expected` names the kind for
  /// the invalid-type fault. The fault of `visit` wins over that of the close.
  template <class Visit>
  [[nodiscard]] bool deserialize_seq(std::string_view expected, Visit&& visit);
  template <class Visit>
  [[nodiscard]] bool deserialize_map(std::string_view expected, Visit&& visit);
  template <class VisitSeq, class VisitMap>
  [[nodiscard]] bool deserialize_struct(std::string_view expected, VisitSeq&& seq, VisitMap&& map);

 private:
  [[nodiscard]] bool parse_integer(bool positive, Number& out);
  [[nodiscard]] bool parse_long_integer(bool positive, uint64_t significand, double& out);
  [[nodiscard]] bool parse_decimal(bool positive, uint64_t significand, int32_t exponent, double& out);
  [[nodiscard]] bool parse_decimal_overflow(bool positive, uint64_t significand, int32_t exponent, double& out);
  [[nodiscard]] bool parse_exponent(bool positive, uint64_t significand, int32_t starting_exp, double& out);
  [[nodiscard]] bool parse_exponent_overflow(bool positive, bool zero_significand, bool positive_exp, double& out);
  [[nodiscard]] bool f64_from_parts(bool positive, uint64_t significand, int32_t exponent, double& out);
  [[nodiscard]] bool ignore_integer();
  [[nodiscard]] bool ignore_decimal();
  [[nodiscard]] bool ignore_exponent();
  [[nodiscard]] bool parse_escape(std::string& out);
  [[nodiscard]] bool parse_str_changes(std::string& out, StringMemo& memo);
  [[nodiscard]] bool parse_unicode_escape(std::string& out);
  [[nodiscard]] bool ignore_escape();
  [[nodiscard]] bool decode_hex_escape(uint16_t& out);
  [[nodiscard]] bool ignore_scalar_or_open(int peeked, int& opened);
  [[nodiscard]] bool ignore_until_next_element(int& frame, bool accept_comma, std::string& stack, bool& done);
  [[nodiscard]] bool ignore_key_and_colon();
  [[nodiscard]] bool has_next(bool& first, bool& has, bool keyed);
  [[nodiscard]] bool parse_elements(std::vector<Value>& out);
  [[nodiscard]] bool parse_members(std::vector<Member>& out);
  /// An array (when `seq` is given) or an object (when `map` is given), else
  /// the invalid-type fault naming `expected`.
  template <class VisitSeq, class VisitMap>
  [[nodiscard]] bool deserialize_container(std::string_view expected, VisitSeq* seq, VisitMap* map);
  int peek_or_null() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : 0; }
  /// Runs a container body and its closing step; the body's fault wins.
  template <class Body, class Close>
  [[nodiscard]] bool container(Body&& body, Close&& close);
  void position_of(size_t index, size_t& line, size_t& column) const;

  std::string_view s_;
  size_t i_ = 0;
  int remaining_depth_ = 128;
  size_t values_left_ = SIZE_MAX;
  bool over_budget_ = false;
  Fault fault_;
};

template <class Body, class Close>
bool Reader::container(Body&& body, Close&& close) {
  if (!enter()) return false;
  eat();
  const bool ok = body();
  leave();
  if (!ok) {
    Fault saved = fault_;
    close();
    fault_ = std::move(saved);
    return false;
  }
  return close();
}

template <class VisitSeq, class VisitMap>
bool Reader::deserialize_container(std::string_view expected, VisitSeq* seq, VisitMap* map) {
  const int c = parse_whitespace();
  if (c < 0) return fail_peek("EOF while parsing a value");
  bool ok;
  if (c == '[' && seq != nullptr) {
    ok = container(*seq, [this] { return end_seq(); });
  } else if (c == '{' && map != nullptr) {
    ok = container(*map, [this] { return end_map(); });
  } else {
    return fail_invalid_type(expected);
  }
  if (!ok) fix_position();
  return ok;
}

template <class Visit>
bool Reader::deserialize_seq(std::string_view expected, Visit&& visit) {
  return deserialize_container(expected, &visit, static_cast<std::remove_reference_t<Visit>*>(nullptr));
}

template <class Visit>
bool Reader::deserialize_map(std::string_view expected, Visit&& visit) {
  return deserialize_container(expected, static_cast<std::remove_reference_t<Visit>*>(nullptr), &visit);
}

template <class VisitSeq, class VisitMap>
bool Reader::deserialize_struct(std::string_view expected, VisitSeq&& seq, VisitMap&& map) {
  return deserialize_container(expected, &seq, &map);
}

}  // namespace quorlex::json
