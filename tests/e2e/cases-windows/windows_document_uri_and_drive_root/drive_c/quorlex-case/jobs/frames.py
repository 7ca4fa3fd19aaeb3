orders = spark.read.table('t')
