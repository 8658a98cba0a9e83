// The wave-B cards (ecology growth, news layering with audio notes) against the desktop on a
// laid-out stand-in backend. The drawers and the pocket phone that host them are other sections'
// work, so each test adds its own host elements. Reads are counted in the stand-in's journal and
// timed on page.clock; actions are checked in what the stand-in received.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { test } from 'node:test';
import {
  dayServicePosts, dayServiceRequests, errorText, openPage, pauseClockAhead, recordRequests, setDayScenario, toastIs, until,
  useBrowserAndDesktop,
} from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });

const PHONE = '/api/phone/v02/';
const reads = (name) => dayServiceRequests(env.desktop, 'GET', PHONE + name).length;
const posts = (name) => dayServicePosts(env.desktop, PHONE + name);
const HOSTS = ['v02WaveBEcologyHost', 'v02WaveBPhoneEcologyHost', 'v02WaveBNewsHost'];

// The page with the hosts added and the stand-in day service answering (the desktop starts it with
// the gateway, so the cards are drawn until they show its documents).
async function openCards({ setup } = {}) {
  const opened = await openPage(env.browser, env.desktop, {
    setup: async (page) => {
      await page.clock.install();
      if (setup) await setup(page);
    },
  });
  const { page } = opened;
  await page.evaluate((ids) => {
    const box = document.createElement('div');
    box.id = 'waveBTestHosts';
    for (const id of ids) {
      // the page's own host of that id (the taste drawer's) gives way to the test's
      const own = document.getElementById(id);
      if (own) own.remove();
      const host = document.createElement('div');
      host.id = id;
      box.appendChild(host);
    }
    document.body.prepend(box);
    // the runtime drawer's carrier card would read the honest-UX document on a forced redraw
    document.getElementById('v02WaveBLineageDeviceHost')?.remove();
  }, HOSTS);
  await until('the stand-in ecology document', async () => {
    await page.evaluate(() => VelkinV02WaveB.refreshAll({ force: true }));
    return (await hostText(page, 'v02WaveBEcologyHost')).includes('蓝色马克杯');
  }, 60000);
  return opened;
}

const hostText = (page, id) => page.evaluate((host) => document.getElementById(host).innerText, id);
const draw = (page, member, ...hosts) =>
  page.evaluate(([m, ids]) => Promise.all(ids.map((id) => VelkinV02WaveB[m](id))).then(() => true), [member, hosts]);
const click = (page, selector) => page.locator(selector).dispatchEvent('click');
// Moves the paused page clock ms ahead without running the page's own timers, whose refreshes may
// drop the cards' cache on their own.
const later = async (page, ms) => page.clock.setSystemTime((await page.evaluate(() => Date.now())) + ms);

// A mono 16-bit PCM WAV file of the given length.
function wavOf(seconds, rate = 8000) {
  const samples = Math.round(seconds * rate);
  const buf = Buffer.alloc(44 + samples * 2);
  buf.write('RIFF', 0);
  buf.writeUInt32LE(36 + samples * 2, 4);
  buf.write('WAVEfmt ', 8);
  buf.writeUInt32LE(16, 16);
  buf.writeUInt16LE(1, 20);
  buf.writeUInt16LE(1, 22);
  buf.writeUInt32LE(rate, 24);
  buf.writeUInt32LE(rate * 2, 28);
  buf.writeUInt16LE(2, 32);
  buf.writeUInt16LE(16, 34);
  buf.write('data', 36);
  buf.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; i++) buf.writeInt16LE(Math.round(6000 * Math.sin((2 * Math.PI * 440 * i) / rate)), 44 + 2 * i);
  return buf;
}

