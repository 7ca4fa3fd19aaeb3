// The reader's positions, strings, structure and skipping rules. Each
// function consumes one step of the grammar as serde_json does: the byte a
// fault points at depends on exactly what was consumed before it was noticed.
#include "json/reader.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

#include "common/ascii.hpp"
#include "common/shared_bytes.hpp"
#include "common/utf8.hpp"
#include "json/plain_scan.hpp"

namespace quorlex::json {

namespace {

using Escapes = std::vector<StringMemo::Escape>;

/// The first escape that starts at or after raw offset `at`.
Escapes::const_iterator escape_from(const Escapes& escapes, size_t at) {
  return std::lower_bound(escapes.begin(), escapes.end(), at,
                          [](const StringMemo::Escape& e, size_t x) { return e.raw_start < x; });
}

/// The decoded offset at raw offset `at` of a memo's string; false when
/// `at` is inside an escape, where decoding cannot start.
bool text_offset(const Escapes& escapes, size_t at, size_t& text) {
  const auto next = escape_from(escapes, at);
  if (next == escapes.begin()) {
    text = at;
    return true;
  }
  const StringMemo::Escape& e = *std::prev(next);
  if (e.raw_end > at) return false;
  text = e.text_end + (at - e.raw_end);
  return true;
}

/// Where decoding may hand over to the old text, at or after new offset
/// `from` (where the new document's bytes are the old one's, `shift` bytes
/// further on) and not before old offset `kept_raw`: the first place where the
/// old string was between escapes. Offsets `old_at` and `text` are from the
/// old string's first byte and its text's. Nothing once past the old closing
/// quote (a backslash before it reads it as an escape in the new string):
/// from there nothing of the old text lines up.
struct Handover {
  size_t at, old_at, text;
};
std::optional<Handover> handover(const StringMemo& memo, size_t from, ptrdiff_t shift, size_t kept_raw) {
  const size_t old_from = std::max(static_cast<size_t>(static_cast<ptrdiff_t>(from) - shift), memo.begin);
  size_t old_at = std::max(old_from - memo.begin, kept_raw);
  size_t text = 0;
  if (!text_offset(memo.escapes, old_at, text)) {
    old_at = std::prev(escape_from(memo.escapes, old_at))->raw_end;
    (void)text_offset(memo.escapes, old_at, text);  // where an escape ends, decoding may start
  }
  if (old_at > memo.end - memo.begin) return std::nullopt;
  return Handover{static_cast<size_t>(static_cast<ptrdiff_t>(memo.begin + old_at) + shift), old_at, text};
}

/// The old escapes from old offset `old_at` on, moved to where they stand in
/// the new string and its text.
void append_shifted(Escapes& out, const Escapes& old, size_t old_at, ptrdiff_t raw_shift, ptrdiff_t text_shift) {
  const auto shifted = [](uint32_t v, ptrdiff_t by) { return static_cast<uint32_t>(static_cast<ptrdiff_t>(v) + by); };
  for (auto e = escape_from(old, old_at); e != old.cend(); ++e) {
    out.push_back({shifted(e->raw_start, raw_shift), shifted(e->raw_end, raw_shift), shifted(e->text_start, text_shift),
                   shifted(e->text_end, text_shift)});
  }
}

/// Whether text[from, to), widened to whole characters, is UTF-8. The rest
/// of `text` was copied from a text known to be, whole characters each side.
bool valid_between(std::string_view text, size_t from, size_t to) {
  const auto continuation = [&](size_t k) { return (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80; };
  // A character is at most four bytes: its first byte is within four back.
  size_t start = from > 4 ? from - 4 : 0;
  while (start < from && continuation(start)) ++start;
  size_t stop = to;
  while (stop < text.size() && continuation(stop)) ++stop;
  return utf8::is_valid(text.substr(start, stop - start));
}

}  // namespace

// ---------------------------------------------------------------------------
// Positions and faults

void Reader::position_of(size_t index, size_t& line, size_t& column) const {
  const std::string_view head = s_.substr(0, index);
  const size_t nl = head.rfind('\n');
  const size_t start = nl == std::string_view::npos ? 0 : nl + 1;
  line = 1;
  for (size_t k = 0; k < start; ++k) {
    if (s_[k] == '\n') ++line;
  }
  column = index - start;
}

bool Reader::fail(std::string message) {
  fault_.message = std::move(message);
  position_of(i_, fault_.line, fault_.column);
  return false;
}

bool Reader::fail_peek(std::string message) {
  fault_.message = std::move(message);
  position_of(std::min(s_.size(), i_ + 1), fault_.line, fault_.column);
  return false;
}

bool Reader::fail_late(std::string message) {
  fault_.message = std::move(message);
  fault_.line = 0;
  fault_.column = 0;
  return false;
}

void Reader::fix_position() {
  if (fault_.line == 0) position_of(i_, fault_.line, fault_.column);
}

int Reader::parse_whitespace() {
  while (i_ < s_.size()) {
    const char c = s_[i_];
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      ++i_;
    } else {
      break;
    }
  }
  return peek();
}

bool Reader::enter() {
  if (--remaining_depth_ == 0) {
    ++remaining_depth_;
    return fail_peek("recursion limit exceeded");
  }
  return true;
}

bool Reader::fail_invalid_type(std::string_view expected) {
  std::string found;
  switch (peek_or_null()) {
    case 'n':
      eat();
      if (!parse_ident("ull")) return false;
      found = "null";
      break;
    case 't':
      eat();
      if (!parse_ident("rue")) return false;
      found = "boolean `true`";
      break;
    case 'f':
      eat();
      if (!parse_ident("alse")) return false;
      found = "boolean `false`";
      break;
    case '-': {
      eat();
      Number n;
      if (!parse_number(false, n)) return false;
      found = unexpected_number(n);
      break;
    }
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
      Number n;
      if (!parse_number(true, n)) return false;
      found = unexpected_number(n);
      break;
    }
    case '"': {
      eat();
      std::string s;
      if (!parse_str(s)) return false;
      found = unexpected_string(s);
      break;
    }
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default: return fail_peek("expected value");
  }
  fail_late("invalid type: " + found + ", expected " + std::string(expected));
  fix_position();
  return false;
}

