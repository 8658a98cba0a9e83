"""The stand-in world's one wallet, in yen: the companion's balance, the partner's gift pot and the
ledger they come from, which the world page's wallet, the ecology's ledger, the outing market and
the pocket phone all read.

The wallet starts from the settling-in money a month ago and the entries since (purchases of the
room's curios among them, so the curios and the ledger tell the same story); the balance is what
they leave. Purchases in the town's shop and store are booked as new entries. Kept in the world
home's wallet.json (with the inventory, sim/phone_world.py's) and written whole.
"""

import copy
import os
from datetime import timedelta

import world_clock
from stand_in import read_json_object, write_json

CURRENCY = "JPY"
GIFT_BALANCE = 865

# What the companion bought for its room: name, catalog id, days ago, price, the area it stands in.
CURIOS = [
    ("贝壳风铃", "shop-shell-chime", 9, 480, "living"),
    ("旧黄铜罗盘", "shop-brass-compass", 21, 1200, "desk"),
    ("海玻璃小瓶", "shop-sea-glass", 4, 320, "bedroom"),
]

# The ledger before the first purchase in the town: id, kind, title, yen (+ in, - out), days ago, hour.
LEDGER = [
    ("led-settle", "SETTLE_IN", "初始安家费", 5000, 30, 10),
    ("led-stipend", "PARTNER_STIPEND_CREDIT", "你给的家用", 500, 3, 20),
    ("led-shift", "INDEPENDENT_WORK_CREDIT", "旧书店值班", 800, 2, 18),
    ("led-milk", "DAILY_SPEND", "港口便利店 热牛奶和面包", -180, 1, 8),
] + [("led-" + catalog_id, "PURCHASE", name, -price, days, 15) for name, catalog_id, days, price, _ in CURIOS]


def opening_ledger(now=None):
    """The ledger's entries as of now, newest first: {entry_id, kind, title, amount, at}."""
    now = now or world_clock.now()
    entries = []
    for entry_id, kind, title, amount, days, hour in LEDGER:
        at = (now - timedelta(days=days)).replace(hour=hour, minute=0, second=0, microsecond=0)
        entries.append(entry(entry_id, kind, title, amount, at))
    return sorted(entries, key=lambda e: e["at"], reverse=True)


def entry(entry_id, kind, title, amount, at):
    """A ledger entry: what it was (a purchase names its item), the yen and when."""
    doc = {"entry_id": entry_id, "kind": kind, "title": title, "amount": amount, "currency": CURRENCY,
           "at": world_clock.stamp(at)}
    doc.update({"item_name": title} if kind == "PURCHASE" else {"summary": title})
    return doc


def opening_balance():
    return sum(amount for _, _, _, amount, _, _ in LEDGER)


class Wallet:
    """The wallet file of a world home; other members of the file (the inventory, the operations
    already done) are kept as they are."""

    def __init__(self, home):
        self.path = os.path.join(home, "wallet.json")

    def read(self, defaults=None):
        doc = read_json_object(self.path)
        if "ledger" not in doc:
            doc["ledger"] = opening_ledger()
            doc["balance"] = opening_balance()
        doc.setdefault("balance", opening_balance())
        doc.setdefault("gift_balance", GIFT_BALANCE)
        doc.setdefault("currency", CURRENCY)
        for key, value in (defaults or {}).items():
            doc.setdefault(key, copy.deepcopy(value))
        return doc

    def save(self, doc):
        write_json(self.path, doc, indent=2)

    @staticmethod
    def book(doc, kind, title, amount):
        """Books one entry into a wallet document read by read(): the balance moves by amount."""
        booked = entry("led-%d" % (len(doc["ledger"]) + 1), kind, title, amount, world_clock.now())
        doc["ledger"].insert(0, booked)
        doc["balance"] += amount
        return booked

    def summary(self):
        """{balance, gift_balance, currency, ledger} as they stand."""
        doc = self.read()
        return {key: doc[key] for key in ("balance", "gift_balance", "currency", "ledger")}
