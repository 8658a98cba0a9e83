// v02-waveb-panels.js: the wave-B cards of the deep drawers and the pocket phone, published as
// window.VelkinV02WaveB (also the module export where a module system exists).
//
//   renderEcologyGrowthCard(host)   room changes the companion noticed, new thoughts from memories,
//                                   chains of everyday activities, craft standards; resolves to the
//                                   ecology-growth reply
//   renderNewsLayeringCard(host)    town fiction, real news and hearsay kept apart, the registered
//                                   sources and the audio notes; resolves to the world-lineage reply
//   refreshAll({force})             redraws every existing (and, without force, visible) host
//   invalidateCache(endpoint?)      drops one endpoint's cached reply and read in flight, or all
//
// The frame below (fetchJSON, postJSON, formatFailure, the label tables, drawCard, the styles) is
// shared by every card of the closure. Reads never throw: a failed read becomes an unavailable
// reply, which each section shows as its "not connected" line. Reply texts enter the page through
// esc; ids ride in data- attributes; listeners are bound with addEventListener after each drawing.
// Choosing an audio file uploads nothing: the page reads its duration and SHA-256 locally and only
// the description, the duration and the fingerprint are posted.
(function (root) {
  'use strict';

  const VERSION = '0.2.3';
  const ECO_ENDPOINT = '/api/v07/v02-ecology-growth';
  const WORLD_ENDPOINT = '/api/v07/v02-world-lineage';
  const RUNTIME_ENDPOINT = '/api/v07/v02-runtime-migration';
  const HONEST_ENDPOINT = '/api/v07/v02-honest-ux';
  const CROSSMODAL_ENDPOINT = '/api/v07/v02-crossmodal';
  const KIND_KEYS = {
    [ECO_ENDPOINT]: 'ecology_growth',
    [WORLD_ENDPOINT]: 'world_lineage',
    [RUNTIME_ENDPOINT]: 'runtime_migration',
    [HONEST_ENDPOINT]: 'honest_ux',
    [CROSSMODAL_ENDPOINT]: 'crossmodal',
  };
  const FRESH_MS = 9000;
  const UNAVAILABLE_FRESH_MS = 3000;
  const JGET_LIMIT_MS = 6000;
  const AUDIO_METADATA_LIMIT_MS = 4000;
  const STYLE_ID = 'velkin-v02-waveb-panels-style';

  // ---- label tables -------------------------------------------------------------------------

  const LINKED_KIND_LABELS = { reading: '阅读', inquiry: '查证', craft: '手作', outing: '出门', share: '分享' };
  const SOURCE_KIND_LABELS = { article: '文章', book: '书目', website: '网页', person_note: '他人转述', rss: '订阅源' };
  const TRUST_TIER_LABELS = {
    PRIMARY_RECORD: '一手原始记录', TRUSTED_REFERENCE: '可靠参考', UNVERIFIED_HEARSAY: '口头听闻待核证',
  };
  const AUDIO_FORMAT_LABELS = {
    wav: 'WAV 音频', ogg: 'OGG 音频', mp3: 'MP3 音频', m4a: 'M4A 音频', webm: 'WebM 音频', voice_memo: '语音便笺',
  };
  const AUDIO_SOURCE_LABELS = { mic_capture: '麦克风录制', local_file: '本地音频文件', ambient_memo: '环境声随记' };
  const TRANSCRIPT_STATUS_LABELS = {
    USER_SUPPLIED: '附手动记下文字', UNAVAILABLE_LOCAL_ASR: '未开启本地转写（仅留原声记录）',
  };

  const REASON_LABELS = {
    FORBIDDEN_PARTNER_ACTION: '该项只能由本人亲自记录，伴侣侧不能直接改写',
    FORBIDDEN_CSRF: '页面校验已过期，请刷新后重试',
    BAD_JSON: '提交内容格式有误，请稍后重试',
    MISSING_ACTION: '缺少操作指令',
    MISSING_REQUIRED_FIELDS: '请把必填项写全后再提交',
    INVALID_FIELDS: '填写内容超出字数或格式不合要求',
    INVALID_LINKED_KIND: '所选联动环节不在支持范围内',
    INVALID_SOURCE_KIND: '请选择有效的外部来源类型',
    INVALID_TRUST_TIER: '请选择有效的可信度层级',
    INVALID_NEWS_LAYER: '伴侣侧只能登记外部现实信息或口头听闻',
    MISSING_FACT_SOURCE: '分享外部现实信息时，请填写一条来源出处或链接',
    INVALID_CARRIER_KIND: '所选使用方式暂不支持',
    INVALID_AUDIO_FORMAT: '请选择支持的音频格式',
    INVALID_SHA256_HEX: '本地音频指纹格式有误，请重新选文件或留空',
    INVALID_QUIET_HOURS: '免打扰时间请按 24 小时制填写，例如 22:30',
    INVALID_DAILY_CAP: '每日上限请设在 1 到 6 次之间',
    INVALID_COOLDOWN_MINUTES: '最小间隔请设在 30 到 1440 分钟之间',
    INVALID_DECISION: '请选择「收到了」或「先取消」',
    MISSING_CONFIRMATION_PHRASE: '请先完整输入确认口令后再确认封存',
    CONFIRMATION_PHRASE_MISMATCH: '输入的确认口令与清单口令不一致，请核对后再试',
    RETIREMENT_NOT_PREPARED: '请先点击「准备封存清单」，再进行二次确认',
    ALREADY_SEALED: '已经完成只读封存归档，无法取消或重复修改',
    INSTANCE_RETIRED: '当前已处于只读归档封存状态',
    PROACTIVE_DISABLED: '主动联络开关目前处于关闭状态',
    QUIET_HOURS_ACTIVE: '当前正处于免打扰安静时段',
    DAILY_CAP_REACHED: '今日主动联络已达上限',
    COOLDOWN_ACTIVE: '距离上次联络间隔时间未满',
    HTTP_403: '当前操作没有执行权限',
    HTTP_409: '状态已变化或存在冲突，请刷新后重试',
    UPSTREAM_REJECTED: '服务暂时未能完成这项保存',
  };

  const own = (table, key) => Object.prototype.hasOwnProperty.call(table, key);

  // The code as sent, then upper-cased, then lower-cased; else the fallback.
  function labelOf(table, code, fallback) {
    const word = typeof code === 'string' ? code.trim() : '';
    if (word) {
      for (const key of [word, word.toUpperCase(), word.toLowerCase()]) if (own(table, key)) return table[key];
    }
    return fallback;
  }

  // ---- values of replies (a member of the wrong type counts as missing) ----------------------

  const isObject = (v) => v != null && typeof v === 'object' && !Array.isArray(v);
  const text = (v) => (typeof v === 'string' ? v.trim() : '');
  const cutChars = (value, n) => Array.from(value).slice(0, n).join('');

  // The first non-empty text among the keys of an object.
  function firstText(obj, keys) {
    if (!isObject(obj)) return '';
    for (const key of keys) {
      const value = text(obj[key]);
      if (value) return value;
    }
    return '';
  }

  // A list value directly, or an object's items, entries or list; anything else is empty.
  function listOf(value) {
    if (Array.isArray(value)) return value;
    if (isObject(value)) {
      for (const key of ['items', 'entries', 'list']) if (Array.isArray(value[key])) return value[key];
    }
    return [];
  }

  // The first of the keys that holds a list (by listOf), else an empty list.
  function firstList(obj, keys) {
    if (!isObject(obj)) return [];
    for (const key of keys) {
      if (obj[key] != null) {
        const list = listOf(obj[key]);
        if (list.length || Array.isArray(obj[key]) || isObject(obj[key])) return list;
      }
    }
    return [];
  }

  function isUnavailable(reply) {
    if (!isObject(reply)) return true;
    if (reply.unavailable === true || reply.ok === false) return true;
    if (typeof reply.status === 'string' && reply.status.toLowerCase() === 'unavailable') return true;
    return reply.supported === false && reply.ok !== true;
  }

  // The reply's object data, else its object under the route's kind key, else the reply itself.
  function payloadOf(reply, endpoint) {
    if (!isObject(reply)) return {};
    if (isObject(reply.data)) return reply.data;
    const kind = KIND_KEYS[endpoint];
    if (kind && isObject(reply[kind])) return reply[kind];
    return reply;
  }

  // ---- page services ------------------------------------------------------------------------

  const HTML_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
  function esc(value) {
    if (typeof root.esc === 'function') return root.esc(value);
    return String(value == null ? '' : value).replace(/[&<>"']/g, (c) => HTML_ESCAPES[c]);
  }

  function toast(message, kind) {
    if (typeof root.showToast === 'function') {
      try {
        root.showToast(message, kind);
      } catch (_) { /* a toast is never worth a failed action */ }
    }
  }

  function companionName() {
    try {
      if (typeof root.getIdentityName === 'function') {
        const name = text(root.getIdentityName());
        if (name) return name;
      }
    } catch (_) { /* fall through to the identity record */ }
    const ident = root.Ident;
    return (isObject(ident) && text(ident.name)) || 'TA';
  }

  const honestModule = () => (isObject(root.__velkinV02HonestUX) ? root.__velkinV02HonestUX : null);

  function csrfToken() {
    const meta = root.document && root.document.querySelector('meta[name="velkin-csrf"]');
    return meta ? text(meta.getAttribute('content')) : '';
  }

  // ---- reading ------------------------------------------------------------------------------

  // endpoint -> { reply, at }, and endpoint -> the promise of the read in flight.
  const cache = new Map();
  const inFlight = new Map();
  // Set by a post to the runtime or honest route: the next honest read asks the honest module
  // for a fresh document, so its own cache cannot answer with what the post just changed.
  let honestStale = false;

  const UNREACHABLE_READ = () => ({ ok: false, unavailable: true, status: 'unavailable', reason: '暂未连接到上游服务' });

  async function jsonObjectOf(response) {
    try {
      const body = await response.json();
      return isObject(body) ? body : null;
    } catch (_) {
      return null;
    }
  }

  async function getEndpoint(endpoint) {
    if (typeof root.fetch !== 'function') {
      if (typeof root.jget !== 'function') return UNREACHABLE_READ();
      try {
        const body = await root.jget(endpoint, JGET_LIMIT_MS);
        return isObject(body) ? body : { ok: false, status: 'unavailable', reason: '状态读取未完成' };
      } catch (_) {
        return UNREACHABLE_READ();
      }
    }
    let response;
    try {
      response = await root.fetch(endpoint, { headers: { Accept: 'application/json' }, credentials: 'same-origin' });
    } catch (_) {
      return UNREACHABLE_READ();
    }
    const body = await jsonObjectOf(response);
    if (body) {
      if (!response.ok && body.ok !== false) body.ok = false;
      return body;
    }
    const failed = { ok: false, status: 'unavailable', reason: '状态读取未完成' };
    if (response.status >= 500 || response.status === 404) failed.unavailable = true;
    return failed;
  }

  async function fetchJSON(endpoint, force) {
    const honest = honestModule();
    if (!force && endpoint === HONEST_ENDPOINT && honest && typeof honest.fetchState === 'function') {
      const fresh = honestStale;
      honestStale = false;
      try {
        return await honest.fetchState(fresh);
      } catch (_) {
        honestStale = honestStale || fresh;
      }
    }
    if (!force) {
      const held = cache.get(endpoint);
      if (held && Date.now() - held.at < (isUnavailable(held.reply) ? UNAVAILABLE_FRESH_MS : FRESH_MS)) return held.reply;
      if (inFlight.has(endpoint)) return inFlight.get(endpoint);
    }
    const read = getEndpoint(endpoint).then((reply) => {
      // A read dropped while it ran (a post, invalidateCache) answers its callers but is not kept.
      if (inFlight.get(endpoint) === read) {
        inFlight.delete(endpoint);
        cache.set(endpoint, { reply, at: Date.now() });
      }
      return reply;
    });
    inFlight.set(endpoint, read);
    return read;
  }

  // Dropping the honest reply (alone or with all) also makes the next honest read a fresh one.
  function invalidateCache(endpoint) {
    if (typeof endpoint === 'string' && endpoint) {
      cache.delete(endpoint);
      inFlight.delete(endpoint);
      if (endpoint === HONEST_ENDPOINT) honestStale = true;
      return;
    }
    cache.clear();
    inFlight.clear();
    honestStale = true;
  }

  // ---- posting ------------------------------------------------------------------------------

  const UNREACHABLE_POST = () => ({ ok: false, unavailable: true, reason: '暂未连接到上游服务' });

  function dropForPost(endpoint) {
    invalidateCache(endpoint);
    if (endpoint === RUNTIME_ENDPOINT || endpoint === HONEST_ENDPOINT) {
      invalidateCache(RUNTIME_ENDPOINT);
      invalidateCache(HONEST_ENDPOINT);
    }
  }

  async function postJSON(endpoint, payload) {
    dropForPost(endpoint);
    const body = JSON.stringify(isObject(payload) ? payload : {});
    if (typeof root.fetch !== 'function') {
      if (typeof root.jpost !== 'function') return { ok: false, unavailable: true, reason: '当前环境不支持发送请求' };
      try {
        const reply = await root.jpost(endpoint, JSON.parse(body));
        return isObject(reply) ? reply : { ok: false, reason: '请求未完成' };
      } catch (err) {
        return { ok: false, reason: text(err && err.message) || '请求未完成' };
      }
    }
    const headers = { 'Content-Type': 'application/json', Accept: 'application/json' };
    const token = csrfToken();
    if (token) headers['X-Velkin-CSRF'] = token;
    let response;
    try {
      response = await root.fetch(endpoint, { method: 'POST', headers, body, credentials: 'same-origin' });
    } catch (_) {
      return UNREACHABLE_POST();
    }
    const reply = await jsonObjectOf(response);
    if (reply) {
      if (!response.ok) {
        if (reply.ok !== false) reply.ok = false;
        reply.http_status = response.status;
      }
      return reply;
    }
    const code = response.status === 403 ? 'HTTP_403' : response.status === 409 ? 'HTTP_409' : 'UPSTREAM_REJECTED';
    return { ok: false, http_status: response.status, reason_code: code, reason: '服务未能完成保存' };
  }

  // ---- failure texts ------------------------------------------------------------------------

  const CJK = /[\u3400-\u9fff\uf900-\ufaff]/;
  const LATIN_RUN = /[A-Za-z_]{3,}/;

  function formatFailure(reply, fallback) {
    const r = isObject(reply) ? reply : {};
    const code = firstText(r, ['reason_code', 'reason', 'error_code', 'error']);
    const known = code ? labelOf(REASON_LABELS, code, '') : '';
    if (known) return known;
    const status = Number(r.http_status != null ? r.http_status : r.status_code);
    if (status === 403) return REASON_LABELS.HTTP_403;
    if (status === 409) return REASON_LABELS.HTTP_409;
    const reason = text(r.reason);
    if (reason && CJK.test(reason) && !LATIN_RUN.test(reason)) return reason;
    return fallback;
  }

  // ---- styles -------------------------------------------------------------------------------

  const STYLE_TEXT = [
    '.v02-wb-stack { display: flex; flex-direction: column; gap: 10px; }',
    '.v02-wb-section { display: flex; flex-direction: column; gap: 6px; padding-top: 8px; border-top: 1px solid var(--line); }',
    '.v02-wb-section:first-of-type { border-top: 0; padding-top: 0; }',
    '.v02-wb-sec-head { display: flex; align-items: center; justify-content: space-between; gap: 8px; flex-wrap: wrap; }',
    '.v02-wb-sec-title { font-weight: 600; font-size: 13px; }',
    '.v02-wb-chain { display: flex; align-items: center; flex-wrap: wrap; gap: 4px; }',
    '.v02-wb-arrow { opacity: .6; font-size: 12px; }',
    '.v02-hux-pill.v02-wb-pill-town { background: rgba(124, 92, 196, .14); color: #7c5cc4; border-color: transparent; }',
    '.v02-hux-pill.v02-wb-pill-real { background: var(--green-soft); color: var(--green); border-color: transparent; }',
    '.v02-hux-pill.v02-wb-pill-hearsay { background: var(--amber-soft); color: var(--amber); border-color: transparent; }',
    '.v02-wb-btn-active { box-shadow: inset 0 0 0 1px currentColor; }',
    '.v02-wb-grid { display: grid; grid-template-columns: 1fr 1fr; gap: 6px 10px; }',
    '@media (max-width: 680px) { .v02-wb-grid { grid-template-columns: 1fr; } }',
    '.v02-wb-box { display: flex; flex-direction: column; gap: 6px; padding: 8px 10px; border-radius: 10px; background: var(--row-bg); }',
    '.v02-wb-details > summary { cursor: pointer; font-size: 12px; opacity: .8; }',
    '.v02-wb-check-label { display: inline-flex; align-items: center; gap: 4px; font-size: 12px; }',
    '.v02-wb-mini-field { display: flex; flex-direction: column; gap: 2px; font-size: 12px; }',
    '.v02-wb-btn-warn { background: var(--amber); }',
    '.v02-wb-muted { font-size: 12px; color: var(--muted); }',
  ].join('\n');

  function injectStyles() {
    const honest = honestModule();
    if (honest && typeof honest.injectStyles === 'function') {
      try {
        honest.injectStyles();
      } catch (_) { /* the cards still draw with their own classes */ }
    }
    const doc = root.document;
    if (!doc || doc.getElementById(STYLE_ID)) return;
    const style = doc.createElement('style');
    style.id = STYLE_ID;
    style.textContent = STYLE_TEXT;
    (doc.head || doc.documentElement).appendChild(style);
  }

  // ---- drawing helpers ----------------------------------------------------------------------

  const pill = (label, tone) => '<span class="v02-hux-pill' + (tone ? ' ' + tone : '') + '">' + esc(label) + '</span>';
  const WARN = 'is-warn';
  const line = (value, cls) => '<div class="' + (cls || 'v02-hux-row-meta') + '">' + esc(value) + '</div>';
  const muted = (value) => '<div class="v02-hux-empty">' + esc(value) + '</div>';

  // A section's rows: its "not connected" line, its empty line, or up to max rows drawn by drawRow.
  function listBody(items, unavailable, unavailableText, emptyText, max, drawRow) {
    if (unavailable) return muted(unavailableText);
    if (!items.length) return muted(emptyText);
    return items.slice(0, max).map(drawRow).join('');
  }

  function cardHead(title, unavailable, connectedLabel) {
    return '<div class="v02-hux-head"><span class="v02-hux-title">' + esc(title) + '</span>'
      + (unavailable ? pill('暂未连接', WARN) : pill(connectedLabel)) + '</div>';
  }

  function section(title, headPill, body) {
    return '<section class="v02-wb-section"><div class="v02-wb-sec-head"><span class="v02-wb-sec-title">' + esc(title)
      + '</span>' + (headPill || '') + '</div>' + body + '</section>';
  }

  function row(title, lines, pills, extra) {
    return '<div class="v02-hux-row"><div class="v02-hux-row-main"><div class="v02-hux-row-title">' + esc(title) + '</div>'
      + lines.filter(Boolean).map((l) => line(l)).join('') + '</div>'
      + (pills ? '<div class="v02-hux-actions">' + pills + '</div>' : '') + (extra || '') + '</div>';
  }

  function field(label, control) {
    return '<label class="v02-wb-mini-field"><span>' + esc(label) + '</span>' + control + '</label>';
  }

  const input = (name, max, placeholder, type) => '<input class="v02-hux-input" data-wb-field="' + name + '"'
    + (type ? ' type="' + type + '"' : '') + (max ? ' maxlength="' + max + '"' : '')
    + (placeholder ? ' placeholder="' + esc(placeholder) + '"' : '') + '>';

  function select(name, options) {
    return '<select class="v02-hux-select" data-wb-field="' + name + '">'
      + options.map(([value, label]) => '<option value="' + esc(value) + '">' + esc(label) + '</option>').join('') + '</select>';
  }

  const button = (act, label, extra) => '<button type="button" class="v02-hux-btn" data-wb-act="' + act + '"'
    + (extra || '') + '>' + esc(label) + '</button>';

  function valueOf(scope, name) {
    const el = scope.querySelector('[data-wb-field="' + name + '"]');
    return el ? String(el.value == null ? '' : el.value).trim() : '';
  }

  // ---- the card frame -----------------------------------------------------------------------

  // host element -> the number of its newest drawing
  const drawings = new WeakMap();

  function resolveHost(host) {
    if (typeof host === 'string') return root.document ? root.document.getElementById(host) : null;
    return host && host.nodeType === 1 ? host : null;
  }

  // Draws a card: placeholder in an empty host, the endpoints read in parallel, then the host's
  // content replaced and bound, unless a newer drawing of the host started meanwhile. Resolves to
  // the replies (null without a host).
  async function drawCard(hostOrId, card) {
    const host = resolveHost(hostOrId);
    if (!host) return null;
    injectStyles();
    const number = (drawings.get(host) || 0) + 1;
    drawings.set(host, number);
    if (!host.children.length && !host.textContent.trim()) {
      host.innerHTML = '<div class="v02-hux-card v02-wb-muted">' + esc(card.placeholder) + '</div>';
    }
    const replies = await Promise.all(card.endpoints.map((endpoint) => fetchJSON(endpoint, false)));
    if (drawings.get(host) !== number) return replies;
    host.innerHTML = '<div class="v02-hux-card v02-wb-stack" data-wb-card="' + card.name + '">' + card.draw(...replies) + '</div>';
    card.bind(host, ...replies);
    return replies;
  }

  // Runs one action of a card: the button disabled while it runs, the failure text or the success
  // toast, then the card redrawn (the post dropped the cache, so it reads fresh data).
  async function runAction(btn, endpoint, payload, success, fallback, redraw) {
    btn.disabled = true;
    let reply;
    try {
      reply = await postJSON(endpoint, payload);
    } finally {
      btn.disabled = false;
    }
    if (isObject(reply) && reply.ok === true) {
      toast(success, 'ok');
      await redraw();
    } else {
      toast(formatFailure(reply, fallback), 'warn');
    }
    return reply;
  }

  function onAct(host, act, handler) {
    for (const btn of host.querySelectorAll('[data-wb-act="' + act + '"]')) {
      btn.addEventListener('click', () => {
        if (btn.disabled) return;
        Promise.resolve(handler(btn)).catch((err) => console.warn('velkin: wave-B action:', err));
      });
    }
  }

  // ---- the ecology-growth card --------------------------------------------------------------

  const isTrue = (obj, keys) => keys.some((key) => obj[key] === true);

  function absenceSection(items, unavailable) {
    const body = listBody(items, unavailable, '房间生态与日常成长模块暂未连接，稍后再看看。', '暂无异常搬动或缺失，屋里熟悉的摆设都安安稳稳在老地方。', 6, (obs, i) => {
      const id = firstText(obs, ['observation_id', 'id']) || 'obs_' + (i + 1);
      const title = firstText(obs, ['item_label_cn', 'object_name_cn', 'spot_cn', 'title_cn']) || '屋里一处细微变化';
      const note = firstText(obs, ['partner_note_cn', 'ack_note_cn']);
      const detail = (firstText(obs, ['observation_cn', 'detail_cn', 'summary_cn', 'note_cn']) || '留意到和平常位置不太一样')
        + (note ? ' · 我的留话：' + note : '');
      const acknowledged = isTrue(obs, ['acknowledged_by_partner', 'partner_acknowledged', 'acknowledged']);
      const form = acknowledged ? '' : '<div class="v02-hux-form" data-wb-observation="' + esc(id) + '">'
        + input('ack_note', 240, '顺手留句话（选填）') + button('ack', '我看到了 / 顺手留句话') + '</div>';
      return row(title, [detail], acknowledged ? pill('已留话知悉') : pill('等待顺手搭句话', WARN), form);
    });
    return section('熟屋察觉（房间变动与缺失观察）', pill('共 ' + (unavailable ? 0 : items.length) + ' 条'), body);
  }

  function memorySection(items, unavailable) {
    const body = listBody(items, unavailable, '暂未读取到回忆新念头记录。', '最近回想里还没有冒出新的随手念头，不催促、随缘想起就好。', 5, (idea) => {
      const title = firstText(idea, ['idea_title_cn', 'title_cn', 'idea_cn', 'prompt_cn', 'summary_cn']) || '一个轻轻冒出的新念头';
      const origin = firstText(idea, ['why_now_cn', 'origin_cn', 'memory_hint_cn', 'source_memory_cn', 'theme_cn']);
      return row(title, [origin ? '缘起：' + origin : ''], pill('零负担 · 无催促'));
    });
    return section('回忆冒出的新念头', pill('无打卡压力'), body);
  }

  const DEFAULT_CHAIN = ['reading', 'inquiry', 'craft', 'share'];

  function chainHtml(steps) {
    return '<div class="v02-wb-chain">' + steps.map((step) => pill(step)).join('<span class="v02-wb-arrow">-&gt;</span>') + '</div>';
  }

  function stepLabel(step) {
    const code = isObject(step) ? firstText(step, ['label_cn', 'title_cn', 'step_kind', 'kind', 'linked_kind', 'step']) : text(step);
    return code ? labelOf(LINKED_KIND_LABELS, code, code) : '环节';
  }

  function chainsSection(chains, sparks, unavailable) {
    let body;
    if (!chains.length) body = muted(unavailable ? '暂未读取到活动串联记录。' : '还没有串成链条的近期活动；平时看书、查证、动手做点小东西、再顺手分享，会自然连起来。');
    else {
      body = chains.slice(0, 5).map((chain) => {
        const title = firstText(chain, ['theme_cn', 'title_cn', 'chain_title_cn']) || '日常自然串联';
        const steps = firstList(chain, ['steps', 'links', 'step_kinds_path', 'stages']);
        const labels = (steps.length ? steps : DEFAULT_CHAIN).map(stepLabel);
        const next = firstText(chain, ['suggested_next_step_cn', 'next_step_cn']);
        return '<div class="v02-hux-row"><div class="v02-hux-row-main"><div class="v02-hux-row-title">' + esc(title) + '</div>'
          + chainHtml(labels) + (next ? line('顺手下一步参考：' + next) : '') + '</div></div>';
      }).join('');
    }
    body += sparks.slice(0, 4).map((spark) => {
      const kind = firstText(spark, ['linked_kind']);
      return row(firstText(spark, ['theme_cn', 'title_cn']) || '轻松灵感', [firstText(spark, ['spark_text_cn', 'text_cn', 'note_cn'])],
        kind ? pill('联动 · ' + labelOf(LINKED_KIND_LABELS, kind, kind)) : pill('伴侣轻灵感'));
    }).join('');
    body += '<div class="v02-wb-box" data-wb-form="spark"><div class="v02-wb-sec-title">递一个轻松联动小灵感</div>'
      + line('递给 ' + companionName() + '，做不做全凭心意', 'v02-wb-muted')
      + '<div class="v02-wb-grid">' + field('小主题', input('theme', 80, '例如：雨天的声音'))
      + field('联动环节', select('linked_kind', [['', '顺手关联（选填）'], ...Object.entries(LINKED_KIND_LABELS)])) + '</div>'
      + field('轻松灵感', input('spark_text', 240, '一句轻松的小提议')) + button('spark', '递一个轻松联动小灵感') + '</div>';
    return section('活动自然串联', pill(DEFAULT_CHAIN.map((kind) => LINKED_KIND_LABELS[kind]).join(' -> ')), body);
  }

  function standardsSection(items, unavailable) {
    const body = listBody(items, unavailable, '暂未读取到手艺眼光变化记录。', '眼下做法标准还在慢慢攒着，暂时没有记下明显的眼光转向。', 5, (evo) => {
      const domain = firstText(evo, ['domain', 'domain_cn', 'craft_cn', 'practice_cn', 'title_cn']) || '日常手艺';
      const before = firstText(evo, ['before_criterion_cn', 'previous_standard_cn', 'before_cn', 'old_criterion_cn']) || '以前看重的标准';
      const after = firstText(evo, ['after_criterion_cn', 'current_standard_cn', 'after_cn', 'new_criterion_cn']) || '现在更在意的地方';
      const why = firstText(evo, ['distinction_note_cn', 'trigger_cn', 'reason_cn', 'note_cn']);
      return row(domain, [before + ' -> ' + after, why ? '契机：' + why : ''], pill('眼光成长'));
    });
    return section('做着做着眼光变了', pill('共 ' + (unavailable ? 0 : items.length) + ' 项'), body);
  }

  function drawEcology(reply) {
    const unavailable = isUnavailable(reply);
    const data = unavailable ? {} : payloadOf(reply, ECO_ENDPOINT);
    return cardHead('熟屋察觉、日常串联与手艺眼光', unavailable, '已实时同步')
      + absenceSection(firstList(data, ['absence_observations', 'room_absence_observations']), unavailable)
      + memorySection(firstList(data, ['autobiography_opportunities', 'memory_opportunities']), unavailable)
      + chainsSection(firstList(data, ['ecology_chains', 'activity_chains']), firstList(data, ['partner_ecology_sparks', 'ecology_sparks']), unavailable)
      + standardsSection(firstList(data, ['practice_standard_evolutions', 'standard_evolutions']), unavailable);
  }

  function bindEcology(host) {
    const redraw = () => renderEcologyGrowthCard(host);
    onAct(host, 'ack', (btn) => {
      const form = btn.closest('[data-wb-observation]');
      const payload = { action: 'acknowledge_absence_observation', observation_id: form.getAttribute('data-wb-observation') };
      const note = valueOf(form, 'ack_note');
      if (note) payload.note_cn = note;
      return runAction(btn, ECO_ENDPOINT, payload, '已把你的顺手说明留给 ' + companionName(), '留话知悉未能完成', redraw);
    });
    onAct(host, 'spark', (btn) => {
      const form = btn.closest('[data-wb-form]');
      const theme = valueOf(form, 'theme');
      const sparkText = valueOf(form, 'spark_text');
      if (!theme || !sparkText) {
        toast('请先写下小主题和轻松灵感内容', 'warn');
        return null;
      }
      const payload = { action: 'suggest_ecology_spark', theme_cn: theme, spark_text_cn: sparkText };
      const kind = valueOf(form, 'linked_kind');
      if (kind) payload.linked_kind = kind;
      return runAction(btn, ECO_ENDPOINT, payload, '已把轻松联动小灵感递给 ' + companionName(), '递交小灵感未完成', redraw);
    });
  }

  async function renderEcologyGrowthCard(host) {
    const replies = await drawCard(host, {
      name: 'ecology',
      placeholder: '正在读取熟屋察觉与日常串联状态...',
      endpoints: [ECO_ENDPOINT],
      draw: drawEcology,
      bind: bindEcology,
    });
    return replies ? replies[0] : null;
  }

  // ---- the news-layering card ---------------------------------------------------------------

  const NEWS_LAYERS = [
    { key: 'local_world_news', title: '小镇虚构动态', badge: '小镇故事·非现实', tone: 'v02-wb-pill-town', none: '小镇街角最近安安静静，暂无新传闻。' },
    { key: 'external_real_facts', title: '外部现实信息', badge: '现实来源·独立于小镇', tone: 'v02-wb-pill-real', none: '还没有登记来自现实世界的新闻或事实。' },
    { key: 'unverified_hearsay', title: '口头听闻', badge: '待核证', tone: 'v02-wb-pill-hearsay', none: '当前没有待核实的口头听闻。' },
  ];

  function layersSection(data, unavailable) {
    const layered = isObject(data.layered_news) ? data.layered_news : data;
    return NEWS_LAYERS.map((layer) => {
      const inLayered = firstList(layered, [layer.key]);
      const items = inLayered.length ? inLayered : firstList(data, [layer.key]);
      const body = listBody(items, unavailable, '世界分层模块暂未连接，当前保持诚实留白。', layer.none, 5, (item) => {
        const source = firstText(item, ['source_ref', 'source_title_cn', 'place_cn']);
        return row(firstText(item, ['headline_cn', 'title_cn', 'title']) || '一条消息',
          [firstText(item, ['summary_cn', 'summary', 'body_cn']), source ? '出处：' + source : ''], pill(layer.badge, layer.tone));
      });
      return section(layer.title, pill(layer.badge, layer.tone), body);
    }).join('');
  }

  function sourcesSection(sources, unavailable) {
    const body = listBody(sources, unavailable, '暂未读取到外部信息来源名录。', '还没有登记常用外部来源（文章、书目、网页或订阅源）。', 6,
      (source) => row(firstText(source, ['title_cn', 'title']) || '外部来源', [text(source.source_ref)],
        pill(labelOf(SOURCE_KIND_LABELS, source.source_kind, '参考来源') + ' · ' + labelOf(TRUST_TIER_LABELS, source.trust_tier, '常规参考'))));
    return section('已登记的外部参考来源', pill('共 ' + (unavailable ? 0 : sources.length) + ' 项'), body);
  }

  function newsForm() {
    return '<div class="v02-wb-box" data-wb-form="news"><div class="v02-wb-sec-title">分享一条现实新闻 / 登记外部来源</div>'
      + '<div class="v02-wb-grid">'
      + field('分层', select('layer', [['EXTERNAL_REAL_FACT', '外部现实信息（独立于小镇）'], ['UNVERIFIED_HEARSAY', '口头听闻（待核证）']]))
      + field('标题', input('title', 120, '新闻或来源的标题'))
      + field('内容简述', input('summary', 300, '简单说说发生了什么'))
      + field('出处', input('source_ref', 240, '网址、书名或备注'))
      + field('来源类型', select('source_kind', Object.entries(SOURCE_KIND_LABELS)))
      + field('可信度', select('trust_tier', ['TRUSTED_REFERENCE', 'PRIMARY_RECORD', 'UNVERIFIED_HEARSAY'].map((k) => [k, TRUST_TIER_LABELS[k]])))
      + '</div><div class="v02-hux-actions">' + button('news', '分享这条现实新闻') + button('source', '仅登记外部来源') + '</div></div>';
  }

  // "时长未记", "1 分 5 秒", "2 分钟", "12.5 秒".
  function durationText(seconds) {
    const n = typeof seconds === 'number' ? seconds : NaN;
    if (!Number.isFinite(n) || n <= 0) return '时长未记';
    if (n >= 60) {
      let minutes = Math.floor(n / 60);
      let rest = Math.round(n - minutes * 60);
      if (rest === 60) {
        minutes += 1;
        rest = 0;
      }
      return rest ? minutes + ' 分 ' + rest + ' 秒' : minutes + ' 分钟';
    }
    return String(Math.round(n * 10) / 10) + ' 秒';
  }

  function audioSection(notes, count, unavailable) {
    const body = listBody(notes, unavailable, '声音便笺模块暂未连接，当前保持诚实留白。', '还没有留下声音便笺；可以记一段环境声或本地语音备忘，不上传原音频，也不编造转写文字。', 6, (note) => {
      const side = text(note.author_side).toLowerCase();
      const author = side === 'partner' ? '我留的' : side === 'subject' ? companionName() + ' 留的' : '';
      const ambience = text(note.ambient_tag_cn);
      const facts = [durationText(note.duration_seconds), labelOf(AUDIO_FORMAT_LABELS, note.audio_format, '语音便笺'),
        labelOf(AUDIO_SOURCE_LABELS, note.source_kind, '环境声随记'), ambience ? '氛围：' + ambience : '', author].filter(Boolean);
      const transcript = text(note.transcript_cn);
      const status = text(note.transcript_status) || 'UNAVAILABLE_LOCAL_ASR';
      const supplied = status.toUpperCase() === 'USER_SUPPLIED';
      return row(firstText(note, ['title_cn', 'title']) || '一段声音便笺', [facts.join(' · '), transcript ? '文字便记：' + transcript : ''],
        pill(labelOf(TRANSCRIPT_STATUS_LABELS, status, TRANSCRIPT_STATUS_LABELS.UNAVAILABLE_LOCAL_ASR), supplied ? '' : WARN));
    });
    return section('声音便笺留痕', pill('共 ' + (unavailable ? 0 : count) + ' 条 · 仅本地留痕'), body + audioForm());
  }

  const FILE_HINT = '未选本地文件时可直接手动填写保存';

  function audioForm() {
    return '<div class="v02-wb-box" data-wb-form="audio">'
      + '<input type="file" accept="audio/*" class="v02-hux-input" data-wb-field="audio_file">'
      + '<div class="v02-wb-muted" data-wb-audio-hint>' + esc(FILE_HINT) + '</div>'
      + '<div class="v02-wb-grid">'
      + field('标题', input('audio_title', 80, '例如：傍晚的海浪'))
      + field('时长（秒）', '<input class="v02-hux-input" data-wb-field="duration" type="number" min="0.5" max="600" step="0.5" value="15">')
      + field('格式', select('audio_format', ['voice_memo', 'wav', 'mp3', 'm4a', 'ogg', 'webm'].map((k) => [k, AUDIO_FORMAT_LABELS[k]])))
      + field('来源', select('source_kind', ['ambient_memo', 'local_file', 'mic_capture'].map((k) => [k, AUDIO_SOURCE_LABELS[k]])))
      + field('氛围标签', input('ambient_tag', 40, '选填'))
      + field('文字便记', input('transcript', 240, '选填，不会自动转写'))
      + '</div>' + button('audio', '保存声音便笺') + '</div>';
  }

  function drawNews(worldReply, crossReply) {
    const worldDown = isUnavailable(worldReply);
    const crossDown = isUnavailable(crossReply);
    const world = worldDown ? {} : payloadOf(worldReply, WORLD_ENDPOINT);
    const cross = crossDown ? {} : payloadOf(crossReply, CROSSMODAL_ENDPOINT);
    const notes = firstList(cross, ['audio_notes']);
    const count = typeof cross.audio_note_count === 'number' && Number.isFinite(cross.audio_note_count) ? cross.audio_note_count : notes.length;
    return cardHead('现实新闻与小镇故事严格分层', worldDown, '现实与虚构不混写')
      + layersSection(world, worldDown)
      + sourcesSection(firstList(world, ['fact_sources']), worldDown)
      + '<section class="v02-wb-section">' + newsForm() + '</section>'
      + audioSection(notes, count, crossDown);
  }

  // ---- the audio file, read in the page ------------------------------------------------------

  async function sha256Hex(file) {
    const subtle = root.crypto && root.crypto.subtle;
    if (!subtle || typeof subtle.digest !== 'function' || typeof file.arrayBuffer !== 'function') return '';
    try {
      const digest = await subtle.digest('SHA-256', await file.arrayBuffer());
      return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
    } catch (_) {
      return '';
    }
  }

  const clampDuration = (seconds) => Math.min(600, Math.max(0.5, Math.round(seconds * 10) / 10));

  // The duration from the audio's metadata (rounded to 0.1 s, clamped to 0.5..600), or null when it
  // cannot be read within the limit. The object URL is revoked either way.
  function audioDuration(file) {
    const url = root.URL && typeof root.URL.createObjectURL === 'function' ? root.URL.createObjectURL(file) : '';
    if (!url) return Promise.resolve(null);
    return new Promise((resolve) => {
      const audio = root.document.createElement('audio');
      let timer = 0;
      const finish = (value) => {
        clearTimeout(timer);
        audio.removeAttribute('src');
        try {
          audio.load();
        } catch (_) { /* nothing left to release */ }
        root.URL.revokeObjectURL(url);
        resolve(value);
      };
      timer = setTimeout(() => finish(null), AUDIO_METADATA_LIMIT_MS);
      audio.addEventListener('loadedmetadata', () => {
        const d = audio.duration;
        finish(Number.isFinite(d) && d > 0 ? clampDuration(d) : null);
      }, { once: true });
      audio.addEventListener('error', () => finish(null), { once: true });
      audio.preload = 'metadata';
      audio.src = url;
    });
  }

  const AUDIO_EXTENSIONS = ['wav', 'ogg', 'mp3', 'm4a', 'webm'];

  async function chooseAudioFile(form) {
    const picker = form.querySelector('[data-wb-field="audio_file"]');
    const hint = form.querySelector('[data-wb-audio-hint]');
    const file = picker && picker.files && picker.files[0];
    form.dataset.wbSha256 = '';
    const choice = String(Number(form.dataset.wbChoice || 0) + 1);
    form.dataset.wbChoice = choice;
    if (!file) {
      hint.textContent = FILE_HINT;
      return;
    }
    const name = String(file.name || '');
    const dot = name.lastIndexOf('.');
    const stem = dot > 0 ? name.slice(0, dot) : name;
    const extension = dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
    const title = form.querySelector('[data-wb-field="audio_title"]');
    if (!title.value.trim()) title.value = cutChars(stem, 80);
    form.querySelector('[data-wb-field="audio_format"]').value = AUDIO_EXTENSIONS.includes(extension) ? extension : 'voice_memo';
    form.querySelector('[data-wb-field="source_kind"]').value = 'local_file';
    hint.textContent = '正在本地读取音频时长与指纹，不上传原文件...';
    const [digest, seconds] = await Promise.all([sha256Hex(file), audioDuration(file)]);
    if (form.dataset.wbChoice !== choice) return;
    form.dataset.wbSha256 = digest;
    if (seconds != null) form.querySelector('[data-wb-field="duration"]').value = String(seconds);
    const known = [seconds != null ? '时长 ' + durationText(seconds) : '', digest ? '本地指纹已算好' : ''].filter(Boolean);
    hint.textContent = known.length ? '已就地读取：' + known.join(' · ') + '（不上传原音频）' : '已选本地文件，可手动核对时长后保存（不上传原音频）';
  }

  function saveAudioNote(btn, form, redraw) {
    const title = valueOf(form, 'audio_title');
    if (!title) {
      toast('请先给这段声音便笺起个标题', 'warn');
      return null;
    }
    const raw = valueOf(form, 'duration');
    const seconds = raw === '' ? NaN : Number(raw);
    if (!Number.isFinite(seconds) || seconds < 0.5 || seconds > 600) {
      toast('时长请填在 0.5 到 600 秒之间', 'warn');
      return null;
    }
    const payload = {
      action: 'ingest_audio_note',
      title_cn: title,
      duration_seconds: seconds,
      audio_format: valueOf(form, 'audio_format'),
      source_kind: valueOf(form, 'source_kind'),
      shared: true,
    };
    const digest = String(form.dataset.wbSha256 || '');
    if (/^[0-9a-fA-F]{64}$/.test(digest)) payload.sha256_hex = digest.toLowerCase();
    const ambience = valueOf(form, 'ambient_tag');
    if (ambience) payload.ambient_tag_cn = ambience;
    const transcript = valueOf(form, 'transcript');
    if (transcript) payload.transcript_cn = transcript;
    return runAction(btn, CROSSMODAL_ENDPOINT, payload, '已把这段声音便笺留在本地档案', '保存声音便笺未完成', redraw);
  }

  function bindNews(host) {
    const redraw = () => renderNewsLayeringCard(host);
    onAct(host, 'news', (btn) => {
      const form = btn.closest('[data-wb-form]');
      const title = valueOf(form, 'title');
      const summary = valueOf(form, 'summary');
      const layer = valueOf(form, 'layer');
      const sourceRef = valueOf(form, 'source_ref');
      if (!title || !summary) {
        toast('请先写好新闻标题和内容简述', 'warn');
        return null;
      }
      if (layer === 'EXTERNAL_REAL_FACT' && !sourceRef) {
        toast(REASON_LABELS.MISSING_FACT_SOURCE, 'warn');
        return null;
      }
      const payload = { action: 'record_layered_news_item', layer, title_cn: title, summary_cn: summary };
      if (sourceRef) payload.source_ref = sourceRef;
      return runAction(btn, WORLD_ENDPOINT, payload, '已按分层记下这条外部信息', '记录外部信息未完成', redraw);
    });
    onAct(host, 'source', (btn) => {
      const form = btn.closest('[data-wb-form]');
      const title = valueOf(form, 'title');
      const sourceRef = valueOf(form, 'source_ref');
      if (!title || !sourceRef) {
        toast('登记外部来源请填好标题和出处（网址、书名或备注）', 'warn');
        return null;
      }
      return runAction(btn, WORLD_ENDPOINT, {
        action: 'register_external_fact_source', title_cn: title, source_kind: valueOf(form, 'source_kind'),
        source_ref: sourceRef, trust_tier: valueOf(form, 'trust_tier'),
      }, '已把这条外部来源登记进参考目录', '登记外部来源未完成', redraw);
    });
    const audio = host.querySelector('[data-wb-form="audio"]');
    if (audio) {
      audio.querySelector('[data-wb-field="audio_file"]').addEventListener('change', () => {
        chooseAudioFile(audio).catch((err) => console.warn('velkin: audio file:', err));
      });
    }
    onAct(host, 'audio', (btn) => saveAudioNote(btn, btn.closest('[data-wb-form]'), redraw));
  }

  async function renderNewsLayeringCard(host) {
    const replies = await drawCard(host, {
      name: 'news',
      placeholder: '正在读取小镇故事、外部现实新闻分层与声音便笺...',
      endpoints: [WORLD_ENDPOINT, CROSSMODAL_ENDPOINT],
      draw: drawNews,
      bind: bindNews,
    });
    return replies ? replies[0] : null;
  }

  // ---- the carrier, lineage and device card ---------------------------------------------------
  // renderCarrierLineageAndDeviceCard (and its alias renderLineageAndDeviceCard) joins the closure
  // here, drawn through drawCard with the frame above. Until then refreshAll passes its hosts by.

  // ---- visibility and refreshing ------------------------------------------------------------

  function isVisible(host) {
    if (!host.isConnected) return false;
    const page = host.closest('.page');
    if (page && !page.classList.contains('on')) return false;
    if (host.closest('.fold-box:not(.open), .more-wrap:not(.open)')) return false;
    const phone = host.closest('#v05PocketPhoneModal');
    if (phone && !phone.classList.contains('open')) return false;
    const her = host.closest('#page-her');
    if (her && her.classList.contains('v05-stage-mode') && !host.closest('.v05-stage-shell, .v05-pocket-phone, .v05-keep-in-stage')) return false;
    if (host.offsetParent === null) return false;
    const style = root.getComputedStyle(host);
    return style.display !== 'none' && style.visibility !== 'hidden';
  }

  // Hosts in drawing order with the member that draws each; a member not in the object yet (the
  // lineage card) leaves its hosts alone.
  const HOSTS = [
    ['v02WaveBEcologyHost', 'renderEcologyGrowthCard'],
    ['v02WaveBNewsHost', 'renderNewsLayeringCard'],
    ['v02WaveBLineageDeviceHost', 'renderCarrierLineageAndDeviceCard'],
    ['v02WaveBPhoneEcologyHost', 'renderEcologyGrowthCard'],
    ['v02WaveBPhoneNewsHost', 'renderNewsLayeringCard'],
    ['v02WaveBPhoneLineageDeviceHost', 'renderCarrierLineageAndDeviceCard'],
  ];

  async function refreshAll(options) {
    const force = isObject(options) && options.force === true;
    if (force) invalidateCache();
    const runs = [];
    for (const [id, member] of HOSTS) {
      const host = root.document ? root.document.getElementById(id) : null;
      const render = api[member];
      if (!host || typeof render !== 'function' || (!force && !isVisible(host))) continue;
      runs.push(Promise.resolve().then(() => render(host)).catch((err) => console.warn('velkin: wave-B card:', err)));
    }
    await Promise.all(runs);
  }

  const api = {
    VERSION,
    ECO_ENDPOINT,
    WORLD_ENDPOINT,
    RUNTIME_ENDPOINT,
    CROSSMODAL_ENDPOINT,
    HONEST_ENDPOINT,
    REASON_LABELS,
    fetchJSON,
    postJSON,
    formatFailure,
    renderEcologyGrowthCard,
    renderNewsLayeringCard,
    invalidateCache,
    refreshAll,
  };

  root.VelkinV02WaveB = api;
  if (typeof module === 'object' && module && module.exports) module.exports = api;

  const firstRefresh = () => refreshAll().catch((err) => console.warn('velkin: wave-B cards:', err));
  if (root.document) {
    if (root.document.readyState === 'loading') root.document.addEventListener('DOMContentLoaded', firstRefresh, { once: true });
    else firstRefresh();
  }
})(typeof window !== 'undefined' ? window : globalThis);