// ---------------------------------------------------------------------------
// Strings

bool Reader::parse_str(std::string& out) {
  out.clear();
  size_t start = i_;
  for (;;) {
    i_ = skip_plain<false>(s_, i_);
    if (i_ == s_.size()) return fail("EOF while parsing a string");
    const char c = s_[i_];
    if (c == '"') {
      out.append(s_.substr(start, i_ - start));
      ++i_;
      if (!utf8::is_valid(out)) return fail("invalid unicode code point");
      return true;
    }
    if (c == '\\') {
      out.append(s_.substr(start, i_ - start));
      ++i_;
      if (!parse_escape(out)) return false;
      start = i_;
      continue;
    }
    ++i_;
    return fail("control character (\\u0000-\\u001F) found while parsing a string");
  }
}

bool Reader::parse_str(std::string& out, StringMemo& memo) {
  if (s_.size() > StringMemo::kMaxDocument) {
    memo.clear();
    return parse_str(out);
  }
  if (parse_str_changes(out, memo)) return true;
  memo.clear();  // its text went into the value the fault stopped
  return false;
}

bool Reader::parse_str_changes(std::string& out, StringMemo& memo) {
  const size_t begin = i_;
  Escapes escapes;
  // The old text becomes the new one in place: what the bytes between the
  // shared start and the shared end decode to replaces the old middle.
  out.clear();
  std::string middle;
  size_t kept_text = 0;  // the old text's first bytes that stay
  size_t kept_raw = 0;   // and the old string's bytes they come from
  // From `join_from` on, the new document's bytes are the old one's, `shift`
  // bytes further on, through the old closing quote and past it.
  size_t join_from = SIZE_MAX;
  ptrdiff_t shift = 0;
  size_t same_start = 0, same_end = 0;  // of the two documents
  const bool have = !memo.empty();
  if (have) {
    const std::string& old = memo.document;
    same_start = shared_prefix(s_, old);
    same_end = shared_suffix(s_, old, std::min(s_.size(), old.size()) - same_start);
    const std::string_view old_body = std::string_view(old).substr(memo.begin, memo.end - memo.begin);
    const size_t shared = memo.begin == begin && same_start >= begin ? std::min(same_start - begin, old_body.size())
                                                                     : shared_prefix(s_.substr(i_), old_body);
    // Decoding restarts at the start of an escape the shared bytes end inside.
    size_t raw = shared;
    auto kept = escape_from(memo.escapes, shared);
    if (!text_offset(memo.escapes, shared, kept_text)) {
      --kept;
      raw = kept->raw_start;
      kept_text = kept->text_start;
    }
    escapes.assign(memo.escapes.cbegin(), kept);
    out = std::move(memo.text);
    kept_raw = raw;
    i_ = begin + raw;
    if (same_end >= old.size() - memo.end) {
      join_from = s_.size() - same_end;
      shift = static_cast<ptrdiff_t>(s_.size()) - static_cast<ptrdiff_t>(old.size());
    }
  }
  const auto succeed = [&](size_t old_text_from) {
    const size_t decoded_to = kept_text + middle.size();
    if (have) {
      out.replace(kept_text, old_text_from - kept_text, middle);
    } else {
      out = std::move(middle);
    }
    if (!valid_between(out, kept_text, decoded_to)) return fail("invalid unicode code point");
    if (escapes.size() > s_.size() / StringMemo::kMinBytesPerEscape) {
      memo.clear();  // its records of escapes would outweigh the document
      return true;
    }
    if (have) {
      memo.document.replace(same_start, memo.document.size() - same_start - same_end,
                            s_.substr(same_start, s_.size() - same_start - same_end));
    } else {
      memo.document.assign(s_);
    }
    memo.begin = begin;
    memo.end = i_ - 1;
    memo.text_lent = true;
    memo.escapes = std::move(escapes);
    return true;
  };
  size_t start = i_;
  for (;;) {
    const size_t stop = skip_plain<false>(s_, i_);
    if (stop >= join_from) {
      const auto place = handover(memo, std::max(i_, join_from), shift, kept_raw);
      if (!place) {
        join_from = SIZE_MAX;
      } else if (place->at <= stop) {
        middle.append(s_.substr(start, place->at - start));
        append_shifted(escapes, memo.escapes, place->old_at,
                       static_cast<ptrdiff_t>(place->at - begin) - static_cast<ptrdiff_t>(place->old_at),
                       static_cast<ptrdiff_t>(kept_text + middle.size()) - static_cast<ptrdiff_t>(place->text));
        i_ = static_cast<size_t>(static_cast<ptrdiff_t>(memo.end) + shift) + 1;
        return succeed(place->text);
      }
    }
    i_ = stop;
    if (i_ == s_.size()) return fail("EOF while parsing a string");
    const char c = s_[i_];
    if (c == '"') {
      middle.append(s_.substr(start, i_ - start));
      ++i_;
      return succeed(out.size());
    }
    if (c == '\\') {
      middle.append(s_.substr(start, i_ - start));
      const size_t raw_start = i_ - begin, text_start = kept_text + middle.size();
      ++i_;
      if (!parse_escape(middle)) return false;
      escapes.push_back({static_cast<uint32_t>(raw_start), static_cast<uint32_t>(i_ - begin),
                         static_cast<uint32_t>(text_start), static_cast<uint32_t>(kept_text + middle.size())});
      start = i_;
      continue;
    }
    ++i_;
    return fail("control character (\\u0000-\\u001F) found while parsing a string");
  }
}