test('shared reads: one request per endpoint for two hosts, the cache for 9 s, an unavailable reply again after 3 s', async () => {
  const { page, errors, close } = await openCards();
  try {
    // Paused first, so that no refresh of the page's own timers fills the cache again.
    await pauseClockAhead(page, 10);
    await page.evaluate(() => VelkinV02WaveB.invalidateCache());
    const before = reads('ecology-growth');
    await draw(page, 'renderEcologyGrowthCard', 'v02WaveBEcologyHost', 'v02WaveBPhoneEcologyHost');
    assert.equal(reads('ecology-growth'), before + 1, 'the drawer and the phone host share one read');
    assert.ok((await hostText(page, 'v02WaveBPhoneEcologyHost')).includes('蓝色马克杯'));
    await later(page, 8500);
    await draw(page, 'renderEcologyGrowthCard', 'v02WaveBEcologyHost');
    assert.equal(reads('ecology-growth'), before + 1, 'within 9 s the redraw comes from the cache');
    await later(page, 1000);
    await draw(page, 'renderEcologyGrowthCard', 'v02WaveBEcologyHost');
    assert.equal(reads('ecology-growth'), before + 2, 'after 9 s it is read again');

    setDayScenario(env.desktop, { rules: [
      { method: 'GET', path: PHONE + 'ecology-growth', status: 503, text: 'down' },
      { method: 'GET', path: PHONE + 'world-lineage', status: 503, text: 'down' },
    ] });
    await page.evaluate(() => VelkinV02WaveB.invalidateCache());
    await draw(page, 'renderEcologyGrowthCard', 'v02WaveBEcologyHost');
    await draw(page, 'renderNewsLayeringCard', 'v02WaveBNewsHost');
    assert.equal(reads('ecology-growth'), before + 3);
    const eco = await hostText(page, 'v02WaveBEcologyHost');
    for (const part of ['暂未连接', '房间生态与日常成长模块暂未连接，稍后再看看。', '暂未读取到回忆新念头记录。', '暂未读取到活动串联记录。']) {
      assert.ok(eco.includes(part), part);
    }
    const news = await hostText(page, 'v02WaveBNewsHost');
    assert.equal(news.split('世界分层模块暂未连接，当前保持诚实留白。').length - 1, 3, 'one honest blank line in each layer');
    assert.ok(news.includes('暂未读取到外部信息来源名录。') && news.includes('海浪'), 'the audio notes still come from their own route');
    await later(page, 2500);
    await draw(page, 'renderEcologyGrowthCard', 'v02WaveBEcologyHost');
    assert.equal(reads('ecology-growth'), before + 3, 'an unavailable reply is kept for 3 s');
    await later(page, 1000);
    await draw(page, 'renderEcologyGrowthCard', 'v02WaveBEcologyHost');
    assert.equal(reads('ecology-growth'), before + 4, 'and read again after that');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    setDayScenario(env.desktop, {});
    await close();
  }
});

