frames = spark.read.table("u")
