// The parse that starts again from a saved state: its trees are the trees a
// parse from nothing gives, and it parses little more than the edited part.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "syntax/tree.hpp"
#include "test_support.hpp"

namespace quorlex {
namespace {

/// A module of `blocks` times eleven lines, in the style of the benchmarks.
std::string module(int blocks) {
  std::string s = "from pyspark.sql import functions as F\norders = spark.read.table('orders')\n";
  for (int i = 0; i < blocks; ++i) {
    const std::string k = std::to_string(i);
    s += "df_" + k + " = orders.withColumn('total_" + k + "', F.round(F.col('amount'), 2))\n";
    s += "sel_" + k + " = df_" + k + ".select('id', F.col('amount').alias('amt'))\n";
    s += "if sel_" + k + ":\n    dropped_" + k + " = sel_" + k + ".drop('amt')\n";
    s += "def helper_" + k + "(frame):\n    '''Keeps the key.\n\n    Only the key.'''\n    return frame.select('id')\n";
    s += "out_" + k + " = helper_" + k + "(sel_" + k + ")  # the key\n\n";
  }
  return s;
}

/// The text with `insert` put in place of [at, at + erase).
std::string edited(const std::string& text, size_t at, size_t erase, const std::string& insert) {
  return text.substr(0, at) + insert + text.substr(at + erase);
}

TEST(ResumableParse, AParseFromNothingIsTheLibrarysParse) {
  auto& parser = quorlex::testing::parser();
  std::vector<std::string> texts = {"",
                                    "\n",
                                    "x",
                                    "x = 1",
                                    "x = (\n",
                                    "# only a comment\n",
                                    "\xEF\xBB\xBFx = 1\n",
                                    "x = 1\r\ny = 2\r\n",
                                    "def f():\n\tif a:\n\t\treturn 1\n",
                                    "s = '''a\nb\n'''\nt = \"\\\n\"\n",
                                    "x = 'caf\xC3\xA9' + '\xFF\xFE'\n",
                                    std::string(3000, '(') + std::string(3000, ')') + "\n",
                                    module(40)};
  for (auto& text : quorlex::testing::golden_sources()) texts.push_back(std::move(text));
  for (const auto& text : texts) {
    const syntax::Tree tree = parser.parse_resumable(text);
    ASSERT_TRUE(tree.resumable());
    const std::string library = parser.library_parse(text).to_sexp();
    EXPECT_EQ(tree.to_sexp(), library) << text.substr(0, 200);
    const syntax::Tree plain = parser.parse(text);
    EXPECT_FALSE(plain.resumable());
    EXPECT_EQ(plain.to_sexp(), library) << text.substr(0, 200);
  }
}

TEST(ResumableParse, AnEditIsParsedFromJustBeforeItToJustPastIt) {
  // Edits in the middle of a module of about 5,000 lines, broken ones
  // included: the parse starts at most a few lines before the edit and
  // stops a few lines past where the parse from nothing stops recovering.
  auto& parser = quorlex::testing::parser();
  const std::string text = module(450);
  const size_t middle = text.find("'amount'", text.size() / 2) + 8;
  const size_t line = text.find('\n', text.size() / 2) + 1;
  const size_t docstring = text.find("Only the key", text.size() / 2);
  struct Case {
    const char* what;
    size_t at, erase;
    std::string insert;
  };
  const std::vector<Case> cases = {
      {"a name glued to a string", middle, 0, "x"},
      {"a character in a name", middle - 3, 0, "q"},
      {"a line deleted", line, text.find('\n', line) + 1 - line, ""},
      {"a block opened", line, 0, "if x:\n"},
      {"an indented line", line, 0, "    y = 1\n"},
      {"a docstring's prose", docstring, 0, "(not "},
      {"a statement typed halfway", line, 0, "recent = orders.filter(F.col('d') >= "},
  };
  const syntax::Tree old = parser.parse_resumable(text);
  for (const auto& c : cases) {
    const std::string next = edited(text, c.at, c.erase, c.insert);
    const syntax::Tree tree = parser.reparse(text, old, next);
    const auto& stats = parser.last_reparse();
    EXPECT_EQ(tree.to_sexp(), parser.library_parse(next).to_sexp()) << c.what;
    EXPECT_TRUE(tree.resumable()) << c.what;
    EXPECT_LE(stats.started_at, c.at) << c.what;
    EXPECT_GE(stats.started_at + 2000, c.at) << c.what;
    EXPECT_LE(stats.stopped_at, c.at + c.insert.size() + 2000) << c.what << ": stopped at " << stats.stopped_at;
  }
}

TEST(ResumableParse, PastAnUnclosedBracketTheParseGoesToTheEnd) {
  // Past a bracket that is never closed (or a quote, which turns every later
  // string inside out) the parse from nothing recovers from an error on
  // every line, by costs that count the bytes back to the bracket: nothing
  // of the old parse can stand in for that, so the parse goes on to the end,
  // and so does the one that closes it. The one after stops early again.
  auto& parser = quorlex::testing::parser();
  const std::string text = module(60);
  const size_t line = text.find('\n', text.size() / 2) + 1;
  const std::string open = edited(text, line, 0, "recent = orders.filter(F.col('d')\n");
  const size_t inside = open.find("F.col('d')", line) + 10;
  const std::string quote = edited(text, text.find("'amount'", line) + 7, 1, "");
  const std::vector<std::pair<std::string, std::string>> broken = {
      {open, edited(open, inside, 0, " >= '2024'")},  // typed inside the open bracket
      {text, open},                                   // the bracket opened
      {text, quote},                                  // a quote taken away
  };
  for (const auto& [before, after] : broken) {
    const syntax::Tree old = parser.parse_resumable(before);
    const syntax::Tree tree = parser.reparse(before, old, after);
    EXPECT_EQ(tree.to_sexp(), parser.library_parse(after).to_sexp());
    EXPECT_EQ(parser.last_reparse().stopped_at, after.size());
  }
  const syntax::Tree opened = parser.parse_resumable(open);
  const std::string closed = edited(open, inside, 0, ")");
  const syntax::Tree repaired = parser.reparse(open, opened, closed);
  EXPECT_EQ(repaired.to_sexp(), parser.library_parse(closed).to_sexp());
  const std::string typed = edited(closed, inside + 1, 0, ".alias('x')");
  const syntax::Tree after = parser.reparse(closed, repaired, typed);
  EXPECT_EQ(after.to_sexp(), parser.library_parse(typed).to_sexp());
  EXPECT_LT(parser.last_reparse().stopped_at, inside + 2000);
}

TEST(ResumableParse, EditsAtTheEdgesOfTheText) {
  auto& parser = quorlex::testing::parser();
  const std::string text = module(30);
  const std::vector<std::pair<std::string, std::string>> edits = {
      {text, "x" + text},                                    // before the first byte
      {text, text + "x"},                                    // after the last
      {text, text.substr(0, text.size() - 1)},               // the last line feed taken
      {text, ""},                                            // everything deleted
      {"", text},                                            // typed into an empty document
      {text, text.substr(text.size() / 2)},                  // the first half deleted
      {text, "(" + text},                                    // a bracket opened before everything
      {text, text.substr(0, 40) + "'''" + text.substr(40)},  // a string opened over the rest
  };
  for (const auto& [before, after] : edits) {
    const syntax::Tree old = parser.parse_resumable(before);
    const syntax::Tree tree = parser.reparse(before, old, after);
    EXPECT_EQ(tree.to_sexp(), parser.library_parse(after).to_sexp()) << after.substr(0, 80);
  }
}

TEST(ResumableParse, ATreeWithoutItsSavedStatesIsParsedAfresh) {
  // An analysis keeps its tree without the saved states; a parse from such a
  // tree starts from nothing, and its tree can be resumed again.
  auto& parser = quorlex::testing::parser();
  const std::string text = module(20);
  const syntax::Tree kept = parser.parse_resumable(text).without_record();
  EXPECT_FALSE(kept.resumable());
  const std::string next = edited(text, text.size() / 2, 0, "x");
  const syntax::Tree tree = parser.reparse(text, kept, next);
  EXPECT_EQ(parser.last_reparse().started_at, 0u);
  EXPECT_EQ(parser.last_reparse().stopped_at, next.size());
  EXPECT_TRUE(tree.resumable());
  EXPECT_EQ(tree.to_sexp(), parser.library_parse(next).to_sexp());
}

TEST(ResumableParse, ADocumentTooLargeToKeepSavesNoStates) {
  // Its tree would not be kept, so no later parse reads its states: they are
  // not saved (a state per line of a text of millions of lines).
  auto& parser = quorlex::testing::parser();
  const size_t limit = syntax::DocumentTrees::kMaxKeptBytes / (1 + syntax::DocumentTrees::kTreeBytesPerTextByte);
  std::string big;
  while (big.size() <= limit) big += "x = df.select('a')\n";
  syntax::DocumentTrees documents;
  (void)documents.parse(parser, "small", "x = 1\n");
  const syntax::Tree tree = documents.parse(parser, "big", big);
  EXPECT_TRUE(tree);
  EXPECT_FALSE(tree.resumable());
  EXPECT_FALSE(documents.empty());  // the small one stays
  syntax::DocumentTrees only_big;
  (void)only_big.parse(parser, "big", big);
  EXPECT_TRUE(only_big.empty());
}

}  // namespace
}  // namespace quorlex
