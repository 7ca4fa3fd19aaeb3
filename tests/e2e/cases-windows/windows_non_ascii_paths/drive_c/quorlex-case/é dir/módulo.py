né = spark.read.table('t')
