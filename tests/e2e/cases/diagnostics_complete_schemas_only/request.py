# A missing column is reported only against a schema the analysis knows whole.
from pyspark.sql import functions as F

orders = spark.read.table("orders")
customers = spark.read.table("customers")

# Shapes the analysis cannot follow leave partial schemas: nothing reported.
t = orders.unionByName(customers).drop("note")
t = t.withColumn("n", F.lit(1))
picked = t.select("order_id", "amount")

d = spark.read.table("orders")
d = d.withColumn("a", F.lit(1)).withColumn("b", F.lit(2))
d_dropped = d.drop("a")

g = orders.groupBy("customer_id")
totals = g.agg(F.sum("amount").alias("spent"))
top = totals.select("spent")

unknown_src = spark.read.table("not_described")
with_flag = unknown_src.withColumn("flag", F.col("active"))
renamed_unknown = unknown_src.withColumnRenamed("old", "new")

split_a = spark.read.table("orders")
split_a, split_b = orders.randomSplit([0.5, 0.5])
from_split = split_a.select("half")

merged = orders.join(lookup_table, "customer_id")
merged_pick = merged.select("region")

named = orders.withColumn(column_name, F.lit(0))
named_pick = named.select("whatever")

aggregated = orders.select("order_id", F.sum("amount"))
aggregated_pick = aggregated.select("sum(amount)")

# Complete schemas still report, through methods that keep the columns.
orders.show()
orders.printSchema()
orders.createOrReplaceTempView("orders_view")
recent = orders.filter(F.col("amount") > 0).orderBy("order_id")
recent = orders.filter(F.col("amount") > 0)
typo = recent.select("amout")
derived = orders.withColumn("bad", F.col("nope"))
restored = d
restored = spark.read.table("orders")
restored_pick = restored.drop("zz")
cached = orders.cache().alias("o")
cached = orders.cache()
cached_pick = cached.withColumnRenamed("missing", "x")
joined = orders.join(customers, "customer_id")
joined_pick = joined.select("customer_name", "no_such")
