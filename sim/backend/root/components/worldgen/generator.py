"""Makes a town's package documents from a seed and a style template (stand-in).

generate_world(seed=, theme=, world_name=) returns {"world.json": {...}, "topology.json": {...}}.
"procedural" needs no template file; every other theme reads templates/<theme>.json. The same
seed and theme give the same town.
"""

import json
import os
import random

TEMPLATES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "templates")

PROCEDURAL = {
    "name": "无名小镇",
    "region": "地图上还没有名字的地方。",
    "places": [["home", "家", "home"], ["square", "小广场", "park"], ["shop", "杂货铺", "store"],
               ["bakery", "面包房", "cafe"], ["bridge", "石桥", "street"]],
}


def load_template(theme):
    if theme == "procedural":
        return PROCEDURAL
    with open(os.path.join(TEMPLATES, theme + ".json"), encoding="utf-8") as f:
        return json.load(f)


def generate_world(seed, theme, world_name=None):
    template = load_template(theme)
    rng = random.Random("%s:%s" % (theme, seed))
    picked = [template["places"][0]] + rng.sample(template["places"][1:], k=min(3, len(template["places"]) - 1))
    locations = []
    for place_id, name, kind in picked:
        locations.append({"location_id": place_id, "name": name, "kind": kind,
                          "x": rng.randint(10, 90), "y": rng.randint(10, 90)})
    edges = [{"from": picked[0][0], "to": p[0], "walk_seconds": 60} for p in picked[1:]]
    world = {
        "world_id": "%s_%s" % (theme, seed),
        "name": world_name or template["name"],
        "region": template.get("region", ""),
        "theme": theme,
        "seed": seed,
        "timezone": "Asia/Tokyo",
        "home_location_id": picked[0][0],
    }
    return {"world.json": world, "topology.json": {"world_id": world["world_id"], "locations": locations, "edges": edges}}
