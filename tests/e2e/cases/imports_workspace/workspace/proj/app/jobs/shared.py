from .cycle_b import b_frame
shared = spark.read.table("t")
bad = shared.select("ghost")