bool Reader::ignore_str() {
  for (;;) {
    i_ = skip_plain<false>(s_, i_);
    if (i_ == s_.size()) return fail("EOF while parsing a string");
    const char c = s_[i_];
    if (c == '"') {
      ++i_;
      return true;
    }
    if (c == '\\') {
      ++i_;
      if (!ignore_escape()) return false;
      continue;
    }
    // Reported without consuming the control byte.
    return fail("control character (\\u0000-\\u001F) found while parsing a string");
  }
}

bool Reader::decode_hex_escape(uint16_t& out) {
  if (s_.size() - i_ < 4) {
    i_ = s_.size();
    return fail("EOF while parsing a string");
  }
  int v = 0;
  bool good = true;
  for (size_t k = 0; k < 4; ++k) {
    const int h = hex_digit_value(static_cast<unsigned char>(s_[i_ + k]));
    if (h < 0) good = false;
    v = v * 16 + (h < 0 ? 0 : h);
  }
  i_ += 4;
  if (!good) return fail("invalid escape");
  out = static_cast<uint16_t>(v);
  return true;
}

bool Reader::parse_escape(std::string& out) {
  if (i_ >= s_.size()) return fail("EOF while parsing a string");
  const char c = s_[i_++];
  switch (c) {
    case '"': out.push_back('"'); return true;
    case '\\': out.push_back('\\'); return true;
    case '/': out.push_back('/'); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'u': return parse_unicode_escape(out);
    default: return fail("invalid escape");
  }
}

