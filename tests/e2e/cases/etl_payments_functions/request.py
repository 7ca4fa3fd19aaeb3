"""Payment reconciliation built from small helper functions."""
from pyspark.sql import functions as F

payments = spark.read.table("fin.payments")
refunds = spark.read.table("fin.refunds")


def normalise(df):
    df = df.withColumnRenamed("amt", "amount")
    return df.withColumn("amount_abs", F.abs(F.col("amount")))


def split_by_status(frame, threshold=0):
    if threshold:
        settled = frame.select("payment_id", "amount", "status")
    else:
        settled = frame.select("payment_id", "settled_at")
    pending = frame.select("payment_id", "missing_col")
    return settled, pending


def walk(df):
    # Recursive helpers end: a callee already being instantiated yields nothing.
    deeper = walk(df)
    return df.select("payment_id")


clean_payments = normalise(payments)
clean_refunds = normalise(refunds)
both = split_by_status(clean_payments)
walked = walk(payments)
late = reconcile(1, clean_payments)
keyword_only = normalise(df=payments)
no_args = normalise()
unknown_arg = normalise(not_a_frame)
chained = normalise(payments).select("amount")


def reconcile(left, right):
    joined = right.join(clean_refunds, "payment_id")
    return joined.withColumn("net", F.coalesce(F.col("amount"), F.lit(0)))
