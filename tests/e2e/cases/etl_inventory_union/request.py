# Inventory snapshot: unions warehouse feeds and applies imposed schemas.
from pyspark.sql import functions as F

east = spark.read.table("wh_east")
west = spark.read.table("wh_west")
legacy = load_legacy_feed()            # schema imposed by the request
legacy = legacy.withColumn("source", F.lit("legacy"))

east = east.withColumn("source", F.lit("east"))
west = west.withColumn("source", F.lit("west"))
west = west.withColumnRenamed("qty", "quantity")

combined = east.unionByName(west)
combined = combined.union(legacy)
combined = combined.UNION(missing_frame)

stock = combined.withColumn("in_stock", F.col("quantity") > 0)
stock = stock.withColumn("restock", F.least(F.col("quantity"), F.lit(10)))
stock = stock.withColumn("checked", F.greatest(F.lit(None), F.lit(False)))
stock = stock.withColumn("label", F.concat_ws("-", F.col("sku"), F.col("source")))
stock = stock.withColumn(F.lit("computed_name"))
stock = stock.withColumn(column_name, F.lit(0))

table_name = "wh_" + region
dynamic = spark.read.table(table_name)
dynamic_concat = spark.read.table("wh_" + region)
parenthesised = (spark.read.table(("wh_east")))

assumed = spark.read.table("wh_east")
renamed = stock.withColumnRenamed("sku")
dropped = stock.drop(*["source", "label"], "ghost")
kept = stock.select(*("sku", "quantity"), (F.col("restock")).alias("reorder"))
