// What the room stage's page tests share (room-stage.test.mjs and room-stage-controls.test.mjs):
// stage documents, the snapshot route answered in the browser, and the home page opened in stage
// mode, which the home-mode switch does once it lands; where the stand-in's companion is.
import assert from 'node:assert/strict';
import { openPage, stageModeFirst, standInWorld } from './harness.mjs';

// A stage document as the snapshot route answers it, with parts of the stage replaced.
export function stageReply(stage, online = true) {
  return { ok: true, online, stage };
}

// Answers the snapshot with whatever current() gives at the time of the request; counts them.
export async function fakeStage(page, current) {
  const seen = { count: 0 };
  await page.route((url) => url.pathname === '/api/v05-stage/snapshot', (route) => {
    seen.count++;
    const [status, doc] = current();
    return route.fulfill({ status, contentType: 'application/json; charset=utf-8', body: JSON.stringify(doc) });
  });
  return seen;
}

// The home page in stage mode, on the desktop of the test file's env (useBrowserAndDesktop).
export async function openRoom(env, { setup, ...options } = {}) {
  return openPage(env.browser, env.desktop, {
    ...options,
    setup: async (page) => {
      await stageModeFirst(page);
      if (setup) await setup(page);
    },
  });
}

export const textOf = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);
// A caption's whole text (what shows may be shortened to its corner).
export const captionOf = (page, id) => page.evaluate((i) => document.getElementById(i).getAttribute('data-text'), id);

// An online stage: autumn, a cloudy evening with the lamp on, and plain corners.
export function onlineStage(over = {}) {
  return {
    location: { at_home: true, place_id: 'home', place_label: '家里', pose: 'seated', pose_cn: '坐下', outdoor_walk: null },
    lighting: { mode: 'night_lamp', lamp_on: true, lamp_angle: 'soft_side', clock_hhmm: '21:05' },
    weather: { weather: 'cloudy', season: 'autumn', window_state: 'closed', window_label: '未同步', sound_cue: '', aroma_cue: '' },
    season_solar: { season: 'autumn', solar_term: { term_name_cn: '霜降', is_term_day: false } },
    hotspots: {
      desk: { status: '桌面整洁', detail: '可并肩共坐' },
      bed: { status: '窗扇紧闭', detail: '窗台两盆薄荷', window_label: '紧闭' },
      kitchen: { status: '餐厨与冷藏格', detail: '空间整洁' },
      entrance: { status: '在家', detail: '在家' },
      wardrobe: { status: '边界隔离清晰', detail: '衣物换季软装' },
      cushion: { status: '家里 · 坐下', detail: '当前节奏：阅读', pose: 'seated' },
    },
    pocket_phone: {},
    surfaces: {},
    ...over,
  };
}

export function withHotspot(stage, spot, fields) {
  return { ...stage, hotspots: { ...stage.hotspots, [spot]: { ...stage.hotspots[spot], ...fields } } };
}

export const companion = (page) => page.evaluate(() => getIdentityName());

// Where the stand-in's companion is, as the room's bar names it: its place and area, seated.
export function herPlace(env) {
  const { position } = standInWorld(env.desktop);
  assert.equal(position.pose, 'seated', 'the stand-in\'s companion starts seated at home');
  return position.label_cn;
}

// The routes the popover's and the street's controls post to.
export const POST_ROUTES = [
  '/api/v07/somatic-comfort', '/api/v07/stance-containment', '/api/v08/living-traces', '/api/v07/emotional-tension',
  '/api/v05/window-roof', '/api/v08/composable-body', '/api/v07/v04-neighborhood', '/api/v07/adult-intimacy',
];

// Records every POST to the routes above (path, body, CSRF header) and answers each with the next
// queued reply for its path, else {ok: true}. GETs of those paths answer gets[path] or {ok: true}.
export async function fakeWrites(page, gets = {}) {
  const posts = [];
  const queued = new Map();
  await page.route((url) => POST_ROUTES.includes(url.pathname), (route) => {
    const request = route.request();
    const pathname = new URL(request.url()).pathname;
    let reply = [200, gets[pathname] || { ok: true }];
    if (request.method() === 'POST') {
      posts.push({ path: pathname, body: JSON.parse(request.postData()), csrf: request.headers()['x-velkin-csrf'] || '' });
      const next = queued.get(pathname);
      reply = next && next.length ? next.shift() : [200, { ok: true }];
    }
    return route.fulfill({ status: reply[0], contentType: 'application/json; charset=utf-8', body: JSON.stringify(reply[1]) });
  });
  return { posts, queue: (pathname, ...replies) => queued.set(pathname, replies) };
}

// The room stage's first button whose text holds label.
export const button = (page, label) => page.locator('#v05StageShell button', { hasText: label }).first();
