// The generated PySpark sources the benchmarks share.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace quorlex::bench {

/// A module of about `lines` lines written the way ETL jobs are: reads,
/// derived columns, renames, selects with column lists, joins and functions.
inline std::string etl_module(int lines) {
  std::string s = "from pyspark.sql import functions as F\norders = spark.read.table('orders')\n";
  int n = 2;
  for (int i = 0; n < lines; ++i) {
    const std::string k = std::to_string(i);
    s += "cols_" + k + " = ['id', 'amount', 'total_" + k + "']\n";
    s += "df_" + k + " = orders.withColumn('total_" + k + "', F.round(F.col('amount'), 2))\n";
    s += "df_" + k + " = df_" + k + ".withColumnRenamed('status', 'state_" + k + "')\n";
    s += "sel_" + k + " = df_" + k + ".select(cols_" + k + ")\n";
    s += "named_" + k + " = df_" + k + ".select('id', F.col('amount').alias('amt'), F.upper(F.col('name')))\n";
    s += "joined_" + k + " = sel_" + k + ".join(named_" + k + ", 'id')\n";
    s += "if joined_" + k + ":\n    dropped_" + k + " = joined_" + k + ".drop('amt', 'missing_" + k + "')\n";
    s += "def helper_" + k + "(frame):\n    return frame.select('id')\n";
    s += "out_" + k + " = helper_" + k + "(joined_" + k + ")\n";
    n += 11;
  }
  return s;
}

/// A workspace module of about 1,000 lines whose variables others import.
inline std::string imported_module(int m) {
  std::string s =
      "from pyspark.sql import functions as F\nbase_" + std::to_string(m) + " = spark.read.table('orders')\n";
  for (int i = 0; i < 110; ++i) {
    const std::string k = std::to_string(i);
    s += "df_" + k + " = base_" + std::to_string(m) + ".withColumn('c_" + k + "', F.lit(" + k + "))\n";
    s += "sel_" + k + " = df_" + k + ".select('id', 'c_" + k + "', F.col('amount').alias('amt'))\n";
    s += "if sel_" + k + ":\n    dropped_" + k + " = sel_" + k + ".drop('amt')\n";
    s += "def helper_" + k + "(frame):\n    return frame.select('id')\n";
    s += "out_" + k + " = helper_" + k + "(sel_" + k + ")\n";
    s += "renamed_" + k + " = out_" + k + ".withColumnRenamed('id', 'key')\n\n";
  }
  return s;
}

/// The document that imports the 50 workspace modules `imported_module(0..49)`
/// (written as mod_0.py ... beside it), itself about 1,000 lines.
inline std::string imports_document() {
  std::string s;
  for (int m = 0; m < 50; ++m) {
    const std::string k = std::to_string(m);
    s += "from mod_" + k + " import base_" + k + ", out_3 as o" + k + "\n";
  }
  return s + imported_module(99);
}

