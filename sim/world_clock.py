"""The stand-in world's clock and calendar: the town's time zone, now, the part of the day, the
solar term and the season of a date, and the fixtures' dates moved to now.

The town keeps the fixed UTC+8 zone (no daylight saving; its name is Asia/Shanghai), so the
stand-in's now is the machine's now seen from the town, and every season, solar term, weather word
and greeting of the stand-in follows that date. The solar terms use the usual formula of the 21st
century, day = floor(Y * 0.2422 + C) - floor(L / 4), with the known corrections of single years,
as the desktop's season model does, so both name the same term on the same day.

Fixtures are written as of a day of their own (their anchor); shift_dates(doc, anchor) moves every
date and time in a document by the whole days between that anchor and today, keeping each time of
day, so a story written as "yesterday evening" stays yesterday evening.
"""

import re
from datetime import date, datetime, timedelta, timezone

ZONE = timezone(timedelta(hours=8), "CST")
ZONE_NAME = "Asia/Shanghai"
ZONE_OFFSET = "+08:00"

# The parts of the day by their first hour.
PERIODS = ((5, "清晨"), (9, "上午"), (12, "午后"), (17, "傍晚"), (20, "夜里"))

# The 24 solar terms in order from the first of January: id, name, month, C (2000-2099), season.
SOLAR_TERMS = (
    ("xiaohan", "小寒", 1, 5.4055, "winter"), ("dahan", "大寒", 1, 20.12, "winter"),
    ("lichun", "立春", 2, 3.87, "spring"), ("yushui", "雨水", 2, 18.73, "spring"),
    ("jingzhe", "惊蛰", 3, 5.63, "spring"), ("chunfen", "春分", 3, 20.646, "spring"),
    ("qingming", "清明", 4, 4.81, "spring"), ("guyu", "谷雨", 4, 20.1, "spring"),
    ("lixia", "立夏", 5, 5.52, "summer"), ("xiaoman", "小满", 5, 21.04, "summer"),
    ("mangzhong", "芒种", 6, 5.678, "summer"), ("xiazhi", "夏至", 6, 21.37, "summer"),
    ("xiaoshu", "小暑", 7, 7.108, "summer"), ("dashu", "大暑", 7, 22.83, "summer"),
    ("liqiu", "立秋", 8, 7.5, "autumn"), ("chushu", "处暑", 8, 23.13, "autumn"),
    ("bailu", "白露", 9, 7.646, "autumn"), ("qiufen", "秋分", 9, 23.042, "autumn"),
    ("hanlu", "寒露", 10, 8.318, "autumn"), ("shuangjiang", "霜降", 10, 23.438, "autumn"),
    ("lidong", "立冬", 11, 7.438, "winter"), ("xiaoxue", "小雪", 11, 22.36, "winter"),
    ("daxue", "大雪", 12, 7.18, "winter"), ("dongzhi", "冬至", 12, 21.94, "winter"),
)
# (year, term index): days off the formula.
TERM_CORRECTIONS = {(2019, 0): -1, (2082, 1): 1, (2026, 3): -1, (2084, 5): 1, (2008, 9): 1, (2016, 12): 1,
                    (2002, 14): 1, (2089, 19): 1, (2089, 20): 1, (2021, 23): -1}

SEASON_CN = {"spring": "春", "summer": "夏", "autumn": "秋", "winter": "冬"}
# A season's name and its hours of sunlight, as the desktop's season model tells them.
SEASON_LABEL_CN = {"spring": "春日", "summer": "夏时", "autumn": "秋意", "winter": "冬景"}
SUNLIGHT_WINDOW = {"spring": "06:30-18:00", "summer": "05:30-19:30", "autumn": "06:30-17:30", "winter": "07:45-16:30"}
# What the town looks like in a season, and how its days go.
SEASON_SIGNS = {
    "spring": {"phenology_cn": "河边的柳树冒出新芽", "daylight_cn": "白昼一天天长了", "temperature_cn": "早晚微凉、午后暖和",
               "grove_cn": "空坪上冒出一层浅绿的草芽"},
    "summer": {"phenology_cn": "巷口的树荫浓得化不开", "daylight_cn": "白昼正长", "temperature_cn": "午后闷热、夜里有风",
               "grove_cn": "空坪边的树荫浓得化不开"},
    "autumn": {"phenology_cn": "桂花落了一地", "daylight_cn": "白昼一天天短了", "temperature_cn": "早晚凉、午后温和",
               "grove_cn": "空坪上落了一层细细的桂花"},
    "winter": {"phenology_cn": "河面上起了一层薄雾", "daylight_cn": "天黑得早", "temperature_cn": "整天冷，夜里更冷",
               "grove_cn": "空坪背阴处留着一点薄霜"},
}


def now():
    """The machine's now in the town's zone."""
    return datetime.now(ZONE)


def today():
    return now().date()


def town_time(seconds):
    """A moment (seconds since the epoch) in the town's zone."""
    return datetime.fromtimestamp(seconds, ZONE)


