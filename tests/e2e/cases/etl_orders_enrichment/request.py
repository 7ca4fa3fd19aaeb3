"""Daily order enrichment: joins orders with customers and derives totals."""
from pyspark.sql import SparkSession
from pyspark.sql import functions as F

spark = SparkSession.builder.appName("orders_enrichment").getOrCreate()

orders = spark.read.table("sales.orders")
customers = spark.read.table("crm.customers")

# Normalise the order columns before joining.
orders = orders.withColumnRenamed("cust_id", "customer_id")
orders = orders.withColumn("order_date", F.to_date(F.col("order_ts")))
orders = orders.withColumn("net_amount", F.round(F.col("amount"), 2))
orders = orders.withColumn("currency", F.lit("EUR"))
orders = orders.drop("order_ts", "legacy_flag")

customers = customers.select(
    "customer_id",
    F.col("full_name").alias("customer_name"),
    F.upper(F.col("country")),
    F.col("segment"),
)

enriched = orders.join(customers, "customer_id", "left")
enriched = enriched.withColumn("is_vip", F.col("segment").isin("gold", "platinum"))
enriched = enriched.withColumn("order_year", F.year(F.col("order_date")))

report_cols = ["order_id", "customer_name", "net_amount", "order_year", "discount"]
report = enriched.select(report_cols)

enriched.write.mode("overwrite").saveAsTable("sales.orders_enriched")
report.show()
spark.stop()
