// Words, not codes: every section of the lived-in town (the stand-in world `make run` serves) shows
// words a person reads: no code or id, no title in double 《《》》, no prefix said twice, no 12-hour
// time; every time on one clock (the town's), and failures in Chinese.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  errorText, fakeJson, openPage, setDayScenario, stageModeFirst, stopDayService, until, useBrowserAndDesktop,
} from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });

// Texts the system itself names in ASCII: its own quoted words (the companion's pronoun, units,
// format and field names, the phrase command), product and channel names, and the model presets.
const OWN_WORDS = new Set([
  'TA', 'AI', 'MHz', 'JSON', 'vs', 'velkin', 'Ch.13', 'QQ', 'Telegram', 'BotFather', 'Token', 'token', 'AppID', 'AppSecret', 'API',
  'Base', 'URL', 'Model', 'ID', 'Tailscale', 'tailscale', 'serve', 'bg', 'HTTPS', 'SOUL.md', 'DeepSeek', 'OpenAI', 'OpenRouter',
  'Ollama', 'Claude', 'Sonnet', 'Debian', 'tavik_phrase', 'add', 'RRGGBB', 'Wi-Fi', 'SVG', 'WAV', 'MP3', 'M4A', 'OGG', 'WebM',
]);
// Whole texts the system shows as they are: model ids (of the presets and the configured one) and
// channel ids the user configured, addresses, versions, colours, sizes, the archive's file kind
// and durations in hours.
const OWN_TEXTS = [
  /\b(?:gpt|GPT|claude|qwen|deepseek|doubao|anthropic)[\w./:-]*/g, /[\w.-]*stand-in[\w.:-]*/g, /\b(?:weixin|qqbot|telegram):[\w:.-]+/g,
  /https?:\/\/\S+/g, /\bv?\d+(?:\.\d+)+\b/g, /\bv\d+\b/g, /#[0-9A-Fa-f]{6}\b/g, /\b\d+x\d+\b/g, /\.velkin-suitcase\.zip/g, /\b\d+h\b/g, /\b\d+m\b/g,
];
const CODE = /[A-Za-z_][A-Za-z0-9_]*(?:[./:-][A-Za-z0-9_]+)*/g;

// The faults of one line of visible text: codes, double title marks, a prefix said twice, a
// 12-hour time.
function lineFaults(line) {
  const faults = [];
  let rest = line;
  for (const own of OWN_TEXTS) rest = rest.replace(own, ' ');
  const codes = (rest.match(CODE) || []).filter((word) => !OWN_WORDS.has(word));
  if (codes.length) faults.push('codes ' + codes.join(', '));
  if (/《《|》》/.test(line)) faults.push('double title marks');
  // A label said again as its text's own lead-in ("现在回看：现在回看，…"), a word doubled
  // ("今日今日", but not "一页一页" or "做着做着"), or a status said again by its detail
  // ("在家 — 在家 · …").
  const twice = /([\u3400-\u9fff]{2,})[：:]\s*\1(?=[，,：:。、\s]|$)/.exec(line)
    || /((?!一)[\u3400-\u9fff]{1,}[^\u7740\P{Script=Han}])\1/u.exec(line) || /(\S.+?) — \1/.exec(line);
  if (twice) faults.push('said twice: ' + twice[1]);
  if (/\b(?:0?[1-9]|1[0-2]):[0-5]\d\s?(?:AM|PM|am|pm)\b|(?:上午|下午)\s?\d{1,2}:\d{2}/.test(line)) faults.push('12-hour time');
  return faults;
}

// "where: line (faults)" for each faulty line of the texts ({ where: text }).
function faultsOf(texts) {
  const found = [];
  for (const [where, text] of Object.entries(texts)) {
    for (const line of new Set(text.split('\n').map((l) => l.trim()).filter(Boolean))) {
      const faults = lineFaults(line);
      if (faults.length) found.push(where + ': ' + line + ' (' + faults.join('; ') + ')');
    }
  }
  return [...new Set(found)];
}

// Counts the page's requests in flight; settled() resolves once none is, and no reading
// placeholder is on the page.
function trackRequests(page) {
  let inFlight = 0;
  page.on('request', () => { inFlight += 1; });
  for (const event of ['requestfinished', 'requestfailed']) page.on(event, () => { inFlight -= 1; });
  return () => until('the page to settle', async () => inFlight <= 0
    && !(await page.evaluate(() => /正在读取|读取中…|加载中…|正在同步/.test(document.body.innerText)))
    && inFlight <= 0);
}

const SECTIONS = ['talk', 'world:map', 'world:shop', 'world:ev', 'world:notes', 'world:media', 'world:social',
  'settings:identity', 'settings:model', 'settings:env'];
