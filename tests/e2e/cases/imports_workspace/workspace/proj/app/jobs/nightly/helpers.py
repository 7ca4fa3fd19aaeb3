from ..shared import shared, bad
helper = shared.drop("a")
