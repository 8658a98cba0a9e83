// The deep strip of the home page's classic view and its taste drawer, on the desktop over a
// laid-out stand-in backend: the reply vocabulary, what the drawer draws from the stand-in's and
// from hand-made documents, the drawer switching with its shared load, the busy locks, and each
// action's body as the day service receives it.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { dayServicePosts, errorText, fakeJson, openPage, setDayScenario, until, useBrowserAndDesktop, waitToast } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });

const AGENCY = '/api/v07/v02-agency-depth';
const COMMON_GROUND = '/api/v07/v02-common-ground';
const RECALL = '/api/v07/v02-recall-projection';
const PHONE_AGENCY = '/api/phone/v02/agency-depth';
const PHONE_COMMON_GROUND = '/api/phone/v02/common-ground';
const DEEP_PHONE_PATHS = ['agency-depth', 'crossmodal', 'runtime-migration', 'common-ground', 'recall-projection'].map((p) => '/api/phone/v02/' + p);

// The home page in its classic view, the taste drawer open and drawn from the day service.
async function openTasteDrawer(options = {}) {
  const opened = await openPage(env.browser, env.desktop, { timezoneId: 'Asia/Shanghai', ...options });
  const { page } = opened;
  await page.evaluate(() => $('page-her').classList.add('v05-classic-mode'));
  await page.click('#tileV02AgencyDepth');
  await page.waitForFunction(() => $('homeV02AgencyDepthDrawer').classList.contains('open'));
  if (options.waitFor !== false) {
    // the desktop starts the day service with the gateway: load until the tile shows it
    await until('the deep documents', async () => {
      await page.evaluate(() => loadV07V02Deep(true));
      return (await page.textContent('#v02AgencyDepthMain')).startsWith('喜好 ');
    }, 60000);
  }
  return opened;
}

function rowTexts(page, listId) {
  return page.$$eval('#' + listId + ' > .v02-row, #' + listId + ' > .v02-empty', (rows) => rows.map((row) => {
    const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
    const parts = [];
    while (walker.nextNode()) if (walker.currentNode.textContent.trim()) parts.push(walker.currentNode.textContent.trim());
    return parts.join(' ');
  }));
}

function getCounts(desktop) {
  const counts = {};
  for (const p of DEEP_PHONE_PATHS) counts[p] = 0;
  const journal = path.join(desktop.backend.day_root, 'sim', 'journal.jsonl');
  let text = '';
  try {
    text = fs.readFileSync(journal, 'utf8');
  } catch (_) { /* nothing yet */ }
  for (const line of text.split('\n').filter(Boolean)) {
    const entry = JSON.parse(line);
    if (entry.method === 'GET' && entry.path in counts) counts[entry.path]++;
  }
  return counts;
}

test('the reply vocabulary and text helpers', async () => {
  const { page, errors, close } = await openPage(env.browser, env.desktop, { timezoneId: 'Asia/Shanghai' });
  try {
    const got = await page.evaluate(() => {
      const cases = [
        ['v02EnumCn', ['vivid'], '记忆仍很清晰'],
        ['v02EnumCn', ['Cooling_Off'], '先冷一冷'],
        ['v02EnumCn', ['  ACKNOWLEDGED '], '对方已经知道了'],
        ['v02EnumCn', ['MYSTERY_CODE_9'], '常规状态'],
        ['v02EnumCn', ['MYSTERY_CODE_9', '看情况'], '看情况'],
        ['v02EnumCn', ['', '空着'], '空着'],
        ['v02EnumCn', ['TA在窗边'], 'TA在窗边'],
        ['v02SafeText', [['tea', 'walk', '', 'fresh']], '茶点 · 散步 · 新鲜有效'],
        ['v02SafeText', [{ coverage: 'NO_STATE_FILES' }], '尚无时间跨度记录'],
        ['v02SafeText', [{ start_date: '2025-03-01', end_date: '2025-03-08', span_days: 7 }], '2025-03-01 至 2025-03-08（共7天）'],
        ['v02SafeText', ['今天在 secret_drawer_x 里翻到 shared_gentle 的纸条'], '今天在 日常项 里翻到 双人温和约定 的纸条'],
        ['v02SafeText', ['hidden_thing'], '已记录'],
        ['v02SafeText', ['hidden_thing', '留白'], '留白'],
        ['v02SafeText', [{ title: 'x', summary_cn: '海边' }], '海边'],
        ['v02SafeText', [true, '留白'], '留白'],
        ['v02FormatHorizon', [{ coverage: 'no_state_files', start_date: '2025-01-01' }], '尚无时间跨度记录'],
        ['v02FormatHorizon', [{ span_days: 12 }], '跨度约 12 天'],
        ['v02FormatHorizon', [{ span_days: 0 }], '尚无时间跨度记录'],
        ['v02FormatHorizon', [{ start_date: '2025-05-02T08:00:00+08:00' }], '2025-05-02'],
        ['v02FmtTime', [1700000000], '11-15 06:13'],
        ['v02FmtTime', ['1700000000000'], '11-15 06:13'],
        ['v02FmtTime', [''], '刚刚同步'],
        ['v02FmtTime', ['2025-06-01T09:05:00+08:00'], '06-01 09:05'],
        ['v02FmtTime', ['过几天'], '近期同步'],
        ['v02FmtReason', ['', ''], '操作未完成'],
        ['v02FmtReason', ['forbidden_partner_action', '留选项未完成'], '该操作属于对方私人空间，伴侣侧不代为改写'],
        ['v02FmtReason', ['SOMETHING_NEW', '留选项未完成'], '留选项未完成'],
        ['v02FmtReason', ['SOMETHING_NEW'], '请检查填写内容后再试'],
        ['v02FmtReason', ['今天的茶铺关门了', '留选项未完成'], '今天的茶铺关门了'],
        ['v02CleanHex', [' #a1b2c3 '], '#A1B2C3'],
        ['v02CleanHex', ['#abc'], ''],
        ['v02CleanHex', ['red;background:url(x)'], ''],
        ['v02CleanHex', [{ hex: '#A1B2C3' }], ''],
      ];
      return cases.map(([fn, args, want]) => ({ call: fn + JSON.stringify(args), got: window[fn](...args), want }));
    });
    for (const { call, got: value, want } of got) assert.equal(value, want, call);
    const table = await page.evaluate(() => Object.keys(V02_ENUM_CN).length);
    assert.equal(table, 151);
    const pills = await page.evaluate(() => {
      const host = document.createElement('div');
      host.innerHTML = v02RenderSwatchPills(['#112233', { color: '#445566', label: '<b>海</b>' }, { hex: 'url(x)' }, '#1', '#AABBCC',
        '#000001', '#000002', '#000003', '#000004']);
      return [...host.querySelectorAll('.v02-swatch-pill')].map((p) => p.querySelector('i').getAttribute('style') + '|' + p.textContent);
    });
    assert.deepEqual(pills, ['background:#112233|#112233', 'background:#445566|<b>海</b>', 'background:#AABBCC|#AABBCC',
      'background:#000001|#000001', 'background:#000002|#000002', 'background:#000003|#000003']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
