from pyspark.sql import functions as F

orders = spark.read.table("sales.orders")
orders = orders.withColumn("total", F.col("quantity") * F.col("unit_price"))
orders = orders.withColumn("order_day", F.to_date(F.col("ordered_at")))
daily = orders.select("order_day", F.col("customer_id").alias("customer"), "discount")
