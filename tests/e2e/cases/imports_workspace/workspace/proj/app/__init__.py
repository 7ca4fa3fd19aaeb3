app_frame = spark.read.table("t")
