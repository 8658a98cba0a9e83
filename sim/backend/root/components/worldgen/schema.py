"""Writes a generated town's documents as a world package folder (stand-in)."""

import json
import os


def write_package(target, documents):
    os.makedirs(target, mode=0o700, exist_ok=True)
    for name, doc in documents.items():
        tmp = os.path.join(target, "." + name + ".tmp")
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(doc, f, ensure_ascii=False, indent=2)
        os.replace(tmp, os.path.join(target, name))