def stamp(moment):
    """RFC 3339 with the town's offset, whole seconds."""
    return moment.astimezone(ZONE).isoformat(timespec="seconds")


def stamp_ago(seconds=0.0):
    """RFC 3339 in the town's zone of now minus some seconds (negative: later)."""
    return stamp(now() - timedelta(seconds=seconds))


def period_cn(hour):
    """The part of the day an hour of the town falls in."""
    label = PERIODS[-1][1]
    for start, name in PERIODS:
        if hour >= start:
            label = name
    return label


def term_day(year, index):
    """The day of the month solar term `index` falls on in `year`."""
    _, _, _, c, _ = SOLAR_TERMS[index]
    y = year % 100
    leap_base = y - 1 if index < 4 else y
    return int(y * 0.2422 + c) - leap_base // 4 + TERM_CORRECTIONS.get((year, index), 0)


def term_date(year, index):
    return date(year, SOLAR_TERMS[index][2], term_day(year, index))


def solar_term(day):
    """The solar term a date lies in: {term_id, name_cn, season, since (date), days_since,
    next_id, next_name_cn, next_date, days_to_next}."""
    terms = [(term_date(day.year + shift, i), i) for shift in (-1, 0, 1) for i in range(len(SOLAR_TERMS))]
    terms.sort()
    current = max(t for t in terms if t[0] <= day)
    following = min(t for t in terms if t[0] > day)
    term_id, name, _, _, season = SOLAR_TERMS[current[1]]
    next_id, next_name = SOLAR_TERMS[following[1]][:2]
    return {"term_id": term_id, "name_cn": name, "season": season, "since": current[0],
            "days_since": (day - current[0]).days, "next_id": next_id, "next_name_cn": next_name,
            "next_date": following[0], "days_to_next": (following[0] - day).days}


def season(day):
    """The season of a date, by its solar term (spring from lichun on)."""
    return solar_term(day)["season"]


def term_phrase(term):
    """How the solar term reads in a sentence: "大雪刚过" in its first three days, else "大雪过了 5 天"."""
    if term["days_since"] <= 3:
        return term["name_cn"] + "刚过"
    return "%s过了%d天" % (term["name_cn"], term["days_since"])


# ---- fixture dates moved to now ----

DATE_TIME = re.compile(r"^(\d{4})-(\d{2})-(\d{2})([T ]\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?)?(Z|[+-]\d{2}:\d{2})?$")


def shift_text(text, days):
    """A date or date-time text moved by whole days (the rest of the text kept); other texts as
    they are."""
    match = DATE_TIME.match(text)
    if not match:
        return text
    try:
        moved = date(int(match.group(1)), int(match.group(2)), int(match.group(3))) + timedelta(days=days)
    except ValueError:
        return text
    return moved.isoformat() + (match.group(4) or "") + (match.group(5) or "")


def shift_dates(doc, anchor, day=None):
    """A copy of doc with every date and date-time text moved by the days from anchor (the day the
    fixture was written as of, "YYYY-MM-DD") to day (today in the town by default)."""
    return shift_by(doc, ((day or today()) - date.fromisoformat(anchor)).days)


def shift_dates_into_past(doc, anchor):
    """shift_dates for a document of things that have happened: should the move put one of its
    moments ahead of now (a fixture written as of 10:15, served at 02:00), the whole document goes
    one day further back, so its story keeps its order and gaps and never lies in the future."""
    shifted = shift_dates(doc, anchor)
    latest = latest_moment(shifted)
    if latest is None or latest <= now():
        return shifted
    return shift_dates(doc, anchor, today() - timedelta(days=1))


def latest_moment(doc):
    """The latest date-time (with a time of day) among doc's texts, a time without an offset read
    in the town's zone; None when it holds none."""
    if isinstance(doc, dict):
        doc = list(doc.values())
    if isinstance(doc, list):
        moments = [m for m in (latest_moment(value) for value in doc) if m is not None]
        return max(moments) if moments else None
    match = DATE_TIME.match(doc) if isinstance(doc, str) else None
    if not match or not match.group(4):
        return None
    try:
        moment = datetime.fromisoformat(doc.replace("Z", "+00:00"))
    except ValueError:
        return None
    return moment if moment.tzinfo else moment.replace(tzinfo=ZONE)


def shift_by(doc, days):
    if isinstance(doc, dict):
        return {key: shift_by(value, days) for key, value in doc.items()}
    if isinstance(doc, list):
        return [shift_by(value, days) for value in doc]
    if isinstance(doc, str):
        return shift_text(doc, days)
    return doc


if __name__ == "__main__":
    # world_clock.py shift TEXT FIXTURE_DAY: the date or date-time text as the stand-in serves a
    # fixture written as of that day (for the tests).
    import sys
    if len(sys.argv) != 4 or sys.argv[1] != "shift":
        print("usage: world_clock.py shift TEXT FIXTURE_DAY", file=sys.stderr)
        sys.exit(2)
    print(shift_dates(sys.argv[2], sys.argv[3]))
