from pyspark.sql import functions as F
from transforms.api import transform_df, Input, Output

from .helpers import reference

BASE = "/data/raw"


def enrich(frame):
    frame = frame.withColumn("enriched", F.lit(True))
    return frame.join(reference, "id")


@transform_df(
    Output("/out/orders_enriched"),
    orders=Input("/data/orders"),
    ref=Input("ri.foundry.main.dataset.ref"),
    computed=Input(BASE + "/x"),
    absent=Input("/data/absent"),
)
def compute(orders, ref, missing_param):
    joined = orders.join(ref, "id")
    result = enrich(joined)
    return result.select("id", "enriched", "ref_code", "ghost")
