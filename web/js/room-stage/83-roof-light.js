// The roof's light on every redraw: the side the light falls from (the window's dock side unless
// the light is locked), night glass and stars, the window sash, the sunbeam and the lamp; the
// window-optics event; the passing beam; the reunion focus after a minute away.

const RIGHT_SUNBEAM = '395,86 535,86 485,260 305,260';
const NIGHT_WORDS = ['night', 'dusk', 'dark'];
const LAMP_WORDS = ['lamp', 'on', 'night_lamp', 'warm', 'lamp_on'];

// The optics, with the inspection hook's light lock and dock side over them.
function effectiveOptics() {
  const optics = { ...room.roofOptics };
  const preview = room.lightingPreview;
  if (isRecord(preview)) {
    if (typeof preview.lockDefaultLight === 'boolean') optics.lock_default_light = preview.lockDefaultLight;
    const dock = firstString(preview, ['dockSide', 'dock_side']);
    if (dock) {
      optics.dock_side = dock;
      optics.effective_light_side = dock;
    }
  }
  return optics;
}

function lightSide(optics) {
  const side = (optics.lock_default_light === true ? 'center'
    : stringText(optics.effective_light_side) || stringText(optics.dock_side) || 'left').toLowerCase();
  return side === 'left' || side === 'right' ? side : 'center';
}

function sashWidth(windowState) {
  const word = stringText(windowState).toLowerCase();
  if (['ajar', 'cracked', 'crack', 'slit'].includes(word)) return 56;
  if (['half', 'half_open', 'half-open'].includes(word)) return 36;
  if (['wide', 'open', 'full'].includes(word)) return 8;
  return 73;
}

function isNightOutside(lighting, season) {
  if (season.isPreview) return false;
  const preview = recordOf(room.lightingPreview);
  const outdoor = stringText(preview.outdoorLight).toLowerCase();
  if (outdoor) return NIGHT_WORDS.includes(outdoor);
  const minutes = minutesOfHHMM(lighting.clock_hhmm);
  const hour = minutes == null ? townHourNow() : Math.floor(minutes / 60);
  return hour >= 19 || hour < 6;
}

function lampIsOn(lighting) {
  const preview = recordOf(room.lightingPreview);
  const indoor = stringText(preview.indoorLight).toLowerCase();
  if (indoor) return LAMP_WORDS.includes(indoor);
  return lighting.lamp_on === true || stringText(lighting.mode) === 'night_lamp';
}

function windowStateNow() {
  const preview = recordOf(room.lightingPreview);
  return firstString(preview, ['windowState', 'window_state']) || stringText(stagePart('weather').window_state);
}

const showNode = (id, shown) => {
  const node = $(id);
  if (node) setStyle(node, 'display', shown ? '' : 'none');
  return node;
};

function renderWindowSash(width) {
  setAttr('v05RoofRightPaneRect', 'width', String(width));
  const edge = showNode('v05RoofPaneEdge', width < 73);
  if (edge) {
    setAttr(edge, 'x1', String(226 + width - 0.5));
    setAttr(edge, 'x2', String(226 + width - 0.5));
  }
  const gap = $('v05WindowSashGap');
  if (gap) {
    setAttr(gap, 'stroke-width', width >= 73 ? '1' : '2.5');
    setAttr(gap, 'opacity', width >= 73 ? '0.25' : '0.75');
  }
}

