"""Clickstream sessionisation, organised as a small job class."""
from dataclasses import dataclass
from pyspark.sql import DataFrame, functions as F


@dataclass
class SessionConfig:
    gap_minutes: int = 30
    events = spark.read.table("web.events")


class SessionJob:
    pages = spark.read.table("web.pages")

    def run(self, events: DataFrame) -> DataFrame:
        cleaned = events.withColumn("event_ts", F.to_timestamp("event_time"))
        return cleaned.select("session_id", "user_id", "event_ts", "page_id")


job_events = SessionJob.run(SessionConfig.events)
sessions = run(events)
sessions = sessions.withColumn("event_day", F.to_date(F.col("event_ts")))
sessions = sessions.withColumn("hour", F.hour(F.col("event_ts")))

with open("/tmp/marker") as fh:
    marked = sessions.withColumn("marker", F.lit(fh.name))

match sessions:
    case None:
        page_views = pages.select("page_id")
    case _:
        page_views = sessions.join(pages, "page_id")

page_views = page_views.withColumnRenamed("title", "page_title")
typed: DataFrame = page_views.select("page_id", "page_title", F.col("user_id"))
counted = typed.groupBy("page_id").count()
counted = typed.withColumn("views", F.lit(1))
counted += 1
first = second = spark.read.table("web.pages")
