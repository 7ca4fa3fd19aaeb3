// DataFrame method rules, expression types and select projections, each row
// one statement applied to a frame `df` of known schema.
#include <gtest/gtest.h>

#include "syntax/source_text.hpp"
#include "test_support.hpp"

namespace quorlex {
namespace {

// df has {a: IntegerType, b: StringType, c: DateType, p: DecimalType(10,2)}; `out` is the result.
std::string run(const std::string& statement) {
  const std::string members =
      R"j("assumptions":{"df":{"a":"IntegerType","b":"StringType","c":"DateType","p":"DecimalType(10,2)"}})j";
  return quorlex::testing::analyze("from pyspark.sql import functions as F\ndf = load()\nout = " + statement + "\n",
                                   members);
}

std::string out_of(const std::string& reply) {
  const auto at = reply.find("\"out\":");
  if (at == std::string::npos) return "<absent>";
  return reply.substr(at + 6, reply.find('}', at) - at - 5);
}

size_t diagnostics_in(const std::string& reply) {
  size_t n = 0;
  for (size_t at = reply.find("\"message\""); at != std::string::npos; at = reply.find("\"message\"", at + 1)) ++n;
  return n;
}

struct Row {
  const char* statement;
  const char* schema;  // out's schema as it appears in the reply
  size_t diagnostics;
};

void check(const std::vector<Row>& rows) {
  for (const auto& r : rows) {
    const std::string reply = run(r.statement);
    EXPECT_EQ(out_of(reply), r.schema) << r.statement;
    EXPECT_EQ(diagnostics_in(reply), r.diagnostics) << r.statement << "\n" << reply;
  }
}

constexpr const char* kAll = R"j({"a":"IntegerType","b":"StringType","c":"DateType","p":"DecimalType(10,2)"})j";

TEST(TransformRules, MethodsAndCopies) {
  check({
      {"df.filter(F.col('a') > 1)", kAll, 0},
      {"df.SELECT('a')", R"j({"a":"IntegerType"})j", 0},
      {"df.dropDuplicates(['a'])", kAll, 0},
      {"df.withColumn('x', F.lit(1)).select('x')", "<absent>", 0},
      {"df.withColumn('x', F.lit(1))",
       R"j({"a":"IntegerType","b":"StringType","c":"DateType","p":"DecimalType(10,2)","x":"IntegerType"})j", 0},
      {"df.withColumn('a', F.lit(1.5))",
       R"j({"a":"DoubleType","b":"StringType","c":"DateType","p":"DecimalType(10,2)"})j", 0},
      {"df.withColumn('x', F.col('zz'))",
       R"j({"a":"IntegerType","b":"StringType","c":"DateType","p":"DecimalType(10,2)","x":"UnknownType"})j", 1},
      {"df.withColumn(name, F.lit(1))", kAll, 0},
      {"df.withColumnRenamed('a', 'c').select('c')", "<absent>", 0},
      {"df.withColumnRenamed('a', 'c')", R"j({"b":"StringType","c":"IntegerType","p":"DecimalType(10,2)"})j", 0},
      {"df.withColumnRenamed('zz', 'y')", kAll, 1},
      {"df.drop('a', 'a', 'b', 'c')", R"j({"p":"DecimalType(10,2)"})j", 0},
      {"df.drop('a', 'zz', 'b', 'c')", R"j({"p":"DecimalType(10,2)"})j", 1},
      {"df.drop(*['a', 'b'], F.col('c'), df['p'])", "{}", 0},
      {"nothing.drop('a')", "{}", 0},
      {"nothing.withColumn('x', F.col('a'))", R"j({"x":"UnknownType"})j", 0},
      {"df.join(spark.table('t'), 'a')", kAll, 0},
      {"nothing.union(df)", kAll, 0},
  });
}

// Whether `out` holds the whole schema shows in whether a name it lacks is reported.
TEST(TransformRules, CompletenessByMethodClass) {
  const std::pair<const char*, size_t> rows[] = {
      // Methods that keep the receiver's columns keep a complete schema complete.
      {"df.filter(F.col('a') > 1)", 1},
      {"df.where('a > 1')", 1},
      {"df.orderBy('a')", 1},
      {"df.sort('a')", 1},
      {"df.distinct()", 1},
      {"df.dropDuplicates(['a'])", 1},
      {"df.limit(1)", 1},
      {"df.sample(0.1)", 1},
      {"df.alias('x')", 1},
      {"df.hint('broadcast')", 1},
      {"df.cache()", 1},
      {"df.persist()", 1},
      {"df.repartition(4)", 1},
      {"df.coalesce(1)", 1},
      {"df.intersect(df)", 1},
      {"df.exceptAll(df)", 1},
      {"df.fillna(0)", 1},
      {"df.dropna()", 1},
      {"df.withWatermark('c', '1 hour')", 1},
      // The modelled rules derive a complete schema from complete ones ...
      {"df.select('a')", 1},
      {"df.withColumn('x', F.lit(1))", 1},
      {"df.withColumnRenamed('a', 'z')", 1},
      {"df.drop('a')", 1},
      {"df.drop(cols)", 1},
      {"df.join(df, 'a')", 1},
      {"df.union(df)", 1},
      // ... but not when a column of unknown name comes in or stays out.
      {"df.withColumn(name, F.lit(1))", 0},
      {"df.withColumnRenamed('a', new_name)", 0},
      {"df.select('a', F.sum('b'))", 0},
      {"df.select('a', df.b)", 0},
      {"df.join(other, 'a')", 0},
      {"df.union(spark.table('t'))", 0},
      // Methods the rules do not model, assigned to a name.
      {"df.groupBy('a')", 0},
      {"df.agg(F.sum('a'))", 0},
      {"df.toDF('x')", 0},
      {"df.selectExpr('a')", 0},
      {"df.crossJoin(df)", 0},
      {"df.withColumns({'x': F.lit(1)})", 0},
      {"df.transform(f)", 0},
      // Any rule on a receiver the analysis knows nothing of.
      {"nothing.select('a')", 0},
      {"nothing.withColumn('a', F.lit(1))", 0},
      {"nothing.filter('x')", 0},
  };
  for (const auto& [statement, diagnostics] : rows) {
    const std::string reply = run(std::string(statement) + "\nprobe = out.select('zz')");
    EXPECT_EQ(diagnostics_in(reply), diagnostics) << statement << "\n" << reply;
  }
}

TEST(TransformRules, RebindingsTheRulesDoNotFollow) {
  const std::pair<const char*, size_t> rows[] = {
      {"out = df.alias('o')\nout.show()\nout.printSchema()\nout.createOrReplaceTempView('v')\nout.groupBy('a')", 1},
      {"out = df.alias('o')\nout = out.withColumn('x', F.lit(1)).withColumn('y', F.lit(2))", 0},
      {"out = df.alias('o')\nout = out2 = other", 0},
      {"out = df.alias('o')\nout, rest = df.randomSplit([0.5, 0.5])", 0},
      {"out = df.alias('o')\n[out, *rest] = frames", 0},
      {"out = df.alias('o')\nout = frames[0]", 0},
      {"out = df.alias('o')\nout = make_frame()", 0},
      {"out = df.alias('o')\nout = spark.read.table(name)", 0},
      {"out = df.alias('o')\nout.attr = 1\nout[0] = 2", 1},
      {"out = df.alias('o')\nout = out.filter('a').select('a')\nout = df.select('a', 'b')", 1},
  };
  const std::string members = R"j("assumptions":{"df":{"a":"IntegerType","b":"StringType"}})j";
  for (const auto& [source, diagnostics] : rows) {
    const std::string reply = quorlex::testing::analyze(
        std::string("from pyspark.sql import functions as F\ndf = load()\n") + source + "\nprobe = out.select('zz')\n",
        members);
    EXPECT_EQ(diagnostics_in(reply), diagnostics) << source << "\n" << reply;
  }
}

TEST(ExpressionTypes, WithColumnRightHandSide) {
  const std::pair<const char*, const char*> rows[] = {
      {"F.lit(1)", "IntegerType"},
      {"F.lit(True)", "BooleanType"},
      {"F.lit(None)", "NullType"},
      {"F.lit('x')", "StringType"},
      {"lit(-1)", "UnknownType"},
      {"F.lit(f'{v}')", "UnknownType"},
      {"F.LIT(1)", "UnknownType"},
      {"F.UPPER('a')", "StringType"},
      {"col('p')", "DecimalType(10,2)"},
      {"F.upper(F.col('zz'))", "StringType"},
      {"F.round(F.col('p'), 2)", "DecimalType(10,2)"},
      {"F.round(df.p)", "DoubleType"},
      {"F.abs(F.lit(1))", "IntegerType"},
      {"F.coalesce(F.lit(None), F.col('c'))", "DateType"},
      {"F.coalesce(F.lit(None))", "UnknownType"},
      {"F.coalesce()", "UnknownType"},
      {"F.coalesce(x, F.lit(0))", "IntegerType"},
      {"F.sum('a')", "UnknownType"},
      {"F.col('a').cast('int')", "UnknownType"},
      {"(F.col('a').alias('z'))", "IntegerType"},
      {"F.col('a') + 1", "UnknownType"},
      {"df.a", "UnknownType"},
      {"F.current_timestamp()", "TimestampType"},
      {"F.pow(F.col('a'), 2)", "DoubleType"},
  };
  for (const auto& [expr, dtype] : rows) {
    const std::string reply = run(std::string("df.withColumn('x', ") + expr + ")");
    EXPECT_NE(reply.find(std::string("\"x\":\"") + dtype + "\""), std::string::npos) << expr << "\n" << reply;
  }
  // A missing column inside coalesce is reported once and ends the search.
  const std::string reply = run("df.withColumn('x', F.coalesce(F.col('zz'), F.lit(0)))");
  EXPECT_NE(reply.find("\"x\":\"UnknownType\""), std::string::npos);
  EXPECT_EQ(diagnostics_in(reply), 1u);
}

TEST(SelectProjections, TypedMode) {
  check({
      {"df.select('a', 'b')", R"j({"a":"IntegerType","b":"StringType"})j", 0},
      {"df.select('a', 'a')", R"j({"a":"IntegerType"})j", 0},
      {"df.select()", "{}", 0},
      {"df.select('zz')", "{}", 1},
      {"df.select(F.col('a').alias('x').alias('y'))", R"j({"y":"IntegerType"})j", 0},
      {"df.select(F.col('zz'))", R"j({"zz":"UnknownType"})j", 1},
      {"df.select(F.upper(F.col('b')), F.length('b'), F.lit(1))",
       R"j({"length":"IntegerType","lit":"IntegerType","upper(b)":"StringType"})j", 0},
      {"df.select(F.sum('a'), F.col('a').cast('int'), df.a, df['a'])", "{}", 0},
      {"df.select(F.coalesce(F.col('a'), F.lit(0)))", R"j({"coalesce(a)":"IntegerType"})j", 0},
      {"df.select(F.coalesce(F.lit(None), F.lit(0)))", R"j({"coalesce":"IntegerType"})j", 0},
      {"df.select(*['a', 'zz'])", R"j({"a":"IntegerType"})j", 1},
      {"df.select(*['zz'])", "{}", 1},
      {"df.select(*[c for c in df.columns if c != 'a'])", kAll, 0},
      {"df.select(*[c for c, _ in df.dtypes])", kAll, 0},
      {"df.select(*[c for c in other.columns], *[F.col(c) for c in df.columns], *[c for c, t in df.dtypes])", "{}", 0},
      {"df.select('*')", kAll, 0},
      {"df.select(cols)\ncols = ['a', 'zz']", R"j({"a":"IntegerType"})j", 1},
      {"df.select(cols)", "{}", 0},
      {"df.select(*cols, ['a'])", "{}", 0},
  });
}

TEST(SelectProjections, UntypedMode) {
  check({
      {"nothing.select('a', F.col('b').alias('c'), F.lit(1), F.upper('d'))",
       R"j({"_literal":"UnknownType","a":"UnknownType","c":"UnknownType"})j", 0},
      {"nothing.select(*['a', 'b'])", R"j({"a":"UnknownType","b":"UnknownType"})j", 0},
      {"nothing.select(*['a', x])", "{}", 0},
      {"nothing.select('*', 'zz')", R"j({"zz":"UnknownType"})j", 0},
  });
}

TEST(NameLists, FirstQualifyingLineWins) {
  const std::pair<const char*, std::optional<std::vector<std::string>>> rows[] = {
      {"cols = ['a', \"b\"]", std::vector<std::string>{"a", "b"}},
      {"cols: list = ['a']", std::vector<std::string>{"a"}},
      {"cols = []", std::vector<std::string>{}},
      {"# cols = ['x']\ncols = ['y']", std::vector<std::string>{"y"}},
      {"cols = ['a', x]\ncols = ['c']", std::vector<std::string>{"c"}},
      {"cols = ['it\\'s']", std::vector<std::string>{"it's"}},
      {"cols = [r'a']", std::nullopt},
      {"cols = ['a'] # note", std::nullopt},
      {"cols += ['a']", std::nullopt},
      {"  cols = [ 'a' , 'b' ]\r\n", std::vector<std::string>{"a", "b"}},
  };
  for (const auto& [text, want] : rows) {
    SourceText src(text);
    const auto* got = src.name_list("cols");
    if (!want) {
      EXPECT_EQ(got, nullptr) << text;
    } else {
      ASSERT_NE(got, nullptr) << text;
      EXPECT_EQ(*got, *want) << text;
    }
  }
}

}  // namespace
}  // namespace quorlex
