// v05-living-world.js: loaded deferred after the page script; its feature fills it in.
