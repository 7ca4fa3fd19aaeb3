// The statement walk, assignments, same-module calls with their bounds,
// imports of workspace modules, and hostile sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "test_support.hpp"

namespace quorlex {
namespace {

using quorlex::testing::analyze;
namespace fs = std::filesystem;

const std::string kT = R"("datasets":{"t":["a"],"u":{"b":"LongType"}})";

TEST(StatementWalk, BlocksAndStatementKinds) {
  const std::string src =
      "if c:\n    x = spark.read.table('t')\nelse:\n    x = spark.read.table('u')\n"
      "for i in r:\n    f1 = spark.read.table('t')\nelse:\n    f2 = spark.read.table('t')\n"
      "while c:\n    w1 = spark.read.table('t')\nelse:\n    w2 = spark.read.table('t')\n"
      "try:\n    t1 = spark.read.table('t')\nexcept E:\n    t2 = spark.read.table('t')\n"
      "else:\n    t3 = spark.read.table('t')\nfinally:\n    t4 = spark.read.table('t')\n"
      "try:\n    pass\nexcept* E:\n    g1 = spark.read.table('t')\n"
      "with a as b:\n    h = spark.read.table('t')\n"
      "match v:\n    case 1:\n        m = spark.read.table('t')\n    case _:\n        m = spark.read.table('u')\n"
      "@dec\nclass K:\n    k = spark.read.table('t')\n    def meth(self):\n        hidden = spark.read.table('t')\n"
      "def plain():\n    hidden2 = spark.read.table('t')\n"
      "an: DataFrame = spark.read.table('u')\nan += 1\nlogger.info('x')\n";
  const std::string reply = analyze(src, kT);
  for (const char* present : {"\"x\":{\"b\"", "\"f1\"", "\"f2\"", "\"w1\"", "\"t1\"", "\"t2\"", "\"t3\"", "\"t4\"",
                              "\"g1\"", "\"h\"", "\"m\":{\"b\"", "\"k\"", "\"an\":{\"b\"", "\"logger\":{}"}) {
    EXPECT_NE(reply.find(present), std::string::npos) << present << "\n" << reply;
  }
  for (const char* absent : {"\"w2\"", "\"hidden\"", "\"hidden2\""}) {
    EXPECT_EQ(reply.find(absent), std::string::npos) << absent;
  }
}

TEST(Assignments, SourcesAndUnhandledShapes) {
  const std::string members = kT + R"(,"assumptions":{"df":{"z":"T"}})";
  EXPECT_EQ(analyze("df = 1\nother = spark.read.table('missing')\nv = spark.read.table(name)\n"
                    "a = b = spark.read.table('t')\nalias = other\n",
                    members),
            R"({"variable_schemas":{"df":{"z":"T"},"other":{}},"diagnostics":[]})");
  // A statement inside an ERROR region is not walked.
  EXPECT_EQ(analyze("x = spark.read.table('t')\n)))\ny = spark.read.table('t') ((\n", kT).find("\"y\""),
            std::string::npos);
}

TEST(Functions, ReturnsAreMergedAndBound) {
  const std::string src =
      "def f(x):\n    if c:\n        return x.select('a')\n    return (y)\n"
      "y = spark.read.table('u')\nout = f(y)\nnone = f(unknown)\nkw = f(x=y)\n";
  EXPECT_EQ(analyze(src, kT), R"({"variable_schemas":{"out":{"b":"LongType"},"y":{"b":"LongType"}},)"
                              R"("diagnostics":[{"message":"Column 'a' does not exist in DataFrame schema",)"
                              R"("start_byte":45,"end_byte":46}]})");
}

TEST(Functions, RecursionAndFanOutAreBounded) {
  // Self recursion, mutual recursion, and f calling g twice calling h twice... thirty levels deep.
  std::string fan = "df = spark.read.table('t')\n";
  for (int i = 0; i < 30; ++i) {
    fan += "def f" + std::to_string(i) + "(x):\n    a = f" + std::to_string(i + 1) + "(x)\n    b = f" +
           std::to_string(i + 1) + "(x)\n    return x\n";
  }
  fan += "def f30(x):\n    return x.select('zz')\nout = f0(df)\n";
  const std::string shapes[] = {
      "df = spark.read.table('t')\ndef f(x):\n    y = f(x)\n    return x\nout = f(df)\n",
      "df = spark.read.table('t')\ndef f(x):\n    y = g(x)\n    return x\ndef g(x):\n    z = f(x)\n"
      "    return x\nout = f(df)\n",
      fan,
  };
  for (const auto& src : shapes) {
    const std::string reply = analyze(src, kT);
    EXPECT_NE(reply.find("\"out\":{\"a\":\"UnknownType\"}"), std::string::npos) << reply.substr(0, 300);
  }
}

class Workspace : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ =
        fs::temp_directory_path() / ("quorlex-ws-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                     "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  void write(const std::string& rel, const std::string& text) {
    const fs::path p = root_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  std::string members(const std::string& doc) const {
    std::string m = kT + ",\"document_path\":";
    json::write_string(m, (root_ / doc).string());
    return m;
  }
  fs::path root_;
};

TEST_F(Workspace, RelativeAndPackageImports) {
  write("app/frames.py", "orders = spark.read.table('t')\nframes = spark.read.table('u')\nbad = orders.select('q')\n");
  write("common/frames.py", "shared = spark.read.table('u')\n");
  write("app/__init__.py", "pkg = spark.read.table('t')\n");
  write("app/etl/__init__.py", "etl = spark.read.table('u')\n");
  const std::string src =
      "from .frames import orders\nfrom ..common.frames import shared as s\nfrom . import pkg\n"
      "from etl import etl\nfrom frames import orders as o, missing\nimport frames as f\nfrom __future__ import x\n";
  const std::string reply = analyze(src, members("app/main.py"));
  for (const char* want : {"\"orders\":{\"a\"", "\"s\":{\"b\"", "\"pkg\":{\"a\"", "\"etl\":{\"b\"", "\"o\":{\"a\"",
                           "\"f\":{\"b\"", "\"frames\":{\"b\""}) {
    EXPECT_NE(reply.find(want), std::string::npos) << want << "\n" << reply;
  }
  EXPECT_EQ(reply.find("\"missing\""), std::string::npos);
  // frames.py is walked once per request: its one diagnostic appears once.
  size_t count = 0;
  for (size_t at = reply.find("Column 'q'"); at != std::string::npos; at = reply.find("Column 'q'", at + 1)) ++count;
  EXPECT_EQ(count, 1u) << reply;
}

TEST_F(Workspace, CyclesWildcardsAndPlainImportsWithoutDocument) {
  write("a.py", "from b import *\nx = spark.read.table('t')\n");
  write("b.py", "from a import x\ny = spark.read.table('u')\n");
  write("pkgdir/readme.txt", "");
  write("c.py", "c = spark.read.table('u')\n");
  const std::string reply = analyze("from a import *\nimport pkgdir\n", members("main.py"));
  EXPECT_NE(reply.find("\"x\":{\"a\""), std::string::npos) << reply;
  EXPECT_NE(reply.find("\"y\":{\"b\""), std::string::npos) << reply;
  std::string ws = kT + ",\"workspace_folders\":[";
  json::write_string(ws, root_.string());
  ws += "]";
  const std::string plain = analyze("import b\nimport c\nfrom a import x\n", ws);
  EXPECT_EQ(plain.find("\"b\":{"), std::string::npos) << plain;  // b.py has no variable named b
  EXPECT_NE(plain.find("\"c\":{\"b\""), std::string::npos) << plain;
  EXPECT_EQ(plain.find("\"x\""), std::string::npos) << plain;  // from-imports need a document directory
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(Workspace, CompletenessTravelsThroughImportsAndCalls) {
  write("m.py", "a = spark.read.table('t')\nb = a.groupBy('x')\n");
  const std::string src =
      "from .m import a, b\npa = a.select('za')\npb = b.select('zb')\n"
      "def keep(x):\n    return x.filter('a')\n"
      "def regroup(x):\n    return x.groupBy('a')\n"
      "def either(x):\n    if c:\n        return x\n    return x.toDF('q')\n"
      "k = keep(a)\nr = regroup(a)\ne = either(a)\nkb = keep(b)\n"
      "pk = k.select('zk')\npr = r.select('zr')\npe = e.select('ze')\npkb = kb.select('zkb')\n";
  const std::string reply = analyze(src, members("main.py"));
  EXPECT_NE(reply.find("Column 'za'"), std::string::npos) << reply;
  EXPECT_NE(reply.find("Column 'zk'"), std::string::npos) << reply;
  for (const char* silent : {"'zb'", "'zr'", "'ze'", "'zkb'"})
    EXPECT_EQ(reply.find(silent), std::string::npos) << silent;
}

TEST_F(Workspace, LinkedFoldersAreOneModule) {
  // Two links back to the same folder: every path through them names m.py.
  write("m.py", "from .l1.m import x\nfrom .l2.m import x\nx = spark.read.table('t')\nbad = x.select('q')\n");
  fs::create_directory_symlink(".", root_ / "l1");
  fs::create_directory_symlink(".", root_ / "l2");
  const std::string reply = analyze("from .m import x\n", members("main.py"));
  EXPECT_NE(reply.find("\"x\":{\"a\""), std::string::npos) << reply;
  EXPECT_EQ(count_of(reply, "Column 'q'"), 1u) << reply;

  // Twenty levels, each folder holding two links to the next: one walk per level.
  for (int level = 0; level < 20; ++level) {
    const std::string dir = "deep/d" + std::to_string(level);
    write(dir + "/m.py", "from .a.m import y\nfrom .b.m import y\ny = spark.read.table('t')\nbad = y.select('q')\n");
    fs::create_directory_symlink("../d" + std::to_string(level + 1), root_ / dir / "a");
    fs::create_directory_symlink("../d" + std::to_string(level + 1), root_ / dir / "b");
  }
  write("deep/d20/m.py", "y = spark.read.table('u')\n");
  const std::string deep = analyze("from .d0.m import y\n", members("deep/main.py"));
  EXPECT_NE(deep.find("\"y\":{\"a\""), std::string::npos) << deep.substr(0, 300);
  EXPECT_EQ(count_of(deep, "Column 'q'"), 20u);
}

TEST_F(Workspace, ModuleLoadsPerRequestAreBounded) {
  std::string src;
  for (int i = 0; i <= 1000; ++i) {
    write("mods/m" + std::to_string(i) + ".py", "v" + std::to_string(i) + " = spark.read.table('t')\n");
    src += "from .mods.m" + std::to_string(i) + " import v" + std::to_string(i) + "\n";
  }
  const std::string reply = analyze(src, members("main.py"));
  EXPECT_NE(reply.find("\"v999\":{\"a\""), std::string::npos);
  EXPECT_EQ(reply.find("\"v1000\""), std::string::npos) << "the 1,001st module is past the bound";
}

TEST_F(Workspace, LongDottedImportsStayLinear) {
  write("a/a.py", "a = spark.read.table('t')\n");
  std::string dotted = "a";
  for (int i = 0; i < 20000; ++i) dotted += ".a";
  const std::string members_ws = members("main.py");
  EXPECT_EQ(analyze("import " + dotted + "\nfrom " + dotted + " import a\nimport a.a\n", members_ws),
            R"({"variable_schemas":{"a":{"a":"UnknownType"}},"diagnostics":[]})");
  // A piece longer than any file name resolves to nothing without asking the file system.
  EXPECT_EQ(analyze("import a." + std::string(300, 'b') + "\n", members_ws),
            R"({"variable_schemas":{},"diagnostics":[]})");
}

/// A schema source that answers from a table and records what it was asked.
class StubSource : public TableSchemaSource {
 public:
  Result<ColumnSchema> get_table_schema(const std::string& table) override {
    asked.push_back(table);
    if (table == "/data/orders") return ColumnSchema{{"id", "LongType"}};
    return Result<ColumnSchema>::failure("Foundry request failed: error sending request for url (x)");
  }
  void prefetch(const std::vector<std::string>& tables) override { prefetched.push_back(tables); }
  std::vector<std::string> asked;
  std::vector<std::vector<std::string>> prefetched;
};

TEST(TransformInputs, FromTheRequestTheSourceOrAWarning) {
  const std::string src =
      "@transform_df(Output('/o'), orders=Input('/data/orders'), gone=Input('/data/gone'),\n"
      "              known=Input('t'), stray=Input('/data/stray'))\n"
      "def compute(orders, gone, known):\n    out = orders.select('id')\n";
  StubSource source;
  EXPECT_EQ(
      analyze(src, kT, &source),
      R"j({"variable_schemas":{"known":{"a":"UnknownType"},"orders":{"id":"LongType"},"out":{"id":"LongType"}},)j"
      R"j("diagnostics":[{"message":"Warning: Could not resolve schema for @transform_df input 'gone' (table )j"
      R"j('/data/gone'): Foundry request failed: error sending request for url (x)","start_byte":164,"end_byte":168}]})j");
  // The service is told of every input it will be asked for, before the first question.
  EXPECT_EQ(source.prefetched, (std::vector<std::vector<std::string>>{{"/data/orders", "/data/gone"}}));
  EXPECT_EQ(source.asked, (std::vector<std::string>{"/data/orders", "/data/gone"}));
  // Without a source, every input outside the request's datasets gets the configuration warning.
  EXPECT_EQ(
      analyze(src, kT),
      R"j({"variable_schemas":{"known":{"a":"UnknownType"},"out":{"id":"UnknownType"}},"diagnostics":[)j"
      R"j({"message":"Warning: Could not resolve schema for @transform_df input 'orders' (table '/data/orders'). )j"
      R"j(Set datasets metadata or configure FOUNDRY_TOKEN + FOUNDRY_API_URL.","start_byte":156,"end_byte":162},)j"
      R"j({"message":"Warning: Could not resolve schema for @transform_df input 'gone' (table '/data/gone'). )j"
      R"j(Set datasets metadata or configure FOUNDRY_TOKEN + FOUNDRY_API_URL.","start_byte":164,"end_byte":168}]})j");
}

