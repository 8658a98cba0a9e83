// The window roof's page state: the roof and pad documents of the roof routes, the open drawer,
// the last values the roof renders computed (read by the inspection hook), and the loaders.
// The alarm, the cord and the clock change only from a reply with ok true; the cup keeps its
// local fallback so the sill stays as the user left it.

const ROOF_URL = '/api/v05/window-roof';
const PAD_URL = '/api/v05/window-roof/pad';
const SOMATIC_URL = '/api/v07/somatic-comfort';
const STANCE_URL = '/api/v07/stance-containment';
const FULL_VIEW_BOX = [0, 0, 680, 370];

const roof = {
  alarm: {
    enabled: false, bedtime_hhmm: '01:00', tonight_override_bright: false, override_date: '',
    dwm_tint_active: false, last_bedtime_water_date: '',
  },
  tin: { memos: [] },
  cup: { last_sipped_sig: '', last_reunion_cup_at_ms: 0, water_ring_started_at_ms: 0 },
  pad: { outer_text: '', folded_in: false },
  coReading: null,
  drawer: '',                 // '', 'pad', 'clock' or 'tin'
  lastTransitAt: 0,
  viewBox: FULL_VIEW_BOX.slice(),
  narrow: false,
  bedtimeSyncInFlight: false,
  stationCycle: 0,
  dragDepth: 0,
  dropTarget: '',
  offering: null,             // { sig, label, kind: 'drink' | 'dish', dishId }
  // Last computed values, for the inspection hook.
  seen: {
    effectiveLightSide: 'left', reflectionAlpha: 0, closedPaneSashW: 73, waterRingStage: 'none',
    bedtimeDimActive: false, coReadingStacks: { hL: 0, hR: 0, leftTabs: 0, rightTabs: 0 },
  },
};

// Minutes after midnight of "H:MM" or "HH:MM", else null.
function minutesOfHHMM(text) {
  const match = /^(\d{1,2}):(\d{2})$/.exec(stringText(text));
  if (!match) return null;
  const hours = Number(match[1]);
  const minutes = Number(match[2]);
  return hours < 24 && minutes < 60 ? hours * 60 + minutes : null;
}

function prefersReducedMotion() {
  return !!(window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches);
}

function soundscapeCall(name, ...args) {
  const soundscape = window.VelkinAmbientSoundscape;
  if (!soundscape || typeof soundscape[name] !== 'function') return undefined;
  try {
    return soundscape[name](...args);
  } catch (_) {
    return undefined;
  }
}

// The text of a refusal: a thrown write failure (its reply's reason) or a reply without ok true.
function refusalText(errOrReply, fallback) {
  const payload = errOrReply instanceof Error ? recordOf(errOrReply.payload) : recordOf(errOrReply);
  return firstString(payload, ['detail', 'message', 'reason', 'error'])
    || (errOrReply instanceof Error ? errorMessage(errOrReply) : '') || fallback;
}

// Posts to a roof route: { ok: true, reply } for a reply with ok true, else { ok: false, text }.
async function roofPost(url, body, fallback = '未能保存') {
  try {
    const reply = await jpost(url, body);
    if (isRecord(reply) && reply.ok === true) return { ok: true, reply };
    return { ok: false, text: refusalText(reply, fallback), reply: recordOf(reply) };
  } catch (err) {
    return { ok: false, text: refusalText(err, fallback), error: err };
  }
}

// A side post whose outcome nobody waits for.
function postQuietly(url, body) {
  jpost(url, body).catch(() => {});
}

function takeRoofState(reply) {
  if (isRecord(reply.optics)) room.roofOptics = { ...room.roofOptics, ...reply.optics };
  if (isRecord(reply.bedtime_alarm)) roof.alarm = { ...roof.alarm, ...reply.bedtime_alarm };
  if (isRecord(reply.tin_box)) roof.tin = { ...reply.tin_box, memos: listOf(reply.tin_box.memos) };
  if (isRecord(reply.reunion_cup)) roof.cup = { ...roof.cup, ...reply.reunion_cup };
}

function takePad(reply) {
  if (isRecord(reply.pad)) roof.pad = { ...reply.pad };
}

async function readOk(url) {
  try {
    const reply = await jget(url);
    return isRecord(reply) && reply.ok === true ? reply : null;
  } catch (_) {
    return null;
  }
}

async function loadRoofAndPadState() {
  const [roofReply, padReply] = await Promise.all([readOk(ROOF_URL), readOk(PAD_URL)]);
  if (roofReply) takeRoofState(roofReply);
  if (padReply) takePad(padReply);
  renderRoomCanvas();
  renderOpenDrawer();
  syncBedtimeDimming(true);
}

// The cup's sources, read only while the stage is online; each kept only from an ok reply.
async function loadCupVerificationSources() {
  if (!isOnline()) return;
  const [somatic, stance] = await Promise.all([readOk(SOMATIC_URL), readOk(STANCE_URL)]);
  if (somatic) room.somatic = somatic;
  if (stance) room.stance = stance;
  renderReunionCup();
}

function onRoofOptics(optics) {
  room.roofOptics = { ...room.roofOptics, ...recordOf(optics) };
}

function roofMicroscaleState() {
  const preview = recordOf(room.lightingPreview);
  const beam = $('v05RoofPassingBeam');
  return {
    ...roof.seen,
    coReadingStacks: { ...roof.seen.coReadingStacks },
    passingBeamDisplay: beam ? (beam.style.display || 'inline') : 'none',
    sillCupVisible: !!roof.offering,
    sillPadFoldedIn: typeof preview.sillPadFoldedIn === 'boolean' ? preview.sillPadFoldedIn : roof.pad.folded_in === true,
  };
}