/// A stand-in for a repository of PySpark code of several styles: `n`
/// files (name, text) cycling through notebook scripts, class-based
/// pipelines, Foundry transforms using a shared helper module, and Glue-style
/// jobs, each a few hundred lines.
inline std::vector<std::pair<std::string, std::string>> mixed_repository(int n) {
  std::vector<std::pair<std::string, std::string>> files;
  files.emplace_back("helpers.py",
                     "from pyspark.sql import functions as F\n"
                     "ROOT = '/data'\n"
                     "def audit(df, source):\n    return df.withColumn('source', F.lit(source))\n"
                     "def keep_ids(df):\n    return df.select('id', 'amount')\n");
  for (int f = 0; f < n; ++f) {
    const std::string k = std::to_string(f);
    std::string s = "from pyspark.sql import functions as F\nfrom pyspark.sql.window import Window\n";
    switch (f % 4) {
      case 0:  // notebook script
        s += "orders = spark.table('orders')\n";
        for (int i = 0; i < 40; ++i) {
          const std::string j = std::to_string(i);
          s += "t" + j + " = (orders.filter(F.col('amount') > " + j + ")\n    .withColumn('tax_" + j +
               "', F.col('amount') * 0.2)\n    .select('id', 'status', 'tax_" + j + "'))\n";
          s += "g" + j + " = t" + j + ".groupBy('status').agg(F.sum('tax_" + j + "').alias('s'), F.count('*'))\n";
        }
        break;
      case 1:  // class-based pipeline
        s += "class Job" + k + ":\n    def __init__(self, spark):\n        self.spark = spark\n";
        for (int i = 0; i < 30; ++i) {
          const std::string j = std::to_string(i);
          s += "    def step" + j + "(self, df):\n        out = df.withColumn('c" + j +
               "', F.upper('status'))\n        return out.drop('c" + j + "')\n";
        }
        s += "    def run(self):\n        df = self.spark.table('orders')\n";
        for (int i = 0; i < 30; ++i) s += "        df = self.step" + std::to_string(i) + "(df)\n";
        s += "        return df\nresult = Job" + k + "(spark).run()\n";
        break;
      case 2:  // Foundry transforms with a shared helper
        s += "from transforms.api import transform, transform_df, Input, Output\nfrom helpers import ROOT, audit, "
             "keep_ids\n";
        for (int i = 0; i < 25; ++i) {
          const std::string j = std::to_string(i);
          s += "@transform_df(Output(ROOT + '/out" + j + "'), src=Input(ROOT + '/orders'))\ndef t" + j +
               "(src):\n    a = audit(src, 'x" + j + "')\n    return keep_ids(a).join(a, 'id', 'left')\n";
        }
        break;
      default:  // Glue-style job
        s += "w = Window.partitionBy('status').orderBy('amount')\nbase = spark.read.table('orders')\n";
        for (int i = 0; i < 40; ++i) {
          const std::string j = std::to_string(i);
          s += "r" + j + " = base.withColumn('rn', F.row_number().over(w)).withColumn('d" + j +
               "', F.coalesce('amount', F.lit(0)))\n";
          s += "u" + j + " = r" + j + ".unionByName(base, allowMissingColumns=True)\n";
        }
        break;
    }
    files.emplace_back("job_" + k + ".py", std::move(s));
  }
  return files;
}

/// Where a person starts typing new code in `text`: the start of the first
/// top-level statement after the middle of the text (or its end).
inline size_t typing_point(const std::string& text) {
  for (size_t at = text.find('\n', text.size() / 2); at != std::string::npos; at = text.find('\n', at + 1)) {
    const char next = at + 1 < text.size() ? text[at + 1] : '\0';
    if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || next == '_') return at + 1;
  }
  return text.size();
}

/// Every state of `text` while `lines` are typed at `at`, one character per
/// keystroke with a line feed after each line, the way people type: every
/// eleventh character first comes out wrong and is taken back with a
/// backspace. The first state has the first keystroke; `text` itself is not
/// among them.
inline std::vector<std::string> typing_session(const std::string& text, size_t at,
                                               const std::vector<std::string>& lines) {
  std::vector<std::string> states;
  std::string typed;
  const auto state = [&] { states.push_back(text.substr(0, at) + typed + text.substr(at)); };
  int count = 0;
  for (const auto& line : lines) {
    for (const char c : line + "\n") {
      if (++count % 11 == 0 && c != '\n') {
        typed += c == 'q' ? 'w' : 'q';
        state();
        typed.pop_back();
        state();
      }
      typed += c;
      state();
    }
  }
  return states;
}

/// Three lines of new code, as typed into the sessions.
inline std::vector<std::string> typed_lines() {
  return {
      "recent = orders.filter(F.col(\"order_date\") >= \"2024-01-01\")",
      "totals = recent.groupBy(\"customer_id\").agg(F.sum(\"amount\").alias(\"total\"))",
      "result = totals.join(orders, \"customer_id\", \"left\")",
  };
}

}  // namespace quorlex::bench