TEST(HostileSources, AnsweredInTime) {
  const std::string nested = [] {
    std::string s;
    for (int i = 0; i < 5000; ++i) s += std::string(static_cast<size_t>(i), ' ') + "if x:\n";
    return s + std::string(5000, ' ') + "df = spark.read.table('t')\n";
  }();
  std::string chain = "df = spark.read.table('t')\nfor_each = df";
  for (int i = 0; i < 100000; ++i) chain += ".select('a')";
  std::string coalesce = "df = spark.read.table('t')\nout = df.withColumn('x', ";
  for (int i = 0; i < 50000; ++i) coalesce += "F.coalesce(";
  coalesce += "F.col('a')" + std::string(50000, ')') + ")\n";
  const std::pair<std::string, const char*> cases[] = {
      {std::string(1'000'000, '('), "{\"variable_schemas\":{}"},
      {nested, "\"df\":{\"a\""},
      {chain, "\"df\":{\"a\""},
      {"df = spark.read.table('t')\nx = df.select('" + std::string(10'000'000, 'a') + "')\n", "\"x\":{}"},
      {std::string(200000, '}') + "\n" + std::string(100000, ')'), "{\"variable_schemas\":{}"},
      {coalesce, "\"out\":{\"a\":\"UnknownType\",\"x\":"},
  };
  for (const auto& [src, want] : cases) {
    const std::string reply = analyze(src, kT);
    EXPECT_NE(reply.find(want), std::string::npos) << reply.substr(0, 200);
  }
}

}  // namespace
}  // namespace quorlex
