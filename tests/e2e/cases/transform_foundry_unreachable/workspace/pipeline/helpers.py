from pyspark.sql import functions as F

reference = spark.read.table("ref_codes")
reference = reference.withColumnRenamed("code", "ref_code")
