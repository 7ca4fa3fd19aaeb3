# Monthly sales roll-up with untyped inputs (column lists only).
import pyspark.sql.functions as F

sales = spark.read.table("raw_sales")
stores = spark.read.table("dim_stores")
unknown = spark.read.table("not_in_request")

sales = sales.withColumn("sale_month", F.month(F.col("sale_date")))
sales = sales.withColumn("sale_year", F.year("sale_date"))
sales = sales.withColumn("qty", F.col("quantity").cast("int"))
sales = sales.withColumn("price_abs", F.abs(F.col("unit_price")))
sales = sales.withColumn("ratio", F.pow(F.col("quantity"), 2))

by_store = sales.join(stores, on="store_id", how="inner")
by_store = by_store.groupBy("store_id", "region").agg(F.sum("amount").alias("total"))

if by_store is not None:
    summary = by_store.select("store_id", "region", "total")
elif unknown:
    summary = unknown.select("a")
else:
    summary = stores.select("store_id")

for region in ["north", "south"]:
    regional = summary.filter(F.col("region") == region)
else:
    regional_done = regional.select("region")

while False:
    never = regional.select("store_id")
else:
    skipped = regional.select("store_id")

projection = unknown.select("id", F.col("b").alias("c"), F.lit(1), F.upper("d"), *["e", "f"], "*")
wide = sales.select(F.col("sale_month"), F.length("store_id"), F.lit(3.5).alias("factor"))
bad = sales.select(F.col("no_such_column"), "sale_year")
