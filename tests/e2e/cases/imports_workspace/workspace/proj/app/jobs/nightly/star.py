star_one = spark.read.table("t")
star_two = star_one.withColumn("two", F.lit(2.0))