bool Reader::parse_unicode_escape(std::string& out) {
  uint16_t n = 0;
  if (!decode_hex_escape(n)) return false;
  if (n >= 0xDC00 && n <= 0xDFFF) return fail("lone leading surrogate in hex escape");
  if (n < 0xD800 || n > 0xDBFF) {
    utf8::append(out, n);
    return true;
  }
  if (i_ >= s_.size()) return fail("EOF while parsing a string");
  if (s_[i_] != '\\') {
    ++i_;
    return fail("unexpected end of hex escape");
  }
  ++i_;
  if (i_ >= s_.size()) return fail("EOF while parsing a string");
  if (s_[i_] != 'u') {
    ++i_;
    return fail("unexpected end of hex escape");
  }
  ++i_;
  uint16_t n2 = 0;
  if (!decode_hex_escape(n2)) return false;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return fail("lone leading surrogate in hex escape");
  const char32_t cp = ((static_cast<char32_t>(n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000;
  utf8::append(out, cp);
  return true;
}

bool Reader::ignore_escape() {
  if (i_ >= s_.size()) return fail("EOF while parsing a string");
  const char c = s_[i_++];
  switch (c) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't': return true;
    case 'u': {
      uint16_t ignored = 0;
      return decode_hex_escape(ignored);
    }
    default: return fail("invalid escape");
  }
}

bool Reader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (i_ >= s_.size()) return fail("EOF while parsing a value");
    const char got = s_[i_++];
    if (got != expected) return fail("expected ident");
  }
  return true;
}

// ---------------------------------------------------------------------------
// Structure

bool Reader::has_next_element(bool& first, bool& has) { return has_next(first, has, false); }

bool Reader::has_next_key(bool& first, bool& has) { return has_next(first, has, true); }

// Before an element of an array, or (keyed) a member of an object: whether one
// follows, after the separating comma when it is not the first.
bool Reader::has_next(bool& first, bool& has, bool keyed) {
  const char close = keyed ? '}' : ']';
  const int c = parse_whitespace();
  if (c < 0) return fail_peek(keyed ? "EOF while parsing an object" : "EOF while parsing a list");
  if (c == close) {
    has = false;
    return true;
  }
  if (first) {
    first = false;
    if (keyed && c != '"') return fail_peek("key must be a string");
    has = true;
    return true;
  }
  if (c != ',') return fail_peek(keyed ? "expected `,` or `}`" : "expected `,` or `]`");
  eat();
  const int d = parse_whitespace();
  if (keyed && d == '"') {
    has = true;
    return true;
  }
  if (d == close) return fail_peek("trailing comma");
  if (d < 0) return fail_peek("EOF while parsing a value");
  if (keyed) return fail_peek("key must be a string");
  has = true;
  return true;
}

bool Reader::parse_object_colon() {
  const int c = parse_whitespace();
  if (c == ':') {
    eat();
    return true;
  }
  if (c < 0) return fail_peek("EOF while parsing an object");
  return fail_peek("expected `:`");
}

bool Reader::end_seq() {
  const int c = parse_whitespace();
  if (c == ']') {
    eat();
    return true;
  }
  if (c == ',') {
    eat();
    if (parse_whitespace() == ']') return fail_peek("trailing comma");
    return fail_peek("trailing characters");
  }
  if (c < 0) return fail_peek("EOF while parsing a list");
  return fail_peek("trailing characters");
}

bool Reader::end_map() {
  const int c = parse_whitespace();
  if (c == '}') {
    eat();
    return true;
  }
  if (c == ',') return fail_peek("trailing comma");
  if (c < 0) return fail_peek("EOF while parsing an object");
  return fail_peek("trailing characters");
}

bool Reader::end() {
  if (parse_whitespace() >= 0) return fail_peek("trailing characters");
  return true;
}

bool Reader::deserialize_string(std::string& out, StringMemo* memo) {
  const int c = parse_whitespace();
  if (c < 0) return fail_peek("EOF while parsing a value");
  if (c != '"') return fail_invalid_type("a string");
  eat();
  return memo != nullptr ? parse_str(out, *memo) : parse_str(out);
}

bool Reader::parse_elements(std::vector<Value>& out) {
  bool first = true;
  for (;;) {
    bool has = false;
    if (!has_next_element(first, has)) return false;
    if (!has) return true;
    out.emplace_back();
    if (!parse_any(out.back())) return false;
  }
}

bool Reader::parse_members(std::vector<Member>& out) {
  bool first = true;
  for (;;) {
    bool has = false;
    if (!has_next_key(first, has)) return false;
    if (!has) return true;
    eat();
    std::string key;
    if (!parse_str(key)) return false;
    if (!parse_object_colon()) return false;
    Value v;
    if (!parse_any(v)) return false;
    out.push_back(Member{std::move(key), std::move(v)});
  }
}