const TILES = '#page-her :is(.v08-tile, .strip-tile, .desk-tile, [data-v03w-tile], [data-v04l-tile], [data-v03-drawer-tile], '
  + '[data-sensory-tile], [data-v02-drawer])';

// The visible text of the page after each step: every tile of the home page opened in turn (all
// categories shown), then every other section.
async function classicTexts(page, settled) {
  const texts = {};
  const grab = async (where) => { texts[where] = await page.evaluate(() => document.body.innerText); };
  await settled();
  await page.click('[data-her-cat="all"]');
  await settled();
  await grab('home');
  const count = await page.$$eval(TILES, (tiles) => tiles.length);
  for (let i = 0; i < count; i++) {
    const name = await page.evaluate(([selector, n]) => {
      if (VelkinKit.pageView.curPage !== 'her') navGo('her', 'nav');
      const tile = document.querySelectorAll(selector)[n];
      if (!tile) return '';
      tile.scrollIntoView();
      tile.click();
      return tile.textContent.trim().split('\n')[0];
    }, [TILES, i]);
    await settled();
    await grab('home, tile ' + name);
  }
  for (const key of SECTIONS) {
    await page.evaluate((k) => navGo(k, 'nav'), key);
    await settled();
    await grab(key);
  }
  return texts;
}

