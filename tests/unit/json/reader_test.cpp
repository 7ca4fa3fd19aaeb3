// The request reader on hostile input, and the number and string texts that
// appear inside fault descriptions.
#include "json/reader.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "json/plain_scan.hpp"
#include "json/writer.hpp"
#include "service/request.hpp"

namespace quorlex::service {
namespace {

std::string fault_of(const std::string& line) {
  auto r = decode_request(line);
  return r ? "ok" : r.error();
}

TEST(RequestReader, HostileInputGetsOneAnswerWithoutDeepRecursion) {
  const std::string deep(1'000'000, '[');
  // Skipped values of unknown keys have no depth limit and are walked without recursion.
  EXPECT_EQ(fault_of("{\"source\":\"\",\"x\":" + std::string(1'000'000, '[') + std::string(1'000'000, ']') + "}"),
            "ok");
  EXPECT_EQ(fault_of("{\"source\":\"\",\"x\":" + deep), "EOF while parsing a list at line 1 column 1000017");
  // Decoded values stop at the 128th level.
  EXPECT_EQ(fault_of("{\"source\":\"\",\"datasets\":{\"d\":" + deep), "recursion limit exceeded at line 1 column 155");
  EXPECT_EQ(fault_of(deep), "invalid type: sequence, expected a string at line 1 column 1");
  // A number of 10,000 digits is read whole, then found out of range.
  EXPECT_EQ(fault_of("{\"source\":" + std::string(10'000, '7') + "}"), "number out of range at line 1 column 10010");
  EXPECT_EQ(fault_of("{\"source\":1" + std::string(400, '0') + "}"), "number out of range at line 1 column 411");
  EXPECT_EQ(fault_of(std::string("{\"source\":\"a\0b\"}", 16)),
            "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 13");
  EXPECT_EQ(fault_of("{\"source\":\"\\udc00\"}"), "lone leading surrogate in hex escape at line 1 column 17");
}

TEST(RequestReader, FieldsAndDefaults) {
  auto r = decode_request(
      R"({"source":"s","datasets":{"a":["x","x"],"b":{"c":"IntegerType"}},"assumptions":{"v":{"k":"T"}},)"
      R"("workspace_folders":["/w"],"document_uri":"u","document_path":"p","version":3})");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->source, "s");
  EXPECT_EQ(r->datasets.at("a"), (ColumnSchema{{"x", "UnknownType"}}));
  EXPECT_EQ(r->datasets.at("b"), (ColumnSchema{{"c", "IntegerType"}}));
  EXPECT_EQ(r->assumptions.at("v"), (ColumnSchema{{"k", "T"}}));
  EXPECT_EQ(r->workspace_folders, std::vector<std::string>{"/w"});
  EXPECT_EQ(r->document_uri, "u");
  EXPECT_EQ(r->document_path, "p");
  auto minimal = decode_request(R"(["x"])");
  ASSERT_TRUE(minimal.ok());
  EXPECT_TRUE(minimal->datasets.empty() && minimal->document_path.empty());
}

TEST(FaultTexts, FloatsAndStrings) {
  const std::pair<double, const char*> floats[] = {{0.0, "0.0"},
                                                   {-0.0, "-0.0"},
                                                   {1.0, "1.0"},
                                                   {100.0, "100.0"},
                                                   {0.00001, "0.00001"},
                                                   {1e-6, "1e-6"},
                                                   {1e15, "1000000000000000.0"},
                                                   {1e16, "1e+16"},
                                                   {5e-324, "5e-324"},
                                                   {-0.0015, "-0.0015"},
                                                   {1.8446744073709552e19, "1.8446744073709552e+19"}};
  for (const auto& [d, text] : floats) EXPECT_EQ(json::format_float(d), text) << text;
  EXPECT_EQ(json::rust_debug_str("a\xCC\x81"
                                 "b\xC2\xA0"
                                 "c\td\"\\'\x01"),
            "\"a\\u{301}b\\u{a0}c\\td\\\"\\\\'\\u{1}\"");
}

TEST(Writer, EscapesOnlyWhatJsonRequires) {
  std::string out;
  json::write_string(out, "q\"b\\n\n\x01\x7f\xC3\xA9\xFF");
  EXPECT_EQ(out, "\"q\\\"b\\\\n\\n\\u0001\x7f\xC3\xA9\xEF\xBF\xBD\"");
}

// Each byte that ends a plain run, at every position of a long plain text and
// from every starting offset, against the byte-by-byte definition; bytes that
// differ from a stopping byte by one bit or by a borrow must not stop the scan.
TEST(PlainScan, StopsAtTheFirstByteAJsonStringCannotHoldAsItIs) {
  const auto scalar = [](std::string_view s, size_t i, bool high) {
    for (; i < s.size(); ++i) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c == '"' || c == '\\' || c < 0x20 || (high && c >= 0x80)) break;
    }
    return i;
  };
  const std::string plain = "abcdefghij#$%&!*+,-.[]^_`{|}~ !#ZYXWV";
  for (int b = 0; b < 256; ++b) {
    for (size_t at = 0; at < plain.size(); ++at) {
      std::string text = plain;
      text[at] = static_cast<char>(b);
      for (size_t from = 0; from <= text.size(); ++from) {
        ASSERT_EQ(json::skip_plain<false>(text, from), scalar(text, from, false)) << b << " " << at << " " << from;
        ASSERT_EQ(json::skip_plain<true>(text, from), scalar(text, from, true)) << b << " " << at << " " << from;
      }
    }
  }
}

// A source decoded with the previous line's memo is the source decoded from
// nothing, and so are its faults and their positions: edits made at the byte
// level (splitting escapes and characters, adding stray backslashes, control
// bytes and invalid UTF-8), the source moved by members before it, members
// after it changed, a chain of edits each decoded with the last one's memo.
TEST(RequestReader, SourceDecodedWithTheLastLinesMemoIsTheSourceDecodedAfresh) {
  static const char* const kPieces[] = {"a",
                                        "bc",
                                        " ",
                                        "\xC3\xA9",
                                        "\xF0\x9F\x98\x80",
                                        "\\n",
                                        "\\\"",
                                        "\\\\",
                                        "\\/",
                                        "\\u00e9",
                                        "\\ud83d\\ude00",
                                        "\\t",
                                        "\\\\\\\\",
                                        "x\\\\n",
                                        "\x01",
                                        "\xFF",
                                        "\\x",
                                        "\\ud83d",
                                        "\\u12",
                                        "\"",
                                        "\xC3",
                                        "\xA9"};
  constexpr size_t kPlainPieces = 14;  // the rest make faults, or do when a piece splits them
  std::mt19937 rng(20261218);
  const auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  const auto piece = [&] { return std::string(kPieces[pick(kPlainPieces)]); };
  // Padded: a line made mostly of escapes keeps no memo.
  const std::string pad = ",\"pad\":\"" + std::string(400, 'p') + "\"";
  const auto line_of = [&](const std::string& before, const std::string& body, const std::string& after) {
    return "{" + before + "\"source\":\"" + body + "\"" + after + pad + "}";
  };
  const std::string befores[] = {"", "\"document_path\":\"p\",", "\"datasets\":{\"t\":[\"a\"]},"};
  const std::string afters[] = {"", ",\"document_path\":\"p\"", ",\"document_path\":\"pq\"", ",\"x\":1"};
  size_t answered = 0, from_memo = 0;
  for (int session = 0; session < 200; ++session) {
    json::StringMemo memo;
    std::vector<std::string> pieces;
    for (int k = 0; k < 20; ++k) pieces.push_back(piece());
    for (int step = 0; step < 40; ++step) {
      // Pieces typed or deleted; now and then a byte-level slip (inside a
      // piece), sent once and taken back, as a keystroke that breaks the text.
      const size_t at = pick(pieces.size() + 1);
      if (pick(3) == 0 && at < pieces.size()) {
        pieces.erase(pieces.begin() + static_cast<ptrdiff_t>(at));
      } else {
        pieces.insert(pieces.begin() + static_cast<ptrdiff_t>(at), piece());
      }
      std::string body;
      for (const auto& p : pieces) body += p;
      if (pick(6) == 0 && !body.empty()) {
        const size_t cut = pick(body.size());
        if (pick(2) == 0) {
          body.erase(cut, 1);
        } else {
          body.insert(cut, kPieces[pick(std::size(kPieces))]);
        }
      }
      const std::string line = line_of(befores[pick(std::size(befores)) * (pick(4) == 0)], body,
                                       afters[pick(std::size(afters)) * (pick(4) == 0)]);
      const auto fresh = decode_request(line);
      const std::string prev_line = memo.document;
      const bool had_memo = !memo.empty();
      auto again = decode_request(line, &memo);
      ASSERT_EQ(again.ok(), fresh.ok()) << line << "\nafter " << prev_line;
      if (!fresh.ok()) {
        ASSERT_EQ(again.error(), fresh.error()) << line;
        continue;
      }
      ASSERT_EQ(again->source, fresh->source) << line << "\nafter " << prev_line;
      if (pick(8) != 0) memo.take_back(std::move(again->source));  // else the next line decodes from nothing
      ++answered;
      from_memo += had_memo ? 1 : 0;
    }
  }
  // Most lines decode, most of them from a memo.
  EXPECT_GT(answered, 3000u);
  EXPECT_GT(from_memo, 2500u);
}

// The memo holds a record of each escape: a source made mostly of escapes
// keeps none, and is decoded from nothing next time, as a long line is.
TEST(RequestReader, ASourceMadeMostlyOfEscapesKeepsNoMemo) {
  std::string dense, sparse;
  for (int i = 0; i < 100; ++i) dense += "\\n";
  for (int i = 0; i < 100; ++i) sparse += "x = f(1)\\n";
  json::StringMemo memo;
  auto r = decode_request("{\"source\":\"" + sparse + "\"}", &memo);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(memo.document.empty());
  memo.take_back(std::move(r->source));
  r = decode_request("{\"source\":\"" + dense + "\"}", &memo);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->source, std::string(100, '\n'));
  EXPECT_TRUE(memo.document.empty());
}

}  // namespace
}  // namespace quorlex::service