bool Reader::parse_any(Value& out) {
  const int c = parse_whitespace();
  if (c < 0) return fail_peek("EOF while parsing a value");
  if (values_left_ == 0) {
    over_budget_ = true;
    return fail_peek("too many values");
  }
  --values_left_;
  bool ok = true;
  switch (c) {
    case 'n':
      eat();
      ok = parse_ident("ull");
      out.kind = Value::Kind::Null;
      break;
    case 't':
      eat();
      ok = parse_ident("rue");
      out.kind = Value::Kind::Bool;
      out.boolean = true;
      break;
    case 'f':
      eat();
      ok = parse_ident("alse");
      out.kind = Value::Kind::Bool;
      out.boolean = false;
      break;
    case '-':
      eat();
      out.kind = Value::Kind::Number;
      ok = parse_number(false, out.number);
      break;
    case '"':
      eat();
      out.kind = Value::Kind::String;
      ok = parse_str(out.string);
      break;
    case '[':
      out.kind = Value::Kind::Array;
      ok = container([&] { return parse_elements(out.array); }, [this] { return end_seq(); });
      break;
    case '{':
      out.kind = Value::Kind::Object;
      ok = container([&] { return parse_members(out.object); }, [this] { return end_map(); });
      break;
    default:
      if (c >= '0' && c <= '9') {
        out.kind = Value::Kind::Number;
        ok = parse_number(true, out.number);
      } else {
        return fail_peek("expected value");
      }
  }
  if (!ok) fix_position();
  return ok;
}

// Skips one scalar, or enters a container: `opened` is then its bracket.
bool Reader::ignore_scalar_or_open(int peeked, int& opened) {
  opened = 0;
  switch (peeked) {
    case 'n': eat(); return parse_ident("ull");
    case 't': eat(); return parse_ident("rue");
    case 'f': eat(); return parse_ident("alse");
    case '-': eat(); return ignore_integer();
    case '"': eat(); return ignore_str();
    case '[':
    case '{':
      eat();
      opened = peeked;
      return true;
    default:
      if (peeked >= '0' && peeked <= '9') return ignore_integer();
      return fail_peek("expected value");
  }
}

// After a value (or just after an opening bracket, when !accept_comma): reads
// what follows inside the container `frame`, closing containers from `stack`
// while their brackets come. Sets `done` when the outermost one closed.
bool Reader::ignore_until_next_element(int& frame, bool accept_comma, std::string& stack, bool& done) {
  done = false;
  for (;;) {
    const int c = parse_whitespace();
    if (c == ',' && accept_comma) {
      eat();
      return true;
    }
    if ((c == ']' && frame == '[') || (c == '}' && frame == '{')) {
      eat();
      if (stack.empty()) {
        done = true;
        return true;
      }
      frame = static_cast<unsigned char>(stack.back());
      stack.pop_back();
      accept_comma = true;
      continue;
    }
    if (c < 0) return fail_peek(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
    if (accept_comma) return fail_peek(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
    return true;  // the first element of a container just opened
  }
}

// An object member's key and colon, before its value.
bool Reader::ignore_key_and_colon() {
  const int c = parse_whitespace();
  if (c < 0) return fail_peek("EOF while parsing an object");
  if (c != '"') return fail_peek("key must be a string");
  eat();
  if (!ignore_str()) return false;
  const int d = parse_whitespace();
  if (d < 0) return fail_peek("EOF while parsing an object");
  if (d != ':') return fail_peek("expected `:`");
  eat();
  return true;
}

bool Reader::ignore_value() {
  // Invariant at the top of each round: the next byte starts a value; the
  // containers around it are `stack` (outermost first) and then `enclosing`
  // (the innermost, 0 at the top level). No recursion, so depth costs nothing.
  std::string stack;
  int enclosing = 0;
  for (;;) {
    const int peeked = parse_whitespace();
    if (peeked < 0) return fail_peek("EOF while parsing a value");
    int frame = 0;
    if (!ignore_scalar_or_open(peeked, frame)) return false;
    bool accept_comma = false;
    if (frame != 0) {
      if (enclosing != 0) stack.push_back(static_cast<char>(enclosing));
      enclosing = 0;
    } else if (enclosing != 0) {
      frame = std::exchange(enclosing, 0);
      accept_comma = true;
    } else if (!stack.empty()) {
      frame = static_cast<unsigned char>(stack.back());
      stack.pop_back();
      accept_comma = true;
    } else {
      return true;  // a scalar at the top level
    }
    bool done = false;
    if (!ignore_until_next_element(frame, accept_comma, stack, done)) return false;
    if (done) return true;
    if (frame == '{' && !ignore_key_and_colon()) return false;
    enclosing = frame;
  }
}

}  // namespace quorlex::json
