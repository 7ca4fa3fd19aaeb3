// The generated PySpark sources the benchmarks share.
#pragma once

#include <string>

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

}  // namespace quorlex::bench
