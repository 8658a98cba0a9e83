// v09-living-agency.js: loaded deferred after the page script; its feature fills it in.
