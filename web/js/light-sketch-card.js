// light-sketch-card.js: loaded deferred after the page script; its feature fills it in.
