// UTF-8 queries shared by the wire format, the syntax helpers and the service.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorlex::utf8 {

/// Decodes one well-formed UTF-8 sequence at text[pos]. Returns the code point
/// and sets `len`; absent for an ill-formed or truncated sequence (overlongs,
/// surrogates and values above U+10FFFF are ill-formed).
std::optional<char32_t> decode_at(std::string_view text, size_t pos, size_t& len);

/// At an ill-formed position: the length of the maximal prefix of a
/// well-formed sequence there (at least 1), and whether the text ends inside it.
size_t ill_formed_length(std::string_view text, size_t pos, bool& truncated);

/// Whether the text is well-formed UTF-8.
bool is_valid(std::string_view text);

/// The offset of the first ill-formed sequence; absent for well-formed text.
std::optional<size_t> first_invalid(std::string_view text);

/// Whether the code point has the Unicode White_Space property.
bool is_white_space(char32_t cp);

/// The text without leading and trailing White_Space characters. Works on any
/// bytes: only well-formed white-space sequences at the ends are removed.
std::string_view trim(std::string_view text);

/// Whether the byte offset falls on a character boundary (the end counts).
inline bool is_boundary(std::string_view text, size_t offset) {
  if (offset == 0 || offset == text.size()) return true;
  if (offset > text.size()) return false;
  return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

/// The bytes read as UTF-8 with each maximal ill-formed subpart replaced by U+FFFD.
std::string lossy(std::string_view bytes);

/// Appends the UTF-8 encoding of a code point.
void append(std::string& out, char32_t cp);

/// Number of code points of a well-formed text.
size_t count_chars(std::string_view text);

}  // namespace quorlex::utf8