test('the words kit: codes, titles, prefixes, the town\'s clock and failures', async () => {
  // 23:30 UTC on 14 March: already the 15th in Tokyo; the browser's own zone is Tokyo.
  const at = Date.parse('2026-03-14T23:30:00Z');
  // No world package and no world: nothing reports the town's zone but the test.
  const { page, errors, close } = await openPage(env.browser, env.desktop, {
    timezoneId: 'Asia/Tokyo',
    setup: async (p) => {
      await p.clock.setFixedTime(at);
      await fakeJson(p, '/api/v05/world-package', { ok: false });
      await fakeJson(p, '/api/v05/overview', { ok: true, day_online: false });
    },
  });
  try {
    const out = await page.evaluate((now) => {
      const zone = (name, read) => {
        const taken = VelkinKit.setTownZone(name);
        return [taken, ...read()];
      };
      const clock = () => [VelkinKit.townTime(now), VelkinKit.townDateTime(now), VelkinKit.townWhen(now), VelkinKit.townWhen(now - 86400e3), VelkinKit.townDayKey(), VelkinKit.townZoneNote()];
      const readings = {
        tokyo: zone('Asia/Tokyo', () => [...clock(), VelkinKit.hhmm('2026-03-14T23:30:00Z'), VelkinKit.hhmm('2026-03-15T07:05:00'), VelkinKit.townTime('2026-03-15 21:30')]),
        east8: zone('+08:00', () => [...clock(), VelkinKit.townZoneWord()]),
        india: zone('UTC+5:30', () => [VelkinKit.townTime(now), VelkinKit.townZoneWord()]),
        unknown: zone('Mars/Olympus', () => [VelkinKit.townTime(now)]),
      };
      // A time stamped into the page follows a change of zone, which is announced once.
      const stamp = document.createElement('span');
      document.body.append(stamp);
      VelkinKit.stampTownTime(stamp, now, ' · 已送达');
      let announced = 0;
      document.addEventListener('velkin:town-zone-changed', () => { announced += 1; });
      VelkinKit.setTownZone('Asia/Tokyo');
      const restamped = [stamp.textContent, announced];
      VelkinKit.setTownZone('Asia/Tokyo');
      restamped.push(announced);
      stamp.remove();
      const failed = (message, more) => Object.assign(new Error(message), more);
      return {
        readings,
        restamped,
        codes: [
          VelkinKit.codeWord('READING', { reading: '读书' }), VelkinKit.codeWord('home_fridge', {}, { label: '小冰箱' }), VelkinKit.codeWord('home_fridge', {}, { label: 'fridge' }),
          VelkinKit.codeWord('旧井台'), VelkinKit.codeWord('', {}, { fallback: '空' }), VelkinKit.codeWord('x', {}, { label: '<b>雾</b>港' }),
        ],
        titles: [VelkinKit.bookTitle('海风'), VelkinKit.bookTitle('《海风》'), VelkinKit.bookTitle('《《海风》》'), VelkinKit.bookTitle('<b>雾</b>里'), VelkinKit.bookTitle(''),
          VelkinKit.plainTitle('<b>雾</b>里的渡船时刻'), VelkinKit.plainTitle('盐 &amp; 糖'), VelkinKit.plainTitle('<img src=x onerror="window.__ran=1">猫'), window.__ran === 1],
        prefixes: [VelkinKit.prefixOnce('现在回看：', '现在回看，海风变了'), VelkinKit.prefixOnce('已把今日', '今日天气温和'), VelkinKit.prefixOnce('地面：', '微湿'), VelkinKit.prefixOnce('地面：', ''),
          VelkinKit.joinOnce('在家 · 专注手头事', ' — ', '在家 · 专注手头事 · 屋里留有 2 条'), VelkinKit.joinOnce('门牌', ' — ', '轻敲'), VelkinKit.joinOnce('桌面整洁', ' — ', '')],
        inText: [
          VelkinKit.codesInText('发现 1 处孤岛地点（old_well），其余顺畅', (id) => ({ old_well: '旧井台' })[id]),
          VelkinKit.codesInText('旧井台 (old_well) 旁', (id) => ({ old_well: '旧井台' })[id]),
          VelkinKit.codesInText('去「back_lane」再到 side_yard (side_yard)', () => ''),
        ],
        clocks: ['7:30', '23:05', '24:00', '11:00 PM', '7：30'].map(VelkinKit.clockText),
        failures: [
          VelkinKit.failureWords(new TypeError('Failed to fetch')),
          VelkinKit.failureWords(failed('HTTP 403: DEPLOYER_LOCAL_ONLY', { http_status: 403, reason_code: 'DEPLOYER_LOCAL_ONLY' })),
          VelkinKit.failureWords(failed('HTTP 500: BOOM', { http_status: 500, reason_code: 'BOOM' })),
          VelkinKit.failureWords('BAD_JSON'), VelkinKit.failureWords('提交失败：dial tcp 127.0.0.1:5000: connect: connection refused'),
          VelkinKit.failureWords('她还在忙，晚点再说'), VelkinKit.failureWords('', '请稍后再看'), VelkinKit.failureWords('SOMETHING_NEW'),
        ],
      };
    }, at);
    assert.deepEqual(out.readings, {
      tokyo: [true, '08:30', '03-15 08:30', '08:30', '03-14 08:30', '2026-03-15', '', '08:30', '07:05', '21:30'],
      east8: [true, '07:30', '03-15 07:30', '07:30', '03-14 07:30', '2026-03-15', '东八区时间', '东八区时间'],
      india: [true, '05:00', '东五区半时间'],
      unknown: [false, '05:00'],
    });
    assert.deepEqual(out.restamped, ['08:30 · 已送达', 1, 1], 'the stamp follows the zone; the same zone again is no change');
    assert.deepEqual(out.codes, ['读书', '小冰箱', '其他', '旧井台', '空', '雾港']);
    assert.deepEqual(out.titles, ['《海风》', '《海风》', '《海风》', '《雾里》', '', '雾里的渡船时刻', '盐 & 糖', '猫', false]);
    assert.deepEqual(out.prefixes, ['现在回看，海风变了', '已把今日天气温和', '地面：微湿', '', '在家 · 专注手头事 · 屋里留有 2 条', '门牌 — 轻敲', '桌面整洁']);
    assert.deepEqual(out.inText, ['发现 1 处孤岛地点（旧井台），其余顺畅', '旧井台 旁', '去「某处」再到 某处']);
    assert.deepEqual(out.clocks, ['07:30', '23:05', '', '', '07:30']);
    assert.deepEqual(out.failures, [
      '连不上本机服务，请确认桌面程序还在运行，再试一次', '这一步没有获得许可，请刷新页面后再试',
      '本机服务出了点问题，请稍后再试；一直这样时可到「设置 · 环境与诊断」查看日志', '提交的内容格式不对，请刷新页面后再试',
      '提交失败：伴侣的日常服务暂时没有响应，请稍后再试；一直这样时可到「设置 · 环境与诊断」查看服务状态',
      '她还在忙，晚点再说', '请稍后再看', '这一步没有完成，请稍后再试',
    ]);
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('every section of the lived-in town shows words: no code, no double marks, no repeated prefix, no 12-hour time', async () => {
  setDayScenario(env.desktop, { v03_town: true });
  await env.desktop.gateway.ready();
  const { page, errors, close } = await openPage(env.browser, env.desktop);
  try {
    const settled = trackRequests(page);
    const texts = await classicTexts(page, settled);
    assert.deepEqual(faultsOf(texts), []);
    assert.equal(await page.$$eval('input[type="time"]', (inputs) => inputs.length), 0,
      'no time field the browser might show in 12-hour form');
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('the room and its corners show words, and the room\'s clock, the side card and the chat read one clock', async () => {
  setDayScenario(env.desktop, { v03_town: true });
  const { page, errors, close } = await openPage(env.browser, env.desktop, { homeMode: null, setup: stageModeFirst });
  try {
    const settled = trackRequests(page);
    await page.waitForFunction(() => /^\d{2}:\d{2}$/.test(VelkinKit.$('v05StageClock').textContent), null, { timeout: 60000 });
    await settled();
    const texts = { room: await page.evaluate(() => document.body.innerText) };
    for (const spot of ['desk', 'bed', 'kitchen', 'entrance', 'wardrobe', 'cushion']) {
      await page.evaluate((s) => document.querySelector('.v05-hotspot[data-spot="' + s + '"]')
        .dispatchEvent(new MouseEvent('click', { bubbles: true })), spot);
      await settled();
      texts['room, ' + spot] = await page.evaluate(() => document.body.innerText);
    }
    await page.click('#btnV05TabStreet');
    await settled();
    texts['street'] = await page.evaluate(() => document.body.innerText);
    assert.deepEqual(faultsOf(texts), []);

    // The clocks: the room's (the day service's), the side card's (the page's town clock) and the
    // chat's stamps, all read now. A different zone would put them half an hour or more apart; a
    // few minutes cover the polls that brought them.
    const minutes = (hhmm) => Number(hhmm.slice(0, 2)) * 60 + Number(hhmm.slice(3, 5));
    const apart = (a, b) => Math.min((minutes(a) - minutes(b) + 1440) % 1440, (minutes(b) - minutes(a) + 1440) % 1440);
    const clocks = await page.evaluate(() => ({
      room: VelkinKit.$('v05StageClock').textContent, side: VelkinKit.$('sideClockText').textContent,
      chat: [...document.querySelectorAll('#page-her .rt-meta')].map((m) => (/(\d{2}:\d{2})/.exec(m.textContent) || [])[1]).filter(Boolean),
    }));
    assert.ok(apart(clocks.room, clocks.side) <= 5, JSON.stringify(clocks));
    assert.ok(clocks.chat.length > 0, 'the room talk shows the chat');
    // The stand-in's chat happened within the last hour or two: on the town's clock it lies before
    // the side card's time, never more than the few minutes of a poll in its future (the side card
    // shows the time of the world read that brought it, and a notice may be stamped after it).
    for (const stamp of clocks.chat) {
      assert.ok((minutes(clocks.side) - minutes(stamp) + 5 + 1440) % 1440 < 185, stamp + ' against ' + clocks.side);
    }
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('a message sent now is stamped with the side card\'s time, in the talk page and in its history', async () => {
  const { page, errors, close } = await openPage(env.browser, env.desktop, { hash: '#talk' });
  try {
    const minutes = (hhmm) => Number(hhmm.slice(0, 2)) * 60 + Number(hhmm.slice(3, 5));
    const apart = (a, b) => Math.min((minutes(a) - minutes(b) + 1440) % 1440, (minutes(b) - minutes(a) + 1440) % 1440);
    const sentStamp = () => page.evaluate(() => {
      const row = [...document.querySelectorAll('#chat .mrow')].reverse().find((r) => r.textContent.includes('现在几点啦'));
      const time = row && row.querySelector('.mtime');
      return { side: VelkinKit.$('sideClockText').textContent, stamp: time ? (/(\d{2}:\d{2})/.exec(time.textContent) || [])[1] : '' };
    });
    await page.fill('#msgInput', '现在几点啦？');
    await page.click('#btnSend');
    await page.waitForFunction(() => !talkTurn() && document.querySelector('#chat .mrow.her'), null, { timeout: 60000 });
    const sent = await sentStamp();
    assert.ok(sent.stamp && apart(sent.side, sent.stamp) <= 5, JSON.stringify(sent));
    // Read back from the session's history, the stamp is the server's, on the same clock.
    await page.evaluate(() => { document.getElementById('chat').replaceChildren(); return loadHistory(true); });
    await page.waitForFunction(() => [...document.querySelectorAll('#chat .mrow')].some((r) => r.textContent.includes('现在几点啦')), null,
      { timeout: 60000 });
    const stored = await sentStamp();
    assert.ok(stored.stamp && apart(stored.side, stored.stamp) <= 5, JSON.stringify(stored));
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('with the day service down every section still reads in words, and a refused write says what happened in Chinese', async () => {
  stopDayService(env.desktop);
  const { page, errors, close } = await openPage(env.browser, env.desktop, { hash: '#world:social' });
  try {
    const settled = trackRequests(page);
    await page.fill('#fContactText', '在吗');
    await page.click('#btnSendContact');
    await page.waitForFunction(() => VelkinKit.$('toastPill').textContent.startsWith('投递未生效：'), null, { timeout: 60000 });
    const toast = await page.textContent('#toastPill');
    assert.doesNotMatch(toast, /[A-Za-z]/, 'no English detail: ' + toast);
    assert.match(toast, /请稍后再试/, 'it says what to do');

    const texts = {};
    for (const key of ['her', ...SECTIONS]) {
      await page.evaluate((k) => navGo(k, 'nav'), key);
      await settled();
      texts[key] = await page.evaluate(() => document.body.innerText);
    }
    assert.deepEqual(faultsOf(texts), []);
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});
