"""The stand-in world's weather and the words every module tells it in.

The town has one weather at a time. It follows the season (a drizzly spring, a clear summer and
autumn, a cloudy winter: weathers every part of the desktop has a word for) unless the partner set the local weather through the street's
set_local_weather, which holds until the partner sets another (sim/world_state.py keeps it).
Each weather has the words the modules need: its Chinese label, what the room hears and smells,
what stands out, the street's scene, the ground, the air, a line for a walk cut short and a
forecast.
"""

WEATHER_OF_SEASON = {"spring": "drizzle", "summer": "clear", "autumn": "clear", "winter": "cloudy"}

WORDS = {
    "drizzle": {
        "label_cn": "微雨", "ground": "damp", "airflow": "weak", "rain": True,
        "sound_cue_cn": "雨点敲在窗沿上", "aroma_cue_cn": "雨气里混着一点薄荷香",
        "salient_cn": "雨声比平时密", "street_scene_cn": "坡道上的石板还湿着，咖啡馆门口撑开了一把旧雨伞",
        "walk_halt_cn": "起了小雨", "sky_cn": "细雨", "forecast_cn": "午后有阵雨，记得收阳台的衣服",
    },
    "clear": {
        "label_cn": "晴朗", "ground": "dry", "airflow": "breezy", "rain": False,
        "sound_cue_cn": "窗外有麻雀在叫", "aroma_cue_cn": "晒暖的木头味混着一点薄荷香",
        "salient_cn": "阳光比平时亮", "street_scene_cn": "太阳很好，面包房门口排起了短短的队",
        "walk_halt_cn": "日头太晒", "sky_cn": "晴空", "forecast_cn": "明天还是晴天，适合晒被子",
    },
    "cloudy": {
        "label_cn": "多云", "ground": "dry", "airflow": "breezy", "rain": False,
        "sound_cue_cn": "风吹得窗帘沙沙响", "aroma_cue_cn": "凉风里混着一点薄荷香",
        "salient_cn": "云层压得有点低", "street_scene_cn": "云层低低的，商店街的灯比平时开得早",
        "walk_halt_cn": "云压得低，像要变天", "sky_cn": "云层", "forecast_cn": "傍晚可能起风，出门带件外套",
    },
    "overcast": {
        "label_cn": "阴天", "ground": "cold", "airflow": "weak", "rain": False,
        "sound_cue_cn": "窗外低低的风声", "aroma_cue_cn": "冷空气里混着一点薄荷香",
        "salient_cn": "天色一直灰着", "street_scene_cn": "天色阴着，面包房的热气在玻璃上结了一层雾",
        "walk_halt_cn": "风一下子冷了", "sky_cn": "阴云", "forecast_cn": "夜里降温，窗台的薄荷记得搬进屋",
    },
}
# A weather the partner names that the table does not know reads as changeable.
UNKNOWN = {
    "label_cn": "天气多变", "ground": "dry", "airflow": "weak", "rain": False,
    "sound_cue_cn": "窗外的风时有时无", "aroma_cue_cn": "屋里有一点薄荷香",
    "salient_cn": "天色说变就变", "street_scene_cn": "街上的人都抬头看了看天",
    "walk_halt_cn": "天色说变就变", "sky_cn": "天色", "forecast_cn": "天气说变就变，出门看看天",
}


def of_season(season):
    return WEATHER_OF_SEASON.get(season, "cloudy")


def words(code):
    """The weather's words, with its code."""
    return dict(WORDS.get(code, UNKNOWN), code=code)


def lay_into_zone(zone, weather):
    """A room zone's weather as the weather's words tell it: its code, what it smells and sounds
    like, and the first thing that stands out (the zone's other reasons are kept)."""
    zone.update(weather=weather["code"], aroma_cue_cn=weather["aroma_cue_cn"], sound_cue_cn=weather["sound_cue_cn"])
    reasons = zone.get("salient_reasons")
    zone["salient_reasons"] = [weather["salient_cn"]] + (reasons[1:] if isinstance(reasons, list) else [])
    return zone
