// ---- the town's world package: one cached bundle, its places, buildings and names ----
// ensureWorldPackage(force) loads GET /api/v05/world-package once and keeps the last bundle whose
// ok was true. A failed or not-ok load keeps that bundle and waits before asking again: 10 s
// after the first failure, doubling up to 120 s. A forced load asks at once.

let cachedWorldPkg = null;
let worldPkgLoad = null;
let worldPkgFailures = 0;
let worldPkgRetryAt = 0;

const WORLD_PKG_MAX_FAILURES = 5;

function worldPkgBackoffMs(failures) {
  return Math.min(120000, 10000 * 2 ** (failures - 1));
}

async function fetchWorldPackage() {
  try {
    const reply = await jget('/api/v05/world-package');
    if (isRecord(reply) && reply.ok === true) {
      cachedWorldPkg = reply;
      setTownZone(memberText(reply.world, 'timezone'));
      worldPkgFailures = 0;
      worldPkgRetryAt = 0;
      return reply;
    }
  } catch (_) { /* counted below */ }
  worldPkgFailures = Math.min(WORLD_PKG_MAX_FAILURES, worldPkgFailures + 1);
  worldPkgRetryAt = Date.now() + worldPkgBackoffMs(worldPkgFailures);
  return cachedWorldPkg;
}

// The bundle: cached, or freshly loaded. Never rejects; gives null when none was ever loaded.
function ensureWorldPackage(force) {
  if (!force && cachedWorldPkg && cachedWorldPkg.ok) return Promise.resolve(cachedWorldPkg);
  if (force) {
    worldPkgFailures = 0;
    worldPkgRetryAt = 0;
  } else if (Date.now() < worldPkgRetryAt) {
    return Promise.resolve(cachedWorldPkg);
  }
  if (worldPkgLoad) return worldPkgLoad;
  worldPkgLoad = fetchWorldPackage().finally(() => { worldPkgLoad = null; });
  return worldPkgLoad;
}

// ---- reading the bundle: a member of the wrong type counts as missing ----

function pkgMember(pkg, key) {
  return isRecord(pkg) && isRecord(pkg[key]) ? pkg[key] : {};
}

function townLocations(pkg) {
  return listOf(pkgMember(pkg, 'topology').locations).filter(isRecord);
}

function townEdges(pkg) {
  return listOf(pkgMember(pkg, 'topology').edges).filter(isRecord);
}

function townLocationId(location) {
  return memberText(location, 'location_id');
}

function townLocation(pkg, id) {
  return townLocations(pkg).find((loc) => townLocationId(loc) === id) || null;
}

function townObjects(pkg) {
  return listOf(isRecord(pkg) ? pkg.objects : null).filter(isRecord);
}

function townNpcs(pkg) {
  return listOf(isRecord(pkg) ? pkg.npcs : null).filter(isRecord);
}

function townWorldName(pkg, fallback) {
  return memberText(pkgMember(pkg, 'world'), 'name') || fallback;
}

// The place rule of an id (opening hours, affordances), {} when none.
function townPlaceRule(pkg, id) {
  const rules = pkgMember(pkgMember(pkg, 'rules'), 'locations');
  return isRecord(rules[id]) ? rules[id] : {};
}

function townLore(pkg, id) {
  const entries = pkgMember(pkgMember(pkg, 'content'), 'entries');
  return isRecord(entries[id]) ? entries[id] : {};
}

const HOME_ROOM_NAMES = { 'home/living': '客厅', 'home/living_room': '客厅', 'home/bedroom': '卧室', 'home/kitchen': '厨房' };

// A place's name from the topology, the home rooms, else the id itself.
function townPlaceName(pkg, id) {
  const key = trimmedText(id);
  const loc = townLocation(pkg, key);
  return memberText(loc, 'name') || HOME_ROOM_NAMES[key] || codeWord(key, null, { fallback: '街区一角' });
}

// Objects of a place: location id equal, or beginning with the id and one of the separators.
function townObjectsAt(pkg, id, separators) {
  return townObjects(pkg).filter((obj) => {
    const at = memberText(obj, 'location_id');
    return at === id || separators.some((sep) => at.startsWith(id + sep));
  });
}

// ---- buildings with an interior ----

const OUTDOOR_KINDS = new Set(['street', 'park', 'pier', 'riverside', 'bridge', 'trail', 'plaza', 'outdoor', 'road', 'coast', 'hill']);
const OUTDOOR_ID_WORDS = new Set(['street', 'road', 'park', 'pier', 'trail', 'bridge', 'plaza', 'slope', 'promenade', 'beach', 'river', 'coast']);

function packageFloorplan(pkg, location) {
  const floorplans = pkgMember(pkg, 'floorplans');
  for (const key of [townLocationId(location), memberText(location, 'name')]) {
    if (key && typeof floorplans[key] === 'string' && floorplans[key].trim()) return floorplans[key];
  }
  return '';
}

function isIndoorLocation(pkg, location) {
  const id = townLocationId(location);
  if (!id) return false;
  if (packageFloorplan(pkg, location)) return true;
  if (id === 'home') return true;
  if (location.indoor === false) return false;
  if (OUTDOOR_KINDS.has(memberText(location, 'kind').toLowerCase())) return false;
  if (id.toLowerCase().split('_').some((word) => OUTDOOR_ID_WORDS.has(word))) return false;
  return true;
}

function townIndoorBuildings(pkg) {
  return townLocations(pkg).filter((loc) => isIndoorLocation(pkg, loc));
}

// ---- the companion's place in the live world view ----

function worldLocationOf(worldData) {
  return isRecord(worldData) && isRecord(worldData.location) ? worldData.location : {};
}

function currentTownPlace(worldData) {
  const location = worldLocationOf(worldData);
  return memberText(location, 'place_id') || memberText(location, 'node') || 'home';
}

function currentAreaId(worldData) {
  const location = worldLocationOf(worldData);
  const area = isRecord(worldData) && isRecord(worldData.local_environment) && isRecord(worldData.local_environment.area)
    ? worldData.local_environment.area : {};
  return memberText(location, 'area_id') || memberText(area, 'area_id');
}

function currentAreaName(worldData) {
  const env = isRecord(worldData) && isRecord(worldData.local_environment) ? worldData.local_environment : {};
  return memberText(isRecord(env.area) ? env.area : {}, 'name');
}

// The companion is at the place id, or inside it ("id." or "id/").
function companionAt(placeId, current) {
  return !!placeId && (current === placeId || current.startsWith(placeId + '.') || current.startsWith(placeId + '/'));
}

function destinationPlaces(worldData) {
  const dest = isRecord(worldData) && isRecord(worldData.destinations) ? worldData.destinations : {};
  return listOf(dest.places).filter(isRecord);
}

function destinationFor(worldData, id) {
  return destinationPlaces(worldData).find((p) => memberText(p, 'location_id') === id) || null;
}

window.lastWorldPackage = () => cachedWorldPkg;
window.ensureWorldPackage = ensureWorldPackage;
window.townPlaceName = townPlaceName;
window.townLocation = townLocation;
window.townLocationId = townLocationId;
window.townIndoorBuildings = townIndoorBuildings;
