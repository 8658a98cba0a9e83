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
  const { charsUpTo, codeWord, companionName, esc, firstString, isRecord, jgetAnswer, jpostAnswer, scopeWord, showToast, stringText, v04AsArray } = VelkinKit;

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

  // A permission scope ("calendar_write") in words; "这项权限" when the page does not know it.
  function scopeLabel(scope) {
    return scopeWord(scope, '这项权限');
  }

  // ---- values of replies (a member of the wrong type counts as missing) ----------------------

  // The members that hold a reply's list when it is an object (see v04AsArray).
  const LIST_MEMBERS = ['items', 'entries', 'list'];

  // The first of the keys that holds a list (by v04AsArray), else an empty list.
  function firstList(obj, keys) {
    if (!isRecord(obj)) return [];
    for (const key of keys) {
      if (obj[key] != null) {
        const list = v04AsArray(obj[key], LIST_MEMBERS);
        if (list.length || Array.isArray(obj[key]) || isRecord(obj[key])) return list;
      }
    }
    return [];
  }

  function isUnavailable(reply) {
    if (!isRecord(reply)) return true;
    if (reply.unavailable === true || reply.ok === false) return true;
    if (typeof reply.status === 'string' && reply.status.toLowerCase() === 'unavailable') return true;
    return reply.supported === false && reply.ok !== true;
  }

  // The reply's object data, else its object under the route's kind key, else the reply itself.
  function payloadOf(reply, endpoint) {
    if (!isRecord(reply)) return {};
    if (isRecord(reply.data)) return reply.data;
    const kind = KIND_KEYS[endpoint];
    if (kind && isRecord(reply[kind])) return reply[kind];
    return reply;
  }

  // ---- page services ------------------------------------------------------------------------

  function toast(message, kind) {
    if (typeof showToast === 'function') {
      try {
        showToast(message, kind);
      } catch (_) { /* a toast is never worth a failed action */ }
    }
  }

  const honestModule = () => (isRecord(root.__velkinV02HonestUX) ? root.__velkinV02HonestUX : null);

  // ---- reading ------------------------------------------------------------------------------

  // endpoint -> { reply, at }, and endpoint -> the promise of the read in flight.
  const cache = new Map();
  const inFlight = new Map();
  // Set by a post to the runtime or honest route: the next honest read asks the honest module
  // for a fresh document, so its own cache cannot answer with what the post just changed.
  let honestStale = false;

  const UNREACHABLE_READ = () => ({ ok: false, unavailable: true, status: 'unavailable', reason: '暂未连接到上游服务' });

  async function getEndpoint(endpoint) {
    let answer;
    try {
      answer = await jgetAnswer(endpoint);
    } catch (_) {
      return UNREACHABLE_READ();
    }
    const body = answer.reply;
    if (body) {
      if (!answer.ok && body.ok !== false) body.ok = false;
      return body;
    }
    const failed = { ok: false, status: 'unavailable', reason: '状态读取未完成' };
    if (answer.status >= 500 || answer.status === 404) failed.unavailable = true;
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
    let answer;
    try {
      answer = await jpostAnswer(endpoint, isRecord(payload) ? payload : {});
    } catch (_) {
      return UNREACHABLE_POST();
    }
    const reply = answer.reply;
    if (reply) {
      if (!answer.ok) {
        if (reply.ok !== false) reply.ok = false;
        reply.http_status = answer.status;
      }
      return reply;
    }
    const code = answer.status === 403 ? 'HTTP_403' : answer.status === 409 ? 'HTTP_409' : 'UPSTREAM_REJECTED';
    return { ok: false, http_status: answer.status, reason_code: code, reason: '服务未能完成保存' };
  }

  // ---- failure texts ------------------------------------------------------------------------

  const CJK = /[\u3400-\u9fff\uf900-\ufaff]/;
  const LATIN_RUN = /[A-Za-z_]{3,}/;

  function formatFailure(reply, fallback) {
    const r = isRecord(reply) ? reply : {};
    const code = firstString(r, ['reason_code', 'reason', 'error_code', 'error']);
    const known = code ? labelOf(REASON_LABELS, code, '') : '';
    if (known) return known;
    const status = Number(r.http_status != null ? r.http_status : r.status_code);
    if (status === 403) return REASON_LABELS.HTTP_403;
    if (status === 409) return REASON_LABELS.HTTP_409;
    const reason = stringText(r.reason);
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
    // the shared input's flex basis is a width in rows; in a field's column it stays one line high
    '.v02-wb-mini-field > .v02-hux-input { flex: 0 0 auto; }',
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

  const button = (act, label, extra, cls) => '<button type="button" class="v02-hux-btn' + (cls ? ' ' + cls : '') + '" data-wb-act="' + act + '"'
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
    if (isRecord(reply) && reply.ok === true) {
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
      const id = firstString(obs, ['observation_id', 'id']) || 'obs_' + (i + 1);
      const title = firstString(obs, ['item_label_cn', 'object_name_cn', 'spot_cn', 'title_cn']) || '屋里一处细微变化';
      const note = firstString(obs, ['partner_note_cn', 'ack_note_cn']);
      const detail = (firstString(obs, ['observation_cn', 'detail_cn', 'summary_cn', 'note_cn']) || '留意到和平常位置不太一样')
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
      const title = firstString(idea, ['idea_title_cn', 'title_cn', 'idea_cn', 'prompt_cn', 'summary_cn']) || '一个轻轻冒出的新念头';
      const origin = firstString(idea, ['why_now_cn', 'origin_cn', 'memory_hint_cn', 'source_memory_cn', 'theme_cn']);
      return row(title, [origin ? '缘起：' + origin : ''], pill('零负担 · 无催促'));
    });
    return section('回忆冒出的新念头', pill('无打卡压力'), body);
  }

  const DEFAULT_CHAIN = ['reading', 'inquiry', 'craft', 'share'];

  function chainHtml(steps) {
    return '<div class="v02-wb-chain">' + steps.map((step) => pill(step)).join('<span class="v02-wb-arrow">-&gt;</span>') + '</div>';
  }

  function stepLabel(step) {
    const code = isRecord(step) ? firstString(step, ['label_cn', 'title_cn', 'step_kind', 'kind', 'linked_kind', 'step']) : stringText(step);
    return code ? codeWord(code, LINKED_KIND_LABELS, { fallback: '环节' }) : '环节';
  }

  function chainsSection(chains, sparks, unavailable) {
    let body;
    if (!chains.length) body = muted(unavailable ? '暂未读取到活动串联记录。' : '还没有串成链条的近期活动；平时看书、查证、动手做点小东西、再顺手分享，会自然连起来。');
    else {
      body = chains.slice(0, 5).map((chain) => {
        const title = firstString(chain, ['theme_cn', 'title_cn', 'chain_title_cn']) || '日常自然串联';
        const steps = firstList(chain, ['steps', 'links', 'step_kinds_path', 'stages']);
        const labels = (steps.length ? steps : DEFAULT_CHAIN).map(stepLabel);
        const next = firstString(chain, ['suggested_next_step_cn', 'next_step_cn']);
        return '<div class="v02-hux-row"><div class="v02-hux-row-main"><div class="v02-hux-row-title">' + esc(title) + '</div>'
          + chainHtml(labels) + (next ? line('顺手下一步参考：' + next) : '') + '</div></div>';
      }).join('');
    }
    body += sparks.slice(0, 4).map((spark) => {
      const kind = firstString(spark, ['linked_kind']);
      return row(firstString(spark, ['theme_cn', 'title_cn']) || '轻松灵感', [firstString(spark, ['spark_text_cn', 'text_cn', 'note_cn'])],
        kind ? pill('联动 · ' + codeWord(kind, LINKED_KIND_LABELS, { fallback: '日常环节' })) : pill('伴侣轻灵感'));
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
      const domain = firstString(evo, ['domain', 'domain_cn', 'craft_cn', 'practice_cn', 'title_cn']) || '日常手艺';
      const before = firstString(evo, ['before_criterion_cn', 'previous_standard_cn', 'before_cn', 'old_criterion_cn']) || '以前看重的标准';
      const after = firstString(evo, ['after_criterion_cn', 'current_standard_cn', 'after_cn', 'new_criterion_cn']) || '现在更在意的地方';
      const why = firstString(evo, ['distinction_note_cn', 'trigger_cn', 'reason_cn', 'note_cn']);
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
    const layered = isRecord(data.layered_news) ? data.layered_news : data;
    return NEWS_LAYERS.map((layer) => {
      const inLayered = firstList(layered, [layer.key]);
      const items = inLayered.length ? inLayered : firstList(data, [layer.key]);
      const body = listBody(items, unavailable, '世界分层模块暂未连接，当前保持诚实留白。', layer.none, 5, (item) => {
        const source = firstString(item, ['source_ref', 'source_title_cn', 'place_cn']);
        return row(firstString(item, ['headline_cn', 'title_cn', 'title']) || '一条消息',
          [firstString(item, ['summary_cn', 'summary', 'body_cn']), source ? '出处：' + source : ''], pill(layer.badge, layer.tone));
      });
      return section(layer.title, pill(layer.badge, layer.tone), body);
    }).join('');
  }

  function sourcesSection(sources, unavailable) {
    const body = listBody(sources, unavailable, '暂未读取到外部信息来源名录。', '还没有登记常用外部来源（文章、书目、网页或订阅源）。', 6,
      (source) => row(firstString(source, ['title_cn', 'title']) || '外部来源', [stringText(source.source_ref)],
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
      const side = stringText(note.author_side).toLowerCase();
      const author = side === 'partner' ? '我留的' : side === 'subject' ? companionName() + ' 留的' : '';
      const ambience = stringText(note.ambient_tag_cn);
      const facts = [durationText(note.duration_seconds), labelOf(AUDIO_FORMAT_LABELS, note.audio_format, '语音便笺'),
        labelOf(AUDIO_SOURCE_LABELS, note.source_kind, '环境声随记'), ambience ? '氛围：' + ambience : '', author].filter(Boolean);
      const transcript = stringText(note.transcript_cn);
      const status = stringText(note.transcript_status) || 'UNAVAILABLE_LOCAL_ASR';
      const supplied = status.toUpperCase() === 'USER_SUPPLIED';
      return row(firstString(note, ['title_cn', 'title']) || '一段声音便笺', [facts.join(' · '), transcript ? '文字便记：' + transcript : ''],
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
    if (!title.value.trim()) title.value = charsUpTo(stem, 80);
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

  const CARRIER_KIND_LABELS = {
    desktop_gui: '桌面完整版', pocket_web: '轻网页随身版', headless_cli: '纯文字无界面', mobile_bridge: '手机桥接端',
  };
  const ADAPTATION_LABELS = {
    NO_VISUAL_PREVIEW: '无画面预览适配', NO_AUDIO_OUTPUT: '无声景输出适配', NO_DESK_STAGE: '轻量无舞台适配',
    NO_CAMERA_INPUT: '无镜头输入适配', FULL_DESKTOP_CARRIER: '桌面完整感官',
  };
  const BUDGET_MODE_LABELS = {
    NORMAL: '正常充裕', REDUCED: '轻度节流小步', LOW_BUDGET: '省电保底小步', LOW_BUDGET_CONSERVATION: '省电保底小步',
    CONSERVATION: '省电保底小步', DORMANT: '安静休眠（醒来不补假日记）', DORMANT_NO_COGNITION: '安静休眠（醒来不补假日记）',
  };
  const OBSERVABILITY_LABELS = {
    QUIET_EVENTLESS_DAY: '风平浪静', INTENTIONAL_REST_RECOVERY: '正在休息恢复', PENDING_UNKNOWN_SUSPENDED: '有事待核对',
    STALLED: '运行卡顿需关注', STALLED_NEEDS_ATTENTION: '运行卡顿需关注',
  };
  const BUDGET_SLOT_LABELS = {
    morning: '清晨段', afternoon: '午后段', evening: '傍晚段', night: '夜间段', dawn: '清晨段', day: '白昼段', dusk: '黄昏段',
  };
  const MESSAGE_STATUS_LABELS = { QUEUED: '排队等待中', ACKNOWLEDGED: '已收到', CANCELLED: '已取消' };
  const RETIREMENT_LABELS = { ACTIVE: '活跃运行中', PENDING_CONFIRMATION: '待二次确认', RETIRED_ARCHIVE_SEALED: '已温和封存' };

  // The flags sent with a carrier switch.
  const CARRIER_PRESETS = [
    { kind: 'desktop_gui', visual_preview: true, audio_output: true, desk_stage: true, camera_input: false },
    { kind: 'pocket_web', visual_preview: true, audio_output: false, desk_stage: false, camera_input: false },
    { kind: 'headless_cli', visual_preview: false, audio_output: false, desk_stage: false, camera_input: false },
  ];
  const PENDING_CLASSES = ['PENDING_UNKNOWN_SUSPENDED', 'STALLED', 'STALLED_NEEDS_ATTENTION'];
  const QUIET_HOURS = /^([01][0-9]|2[0-3]):[0-5][0-9]$/;
  const DEFAULT_PHRASE = '确认温和封存归档';
  const MANIFEST_COUNTS = [
    ['memories_count', '回忆记录'], ['memory_count', '回忆记录'], ['keepsakes_count', '珍藏信物'], ['keepsake_count', '珍藏信物'],
    ['skills_count', '手艺条目'], ['skill_count', '手艺条目'], ['works_count', '作品草稿'], ['audio_notes_count', '声音便笺'],
    ['total_items', '档案总条目'],
  ];

  const isNumber = (v) => typeof v === 'number' && Number.isFinite(v);
  const numberOr = (v, fallback) => (isNumber(v) ? v : fallback);
  const objectAt = (obj, key) => (isRecord(obj) && isRecord(obj[key]) ? obj[key] : {});
  const upperWord = (v, fallback) => (stringText(v) || fallback).toUpperCase();
  const carrierLabel = (kind) => labelOf(CARRIER_KIND_LABELS, kind, CARRIER_KIND_LABELS.desktop_gui);
  const inRange = (v, low, high) => Number.isInteger(v) && v >= low && v <= high;

  // "2026-12-15T09:40:00+08:00" -> "2026-12-15 09:40"; a bare date stays a date; other text is cut
  // to 24 characters.
  function formatShortTime(value) {
    const t = stringText(value);
    if (!t) return '';
    const stamp = /^(\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2})/.exec(t);
    if (stamp) return stamp[1] + ' ' + stamp[2];
    if (/^\d{4}-\d{2}-\d{2}/.test(t)) return t.slice(0, 10);
    return charsUpTo(t, 24);
  }

  // The manifest's summary, then each count it holds as a number, joined by " · ".
  function formatArchiveManifestCN(manifest) {
    if (!isRecord(manifest)) return '';
    const parts = [stringText(manifest.summary_cn)];
    for (const [key, label] of MANIFEST_COUNTS) if (isNumber(manifest[key])) parts.push(label + ' ' + manifest[key] + ' 项');
    return parts.filter(Boolean).join(' · ');
  }

  const box = (title, body, attrs) => '<div class="v02-wb-box"' + (attrs || '') + '><div class="v02-wb-sec-title">' + esc(title)
    + '</div>' + body + '</div>';

  // A. carrier presets and the habits adapted to the current one.
  function carrierRecord(lineage) {
    return isRecord(lineage.carrier_adaptation) ? lineage.carrier_adaptation : objectAt(lineage, 'carrier_profile');
  }

  function carrierSection(lineage, down) {
    const record = carrierRecord(lineage);
    const kind = (stringText(record.carrier_kind) || 'desktop_gui').toLowerCase();
    const label = carrierLabel(kind);
    const switches = '<div class="v02-hux-actions">' + CARRIER_PRESETS.map((preset) => {
      const current = !down && preset.kind === kind;
      return button('carrier', carrierLabel(preset.kind), ' data-wb-carrier="' + preset.kind + '"' + (current ? ' aria-pressed="true"' : ''),
        current ? 'v02-wb-btn-active' : '');
    }).join('') + '</div>';
    const adaptations = firstList(record, ['active_adaptations', 'habit_adaptations']);
    const items = adaptations.length ? adaptations : firstList(lineage, ['active_adaptations']);
    const body = listBody(items, down, '多载体适配模块暂未连接，稍后可切换当前终端体验。',
      '当前按「' + label + '」的自然习惯陪伴，暂无额外改动项。', 6, (item) => {
        if (typeof item === 'string') return row(item, []);
        const title = firstString(item, ['habit_cn', 'title_cn', 'domain_cn']) || labelOf(ADAPTATION_LABELS, item.code, '习惯调整');
        const advice = firstString(item, ['habit_adjustment_cn', 'adaptation_cn', 'advice_cn', 'summary_cn', 'detail_cn']) || '按当前设备条件顺手调整';
        return row(title, [advice], pill('实时适配'));
      });
    return section('多载体感官与习惯适配', '', switches + body);
  }

  // B. the long-term bodily history.
  function bodySection(items, down) {
    const body = listBody(items, down, '身体状态长期历程模块暂未连接。', '暂无身体历程记录。', 6, (entry) => {
      const title = firstString(entry, ['period_label', 'title_cn', 'stage_cn', 'state_cn', 'summary_cn']) || '一段身体状态记录';
      const comfort = firstString(entry, ['comfort_summary_cn', 'summary_cn']);
      const rest = firstString(entry, ['rest_adjustment_cn', 'detail_cn', 'note_cn', 'recovery_cn', 'aftermath_cn']);
      const detail = [comfort !== title ? comfort : '', rest !== comfort ? rest : ''].filter(Boolean).join(' · ');
      const tag = stringText(entry.illness_or_strain_tag);
      const when = formatShortTime(firstString(entry, ['recorded_at', 'observed_at', 'date']));
      return row(title, [detail], (tag ? pill(tag, WARN) : '') + (when ? pill(when) : ''));
    });
    return section('身体状态长期历程', pill('共 ' + (down ? 0 : items.length) + ' 条'), body);
  }

  // C. the backup guard, meaning versions with the partner's notes and form, and branches.
  function meaningRow(version) {
    const subject = firstString(version, ['subject_title_cn', 'title_cn', 'subject_ref']) || '一件旧物或往事';
    const current = firstString(version, ['current_meaning_cn', 'meaning_cn', 'note_cn', 'summary_cn']) || '有了新的理解';
    const previous = firstString(version, ['previous_meaning_cn', 'earlier_meaning_cn']);
    let badge = '意义演变';
    if (isNumber(version.version_num) || stringText(version.version_num)) badge = '第 ' + version.version_num + ' 版';
    else {
      const named = ['version_label', 'version_no', 'version'].map((key) => version[key]).find((v) => isNumber(v) || stringText(v));
      if (named != null) badge = '版本 ' + named;
    }
    return row(subject, [previous ? previous + ' -> ' + current : current], pill(badge));
  }

  function lineageSection(lineage, down) {
    const guard = objectAt(lineage, 'backup_restore_guard');
    const guardText = down ? '备份核对模块暂未连接，当前保持诚实留白。'
      : firstString(guard, ['plain_status_cn', 'status_cn']) || '备份与恢复均如实留痕，绝不把回档伪装成一切未曾发生。';
    const versions = firstList(lineage, ['meaning_versions']);
    const notes = firstList(lineage, ['partner_meaning_notes']).filter((note) => firstString(note, ['note_cn', 'summary_cn']));
    let meanings;
    if (down) meanings = muted('暂未读取到意义版本记录。');
    else if (!versions.length && !notes.length) meanings = muted('还没有记下旧物或记忆的新旧意义版本；可以顺手留一条自己的当下随记。');
    else {
      meanings = versions.slice(0, 5).map(meaningRow).join('') + notes.slice(0, 4).map((note) => row(
        firstString(note, ['subject_title_cn', 'title_cn']) || '我的意义随记', [firstString(note, ['note_cn', 'summary_cn'])], pill('我的随记'))).join('');
    }
    const form = '<div class="v02-wb-box" data-wb-form="meaning"><div class="v02-wb-sec-title">留一条我的意义随记</div>'
      + line('你的随记会和 ' + companionName() + ' 自己的理解并排保存，不会替换原先的理解', 'v02-wb-muted')
      + '<div class="v02-wb-grid">' + field('物件或往事', input('meaning_subject', 120, '例如：窗台上的贝壳'))
      + field('我的意义随记', input('meaning_note', 240, '它现在对我意味着什么')) + '</div>'
      + button('meaning', '留一条我的意义随记') + '</div>';
    const branches = listBody(firstList(lineage, ['lineage_branches']), down, '暂未读取到分叉谱系记录。',
      '当前为单一连续谱系；若未来从某份备份分出另一段生活，会明确标注共有起点、各自独立生活。', 5, (branch) => row(
        firstString(branch, ['branch_label_cn', 'title_cn', 'branch_id']) || '独立分支',
        ['起点：' + (firstString(branch, ['origin_instance_id', 'origin_anchor_cn', 'fork_point_cn', 'shared_origin_cn']) || '共有起始备份')
          + ' · ' + (firstString(branch, ['reason_cn', 'independence_note_cn', 'summary_cn', 'note_cn']) || '此后各自独立经历，不强行合并')],
        pill('共有起点·各自独立生活')));
    return section('备份防改历史 · 意义版本 · 分叉谱系', pill('共有起点·各自独立生活'),
      box('备份恢复诚实守门', line(guardText)) + meanings + form + branches);
  }

  // D. device hand-over, low-budget survival and the workbench summary.
  function deviceText(runtime, down) {
    if (down) return '设备接力状态暂未连接。';
    const presence = objectAt(runtime, 'device_presence');
    let name = stringText(presence.active_device_label)
      || firstString(objectAt(presence, 'active_device'), ['label_cn', 'device_name', 'device_id']) || stringText(presence.active_device_id);
    if (('lease_active' in presence || 'lease_expired' in presence)
      && !(presence.lease_active === true && presence.lease_expired !== true)) name = '';
    const guarded = 'epoch_guard_enforced' in presence ? presence.epoch_guard_enforced !== false : presence.epoch_guarded !== false;
    return '当前活跃设备：' + (name || '当前暂无独占接力设备（随时可平稳接手）') + ' · 接力轮次 第 ' + numberOr(presence.lease_epoch, 0) + ' 轮'
      + (guarded ? ' · 已开启防旧端误覆盖' : '');
  }

  function survivalText(honest, down) {
    if (down) return '省电保底状态暂未连接。';
    const survival = objectAt(honest, 'budget_survival');
    const mode = upperWord(stringText(survival.mode) || stringText(survival.runtime_mode), 'NORMAL');
    const preserved = objectAt(survival, 'preserved_survival_state');
    // The list inside the preserved state when it holds one, else the survival object's own.
    const preservedList = (inner, outer) => (Array.isArray(preserved[inner]) || isRecord(preserved[inner])
      ? v04AsArray(preserved[inner], LIST_MEMBERS) : firstList(survival, [outer]));
    const checkpoints = preservedList('activity_checkpoints', 'preserved_checkpoints');
    const commitments = preservedList('pending_commitments', 'preserved_commitments');
    const guarantees = [
      survival.allow_commitment_fulfillment === false ? '' : '重要约定照常守住',
      survival.allow_essential_reconciliation === false ? '' : '工作区断点继续保留',
      survival.allow_deletion_enforcement === false ? '' : '遗忘与删改照常生效',
      '保留断点 ' + checkpoints.length + ' 处',
      '守住约定 ' + commitments.length + ' 项',
    ].filter(Boolean);
    return '当前档位：' + labelOf(BUDGET_MODE_LABELS, mode, BUDGET_MODE_LABELS.NORMAL)
      + (isNumber(survival.budget_scale_pct) ? '（可用步幅 ' + survival.budget_scale_pct + '%）' : '')
      + ' · ' + (survival.excuse_fabricated === true ? '状态待复核' : '如实说明省电，不装累找借口') + ' · ' + guarantees.join(' / ');
  }

  function workbenchText(cross, crossDown, honest, honestDown) {
    if (crossDown && honestDown) return '工作台断点与色板关联模块暂未连接。';
    const applications = firstList(cross, ['work_palette_applications']);
    const conflicts = firstList(honest, ['md_conflicts', 'representations']);
    const recent = applications.slice(0, 3).map((app) => {
      const work = codeWord(firstString(app, ['work_title']), {}, { fallback: '作品草稿' });
      const hexes = Array.isArray(app.applied_hex) ? app.applied_hex.map(stringText).filter(Boolean) : [];
      const colours = hexes.length ? hexes.join(' / ') : firstString(app, ['selected_hex', 'hex']);
      return work + (colours ? '（' + colours + '）' : '');
    });
    return '色板研究 ' + firstList(cross, ['palette_studies']).length + ' 组 · 已关联作品配色 ' + applications.length + ' 处 · 工作区文档核对 '
      + conflicts.length + ' 项' + (recent.length ? ' · 最近关联：' + recent.join(' · ') : '');
  }

  function deviceSection(runtime, runtimeDown, honest, honestDown, cross, crossDown) {
    return section('设备接力与省电保底（Ch.13）', pill('如实保底 · 不装累'),
      box('设备在线接力', line(deviceText(runtime, runtimeDown)))
      + box('省电保底与承诺守护', line(survivalText(honest, honestDown)))
      + box('工作台断点与色板关联速览', line(workbenchText(cross, crossDown, honest, honestDown))));
  }

  // E. the running state and the four-slot budget.
  function observation(runtime) {
    const status = objectAt(runtime, 'observability_status');
    const cls = upperWord(status.observability_class, '');
    return { status, cls, stalled: status.stalled_flag === true };
  }

  function observationText(runtime) {
    const { status, cls, stalled } = observation(runtime);
    if (stalled) return '检测到运行节奏卡住，不会伪装成风平浪静，建议看看日志或轻点重试。';
    if (status.has_pending_unknown === true || cls === 'PENDING_UNKNOWN_SUSPENDED') return '当前还有待核对的悬停事项，等待确认后再继续推进。';
    if (status.is_intentional_rest === true || cls === 'INTENTIONAL_REST_RECOVERY') return '属于主动安静休息恢复阶段，一切正常，并非运行卡顿。';
    if (status.is_quiet_unblocked === true || cls === 'QUIET_EVENTLESS_DAY') return '今天平顺无阻塞，安安静静地过日常。';
    return '日常运行平稳，没有发现阻滞或异常。';
  }

  function quotaText(runtime) {
    const quota = objectAt(runtime, 'budget_quota_status');
    const parts = [];
    const slot = stringText(quota.active_slot);
    if (slot) {
      const label = codeWord(slot, BUDGET_SLOT_LABELS, { fallback: '当前时段' });
      if (isNumber(quota.slot_remaining) && isNumber(quota.slot_cap)) parts.push('当前时段：' + label + '（本段余量 ' + quota.slot_remaining + ' / ' + quota.slot_cap + '）');
      else parts.push('当前时段：' + label + (isNumber(quota.slot_cap) ? '（本段上限 ' + quota.slot_cap + '）' : ''));
    }
    const used = numberOr(quota.used, 0);
    if (isNumber(quota.daily_cap)) {
      const remaining = isNumber(quota.remaining) ? quota.remaining : Math.max(0, quota.daily_cap - used);
      parts.push('今日剩余 ' + remaining + ' / ' + quota.daily_cap + '（已用 ' + used + '）');
    } else parts.push(quota.present === true ? '今日已用 ' + used + ' 次' : '今日暂未产生预算消耗记录');
    if (isNumber(quota.carry_ratio)) parts.push('结余滚存 ' + Math.round(quota.carry_ratio * 100) + '%');
    if (quota.exhausted === true) parts.push('本段已用完，安静等待下时段');
    return parts.join(' · ');
  }

  function healthText(runtime) {
    const count = (obj, key) => numberOr(obj[key], 0);
    const ledger = objectAt(runtime, 'canonical_ledger_status');
    const affect = objectAt(runtime, 's07_affect_summary');
    const parts = [
      ledger.present === true ? '总账：日志 ' + count(ledger, 'journal_events') + ' 条 / 决定 ' + count(ledger, 'decisions') + ' 项'
        + (count(ledger, 'unresolved_attempts') > 0 ? '（待核收 ' + ledger.unresolved_attempts + ' 项）' : '（无悬停）') : '总账：待首次写入',
      affect.present === true ? '情绪记录：共 ' + count(affect, 'entry_count') + ' 条（活跃 ' + count(affect, 'active_count') + ' 条）' : '情绪记录：平稳留白',
    ];
    if (isRecord(runtime.representation_lease_health)) {
      const leases = runtime.representation_lease_health;
      parts.push('权限租约：有效 ' + count(leases, 'active_count') + ' / 过期 ' + count(leases, 'expired_count') + ' / 已收回 ' + count(leases, 'revoked_count'));
    }
    const tier = objectAt(runtime, 'budget_survival_status').tier;
    if (stringText(tier)) parts.push('省电层级：' + labelOf(BUDGET_MODE_LABELS, stringText(tier).toUpperCase(), BUDGET_MODE_LABELS.NORMAL));
    return parts.join(' · ');
  }

  // Leases that can still be revoked: active (any letter case) with a scope.
  function revocableLeases(runtime) {
    return firstList(objectAt(runtime, 'representation_lease_health'), ['leases'])
      .filter((lease) => isRecord(lease) && stringText(lease.status).toUpperCase() === 'ACTIVE' && stringText(lease.scope)).slice(0, 4);
  }

  function runningSection(runtime, down) {
    const { cls, stalled } = observation(runtime);
    const warn = !down && (stalled || PENDING_CLASSES.includes(cls));
    const label = down ? '暂未连接' : stalled ? '运行卡顿需关注' : labelOf(OBSERVABILITY_LABELS, cls, OBSERVABILITY_LABELS.QUIET_EVENTLESS_DAY);
    const revokes = down ? '' : revocableLeases(runtime).map((lease) => button('revoke', '收回租约：' + scopeLabel(lease.scope),
      ' data-wb-scope="' + esc(stringText(lease.scope)) + '"' + (stringText(lease.lease_id) ? ' data-wb-lease="' + esc(stringText(lease.lease_id)) + '"' : ''))).join('');
    return section('运行状态与四段预算一眼看', pill(label, warn ? WARN : ''),
      box('当前运行观察', line(down ? '运行状态接口暂未连接，当前保持诚实留白。' : observationText(runtime)))
      + box('四段节律预算余量', line(down ? '四段预算状态暂未连接。' : quotaText(runtime)))
      + box('总账、情绪与权限租约健康', line(down ? '总账、情绪与权限租约健康信息暂未连接。' : healthText(runtime))
        + (revokes ? '<div class="v02-hux-actions">' + revokes + '</div>' : '')));
  }

  // F. the day service's own restraint on reaching out, with its queue.
  function outboundSettings(runtime) {
    const o = objectAt(runtime, 'proactive_outbound');
    return {
      enabled: o.enabled === true,
      quietStart: stringText(o.quiet_start_hm) || '22:30',
      quietEnd: stringText(o.quiet_end_hm) || '07:30',
      cap: inRange(o.daily_cap, 1, 6) ? o.daily_cap : 2,
      cooldown: inRange(o.min_cooldown_minutes, 30, 1440) ? o.min_cooldown_minutes : 180,
      sent: numberOr(o.sent_today_count, 0),
      last: formatShortTime(o.last_sent_at),
      queue: firstList(o, ['pending_queue']),
    };
  }

  function queueRow(message, i) {
    const id = firstString(message, ['message_id', 'id']) || 'msg_' + (i + 1);
    const status = upperWord(message.status, 'QUEUED');
    const queued = status === 'QUEUED';
    const when = formatShortTime(message.created_at);
    const reason = stringText(message.reason_cn);
    const buttons = queued ? '<div class="v02-hux-actions" data-wb-message="' + esc(id) + '">'
      + button('queue', '收到了', ' data-wb-decision="acknowledge"') + button('queue', '先取消', ' data-wb-decision="cancel"') + '</div>' : '';
    return row(firstString(message, ['message_cn', 'text_cn', 'message']) || '一条主动问候',
      [[reason ? '缘由：' + reason : '', when].filter(Boolean).join(' · ')],
      pill(labelOf(MESSAGE_STATUS_LABELS, status, MESSAGE_STATUS_LABELS.QUEUED), queued ? WARN : ''), buttons);
  }

  function outboundSection(runtime, down) {
    const s = outboundSettings(runtime);
    const form = '<div class="v02-wb-box" data-wb-form="outbound">'
      + '<label class="v02-wb-check-label"><input type="checkbox" data-wb-field="outbound_enabled"' + (s.enabled ? ' checked' : '') + '>'
      + esc('允许 ' + companionName() + ' 在非安静时段按上限主动联络') + '</label><div class="v02-wb-grid">'
      + field('免打扰开始', '<input class="v02-hux-input" data-wb-field="quiet_start" maxlength="5" value="' + esc(s.quietStart) + '">')
      + field('免打扰结束', '<input class="v02-hux-input" data-wb-field="quiet_end" maxlength="5" value="' + esc(s.quietEnd) + '">')
      + field('每日上限', '<input class="v02-hux-input" data-wb-field="daily_cap" type="number" min="1" max="6" step="1" value="' + s.cap + '">')
      + field('冷却(分)', '<input class="v02-hux-input" data-wb-field="cooldown" type="number" min="30" max="1440" step="15" value="' + s.cooldown + '">')
      + '</div>' + button('outbound', '保存节制设置')
      + line('今日已排入 ' + s.sent + ' / ' + s.cap + ' 次' + (s.last ? ' · 最近一次：' + s.last : ''), 'v02-wb-muted') + '</div>';
    const queue = listBody(s.queue, down, '主动联络队列暂未连接。', '当前没有排队待发的主动消息。', 6, queueRow);
    return section('主动联络节制开关', s.enabled ? pill('已开启节制联络') : pill('默认关闭·不主动打扰', WARN), form + queue);
  }

  // G. the read-only retirement, following the day service's status.
  function retirementBody(r, status) {
    const farewell = stringText(r.farewell_note_cn);
    const manifest = formatArchiveManifestCN(r.archive_manifest);
    if (status === 'RETIRED_ARCHIVE_SEALED') {
      return box('已温和封存为只读档案', line('自主思考与日常活动已安静停下，所有内容依旧可以随时翻看。')
        + [['封存时间：', formatShortTime(r.sealed_at)], ['告别留话：', farewell], ['归档清单：', manifest]]
          .filter(([, v]) => v).map(([k, v]) => line(k + v)).join(''));
    }
    if (status === 'PENDING_CONFIRMATION') {
      const prepared = formatShortTime(r.prepared_at);
      const phrase = stringText(r.confirmation_phrase) || DEFAULT_PHRASE;
      return '<div class="v02-wb-box" data-wb-form="retire-confirm"><div class="v02-wb-sec-title">第二步：核对清单并二次确认只读封存</div>'
        + (prepared ? line('清单准备时间：' + prepared) : '') + (manifest ? line('只读保留清单：' + manifest) : '')
        + line('请照下方确认口令完整输入后再确认封存：「' + phrase + '」')
        + field('确认口令', input('phrase', 120, phrase))
        + field('告别留话', '<input class="v02-hux-input" data-wb-field="farewell" maxlength="400" value="' + esc(farewell) + '">')
        + '<div class="v02-hux-actions">' + button('retire-confirm', '确认只读封存', '', 'v02-wb-btn-warn') + button('retire-cancel', '取消封存')
        + '</div></div>';
    }
    return '<div class="v02-wb-box" data-wb-form="retire-prepare"><div class="v02-wb-sec-title">第一步：准备只读封存清单（可随时取消）</div>'
      + field('停用缘由', input('reason', 240, '选填')) + field('告别留话', input('farewell', 400, '选填'))
      + button('retire-prepare', '准备封存清单') + '</div>';
  }

  function retirementSection(runtime, down) {
    const r = objectAt(runtime, 'retirement_status');
    const status = upperWord(r.status, 'ACTIVE');
    const open = !down && (status === 'PENDING_CONFIRMATION' || status === 'RETIRED_ARCHIVE_SEALED');
    const statusPill = down ? pill('暂未连接', WARN)
      : pill(labelOf(RETIREMENT_LABELS, status, RETIREMENT_LABELS.ACTIVE), status === 'PENDING_CONFIRMATION' ? WARN : '');
    const promise = line('体面告别与只读封存：信物、共同回忆与手艺记录都会作为只读档案完整留存，绝不删除。');
    const body = down ? muted('归档封存状态暂未连接，请待服务在线后再操作。') : retirementBody(r, status);
    return '<section class="v02-wb-section"><details class="v02-wb-details" data-wb-retirement="' + esc(down ? 'UNAVAILABLE' : status) + '"'
      + (open ? ' open' : '') + '><summary>长期停用与体面归档 ' + statusPill + '</summary>' + promise + body + '</details></section>';
  }

  function drawCarrierLineageAndDevice(worldReply, runtimeReply, honestReply, crossReply) {
    const down = [worldReply, runtimeReply, honestReply, crossReply].map(isUnavailable);
    const [lineage, runtime, honest, cross] = [[worldReply, WORLD_ENDPOINT], [runtimeReply, RUNTIME_ENDPOINT],
      [honestReply, HONEST_ENDPOINT], [crossReply, CROSSMODAL_ENDPOINT]].map(([reply, endpoint], i) => (down[i] ? {} : payloadOf(reply, endpoint)));
    const kind = (stringText(carrierRecord(lineage).carrier_kind) || 'desktop_gui').toLowerCase();
    return '<div class="v02-hux-head"><span class="v02-hux-title">' + esc('多载体适配、身体历程、谱系与设备接力') + '</span>'
      + pill(carrierLabel(kind)) + '</div>'
      + carrierSection(lineage, down[0])
      + bodySection(firstList(lineage, ['body_history']), down[0])
      + lineageSection(lineage, down[0])
      + deviceSection(runtime, down[1], honest, down[2], cross, down[3])
      + runningSection(runtime, down[1])
      + outboundSection(runtime, down[1])
      + retirementSection(runtime, down[1]);
  }

  // Each action: its page checks, then the post with its texts.
  function bindCarrierLineageAndDevice(host) {
    const redraw = () => renderCarrierLineageAndDeviceCard(host);
    const runtimeAction = (btn, payload, success, fallback) => runAction(btn, RUNTIME_ENDPOINT, payload, success, fallback, redraw);
    const refuse = (message) => {
      toast(message, 'warn');
      return null;
    };
    onAct(host, 'carrier', (btn) => {
      const preset = CARRIER_PRESETS.find((p) => p.kind === btn.getAttribute('data-wb-carrier'));
      const { kind, ...flags } = preset;
      return runAction(btn, WORLD_ENDPOINT, { action: 'sync_carrier_profile_and_adapt_habits', carrier_kind: kind, ...flags },
        '已同步为「' + carrierLabel(kind) + '」并更新习惯适配建议', '切换载体适配未完成', redraw);
    });
    onAct(host, 'meaning', (btn) => {
      const form = btn.closest('[data-wb-form]');
      const subject = valueOf(form, 'meaning_subject');
      const note = valueOf(form, 'meaning_note');
      if (!subject || !note) return refuse('请先写上物件或往事名称，再留下你的意义随记');
      return runAction(btn, WORLD_ENDPOINT, { action: 'propose_meaning_note', subject_title_cn: subject, note_cn: note },
        '已记下这条意义随记，和原先理解并排保存', '保存意义随记未完成', redraw);
    });
    onAct(host, 'revoke', (btn) => {
      const scope = btn.getAttribute('data-wb-scope');
      const payload = { action: 'revoke_representation_lease', scope, reason_cn: '伴侣端主动收回权限租约' };
      const lease = btn.getAttribute('data-wb-lease');
      if (lease) payload.lease_id = lease;
      return runtimeAction(btn, payload, '已收回范围「' + scopeLabel(scope) + '」的权限租约', '收回权限租约未完成');
    });
    onAct(host, 'outbound', (btn) => {
      const form = btn.closest('[data-wb-form]');
      const quietStart = valueOf(form, 'quiet_start');
      const quietEnd = valueOf(form, 'quiet_end');
      const cap = Number(valueOf(form, 'daily_cap') || NaN);
      const cooldown = Number(valueOf(form, 'cooldown') || NaN);
      if (!QUIET_HOURS.test(quietStart) || !QUIET_HOURS.test(quietEnd)) return refuse(REASON_LABELS.INVALID_QUIET_HOURS);
      if (!inRange(cap, 1, 6)) return refuse(REASON_LABELS.INVALID_DAILY_CAP);
      if (!inRange(cooldown, 30, 1440)) return refuse(REASON_LABELS.INVALID_COOLDOWN_MINUTES);
      const enabled = form.querySelector('[data-wb-field="outbound_enabled"]').checked === true;
      return runtimeAction(btn, {
        action: 'configure_proactive_outbound', enabled, quiet_start_hm: quietStart, quiet_end_hm: quietEnd,
        daily_cap: cap, min_cooldown_minutes: cooldown,
      }, enabled ? '已开启并保存主动联络节制设置' : '已保持主动联络关闭并保存设置', '保存主动联络设置未完成');
    });
    onAct(host, 'queue', (btn) => {
      const decision = btn.getAttribute('data-wb-decision');
      return runtimeAction(btn, {
        action: 'acknowledge_or_cancel_proactive_message',
        message_id: btn.closest('[data-wb-message]').getAttribute('data-wb-message'), decision,
      }, decision === 'cancel' ? '已取消这条排队中的主动消息' : '已确认收到这条主动消息', '处理主动消息未完成');
    });
    onAct(host, 'retire-prepare', (btn) => {
      const form = btn.closest('[data-wb-form]');
      const payload = { action: 'prepare_dignified_retirement' };
      const reason = valueOf(form, 'reason');
      const farewell = valueOf(form, 'farewell');
      if (reason) payload.reason_cn = reason;
      if (farewell) payload.farewell_note_cn = farewell;
      return runtimeAction(btn, payload, '已整理只读封存清单，请核对口令后决定是否二次确认', '准备封存清单未完成');
    });
    onAct(host, 'retire-confirm', (btn) => {
      const form = btn.closest('[data-wb-form]');
      const phrase = valueOf(form, 'phrase');
      if (!phrase) return refuse(REASON_LABELS.MISSING_CONFIRMATION_PHRASE);
      const payload = { action: 'confirm_dignified_retirement', confirmation_phrase: phrase };
      const farewell = valueOf(form, 'farewell');
      if (farewell) payload.farewell_note_cn = farewell;
      return runtimeAction(btn, payload, '已完成只读封存归档，所有回忆与信物均完好留存', '二次确认封存未完成');
    });
    onAct(host, 'retire-cancel', (btn) => runtimeAction(btn, { action: 'cancel_dignified_retirement' },
      '已取消封存准备，恢复正常活跃陪伴', '取消封存未完成'));
  }

  async function renderCarrierLineageAndDeviceCard(host) {
    const replies = await drawCard(host, {
      name: 'lineage',
      placeholder: '正在读取多载体适配、身体历程、谱系与设备接力状态...',
      endpoints: [WORLD_ENDPOINT, RUNTIME_ENDPOINT, HONEST_ENDPOINT, CROSSMODAL_ENDPOINT],
      draw: drawCarrierLineageAndDevice,
      bind: bindCarrierLineageAndDevice,
    });
    return replies ? replies[1] : null;
  }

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

  // Hosts in drawing order with the member that draws each.
  const HOSTS = [
    ['v02WaveBEcologyHost', 'renderEcologyGrowthCard'],
    ['v02WaveBNewsHost', 'renderNewsLayeringCard'],
    ['v02WaveBLineageDeviceHost', 'renderCarrierLineageAndDeviceCard'],
    ['v02WaveBPhoneEcologyHost', 'renderEcologyGrowthCard'],
    ['v02WaveBPhoneNewsHost', 'renderNewsLayeringCard'],
    ['v02WaveBPhoneLineageDeviceHost', 'renderCarrierLineageAndDeviceCard'],
  ];

  async function refreshAll(options) {
    const force = isRecord(options) && options.force === true;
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
    renderCarrierLineageAndDeviceCard,
    renderLineageAndDeviceCard: renderCarrierLineageAndDeviceCard,
    formatShortTime,
    formatArchiveManifestCN,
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