test('posting: failure texts, and a runtime post makes the next honest read go out again', async () => {
  const { page, errors, close } = await openCards({
    setup: async (page) => {
      await page.route((url) => url.pathname === '/api/v07/v02-ecology-growth', (route) => (route.request().method() === 'POST'
        ? route.fulfill({ status: 403, contentType: 'text/plain', body: 'Forbidden' }) : route.fallback()));
      await page.route((url) => url.pathname === '/api/v07/v02-world-lineage', (route) => (route.request().method() === 'POST'
        ? route.fulfill({ status: 200, contentType: 'application/json', body: '{"ok":false,"reason":"LAYER_FROZEN"}' })
        : route.fallback()));
    },
  });
  try {
    await click(page, '#v02WaveBEcologyHost [data-wb-act="ack"]');
    await toastIs(page, '当前操作没有执行权限');
    await draw(page, 'renderNewsLayeringCard', 'v02WaveBNewsHost');
    const form = '#v02WaveBNewsHost [data-wb-form="news"]';
    await page.selectOption(form + ' [data-wb-field="layer"]', 'UNVERIFIED_HEARSAY');
    await page.fill(form + ' [data-wb-field="title"]', '听说');
    await page.fill(form + ' [data-wb-field="summary"]', '码头要封');
    await click(page, form + ' [data-wb-act="news"]');
    await toastIs(page, '记录外部信息未完成');
    assert.deepEqual(posts('ecology-growth').concat(posts('world-lineage')), [], 'the page answered both posts');

    const before = reads('honest-ux');
    await page.evaluate(async () => {
      await VelkinV02WaveB.fetchJSON('/api/v07/v02-honest-ux');
      await VelkinV02WaveB.fetchJSON('/api/v07/v02-honest-ux');
    });
    assert.equal(reads('honest-ux'), before + 1, 'the second read comes from a cache');
    const reply = await page.evaluate(() => VelkinV02WaveB.postJSON(VelkinV02WaveB.RUNTIME_ENDPOINT,
      { action: 'set_budget_mode', mode: 'NORMAL' }));
    assert.equal(reply.ok, true, JSON.stringify(reply));
    await page.evaluate(() => VelkinV02WaveB.fetchJSON('/api/v07/v02-honest-ux'));
    assert.equal(reads('honest-ux'), before + 2, 'the runtime post dropped the honest reply');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('ecology: an acknowledgement with a note and a spark reach the day service and the card redraws', async () => {
  const { page, errors, close } = await openCards();
  try {
    const row = '#v02WaveBEcologyHost [data-wb-observation="obs-blue-mug"]';
    await page.fill(row + ' [data-wb-field="ack_note"]', '  我拿去洗了 ');
    await click(page, row + ' [data-wb-act="ack"]');
    await page.waitForFunction(() => VelkinKit.$('toastPill').textContent.includes('已把你的顺手说明留给 '));
    await page.waitForFunction(() => VelkinKit.$('v02WaveBEcologyHost').innerText.includes('我的留话：我拿去洗了'));
    const [ack] = posts('ecology-growth');
    assert.deepEqual([ack.action, ack.observation_id, ack.note_cn], ['acknowledge_absence_observation', 'obs-blue-mug', '我拿去洗了']);
    const eco = await hostText(page, 'v02WaveBEcologyHost');
    assert.ok(eco.includes('已留话知悉') && !eco.includes('等待顺手搭句话'), eco);
    assert.equal(await page.$$eval(row, (els) => els.length), 0, 'an acknowledged row has no form');

    const form = '#v02WaveBEcologyHost [data-wb-form="spark"]';
    await click(page, form + ' [data-wb-act="spark"]');
    await toastIs(page, '请先写下小主题和轻松灵感内容');
    assert.equal(posts('ecology-growth').length, 1, 'an empty spark is refused in the page');
    await page.fill(form + ' [data-wb-field="theme"]', '旧明信片');
    await page.fill(form + ' [data-wb-field="spark_text"]', '把抽屉里的明信片按季节排一排');
    await page.selectOption(form + ' [data-wb-field="linked_kind"]', 'outing');
    await click(page, form + ' [data-wb-act="spark"]');
    await page.waitForFunction(() => VelkinKit.$('v02WaveBEcologyHost').innerText.includes('旧明信片'));
    const spark = posts('ecology-growth')[1];
    assert.deepEqual([spark.action, spark.theme_cn, spark.spark_text_cn, spark.linked_kind],
      ['suggest_ecology_spark', '旧明信片', '把抽屉里的明信片按季节排一排', 'outing']);
    assert.ok((await hostText(page, 'v02WaveBEcologyHost')).includes('联动 · 出门'));
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('news: the layers, sources and audio notes; a real fact needs a source, hearsay does not', async () => {
  const { page, errors, close } = await openCards();
  try {
    await draw(page, 'renderNewsLayeringCard', 'v02WaveBNewsHost');
    const news = await hostText(page, 'v02WaveBNewsHost');
    for (const part of ['码头下周换新灯', '小镇故事·非现实', '出处：https://weather.example/first-snow', '现实来源·独立于小镇',
      '听说面包店要搬家', '待核证', '气象台公告', '网页 · 一手原始记录', '共 4 条 · 仅本地留痕',
      '42.5 秒 · WAV 音频 · 本地音频文件 · 氛围：退潮', '1 分 35 秒 · M4A 音频 · 麦克风录制 · 我留的',
      '文字便记：雨打在雨棚上，像有人在敲门。', '附手动记下文字', '时长未记 · 语音便笺 · 环境声随记']) {
      assert.ok(news.includes(part), part);
    }
    assert.ok(!news.includes('sk-weather-91'), 'the source key stays with the day service');

    const form = '#v02WaveBNewsHost [data-wb-form="news"]';
    await page.fill(form + ' [data-wb-field="title"]', '今年冬天偏暖');
    await page.fill(form + ' [data-wb-field="summary"]', '新闻里说的');
    await click(page, form + ' [data-wb-act="news"]');
    await toastIs(page, '分享外部现实信息时，请填写一条来源出处或链接');
    assert.deepEqual(posts('world-lineage'), [], 'a real fact without a source is refused in the page');

    await page.selectOption(form + ' [data-wb-field="layer"]', 'UNVERIFIED_HEARSAY');
    await click(page, form + ' [data-wb-act="news"]');
    await page.waitForFunction(() => VelkinKit.$('v02WaveBNewsHost').innerText.includes('今年冬天偏暖'));
    const [item] = posts('world-lineage');
    assert.deepEqual([item.action, item.layer, item.title_cn, item.summary_cn, 'source_ref' in item],
      ['record_layered_news_item', 'UNVERIFIED_HEARSAY', '今年冬天偏暖', '新闻里说的', false]);

    await page.fill(form + ' [data-wb-field="title"]', '港口日报');
    await page.fill(form + ' [data-wb-field="source_ref"]', 'https://harbor.example/daily');
    await page.selectOption(form + ' [data-wb-field="source_kind"]', 'rss');
    await click(page, form + ' [data-wb-act="source"]');
    await page.waitForFunction(() => VelkinKit.$('v02WaveBNewsHost').innerText.includes('订阅源 · 可靠参考'));
    const source = posts('world-lineage')[1];
    assert.deepEqual([source.action, source.title_cn, source.source_kind, source.source_ref, source.trust_tier],
      ['register_external_fact_source', '港口日报', 'rss', 'https://harbor.example/daily', 'TRUSTED_REFERENCE']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('audio: a chosen file is read in the page and only its description, duration and digest are sent', async () => {
  const { page, errors, close } = await openCards();
  try {
    await draw(page, 'renderNewsLayeringCard', 'v02WaveBNewsHost');
    const form = '#v02WaveBNewsHost [data-wb-form="audio"]';
    const field = (name) => page.inputValue(form + ' [data-wb-field="' + name + '"]');
    const hint = () => page.textContent(form + ' [data-wb-audio-hint]');

    // A file that is no audio keeps the typed duration; its fingerprint is still taken.
    await page.fill(form + ' [data-wb-field="duration"]', '20');
    await page.setInputFiles(form + ' [data-wb-field="audio_file"]', { name: 'notes.m4a', mimeType: 'audio/mp4', buffer: Buffer.from('not audio') });
    await page.waitForFunction((sel) => document.querySelector(sel).textContent.startsWith('已就地读取'), form + ' [data-wb-audio-hint]');
    assert.deepEqual([await field('audio_format'), await field('source_kind'), await field('duration'), await field('audio_title')],
      ['m4a', 'local_file', '20', 'notes']);
    assert.equal(await hint(), '已就地读取：本地指纹已算好（不上传原音频）');
    await page.setInputFiles(form + ' [data-wb-field="audio_file"]', []);
    await page.waitForFunction((sel) => document.querySelector(sel).textContent === '未选本地文件时可直接手动填写保存', form + ' [data-wb-audio-hint]');

    const wav = wavOf(1.5);
    const digest = crypto.createHash('sha256').update(wav).digest('hex');
    await page.fill(form + ' [data-wb-field="audio_title"]', '');
    await page.setInputFiles(form + ' [data-wb-field="audio_file"]', { name: '<b>harbor</b>.wav', mimeType: 'audio/wav', buffer: wav });
    await page.waitForFunction((sel) => document.querySelector(sel).textContent.startsWith('已就地读取：时长'), form + ' [data-wb-audio-hint]');
    assert.equal(await hint(), '已就地读取：时长 1.5 秒 · 本地指纹已算好（不上传原音频）');
    assert.deepEqual([await field('audio_format'), await field('source_kind'), await field('duration'), await field('audio_title')],
      ['wav', 'local_file', '1.5', '<b>harbor</b>']);

    const sent = recordRequests(page, '/api/');
    await page.fill(form + ' [data-wb-field="ambient_tag"]', '码头');
    await click(page, form + ' [data-wb-act="audio"]');
    await page.waitForFunction(() => VelkinKit.$('v02WaveBNewsHost').innerText.includes('<b>harbor</b>'));
    const note = posts('crossmodal').find((b) => b.action === 'ingest_audio_note');
    assert.deepEqual(Object.keys(note).filter((k) => k !== 'operation_key').sort(),
      ['action', 'ambient_tag_cn', 'audio_format', 'duration_seconds', 'sha256_hex', 'shared', 'source_kind', 'title_cn']);
    assert.deepEqual([note.title_cn, note.duration_seconds, note.audio_format, note.source_kind, note.shared, note.sha256_hex, note.ambient_tag_cn],
      ['<b>harbor</b>', 1.5, 'wav', 'local_file', true, digest, '码头']);
    const posted = sent.filter((r) => r.method === 'POST');
    assert.equal(posted.length, 1);
    assert.ok(posted[0].body.length < 1000 && !posted[0].body.includes('RIFF'), 'no audio bytes leave the page');
    assert.equal(await page.$$eval('#v02WaveBNewsHost b', (els) => els.length), 0, 'the file name shows as text');
    assert.ok((await hostText(page, 'v02WaveBNewsHost')).includes('1.5 秒 · WAV 音频 · 本地音频文件 · 氛围：码头'));

    // Saving checks the title and the range first.
    await page.fill(form + ' [data-wb-field="duration"]', '601');
    await page.fill(form + ' [data-wb-field="audio_title"]', '太长');
    await click(page, form + ' [data-wb-act="audio"]');
    await toastIs(page, '时长请填在 0.5 到 600 秒之间');
    await page.fill(form + ' [data-wb-field="audio_title"]', ' ');
    await click(page, form + ' [data-wb-act="audio"]');
    await toastIs(page, '请先给这段声音便笺起个标题');
    assert.equal(sent.filter((r) => r.method === 'POST').length, 1, 'nothing more was sent');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('bad replies: wrong types count as missing, a page answer that is no JSON or no answer draws the blanks; hidden hosts wait', async () => {
  const { page, errors, close } = await openCards();
  try {
    await page.route((url) => url.pathname === '/api/v07/v02-ecology-growth', (route) => route.fulfill({
      status: 200, contentType: 'application/json', body: JSON.stringify({ ok: true, data: {
        absence_observations: 'none', room_absence_observations: [{ observation_id: 7, item_label_cn: ['杯'], acknowledged: 'yes' }],
        ecology_chains: [{ theme_cn: 3, steps: 'reading' }, { steps: [{ kind: 'CRAFT' }, 'outing', { step: 9 }] }],
        partner_ecology_sparks: [{ linked_kind: 'Share' }], practice_standard_evolutions: { items: [{}] },
      } }),
    }));
    await page.route((url) => url.pathname === '/api/v07/v02-world-lineage', (route) => route.fulfill({ status: 200, contentType: 'text/html', body: '<html>' }));
    await page.route((url) => url.pathname === '/api/v07/v02-crossmodal', (route) => route.abort());
    await page.evaluate(() => VelkinV02WaveB.refreshAll({ force: true }));

    const eco = await hostText(page, 'v02WaveBEcologyHost');
    for (const part of ['屋里一处细微变化', '留意到和平常位置不太一样', '等待顺手搭句话', '日常自然串联', '轻松灵感', '联动 · 分享', '日常手艺',
      '以前看重的标准 -> 现在更在意的地方']) {
      assert.ok(eco.includes(part), part + '\n' + eco);
    }
    assert.deepEqual(await page.$$eval('#v02WaveBEcologyHost .v02-hux-row .v02-wb-chain', (els) => els.map((el) => el.textContent)),
      ['阅读->查证->手作->分享', '手作->出门->环节'], 'a chain without a step list shows the four kinds');
    assert.equal(await page.getAttribute('#v02WaveBEcologyHost [data-wb-observation]', 'data-wb-observation'), 'obs_1');
    const news = await hostText(page, 'v02WaveBNewsHost');
    assert.equal(news.split('世界分层模块暂未连接，当前保持诚实留白。').length - 1, 3);
    assert.ok(news.includes('声音便笺模块暂未连接，当前保持诚实留白。'), news);

    // A host in a closed drawer is passed by until the drawer opens.
    await page.evaluate(() => {
      const box = document.createElement('div');
      box.className = 'fold-box';
      box.id = 'waveBTestDrawer';
      const host = VelkinKit.$('v02WaveBNewsHost');
      host.innerHTML = '';
      box.appendChild(host);
      VelkinKit.$('waveBTestHosts').appendChild(box);
    });
    await page.evaluate(() => VelkinV02WaveB.refreshAll());
    assert.equal(await page.innerHTML('#v02WaveBNewsHost'), '');
    await page.evaluate(() => VelkinKit.$('waveBTestDrawer').classList.add('open'));
    await page.evaluate(() => VelkinV02WaveB.refreshAll());
    assert.ok((await hostText(page, 'v02WaveBNewsHost')).includes('现实新闻与小镇故事严格分层'));
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('a drawing that ends after a newer one of the same host leaves the host alone', async () => {
  const { page, errors, close } = await openCards();
  try {
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    let count = 0;
    await page.route((url) => url.pathname === '/api/v07/v02-ecology-growth', async (route) => {
      const title = ++count === 1 ? '旧的一条' : '新的一条';
      if (count === 1) await held;
      await route.fulfill({ status: 200, contentType: 'application/json',
        body: JSON.stringify({ ok: true, data: { absence_observations: [{ observation_id: 'o', item_label_cn: title }] } }) });
    });
    await page.evaluate(() => {
      VelkinV02WaveB.invalidateCache();
      window.__late = VelkinV02WaveB.renderEcologyGrowthCard('v02WaveBEcologyHost');
      VelkinV02WaveB.invalidateCache();
    });
    await draw(page, 'renderEcologyGrowthCard', 'v02WaveBEcologyHost');
    assert.ok((await hostText(page, 'v02WaveBEcologyHost')).includes('新的一条'));
    release();
    const late = await page.evaluate(() => window.__late.then((reply) => reply.data.absence_observations[0].item_label_cn));
    assert.equal(late, '旧的一条', 'the late drawing still resolves to its reply');
    const eco = await hostText(page, 'v02WaveBEcologyHost');
    assert.ok(eco.includes('新的一条') && !eco.includes('旧的一条'), eco);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
