// ---- what the wardrobe and outing rows share: a drawer that opens, closes or flips on request,
// and tiles that load their drawer afresh and flip it. ----

// Opens (true), closes (false) or flips (no flag) a home drawer; opening it closes the drawers
// that share its space. Returns whether it is open.
function setOrFlipHomeDrawer(id, open, closes, event) {
  const drawer = $(id);
  if (!drawer) return false;
  const next = typeof open === 'boolean' ? open : !drawer.classList.contains('open');
  setFoldBox(id, next, event, closes);
  return next;
}

// Each tile of a row loads its drawer with force and flips it; the tiles follow the drawer.
function bindRowTiles(tileIds, drawerId, load, toggle) {
  for (const id of tileIds) {
    onClick(id, (event) => {
      load(true);
      toggle(undefined, event);
    });
  }
  tilesFollowDrawer(drawerId, tileIds);
}
