// v02-waveb-panels.js: loaded deferred after the page script; its feature fills it in.
