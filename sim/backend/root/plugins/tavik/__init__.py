"""The engine plugin of the stand-in backend: the desktop copies it into the profile's plugins."""

PLUGIN_NAME = "tavik"


def register(ctx):
    return {"name": PLUGIN_NAME, "tools": ["tavik"]}
