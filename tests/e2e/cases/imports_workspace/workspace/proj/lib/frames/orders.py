orders = spark.read.table("u").withColumnRenamed("b", "c")
orders = spark.read.table("u")
orders = orders.withColumnRenamed("b", "order_id")