function renderRoofLight(season, lighting, raining) {
  const svg = $('v05RoomSvg');
  if (!svg) return;
  const optics = effectiveOptics();
  const side = lightSide(optics);
  setAttr(svg, 'data-light-side', side);
  const live = $('v05RoomLiveStage');
  if (live) {
    if (optics.is_secondary_monitor === true) setAttr(live, 'data-v05-secondary-screen', '1');
    else live.removeAttribute('data-v05-secondary-screen');
  }
  const night = isNightOutside(lighting, season);
  const lamp = lampIsOn(lighting);
  const reflection = night && lamp ? 0.19 : 0;
  setAttr('v05RoofGlassReflection', 'opacity', String(reflection));
  setAttr('v05RoofNightSky', 'opacity', night ? '0.9' : '0');
  const stars = $('v05RoofStars');
  if (stars) setAttr(stars, 'opacity', night ? (reflection > 0 ? '0.42' : '0.96') : '0');
  setAttr('v05SeasonSkyRect', 'opacity', night ? '0.10' : '0.52');
  const sash = sashWidth(windowStateNow());
  renderWindowSash(sash);

  const mode = stringText(lighting.mode);
  const sunbeam = $('v05SunbeamPoly');
  if (sunbeam) {
    setAttr(sunbeam, 'points', side === 'right' ? RIGHT_SUNBEAM : season.row.beam);
    const shown = !night && (season.isPreview ? season.season !== 'winter'
      : mode === 'sunbeam_spot' || (!raining && mode !== 'night_lamp' && season.season !== 'winter'));
    setStyle(sunbeam, 'display', shown ? '' : 'none');
  }
  const lampShown = lamp || (night && season.season === 'winter');
  const circle = showNode('v05LampCircle', lampShown);
  if (circle) circle.classList.toggle('v05-winter-lamp', season.season === 'winter');
  showNode('v05WinterLampHalo', lampShown && season.season === 'winter');
  svg.classList.toggle('v05-roof-night', night);
  Object.assign(roof.seen, { effectiveLightSide: side, reflectionAlpha: reflection, closedPaneSashW: sash });
}

// Handed over by the season sync on every redraw of the room.
function renderRoofLayers(season, lighting, raining) {
  if (!$('v05RoofInteractiveLayer')) createRoofLayers();
  renderRoofLight(season, recordOf(lighting), raining);
  renderDeskProps();
  renderBedsideClock();
  renderRadio();
  renderReunionCup();
  renderDisposalZone(season);
  applyBedtimeDimming(bedtimeDimmingActive());
}

// One-shot class on an element for ms milliseconds.
function flashClass(node, className, ms) {
  if (!node) return;
  node.classList.remove(className);
  node.getBoundingClientRect();
  node.classList.add(className);
  clearTimeout(node.__v05Flash && node.__v05Flash[className]);
  node.__v05Flash = node.__v05Flash || {};
  node.__v05Flash[className] = setTimeout(() => node.classList.remove(className), ms);
}

// "velkin:window-optics": a string detail is JSON; anything but an object is ignored.
function onWindowOptics(detail) {
  let optics = detail;
  if (typeof detail === 'string') {
    try {
      optics = JSON.parse(detail);
    } catch (_) {
      return;
    }
  }
  if (!isRecord(optics)) return;
  room.roofOptics = { ...room.roofOptics, ...optics };
  const transit = finiteOrNull(optics.corridor_transit_at_ms) || 0;
  if (transit > 0 && transit !== roof.lastTransitAt) {
    roof.lastTransitAt = transit;
    flashClass($('v05RoomLiveStage'), 'v05-corridor-sweep', 540);
  }
  renderRoomCanvas();
}

// The passing beam, started through the inspection hook; answers whether the beam exists.
const beamTimers = [];

function triggerPassingBeam() {
  const beam = $('v05RoofPassingBeam');
  while (beamTimers.length) clearTimeout(beamTimers.pop());
  if (!beam) return false;
  const glints = () => {
    for (const glint of document.querySelectorAll('#v05RoomSvg .v05-roof-glint')) flashClass(glint, 'v05-glint-flash', 200);
  };
  if (prefersReducedMotion()) {
    beam.style.display = 'none';
    glints();
    return true;
  }
  const hide = () => {
    beam.style.display = 'none';
    beam.classList.remove('v05-beam-run');
  };
  beam.classList.remove('v05-beam-run');
  beam.style.display = '';
  beam.getBoundingClientRect();
  beam.classList.add('v05-beam-run');
  beam.addEventListener('animationend', hide, { once: true });
  beamTimers.push(setTimeout(glints, 1650), setTimeout(hide, 3300));
  return true;
}

// Back after a minute away: a brief focus on the live stage, and the roof read again (the stage
// itself is reloaded by the poller). Answers whether the live stage exists.
function triggerReunionFocus() {
  const live = $('v05RoomLiveStage');
  if (!live) return false;
  flashClass(live, 'v05-reunion-focus', 280);
  return true;
}

function onVisibleAgain(hiddenFor) {
  if (hiddenFor < HIDDEN_RELOAD_MS || !roomShown()) return;
  triggerReunionFocus();
  loadRoofAndPadState();
}
