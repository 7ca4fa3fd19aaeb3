"""Customer deduplication: keeps the latest record per customer key."""
from pyspark.sql import functions as F
from pyspark.sql.window import Window

KEY_COLS = ["customer_key", "source_system"]
keep = ['customer_key', 'email', 'updated_at', "row_num"]


def latest_per_key(df):
    w = Window.partitionBy(*KEY_COLS).orderBy(F.col("updated_at").desc())
    ranked = df.withColumn("row_num", F.row_number().over(w))
    latest = ranked.filter(F.col("row_num") == 1)
    return latest.drop("row_num")


raw = spark.read.table("landing.customers")
raw = raw.withColumn("email", F.lower(F.trim(F.col("email_raw"))))
raw = raw.withColumn("updated_at", F.to_timestamp(F.col("updated_at_str")))
raw = raw.drop("email_raw", "updated_at_str")

deduped = latest_per_key(raw)
deduped = deduped.withColumn("is_active", F.coalesce(F.col("active_flag"), F.lit(True)))
deduped = deduped.withColumn("phone", F.coalesce(F.lit(None), F.col("phone_number")))

slim = deduped.select(keep)
slim = slim.withColumnRenamed("customer_key", "key")
slim = slim.withColumnRenamed("email_address", "email")

audit = deduped.select(*[c for c in deduped.columns if c != "source_system"])
audit = audit.withColumn("audited_on", F.current_date())

try:
    audit.write.saveAsTable("curated.customers_audit")
except Exception as exc:
    failed = audit.select("customer_key", F.lit(str(exc)).alias("error"))
finally:
    spark.catalog.clearCache()
