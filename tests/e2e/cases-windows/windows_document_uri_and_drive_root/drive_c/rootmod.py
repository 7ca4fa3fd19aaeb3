rooted = spark.read.table('t')
