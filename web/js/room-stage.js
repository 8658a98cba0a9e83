// room-stage.js: the home page's room, joined at build time from the files of web/js/room-stage/.
