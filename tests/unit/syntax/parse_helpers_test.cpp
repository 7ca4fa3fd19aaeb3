// Syntax helpers over real parses. Byte ranges are marked in the source with
// ⟦ ⟧, which cannot clash with Python.
#include "syntax/parse_helpers.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace quorlex::syntax {
namespace {

struct Parsed {
  std::string text;
  Tree tree;
  Node expr() const {  // the first statement's expression
    Node stmt = first_named_child(tree.root());
    return first_named_child(stmt);
  }
};

Parsed parse(const std::string& text) { return {text, quorlex::testing::parser().parse(text)}; }

using quorlex::testing::annotated;

TEST(DottedChain, Shapes) {
  const std::pair<const char*, const char*> cases[] = {
      {"spark.read.parquet", "spark.read.parquet"},
      {"df", "df"},
      {"(df).select", "df.select"},
      {"((spark).read).parquet", "spark.read.parquet"},
      {"df[0].x", nullptr},
      {"get_df().select", nullptr},
      {"'a'.upper", nullptr},
  };
  for (const auto& [src, want] : cases) {
    auto p = parse(src);
    auto chain = parse_dotted_chain(p.text, p.expr());
    if (!want) {
      EXPECT_FALSE(chain) << src;
      continue;
    }
    ASSERT_TRUE(chain) << src;
    std::string joined(chain->base);
    for (auto a : chain->attributes) joined += "." + std::string(a);
    EXPECT_EQ(joined, want);
  }
}

TEST(MethodCall, OnlyNameDotMethod) {
  const std::pair<const char*, const char*> cases[] = {
      {"df.select('a')", "df.select"},
      {"((df).select('a'))", "df.select"},
      {"(df.select)('a')", "df.select"},
      {"spark.read.parquet('p')", nullptr},
      {"foo()", nullptr},
      {"df.filter(c).select('a')", nullptr},
  };
  for (const auto& [src, want] : cases) {
    auto p = parse(src);
    auto mc = parse_method_call(p.text, p.expr());
    if (!want) {
      EXPECT_FALSE(mc) << src;
    } else {
      ASSERT_TRUE(mc) << src;
      EXPECT_EQ(std::string(mc->receiver) + "." + std::string(mc->method), want);
    }
  }
}

TEST(Arguments, PositionalAndFirstIdentifier) {
  auto p = parse("f(a, *rest, key=1, **kw)");
  Node args = field(p.expr(), Field::arguments);
  auto pos = positional_named_children(args);
  ASSERT_EQ(pos.size(), 3u);
  EXPECT_EQ(text(p.text, pos[1]), "*rest");
  EXPECT_EQ(text(p.text, pos[2]), "**kw");
  const std::pair<const char*, std::optional<std::string_view>> firsts[] = {{"join(other, on='id')", "other"},
                                                                            {"f(1, other)", "other"},
                                                                            {"f(F.broadcast(o), 'id')", std::nullopt},
                                                                            {"f('x')", std::nullopt},
                                                                            {"f(k=v)", std::nullopt}};
  for (const auto& [src, want] : firsts) {
    auto q = parse(src);
    EXPECT_EQ(first_positional_arg_identifier(q.text, field(q.expr(), Field::arguments)), want) << src;
  }
}

TEST(SliceSource, BoundariesAndOrder) {
  const std::string s = "a\xC3\xA9z";
  EXPECT_EQ(slice_source(s, 0, 1), "a");
  EXPECT_EQ(slice_source(s, 1, 1), "");
  EXPECT_FALSE(slice_source(s, 2, 3));  // inside é
  EXPECT_FALSE(slice_source(s, 3, 1));
  EXPECT_FALSE(slice_source(s, 0, 9));
  EXPECT_EQ(slice_source(s, 0, 4), s);
}

TEST(StringLiterals, ValuesAndRanges) {
  struct Row {
    const char* marked;  // source with every expected literal's range marked
    std::vector<std::string> values;
  };
  const Row rows[] = {
      {"df.drop('\u27e6a\u27e7', '\u27e6b\u27e7')", {"a", "b"}},
      {"x('''\u27e6ab\ncd\u27e7''')", {"ab\ncd"}},
      {"x(r'\u27e6a\\d\u27e7', b'\u27e6x\u27e7', Rb'\u27e6y\u27e7', f'\u27e6abc\u27e7')", {"a\\d", "x", "y", "abc"}},
      {"x('\u27e6a\\nb\u27e7')", {"a\\nb"}},
      {"x(f'{v}', f'a{v}b', rf'{v}')", {}},
      {"x(f'\u27e6{{lit}}\u27e7')", {"{{lit}}"}},
      {"x('\u27e6a\u27e7' '\u27e6b\u27e7')", {"a", "b"}},
      {"x(\u27e6\u27e7'', \u27e6\u27e7u\"\")", {"", ""}},
      {"x(b'', f'', rf'', rb'')", {}},
      {"x(f'{d[\"\u27e6k\u27e7\"]}')", {"k"}},
      {"x('\u27e6\xC3\xA9t\xC3\xA9\u27e7')", {"\xC3\xA9t\xC3\xA9"}},
  };
  for (const auto& row : rows) {
    auto [src, ranges] = annotated(row.marked);
    auto p = parse(src);
    auto lits = string_literals_in_subtree(p.text, p.expr());
    ASSERT_EQ(lits.size(), row.values.size()) << src;
    for (size_t k = 0; k < lits.size(); ++k) {
      EXPECT_EQ(lits[k].value, row.values[k]) << src;
      EXPECT_EQ(lits[k].range, ranges[k]) << src << " #" << k;
    }
  }
  EXPECT_EQ(strip_python_string_wrappers("u'x'"), "x");
  EXPECT_FALSE(strip_python_string_wrappers("b'x'"));
  EXPECT_FALSE(strip_python_string_wrappers("'x"));
  EXPECT_FALSE(strip_python_string_wrappers("x''"));
}

TEST(StringLiterals, WholeArgumentLiteralIsNotAComputedOne) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"t('orders')", "orders"},
      {"t(('orders'))", "orders"},
      {"t(name='orders')", "orders"},
      {"t(db + '.orders')", std::nullopt},
      {"t(join(BASE, 'h'))", std::nullopt},
      {"t('%s' % x)", std::nullopt},
      {"t(x, 'p')", "p"},
  };
  for (const auto& [src, want] : cases) {
    auto p = parse(src);
    auto lit = first_whole_argument_literal(p.text, field(p.expr(), Field::arguments));
    EXPECT_EQ(lit ? std::optional<std::string>(lit->value) : std::nullopt, want) << src;
  }
}

}  // namespace
}  // namespace quorlex::syntax
