// Reuse across requests must never show: a process that has answered other
// requests (edits of the same document, other documents) answers each request
// exactly as a fresh process answers that request alone. Sequences of random
// edits of real and generated sources; more with QUORLEX_DIFF_SEQUENCES=N.
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "syntax/grammar.hpp"
#include "syntax/tree.hpp"
#include "test_support.hpp"

namespace quorlex {
namespace {

/// The golden cases' Python sources, and a generated module.
std::vector<std::string> base_sources() {
  std::vector<std::string> out = quorlex::testing::golden_sources();
  std::string gen = "from pyspark.sql import functions as F\norders = spark.read.table('orders')\n";
  for (int i = 0; i < 40; ++i) {
    const std::string k = std::to_string(i);
    gen += "df_" + k + " = orders.withColumn('t_" + k + "', F.lit(" + k + "))\nif df_" + k + ":\n    s_" + k +
           " = df_" + k + ".select('id', 't_" + k + "', 'zz')\ndef h_" + k + "(f):\n    return f.drop('id')\nr_" + k +
           " = h_" + k + "(s_" + k + ")\n";
  }
  out.push_back(gen);
  return out;
}

/// One edit as a person typing makes it: a character or a snippet inserted,
/// a span deleted or replaced; snippets that break the syntax and repair it.
std::string edit(const std::string& text, std::mt19937& rng) {
  static const char* kSnippets[] = {"x",
                                    "(",
                                    ")",
                                    ":",
                                    "\n",
                                    "\n    ",
                                    "'",
                                    "\"",
                                    "#",
                                    ".select('id')",
                                    " = ",
                                    "df",
                                    "F.col('a')",
                                    ",",
                                    "[",
                                    "]",
                                    "def f(a):\n    return a\n",
                                    "\t",
                                    "*",
                                    "**",
                                    "print ",
                                    "await ",
                                    "not ",
                                    "lambda: ",
                                    "-",
                                    "é",
                                    "'''",
                                    "\\\n",
                                    "if x:\n",
                                    "\r\n",
                                    "    ",
                                    "else:\n    "};
  std::uniform_int_distribution<size_t> at(0, text.size());
  std::uniform_int_distribution<int> kind(0, 3);
  std::uniform_int_distribution<size_t> snippet(0, std::size(kSnippets) - 1);
  std::uniform_int_distribution<size_t> span(1, 12);
  std::string out = text;
  size_t pos = at(rng);
  // Keep multi-byte characters whole: move to a character boundary.
  while (pos < out.size() && (static_cast<unsigned char>(out[pos]) & 0xC0) == 0x80) ++pos;
  size_t len = std::min(span(rng), out.size() - pos);
  while (pos + len < out.size() && (static_cast<unsigned char>(out[pos + len]) & 0xC0) == 0x80) ++len;
  switch (kind(rng)) {
    case 0:
    case 1: out.insert(pos, kSnippets[snippet(rng)]); break;
    case 2: out.erase(pos, len); break;
    default: out.replace(pos, len, kSnippets[snippet(rng)]); break;
  }
  return out;
}

std::string line_for(const std::string& source, const std::string& members) {
  std::string line = "{\"source\":";
  json::write_string(line, source);
  if (!members.empty()) line += "," + members;
  return line + "}";
}

/// Reparses each of `states` from the tree of the state before it (the first
/// from the tree of `text`) and compares the tree with a fresh parse's: the
/// first pair of states whose trees differ, told, or nothing.
std::optional<std::string> first_reparse_unlike_a_fresh_parse(std::string text,
                                                              const std::vector<std::string>& states) {
  auto& parser = quorlex::testing::parser();
  syntax::Tree tree = parser.parse_resumable(text);
  for (const auto& next : states) {
    syntax::Tree reused = parser.reparse(text, tree, next);
    if (reused.to_sexp() != parser.library_parse(next).to_sexp()) {
      return "after an edit of:\n" + text + "\n---- to ----\n" + next;
    }
    text = next;
    tree = reused;
  }
  return std::nullopt;
}

TEST(Reuse, TreesOfEditsAreTheTreesOfFreshParses) {
  const char* env = std::getenv("QUORLEX_DIFF_SEQUENCES");
  const int steps = env ? 5 * std::atoi(env) : 60;
  std::mt19937 rng(12345);
  size_t compared = 0;
  for (const auto& base : base_sources()) {
    std::vector<std::string> states;
    for (int step = 0; step < steps; ++step) states.push_back(edit(states.empty() ? base : states.back(), rng));
    const auto unlike = first_reparse_unlike_a_fresh_parse(base, states);
    ASSERT_FALSE(unlike) << *unlike;
    compared += states.size();
  }
  EXPECT_GT(compared, 500u);
}

TEST(Reuse, AStarTypedBeforeACallChainGivesTheFreshParsesTree) {
  // A star before an attribute chain resolves the grammar's splat conflict
  // one way from nothing and the other way around the old chain's nodes.
  auto& parser = quorlex::testing::parser();
  const std::vector<std::pair<std::string, std::string>> edits = {
      {"x = spark.read.table('t')\n", "x = *spark.read.table('t')\n"},
      {"spark.read.table('t')\n", "*spark.read.table('t')\n"},
      {"def f():\n    return spark.read.table('t')\n", "def f():\n    return *spark.read.table('t')\n"},
      {"x = f(a.b.c(1))\n", "x = f(**a.b.c(1))\n"},
      {"x = *spark.read.table('t')\n", "x = spark.read.table('t')\n"},
  };
  for (const auto& [before, after] : edits) {
    syntax::Tree old = parser.parse_resumable(before);
    EXPECT_EQ(parser.reparse(before, old, after).to_sexp(), parser.library_parse(after).to_sexp())
        << before << "->" << after;
  }
}

/// Every state of `text` while `typed` is typed at `at` character by
/// character, each third character first mistyped and taken back.
std::vector<std::string> keystrokes(const std::string& text, size_t at, const std::string& typed) {
  std::vector<std::string> states;
  std::string done;
  for (size_t i = 0; i < typed.size(); ++i) {
    if (i % 3 == 2) {
      states.push_back(text.substr(0, at) + done + "(" + text.substr(at));
      states.push_back(text.substr(0, at) + done + text.substr(at));
    }
    done += typed[i];
    states.push_back(text.substr(0, at) + done + text.substr(at));
  }
  return states;
}

TEST(Reuse, TypingThroughBrokenAndRepairedTextGivesTheFreshParsesTrees) {
  // Code typed into the middle of each source, at the top level and inside
  // a function body: most states in between have a syntax error, and each
  // line's end repairs it.
  const std::string top = "recent = orders.filter(F.col(\"d\") >= \"2024\")\nx = [a for a in recent.columns]\n";
  const std::string body = "    out = df.select('id', *cols)\n    return out.drop(\n        'a')\n";
  size_t compared = 0;
  for (const auto& base : base_sources()) {
    const size_t line = base.find("\n", base.size() / 2);
    if (line == std::string::npos) continue;
    const std::string text = base.substr(0, line + 1) + "def g(df):\n    pass\n" + base.substr(line + 1);
    const size_t in_body = line + 1 + std::string("def g(df):\n").size();
    for (const auto& [at, typed] : {std::pair{line + 1, top}, std::pair{in_body, body}}) {
      const auto states = keystrokes(text, at, typed);
      const auto unlike = first_reparse_unlike_a_fresh_parse(text, states);
      ASSERT_FALSE(unlike) << *unlike;
      compared += states.size();
    }
  }
  EXPECT_GT(compared, 500u);
}

TEST(Reuse, AKeystrokeThatLeavesOrMakesATextBrokenIsParsedOnce) {
  // A keystroke is one parse, whether it leaves the text broken, breaks it or
  // repairs it.
  auto& parser = quorlex::testing::parser();
  const std::vector<std::pair<std::string, std::string>> edits = {
      {"x = (1\ny = 2\n", "x = (12\ny = 2\n"},          // broken before and after
      {"x = (1\ny = 2\n", "x = (1)\ny = 2\n"},          // repaired
      {"x = 1\ny = df\n", "x = 1\ny = df.\n"},          // a dot left at the end
      {"x = 1\ny = df\n", "x = 1\ny = df.select(\n"},   // a bracket opened
      {"x = 1\ny = 2\n", "x = 1\ny = \n"},              // an assignment without its value
      {"x = 1\ny = f('a')\n", "x = 1\ny = f('a)\n"},    // a quote left open
      {"x = 1\ny = f('a')\n", "x = 1\ny = f('a'x)\n"},  // a name glued to a string
      {"x = 1\nresult \n", "x = 1\nresult q\n"},        // two names side by side (a mistyped `=`)
  };
  for (const auto& [before, after] : edits) {
    syntax::Tree old = parser.parse_resumable(before);
    const size_t parses = syntax::Parser::parse_count();
    syntax::Tree tree = parser.reparse(before, old, after);
    EXPECT_EQ(syntax::Parser::parse_count() - parses, 1u) << before << "->" << after;
    EXPECT_EQ(tree.to_sexp(), parser.library_parse(after).to_sexp()) << before << "->" << after;
  }
}

/// Every node below `node` with its kind and byte range (a missing one
/// marked), straight from the parser library's tree.
void write_nodes(TSNode node, std::string& out) {
  out += '(';
  out += ts_node_type(node);
  if (ts_node_is_missing(node)) out += '!';
  out += ' ' + std::to_string(ts_node_start_byte(node)) + ',' + std::to_string(ts_node_end_byte(node));
  for (uint32_t i = 0; i < ts_node_child_count(node); ++i) write_nodes(ts_node_child(node, i), out);
  out += ')';
}

TEST(Reuse, AReparseAcrossASyntaxErrorCanDifferFromAFreshParse) {
  // Why the library's own reparse from an old tree is not used: `try:` typed
  // above two broken continuation lines. From the old tree, the library
  // keeps the old call chain across both lines; from nothing, its error
  // recovery ends a statement after the first line and puts a missing name
  // before the second's dot. Found by random editing of broken text (about
  // one edit in ten thousand), cut down to its core. A parse started again
  // from a saved state gives the tree from nothing.
  const std::string before = "\n    .w(,())\n    .w(\"\"()(\"\"))";
  const std::string after = "try:" + before;
  const TSLanguage* python = syntax::Grammar::get().language();
  TSParser* raw = ts_parser_new();
  ASSERT_TRUE(ts_parser_set_language(raw, python));
  const auto sexp = [](TSTree* t) {
    std::string out;
    write_nodes(ts_tree_root_node(t), out);
    ts_tree_delete(t);
    return out;
  };
  TSTree* old = ts_parser_parse_string(raw, nullptr, before.data(), static_cast<uint32_t>(before.size()));
  TSInputEdit typed{};
  typed.new_end_byte = 4;
  typed.new_end_point = {0, 4};
  ts_tree_edit(old, &typed);
  const std::string reused = sexp(ts_parser_parse_string(raw, old, after.data(), static_cast<uint32_t>(after.size())));
  ts_tree_delete(old);
  const std::string fresh =
      sexp(ts_parser_parse_string(raw, nullptr, after.data(), static_cast<uint32_t>(after.size())));
  ts_parser_delete(raw);
  EXPECT_NE(reused, fresh) << "the parser library no longer shows this difference";
  EXPECT_NE(fresh.find("(identifier! "), std::string::npos) << fresh;

  auto& parser = quorlex::testing::parser();
  syntax::Tree tree = parser.parse_resumable(before);
  EXPECT_EQ(parser.reparse(before, tree, after).to_sexp(), parser.library_parse(after).to_sexp());
}

TEST(Reuse, AKeystrokeTakenBackCostsNoParse) {
  // A typo and its backspace: the text before the typo comes back with the
  // tree it had, which is a fresh parse's, broken or not. A document past
  // the size whose earlier version is kept is parsed again.
  auto& parser = quorlex::testing::parser();
  const std::vector<std::pair<std::string, std::string>> typos = {
      {"x = df.select('a')\n", "x = df.selectq('a')\n"},
      {"x = df.select('a'\n", "x = df.select('a'q\n"},  // broken before and after
      {"x = df.select('a')\n", "x = df.select('a'q)\n"},
  };
  for (const auto& [text, typo] : typos) {
    syntax::DocumentTrees documents;
    (void)documents.parse(parser, "d", text);
    (void)documents.parse(parser, "d", typo);
    const size_t parses = syntax::Parser::parse_count();
    const syntax::Tree back = documents.parse(parser, "d", text);
    EXPECT_EQ(syntax::Parser::parse_count(), parses) << text;
    EXPECT_EQ(back.to_sexp(), parser.library_parse(text).to_sexp()) << text;
    // And forward again: the typo's tree was kept in its turn.
    const size_t again = syntax::Parser::parse_count();
    EXPECT_EQ(documents.parse(parser, "d", typo).to_sexp(), parser.parse(typo).to_sexp()) << typo;
    EXPECT_EQ(syntax::Parser::parse_count(), again + 1) << "only the comparison's own parse";
  }
  std::string big;
  while (big.size() <= syntax::DocumentTrees::kMaxPreviousBytes) big += "x = df.select('a')\n";
  syntax::DocumentTrees documents;
  (void)documents.parse(parser, "d", big);
  (void)documents.parse(parser, "d", big + "y = 1\n");
  const size_t parses = syntax::Parser::parse_count();
  EXPECT_EQ(documents.parse(parser, "d", big).to_sexp(), parser.parse(big).to_sexp());
  EXPECT_EQ(syntax::Parser::parse_count(), parses + 2);
}

TEST(Reuse, RepliesAreThoseOfAFreshProcess) {
  const char* env = std::getenv("QUORLEX_DIFF_SEQUENCES");
  const int sequences = env ? std::atoi(env) : 24;
  const auto bases = base_sources();
  const std::string members =
      R"("datasets":{"orders":{"id":"LongType","amount":"DoubleType","a":"StringType"},"t":["a"]},)"
      R"("document_path":"/nonexistent/doc.py")";
  std::mt19937 rng(777);
  server::RequestHandler kept(quorlex::testing::parser(), nullptr);
  for (int seq = 0; seq < sequences; ++seq) {
    std::string text = bases[static_cast<size_t>(seq) % bases.size()];
    for (int step = 0; step < 12; ++step) {
      text = edit(text, rng);
      const std::string line = line_for(text, members);
      server::RequestHandler fresh(quorlex::testing::parser(), nullptr);
      const auto want = fresh.answer(line);
      const auto got = kept.answer(line);
      ASSERT_EQ(got, want) << "sequence " << seq << " step " << step;
    }
  }
}

}  // namespace
}  // namespace quorlex
