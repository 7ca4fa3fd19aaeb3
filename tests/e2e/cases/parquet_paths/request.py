import os

BASE = "/lake"

orders = spark.read.parquet('data/orders.parquet')
customers = spark.read.parquet("customers.parquet")
missing = spark.read.parquet('nowhere/x.parquet')
folder = spark.read.parquet('data')
broken = spark.read.parquet('data/broken.parquet')
history = spark.read.parquet(os.path.join(BASE, 'history'))
both = spark.read.parquet('data/orders.parquet', 'other.parquet')
amounts = orders.select('req', 'amount')
