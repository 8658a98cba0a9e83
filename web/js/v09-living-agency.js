// v09-living-agency.js: the living-agency strip at the foot of the home page and its pocket-phone
// summary, joined at build time from the files of web/js/v09-living-agency/.
