from .shared import shared
b_frame = shared.withColumn("from_b", F.lit(1))
