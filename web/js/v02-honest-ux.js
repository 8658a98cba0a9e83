// v02-honest-ux.js: loaded deferred after the page script; its feature fills it in.
