// v05-living-world.js: the living-world cards inside the pocket phone.
//
// Publishes `VelkinV05LivingWorld` with four renderers, each drawing one card into a host element
// (a missing host does nothing):
//   renderLivingTownCard (host, options)          the town, walking together, kitten, book box,
//                                                  bulletin board and regulars ("/api/v05/living-town")
//   renderInnerSparkCard (host, options)          public wishes, morning dream, fogged window, page
//                                                  notes, object reactions ("/api/v05/inner-spark"),
//                                                  with the home-craft card below it in its sub-host
//   renderHomeCraftCard  (host, preview, options) patina log, arrangement, cartons and the postcard
//                                                  wall ("/api/v05/home-craft"); preview is
//                                                  { pngBase64, filename } of a postcard just made
//   renderLanMobileCard  (host, options)          the LAN phone connection: switch on and off, new
//                                                  token, pairing picture and phone URL
//                                                  ("/api/v05/lan-mobile"; a failed read counts as off)
// options.preserveScrollTop (a number) is the scroll position of the pocket phone's content box
// (#v05PhoneContent) to keep; without it the box's current position is kept.
//
// Every card runs one cycle (runCard): a loading line on its first draw only (the host's
// data-v05-card-rendered), one GET, the document from `data` or the reply itself, markup with every
// outside value escaped, listeners bound in code. An action writes "正在记录..." into the card's
// feedback line and posts one object; a refusal is shown there and the card stays, a success
// redraws the card at the same place and then shows its message. The module keeps no data between
// draws.
//
// Uses the page frame's esc, showToast and companionName; POSTs go through
// the page's fetch, which adds the CSRF header unless `__velkinCSRF` already gave it.
(function livingWorldCards() {
  'use strict';
  const { codeWord, companionName, esc, finiteOrNull, firstScalarText, isRecord, jgetAnswer, jpostAnswer, listOf, readFileAsDataURL, recordOf, scalarText, showToast, v04AsArray } = VelkinKit;

  // ---- label tables ----

  const SPOT_LABEL_CN = {
    home: '家里',
    bakery_corner: '拐角面包房',
    old_bookshop: '旧书店',
    coin_laundromat: '投币烘衣房',
    hillside_overlook: '雾天望远镜坡',
    river_pier: '河岸渡口',
    blank_grove: '留白空坪',
  };

  const ZONE_ORDER = ['desk', 'window_sill', 'bedside', 'hearth_table', 'entryway_shelf'];
  const ZONE_LABEL_CN = {
    desk: '书桌一角',
    window_sill: '东窗窗台',
    bedside: '床头小几',
    hearth_table: '餐桌茶台',
    entryway_shelf: '玄关木架',
  };

  const EVENT_KIND_CN = {
    patina: '用出温润包浆',
    mended: '动手修补妥当',
    gifted: '留作纪念珍藏',
    retired_gently: '温柔收起告别',
  };

  const DECISION_LABEL_CN = {
    accept_as_proposed: '照这样摆',
    compromise_middle: '折中摆法',
    keep_current_gently: '还是先不动',
  };

  const SEASON_NAME_CN = { spring: '春日', summer: '夏时', autumn: '秋意', winter: '冬景' };

  // What the fogged window is written with in each season, and the hint under it.
  const FROST_DEFAULTS = {
    winter: { weather: 'cold_crisp', temp_c: 5.5, hint: '冬景玻璃最易凝雾，哈气字迹留存更久' },
    autumn: { weather: 'breezy_cool', temp_c: 11.5, hint: '秋意傍晚微凉易起薄雾，留痕清透适中' },
    spring: { weather: 'morning_cool', temp_c: 11.0, hint: '春日清晨微凉时起薄雾，日出后散得轻快' },
    summer: { weather: 'rain', temp_c: 10.5, hint: '夏时多在雨后微凉时凝薄雾，晴日下散得更快' },
  };
  const FROST_OTHER = { weather: 'breezy_cool', temp_c: 9.0, hint: '天凉或微雨时玻璃更容易凝起一层轻雾' };

  const THIRD_SPACES = [
    ['coin_laundromat', '投币烘衣房'],
    ['hillside_overlook', '雾天望远镜坡'],
    ['river_pier', '河岸渡口长椅'],
  ];

  const CHEMISTRY_KINDS = [
    ['hot_mug_ironing', '热茶杯压平折纸'],
    ['same_bag_condensation', '冷饮热食同袋起水雾'],
    ['half_tangerine_offering', '放半只橘子不撤边界'],
  ];

  const DESIRE_LAYER_CN = { micro_craving: '微念', mid_itch: '近念' };

  const POSTCARD_IMPORT_LIMIT = 262144; // bytes of the chosen file
  const DOWNLOAD_LINK_LIFETIME_MS = 1500;
  const DEFAULT_PAGE = 36;
  const DEFAULT_BOOK = '海边旧书';

  // ---- reading outside documents: wrong shapes read as empty ----

  function num(value, fallback) {
    return finiteOrNull(value) ?? fallback;
  }

  // ---- names and labels ----

  function sideLabel(side) {
    const key = scalarText(side).toLowerCase();
    if (!key) return '小镇访客';
    if (key === 'subject' || key === 'ta') return companionName();
    if (key === 'partner' || key === 'user') return '我';
    if (key === 'town' || key === 'regular' || key === 'neighbor' || key === 'starter') return '镇上街坊';
    return scalarText(side);
  }

  function zoneLabel(zone) {
    const key = scalarText(zone);
    if (ZONE_LABEL_CN[key]) return ZONE_LABEL_CN[key];
    return codeWord(key, null, { fallback: '屋里一角' });
  }

  function seasonKey(season) {
    return scalarText(season).toLowerCase();
  }

  function seasonName(season) {
    return SEASON_NAME_CN[seasonKey(season)] || '';
  }

  function spotName(spot) {
    const id = scalarText(spot.spot_id);
    return firstScalarText(spot.name_cn, spot.label_cn, SPOT_LABEL_CN[id], id);
  }

  // ---- markup pieces (every value escaped) ----

  function line(text, cls) {
    return '<p class="' + (cls || 'v05-lw-line') + '">' + esc(text) + '</p>';
  }

  function heading(text) {
    return '<p class="v05-lw-head">' + esc(text) + '</p>';
  }

  function option(value, label, selected) {
    return '<option value="' + esc(value) + '"' + (selected ? ' selected' : '') + '>' + esc(label) + '</option>';
  }

  function select(id, options) {
    return '<select' + (id ? ' id="' + esc(id) + '"' : '') + ' class="v05-lw-input">' + options.join('') + '</select>';
  }

  function zoneSelect(id, selectedZone) {
    return select(id, ZONE_ORDER.map((zone) => option(zone, ZONE_LABEL_CN[zone], zone === selectedZone)));
  }

  function input(id, maxLength, { value = '', placeholder = '', type = 'text', attrs = '' } = {}) {
    return '<input' + (id ? ' id="' + esc(id) + '"' : '') + ' type="' + type + '" class="v05-lw-input"'
      + (maxLength ? ' maxlength="' + maxLength + '"' : '')
      + (value !== '' ? ' value="' + esc(value) + '"' : '')
      + (placeholder ? ' placeholder="' + esc(placeholder) + '"' : '') + attrs + '>';
  }

  // A button: with an id, or with data attributes naming what it acts on.
  function button(label, { id = '', data = {} } = {}) {
    let attrs = id ? ' id="' + esc(id) + '"' : '';
    for (const [name, value] of Object.entries(data)) attrs += ' data-lw-' + name + '="' + esc(value) + '"';
    return '<button type="button" class="v05-lw-btn"' + attrs + '>' + esc(label) + '</button>';
  }

  function row(html) {
    return '<div class="v05-lw-row">' + html + '</div>';
  }

  function section(html, cls) {
    return '<div class="v05-lw-section' + (cls ? ' ' + cls : '') + '">' + html + '</div>';
  }

  function feedbackLine(id) {
    return '<p id="' + id + '" class="v05-lw-feedback" role="status" aria-live="polite"></p>';
  }

  function cardShell(title, body) {
    return '<div class="v05-lw-card"><h4 class="v05-lw-title">' + esc(title) + '</h4>' + body + '</div>';
  }

  // ---- requests ----

  function csrfHeader() {
    const token = typeof window.__velkinCSRF === 'string' ? window.__velkinCSRF.trim() : '';
    return token ? { 'X-Velkin-CSRF': token } : {};
  }

  // GET: the reply's JSON object; anything else (no answer, not JSON, not an object) throws.
  async function getJSON(route) {
    const { reply } = await jgetAnswer(route);
    if (!reply) throw new Error('not an object');
    return reply;
  }

  // POST: the reply's JSON object with `_httpStatus`; a reply that is not a JSON object reads as a
  // refusal "返回解析失败", and no answer at all as one with the error's text.
  async function postJSON(route, body) {
    let answer;
    try {
      answer = await jpostAnswer(route, body, { headers: csrfHeader() });
    } catch (err) {
      return { ok: false, reason: '网络请求失败' + (err && err.message ? '（' + err.message + '）' : '') };
    }
    if (!answer.reply) return { ok: false, reason: '返回解析失败', _httpStatus: answer.status };
    answer.reply._httpStatus = answer.status;
    return answer.reply;
  }

  // ---- the card cycle ----

  function scrollBoxOf(host) {
    return host.closest('#v05PhoneContent') || document.getElementById('v05PhoneContent');
  }

  function keptScrollTop(box, options) {
    const given = options && options.preserveScrollTop;
    if (typeof given === 'number' && Number.isFinite(given)) return given;
    return box ? box.scrollTop : 0;
  }

  function restoreScroll(box, top) {
    if (!box || !(top > 0)) return;
    box.scrollTop = top;
    setTimeout(() => { box.scrollTop = top; }, 0);
  }

  // Draws one card into host:
  //   card.route, card.title, card.loadingTitle, card.loadingLine, card.fallback, card.failedReason
  //   card.markup (doc, ctx) -> the card's markup
  //   card.wire (host, doc, ctx) binds the controls
  //   card.offlineExtra: markup after the offline line; card.afterDraw (host, online) runs last
  // ctx holds the card's own redraw (options) for its actions.
  async function runCard(host, card, options, ctx) {
    if (!host) return;
    const box = scrollBoxOf(host);
    const top = keptScrollTop(box, options);
    if (host.dataset.v05CardRendered !== '1') {
      host.innerHTML = cardShell(card.loadingTitle || card.title, line(card.loadingLine, 'v05-lw-muted'));
    }
    let reply;
    try {
      reply = await getJSON(card.route);
    } catch (_) {
      reply = { ok: false, reason: card.failedReason };
    }
    if (reply.ok !== true) {
      host.innerHTML = cardShell(card.title, line(firstScalarText(reply.reason) || card.fallback, 'v05-lw-muted'))
        + (card.offlineExtra || '');
      host.dataset.v05CardRendered = '1';
      restoreScroll(box, top);
      if (card.afterDraw) card.afterDraw(host, false);
      return;
    }
    const doc = isRecord(reply.data) ? reply.data : reply;
    host.innerHTML = card.markup(doc, ctx);
    host.dataset.v05CardRendered = '1';
    restoreScroll(box, top);
    card.wire(host, doc, ctx);
    if (card.afterDraw) card.afterDraw(host, true);
  }

  // The message of a successful write: the receipt's own words (when the card uses them), else the
  // fixed sentence of the action.
  function receiptOf(reply) {
    const top = recordOf(reply.action_receipt);
    return Object.keys(top).length ? top : recordOf(recordOf(reply.data).action_receipt);
  }

  function receiptHint(reply) {
    const receipt = receiptOf(reply);
    return firstScalarText(receipt.reply_hint, receipt.note_cn, receipt.summary_cn);
  }

  function setFeedback(host, id, text) {
    const el = host.querySelector('#' + id);
    if (el) el.textContent = text;
  }

  // Runs one action of a card: the check's message when check() gives one (no request), else the
  // post, then either the refusal in the feedback line or a redraw and the success message. While
  // one write of the card is on its way, a second click sends nothing (no double posts).
  // act: { route, feedbackId, useReceipt, redraw (scrollTop, reply) -> promise, check, body, done }
  async function runAction(host, act) {
    if (host.dataset.v05CardWriting === '1') return null;
    const problem = act.check ? act.check() : '';
    if (problem) {
      setFeedback(host, act.feedbackId, problem);
      return null;
    }
    setFeedback(host, act.feedbackId, '正在记录...');
    const box = scrollBoxOf(host);
    const top = box ? box.scrollTop : 0;
    host.dataset.v05CardWriting = '1';
    let reply;
    try {
      reply = await postJSON(act.route, act.body());
    } finally {
      delete host.dataset.v05CardWriting;
    }
    if (reply.ok !== true) {
      setFeedback(host, act.feedbackId, '没办成：' + (firstScalarText(reply.reason, reply.detail, reply.error) || '稍后再试'));
      return null;
    }
    await act.redraw(top, reply);
    const fixed = typeof act.done === 'function' ? act.done(reply) : act.done;
    setFeedback(host, act.feedbackId, (act.useReceipt && receiptHint(reply)) || fixed);
    return reply;
  }

  function fieldOf(host, id) {
    return host.querySelector('#' + id);
  }

  function valueOf(host, id) {
    const field = fieldOf(host, id);
    return field ? String(field.value || '').trim() : '';
  }

  function onClick(el, handler) {
    if (el) el.addEventListener('click', handler);
  }

  // Binds handler(button, itemBox) to each button of the host with the data attribute.
  function eachButton(host, dataName, handler) {
    for (const el of host.querySelectorAll('button[data-lw-' + dataName + ']')) {
      el.addEventListener('click', () => handler(el, el.closest('.v05-lw-item') || host));
    }
  }

  // ======== the living town ========

  const TOWN_ROUTE = '/api/v05/living-town';

  function presencePlace(presence) {
    return firstScalarText(presence.location_name_cn, presence.location_id) || '屋里';
  }

  function townSeasonBox(doc) {
    const season = recordOf(doc.season_solar);
    const term = recordOf(season.solar_term);
    const micro = recordOf(season.microclimate);
    const board = recordOf(doc.chalkboard_and_favors);
    const termName = firstScalarText(term.term_name_cn, board.solar_term_name_cn);
    const phenology = firstScalarText(term.phenology_note_cn, term.compact_context_cue_cn);
    const groveTone = firstScalarText(recordOf(doc.ground_strata).seasonal_tone_cn,
      recordOf(recordOf(doc.third_spaces).blank_grove).seasonal_tone_cn, micro.blank_grove_tone_cn);
    const special = firstScalarText(board.seasonal_special_cn, board.diner_seasonal_special_cn);
    if (!Object.keys(season).length && !termName && !phenology && !groveTone && !special) return '';
    let head = '今日时令与二十四节气：' + (firstScalarText(season.season_label_cn, seasonName(season.season)) || '当季');
    if (termName) head += ' · ' + termName;
    const next = scalarText(term.next_term_name_cn);
    const days = scalarText(term.days_until_next_term);
    if (term.is_term_day === true) head += '（今日交节）';
    else if (next && days) head += '（距' + next + '还有 ' + days + ' 天）';
    const sun = scalarText(term.sunlight_window);
    if (sun) head += ' ｜ 日照 ' + sun;
    let html = line(head, 'v05-lw-line v05-lw-strong');
    if (phenology) html += line(phenology, 'v05-lw-muted');
    if (groveTone) html += line('留白空坪：' + groveTone);
    if (special) html += line('小食堂应季：' + special);
    return section(html, 'v05-lw-callout');
  }

  function townPresence(doc, name) {
    const partner = recordOf(doc.partner_presence);
    const status = scalarText(partner.status);
    const doing = status === 'walking_together' ? '正与 ' + name + ' 并肩同行' : status === 'in_town' ? '在镇上散步' : '屋里';
    let html = line('我在：' + presencePlace(partner) + '（' + doing + '） ｜ ' + name + ' 在：' + presencePlace(recordOf(doc.ta_presence)),
      'v05-lw-line v05-lw-strong');
    const umbrella = recordOf(doc.umbrella_reunion);
    if (umbrella.triggered === true) html += line('雨天半路撞伞汇合了：' + (scalarText(umbrella.note_cn) || '撑着同一把伞往回走'), 'v05-lw-line v05-lw-warm');
    const spectacle = recordOf(doc.rare_spectacle);
    const title = scalarText(spectacle.title_cn);
    html += line(title ? '今日偶遇奇景：' + title + ' — ' + scalarText(spectacle.description_cn) : '今天镇上安安静静的，没有罕见异象。');
    return section(html);
  }

  function soundLines(entry, labels) {
    return line(labels[0] + (scalarText(entry.scent_cn) || '淡淡的微风气味'))
      + line(labels[1] + (scalarText(entry.sound_cn) || '街巷安安静静的'))
      + line(labels[2] + (scalarText(entry.tactile_air_cn) || '空气舒爽柔和'));
  }

  function townSounds(doc) {
    const entries = v04AsArray(doc.sound_scent_map, ['spots', 'items']).map(recordOf);
    if (!entries.length) return '';
    const want = [scalarText(recordOf(doc.partner_presence).location_id), scalarText(recordOf(doc.ta_presence).location_id), 'home'].filter(Boolean);
    let here = null;
    for (const id of want) {
      here = entries.find((entry) => scalarText(entry.spot_id) === id);
      if (here) break;
    }
    if (!here) here = entries[0];
    const others = entries.filter((entry) => entry !== here);
    let html = line('闭眼听街景·声音与气味地图（此刻在' + spotName(here) + '）', 'v05-lw-line v05-lw-strong')
      + soundLines(here, ['闻到：', '听到：', '风感：']);
    if (others.length) {
      html += '<details class="v05-lw-more"><summary>' + esc('展开听听镇上另外 ' + others.length + ' 处街景') + '</summary>'
        + others.map((entry) => '<div class="v05-lw-item">' + line(spotName(entry), 'v05-lw-line v05-lw-strong')
          + soundLines(entry, ['气味：', '声音：', '空气：']) + '</div>').join('')
        + '</details>';
    }
    return section(html, 'v05-lw-sensory');
  }

  function townMoveRow(doc, name) {
    const partner = recordOf(doc.partner_presence);
    const here = scalarText(partner.location_id);
    const spots = v04AsArray(doc.elevation_map, ['spots']).map(recordOf).filter((spot) => scalarText(spot.spot_id));
    const options = spots.map((spot) => option(spot.spot_id, spotName(spot) + '（海拔 ' + num(spot.elevation_m, 0) + 'm）', scalarText(spot.spot_id) === here));
    const board = recordOf(doc.chalkboard_and_favors);
    let third = THIRD_SPACES.map(([id, label]) => button(label, { data: { spot: id } })).join('');
    if (board.rainy_half_price_bag_available === true && board.surplus_bag_already_claimed_today !== true) {
      third += button('领雨夜半价面包袋', { id: 'v05LtSurplusBtn' });
    }
    return section(
      row(select('v05LtSpotSel', options)
        + '<label class="v05-lw-check"><input type="checkbox" id="v05LtUmbrella"' + (partner.bringing_umbrella === true ? ' checked' : '') + '> 带伞</label>')
      + row(button('我过去这儿', { id: 'v05LtMoveBtn' }) + button('约 ' + name + ' 顺路同行', { id: 'v05LtInviteBtn' }))
      + line('第三空间随便逛：', 'v05-lw-line v05-lw-strong') + row(third));
  }

  function townKitten(doc) {
    const kitten = recordOf(doc.alley_kitten);
    const nickname = scalarText(kitten.nickname);
    let html = line('巷口小猫：' + (nickname || scalarText(kitten.stage_label_cn) || '巴掌大奶猫')
      + '（已喂 ' + num(kitten.feeding_count, 0) + ' 次 · 常在' + (scalarText(kitten.last_seen_spot_name_cn) || '空坪') + '）', 'v05-lw-line v05-lw-strong');
    if (scalarText(kitten.appearance_cn)) html += line(kitten.appearance_cn, 'v05-lw-muted');
    html += row(input('v05LtKittenNick', 0, { value: nickname, placeholder: '给小猫起个名字' }) + button('喂小猫', { id: 'v05LtFeedKittenBtn' }));
    return section(html);
  }

  function isBorrowed(book) {
    return scalarText(book.status).toUpperCase() === 'BORROWED';
  }

  function marginNoteLine(note) {
    if (typeof note === 'string') return note.trim() ? '页边批注：' + note.trim() : '';
    const entry = recordOf(note);
    const text = firstScalarText(entry.margin_note_cn, entry.note_cn, entry.text);
    if (!text) return '';
    const side = firstScalarText(entry.author_side, entry.side, entry.reader_side);
    return '页边批注' + (side ? '（' + sideLabel(side) + '）' : '') + '：' + text;
  }

  function townBook(book) {
    const id = scalarText(book.book_id);
    const borrowed = isBorrowed(book);
    const place = firstScalarText(book.spot_name_cn, SPOT_LABEL_CN[scalarText(book.spot_id)], book.spot_id) || '旧书店';
    const leftBy = scalarText(book.left_by_side);
    let html = line('《' + (scalarText(book.book_title) || '无名小册') + '》 · ' + (borrowed ? '已借走细读' : '安放书箱中') + ' · ' + place
      + (leftBy ? '（' + sideLabel(leftBy) + '留下）' : ''), 'v05-lw-line v05-lw-strong');
    if (scalarText(book.slip_note_cn)) html += line('扉页小笺：' + book.slip_note_cn, 'v05-lw-line v05-lw-quote');
    for (const note of listOf(book.margin_notes).slice(-3)) {
      const text = marginNoteLine(note);
      if (text) html += line(text, 'v05-lw-muted');
    }
    if (id) {
      html += row((borrowed ? '' : button('借走翻翻', { data: { borrow: id } }))
        + input('', 160, { placeholder: '页边批注（可不写）' })
        + button(borrowed ? '还回书箱并留批注' : '留批注放回', { data: { return: id } }));
    }
    return '<div class="v05-lw-item">' + html + '</div>';
  }

  // The places a book can be left at: the fixed labels, with the town's own names over them.
  function bookSpotOptions(doc) {
    const names = Object.assign({}, SPOT_LABEL_CN);
    for (const spot of v04AsArray(doc.elevation_map, ['spots']).map(recordOf)) {
      const id = scalarText(spot.spot_id);
      if (id) names[id] = spotName(spot);
    }
    return Object.entries(names).map(([id, label]) => option(id, label, id === 'old_bookshop'));
  }

  function townBookBox(doc) {
    const books = v04AsArray(doc.drifting_bookbox, ['books', 'items']).map(recordOf);
    let html = line('小镇漂流书箱（' + books.length + ' 本）：', 'v05-lw-line v05-lw-strong');
    html += books.length ? books.slice(-6).map(townBook).join('') : line('书箱里这会儿空着，可以放进一本旧书和扉页小笺。', 'v05-lw-muted');
    html += row(input('v05LtBookTitle', 60, { placeholder: '书名' }) + select('v05LtBookSpot', bookSpotOptions(doc)))
      + row(input('v05LtBookSlip', 160, { placeholder: '夹在扉页的小笺' }) + button('放进漂流书箱', { id: 'v05LtLeaveBookBtn' }));
    return section(html);
  }

  function noticeTitle(notice) {
    return firstScalarText(notice.title_cn, notice.notice_id) || '镇上布告';
  }

  function followupLine(entry) {
    if (typeof entry === 'string') return entry.trim() ? '- ' + entry.trim() : '';
    const item = recordOf(entry);
    const text = firstScalarText(item.followup_cn, item.note_cn, item.text);
    if (!text) return '';
    const side = firstScalarText(item.side, item.author_side);
    return '- ' + (side ? '[' + sideLabel(side) + '] ' : '') + text;
  }

  function townBulletin(doc) {
    const notices = v04AsArray(doc.bulletin_followups, ['notices', 'items']).map(recordOf);
    let html = line('小镇布告栏后续（' + notices.length + ' 条故事）：', 'v05-lw-line v05-lw-strong');
    if (!notices.length) html += line('布告栏还没贴出新的街坊故事。', 'v05-lw-muted');
    for (const notice of notices.slice(-5)) {
      const lines = v04AsArray(notice.followups, ['items']).slice(-4).map(followupLine).filter(Boolean);
      html += '<div class="v05-lw-item">' + line(noticeTitle(notice), 'v05-lw-line v05-lw-strong')
        + (lines.length ? lines.map((text) => line(text)).join('') : line('还没有新后续，欢迎顺手贴一句。', 'v05-lw-muted')) + '</div>';
    }
    const choices = notices.filter((notice) => scalarText(notice.notice_id))
      .map((notice) => option(scalarText(notice.notice_id), '续写：' + noticeTitle(notice), false));
    choices.push(option('__new__', '新贴一条布告话题', false));
    html += row(select('v05LtNoticeSel', choices) + input('v05LtNoticeTitle', 60, { placeholder: '新话题标题' }))
      + row(input('v05LtNoticeBody', 180, { placeholder: '想贴的一句后续' }) + button('贴上后续', { id: 'v05LtPostNoticeBtn' }));
    return section(html);
  }

  function townRegulars(doc) {
    const regulars = listOf(doc.regulars).map(recordOf);
    const tweaks = recordOf(recordOf(doc.season_solar).regular_seasonal_tweaks);
    let html = line('镇上熟人（' + regulars.length + ' 位）：', 'v05-lw-line v05-lw-strong');
    for (const regular of regulars.slice(0, 5)) {
      const id = scalarText(regular.regular_id);
      let item = line(scalarText(regular.name_cn) + ' · ' + (scalarText(regular.current_spot_name_cn) || '镇上')
        + '（' + (scalarText(regular.familiarity_status) || '点头之交') + '）', 'v05-lw-line v05-lw-strong');
      const scene = firstScalarText(regular.living_scene_cn, regular.schedule_note_cn);
      if (scene) item += line(scene, 'v05-lw-muted');
      const seasonal = firstScalarText(regular.seasonal_item_cn, id ? tweaks[id] : '');
      if (seasonal) item += line('应季风物：' + seasonal);
      if (scalarText(regular.unlocked_courtesy_cn)) item += line('熟脸人情：' + regular.unlocked_courtesy_cn);
      if (id) item += row(button('顺手帮个忙 / 还伞', { data: { regular: id } }));
      html += '<div class="v05-lw-item">' + item + '</div>';
    }
    return section(html);
  }

  function townMarkup(doc) {
    const name = companionName();
    return cardShell('立体活小镇 · 双人同行',
      townSeasonBox(doc) + townPresence(doc, name) + townSounds(doc) + townMoveRow(doc, name) + townKitten(doc)
      + townBookBox(doc) + townBulletin(doc) + townRegulars(doc) + feedbackLine('v05LtFeedback'));
  }

  function wireTown(host, doc, ctx) {
    const act = (body, done, check) => runAction(host, {
      route: TOWN_ROUTE, feedbackId: 'v05LtFeedback', useReceipt: true,
      redraw: (top) => ctx.redraw({ preserveScrollTop: top }), body, done, check,
    });
    const umbrella = () => { const box = fieldOf(host, 'v05LtUmbrella'); return !!(box && box.checked); };
    const name = companionName();
    onClick(fieldOf(host, 'v05LtMoveBtn'), () => act(() => ({
      action: 'move_partner_to_spot', target_spot_id: valueOf(host, 'v05LtSpotSel') || 'home', bringing_umbrella: umbrella(),
    }), '已更新你在镇上的落脚点。'));
    onClick(fieldOf(host, 'v05LtInviteBtn'), () => act(() => ({
      action: 'invite_walk_together', target_spot_id: valueOf(host, 'v05LtSpotSel') || 'hillside_overlook', bringing_umbrella: umbrella(),
    }), '已向 ' + name + ' 发出顺路同行邀请。'));
    eachButton(host, 'spot', (el) => act(() => ({
      action: 'visit_third_space', spot_id: el.dataset.lwSpot, note_cn: '顺路过来坐了一会儿',
    }), '去第三空间晃了一圈。'));
    onClick(fieldOf(host, 'v05LtSurplusBtn'), () => act(() => ({ action: 'claim_surplus_bag' }), '拎回一袋热乎的雨夜半价面包。'));
    onClick(fieldOf(host, 'v05LtFeedKittenBtn'), () => act(() => {
      const body = { action: 'greet_or_feed_kitten', interaction_kind: 'feed', note_cn: '顺手给小猫留了口吃的' };
      const nickname = valueOf(host, 'v05LtKittenNick');
      if (nickname) body.nickname = nickname;
      return body;
    }, '小猫过来蹭了蹭手背。'));
    onClick(fieldOf(host, 'v05LtLeaveBookBtn'), () => {
      const title = valueOf(host, 'v05LtBookTitle');
      const slip = valueOf(host, 'v05LtBookSlip');
      act(() => ({ action: 'leave_drifting_book', book_title: title, slip_note_cn: slip, spot_id: valueOf(host, 'v05LtBookSpot') }),
        '已经把《' + title + '》和扉页小笺放进漂流书箱了。',
        () => (title && slip ? '' : '先写好书名和夹在扉页的小笺吧。'));
    });
    eachButton(host, 'borrow', (el) => act(() => ({
      action: 'borrow_or_annotate_drifting_book', book_id: el.dataset.lwBorrow, op: 'borrow',
    }), '从漂流书箱借走了这本书，慢慢翻看。'));
    eachButton(host, 'return', (el, item) => {
      const field = item.querySelector('input');
      const note = field ? field.value.trim() : '';
      const body = { action: 'borrow_or_annotate_drifting_book', book_id: el.dataset.lwReturn, op: 'return_with_note' };
      if (note) body.margin_note_cn = note;
      act(() => body, note ? '已把页边批注留在书里并放回书箱。' : '已经把书稳妥放回漂流书箱。');
    });
    onClick(fieldOf(host, 'v05LtPostNoticeBtn'), () => {
      const text = valueOf(host, 'v05LtNoticeBody');
      act(() => {
        const body = { action: 'post_bulletin_followup', followup_cn: text };
        const chosen = valueOf(host, 'v05LtNoticeSel');
        const title = valueOf(host, 'v05LtNoticeTitle');
        if (chosen && chosen !== '__new__') body.notice_id = chosen;
        else if (title) body.title_cn = title;
        return body;
      }, '已经把新后续贴上小镇布告栏了。', () => (text ? '' : '先写一句想贴在布告栏上的后续吧。'));
    });
    eachButton(host, 'regular', (el) => act(() => ({
      action: 'log_neighbor_favor', regular_id: el.dataset.lwRegular, favor_kind: 'return_umbrella', note_cn: '顺路搭了把手',
    }), '街坊笑着道了谢，人情又厚了一层。'));
  }

  function renderLivingTownCard(host, options) {
    if (!host) return Promise.resolve();
    const ctx = { redraw: (opts) => renderLivingTownCard(host, opts) };
    return runCard(host, {
      route: TOWN_ROUTE,
      title: '立体活小镇 · 双人同行',
      loadingLine: '正在读取小镇海拔、熟人街坊和位置...',
      fallback: '生活后台未连接，启动后就能看到海拔、熟人与巷口小猫。',
      failedReason: '读取小镇近况失败',
      markup: townMarkup,
      wire: wireTown,
    }, options, ctx);
  }

  // ======== the inner spark ========

  const SPARK_ROUTE = '/api/v05/inner-spark';

  function frostSetting(doc) {
    const season = recordOf(doc.season_solar);
    const frost = recordOf(doc.window_frost);
    const key = seasonKey(firstScalarText(season.season, frost.season));
    const defaults = FROST_DEFAULTS[key] || FROST_OTHER;
    const rate = [frost.frost_melt_multiplier, season.frost_melt_multiplier, recordOf(season.microclimate).frost_melt_multiplier]
      .find((value) => typeof value === 'number' && Number.isFinite(value));
    const term = firstScalarText(frost.solar_term_name_cn, season.solar_term_name_cn, recordOf(season.solar_term).term_name_cn);
    const hint = defaults.hint + (rate !== undefined ? '（消融速率约 ' + rate.toFixed(2) + 'x）' : '') + (term ? ' · 节气 ' + term : '');
    return { weather: defaults.weather, temp_c: defaults.temp_c, hint };
  }

  function sparkFrost(doc) {
    const frost = recordOf(doc.window_frost);
    const text = scalarText(frost.text);
    let html = line('雾窗哈气留言：', 'v05-lw-line v05-lw-strong');
    html += text && frost.melted !== true
      ? line('玻璃上留着：「' + text + '」（清晰度约 ' + Math.round(num(frost.visibility_ratio, 1) * 100) + '%，天亮回暖会自然化掉）', 'v05-lw-line v05-lw-quote')
      : line('窗玻璃现在干干净净的，凉下来时可以哈口气写一句短话。', 'v05-lw-muted');
    html += line(frostSetting(doc).hint, 'v05-lw-muted')
      + row(input('v05SpFrostInput', 40, { placeholder: '哈口气写一句短话' }) + button('写上窗', { id: 'v05SpFrostBtn' }));
    return section(html, 'v05-lw-sensory');
  }

  function sparkBooks(doc) {
    const books = listOf(doc.foreshadow_books).map(recordOf);
    let html = line('书页延迟伏笔（翻到那一页才拆开）：', 'v05-lw-line v05-lw-strong');
    if (!books.length) html += line('还没在书页里藏过折纸条。', 'v05-lw-muted');
    for (const book of books.slice(-3)) {
      const revealed = listOf(book.revealed_notes);
      const last = recordOf(revealed[revealed.length - 1]);
      html += line('《' + scalarText(book.book_title) + '》 读到第 ' + num(book.current_page, 0) + ' 页'
        + (revealed.length ? ' · 已翻出 ' + revealed.length + ' 张折纸条：' + scalarText(last.note_text) : ' · 后面还没翻到的页码保持防剧透'));
    }
    html += row(input('v05SpBookTitle', 0, { placeholder: DEFAULT_BOOK })
      + input('v05SpBookPage', 0, { type: 'number', value: String(DEFAULT_PAGE), attrs: ' min="1" step="1"' }))
      + row(input('v05SpBookNote', 0, { placeholder: '想藏进书页的一句话' })
      + button('夹进书页', { id: 'v05SpTuckBtn' }) + button('翻到这页', { id: 'v05SpAdvanceBtn' }));
    return section(html);
  }

  function sparkWishes(doc, name) {
    const items = v04AsArray(doc.desires, ['items']).map(recordOf);
    let html = line(name + ' 公开的小念想：', 'v05-lw-line v05-lw-strong');
    if (!items.length) html += line(name + ' 目前没有公开挂出来的小念想，安安静静过日子中。', 'v05-lw-muted');
    for (const item of items.slice(-4)) {
      const id = scalarText(item.desire_id);
      let entry = line('[' + (DESIRE_LAYER_CN[scalarText(item.layer)] || '长念') + '] ' + scalarText(item.text));
      if (scalarText(item.partner_note)) entry += line('我的回应：' + item.partner_note, 'v05-lw-muted');
      if (id) entry += row(input('', 0, { placeholder: '轻轻搭一句（不替 ' + name + ' 做决定）' }) + button('回应', { data: { desire: id } }));
      html += '<div class="v05-lw-item">' + entry + '</div>';
    }
    return section(html);
  }

  function sparkReactions(doc) {
    const sparks = listOf(doc.recent_chemistry_sparks);
    const last = recordOf(sparks[sparks.length - 1]);
    let html = line('日常小化学反应（零算力生活巧思）：', 'v05-lw-line v05-lw-strong')
      + row(CHEMISTRY_KINDS.map(([kind, label]) => button(label, { data: { kind } })).join(''));
    const latest = firstScalarText(last.summary_cn, last.kind);
    if (latest) html += line('最近一次：' + latest, 'v05-lw-muted');
    return section(html);
  }

  const CRAFT_SUB_HOST = '<div id="v05HomeCraftSubHost" class="v05-lw-subhost"></div>';

  function sparkMarkup(doc) {
    const name = companionName();
    const dream = recordOf(recordOf(doc.sleep_wake_state).morning_dream);
    const fragment = scalarText(dream.fragment_cn);
    let body = '';
    if (scalarText(doc.seasonal_spark_note_cn)) body += line(doc.seasonal_spark_note_cn, 'v05-lw-muted');
    body += section(line('晨梦余韵：', 'v05-lw-line v05-lw-strong')
      + line(fragment && scalarText(dream.status) !== 'faded_by_noon'
        ? name + ' 分享了今早一点零碎梦影：「' + fragment + '」'
        : '今早睡得挺沉，没有分享出来的零碎梦。', 'v05-lw-line v05-lw-quote'), 'v05-lw-callout');
    body += sparkFrost(doc) + sparkBooks(doc) + sparkWishes(doc, name) + sparkReactions(doc) + feedbackLine('v05SpFeedback');
    return cardShell('心火小愿望 · 雾窗 · 书页延迟伏笔', body) + CRAFT_SUB_HOST;
  }

  // The page field read as a whole number; empty, unreadable or below 1 gives the default page.
  function pageOf(host) {
    const page = parseInt(valueOf(host, 'v05SpBookPage'), 10);
    return Number.isFinite(page) && page >= 1 ? page : DEFAULT_PAGE;
  }

  function wireSpark(host, doc, ctx) {
    const act = (body, done, check) => runAction(host, {
      route: SPARK_ROUTE, feedbackId: 'v05SpFeedback', useReceipt: false,
      redraw: (top) => ctx.redraw({ preserveScrollTop: top }), body, done, check,
    });
    const name = companionName();
    const setting = frostSetting(doc);
    onClick(fieldOf(host, 'v05SpFrostBtn'), () => {
      const text = valueOf(host, 'v05SpFrostInput');
      act(() => ({ action: 'sketch_window_frost', text, weather: setting.weather, temp_c: setting.temp_c }),
        '已经哈着气写在窗玻璃上了。', () => {
          if (text) return '';
          const message = '先写几个字再哈气留痕吧';
          if (typeof showToast === 'function') showToast(message);
          const field = fieldOf(host, 'v05SpFrostInput');
          if (field) field.focus();
          return message;
        });
    });
    const book = () => valueOf(host, 'v05SpBookTitle') || DEFAULT_BOOK;
    onClick(fieldOf(host, 'v05SpTuckBtn'), () => {
      const page = pageOf(host);
      const note = valueOf(host, 'v05SpBookNote');
      act(() => ({ action: 'tuck_page_note', book_title: book(), target_page: page, note_text: note }),
        '已经悄悄夹进第 ' + page + ' 页了（翻到之前不剧透）。', () => (note ? '' : '先写一句想藏进书页的话吧'));
    });
    onClick(fieldOf(host, 'v05SpAdvanceBtn'), () => {
      const page = pageOf(host);
      act(() => ({ action: 'advance_reading_page', book_title: book(), new_page: page }),
        '翻到了第 ' + page + ' 页，看看有没有夹着的折纸条。');
    });
    eachButton(host, 'desire', (el, item) => {
      const field = item.querySelector('input');
      const answer = field ? field.value.trim() : '';
      act(() => ({ action: 'respond_to_desire', desire_id: el.dataset.lwDesire, partner_note: answer }),
        '轻轻回应了 ' + name + ' 的小念想。', () => (answer ? '' : '先写一句轻轻回应的话吧'));
    });
    eachButton(host, 'kind', (el) => act(() => ({ action: 'trigger_object_chemistry', kind: el.dataset.lwKind }),
      '屋里的小物件悄悄起了点生活变化。'));
  }

  function drawCraftBelow(host) {
    const sub = host.querySelector('#v05HomeCraftSubHost');
    if (sub) renderHomeCraftCard(sub, null, {}).catch(() => {});
  }

  function renderInnerSparkCard(host, options) {
    if (!host) return Promise.resolve();
    const ctx = { redraw: (opts) => renderInnerSparkCard(host, opts) };
    return runCard(host, {
      route: SPARK_ROUTE,
      title: '心火小愿望 · 雾窗 · 书页延迟伏笔',
      loadingTitle: '心火、雾窗留言与藏页折条',
      loadingLine: '正在读取屋里的小念想与伏笔...',
      fallback: '生活后台暂未连接。',
      failedReason: '读取心火模块失败',
      markup: sparkMarkup,
      wire: wireSpark,
      offlineExtra: CRAFT_SUB_HOST,
      afterDraw: drawCraftBelow,
    }, options, ctx);
  }

  // ======== the home craft ========

  const CRAFT_ROUTE = '/api/v05/home-craft';

  function objectName(item) {
    return firstScalarText(item.name_cn, item.label_cn, item.object_id);
  }

  function objectZone(item) {
    return zoneLabel(firstScalarText(item.micro_zone, item.zone));
  }

  function patinaNoteLine(note) {
    if (typeof note === 'string') return note.trim();
    const entry = recordOf(note);
    const text = firstScalarText(entry.note_cn, entry.text);
    if (!text) return '';
    const kind = EVENT_KIND_CN[scalarText(entry.event_kind)];
    const side = scalarText(entry.side);
    return (kind ? '[' + kind + '] ' : '') + text + (side ? '（' + sideLabel(side) + '）' : '');
  }

  // The objects a form may name: those not put away, or all of them when every one is.
  function objectChoices(objects) {
    const active = objects.filter((item) => item.retired !== true);
    return (active.length ? active : objects).filter((item) => scalarText(item.object_id))
      .map((item) => option(scalarText(item.object_id), objectName(item) + '（' + objectZone(item) + '）', false));
  }

  function craftPatina(objects) {
    let html = line('物件包浆与修补手账（共 ' + objects.length + ' 件常伴小物）：', 'v05-lw-line v05-lw-strong');
    if (!objects.length) html += line('屋里物件清单正在整理中。', 'v05-lw-muted');
    for (const item of objects) {
      const notes = listOf(item.patina_notes).slice(-3).map(patinaNoteLine).filter(Boolean);
      html += '<div class="v05-lw-item">'
        + line(objectName(item) + ' · 放在' + objectZone(item) + (item.retired === true ? '（已温柔收起）' : ''), 'v05-lw-line v05-lw-strong')
        + (notes.length ? notes.map((text) => line(text, 'v05-lw-line v05-lw-quote')).join('') : line('常用着顺手，还没写下新的包浆或修补小记。', 'v05-lw-muted'))
        + '</div>';
    }
    html += row(select('v05HcPatinaObj', objectChoices(objects))
      + select('v05HcPatinaKind', Object.entries(EVENT_KIND_CN).map(([kind, label]) => option(kind, label, false))))
      + row(input('v05HcPatinaNote', 160, { placeholder: '一句包浆或修补手记' }) + button('记进包浆手账', { id: 'v05HcPatinaBtn' }));
    return section(html);
  }

  function isOpenProposal(proposal) {
    return scalarText(proposal.status).toUpperCase() === 'OPEN';
  }

  function craftArrangement(objects, proposals) {
    const open = proposals.filter(isOpenProposal);
    const settled = proposals.filter((proposal) => !isOpenProposal(proposal)).slice(-3);
    let html = line('小家布置与温柔商量：', 'v05-lw-line v05-lw-strong');
    if (!open.length) html += line('现在没有待商量的挪动提议，屋里摆设正好顺心。', 'v05-lw-muted');
    for (const proposal of open) {
      const id = scalarText(proposal.proposal_id);
      const by = scalarText(proposal.proposed_by);
      let entry = line((firstScalarText(proposal.object_name_cn, proposal.object_id) || '屋里物件') + '：从' + zoneLabel(proposal.from_zone)
        + ' -> ' + zoneLabel(proposal.target_zone) + (by ? '（' + sideLabel(by) + '提议）' : ''), 'v05-lw-line v05-lw-strong');
      if (scalarText(proposal.reason_cn)) entry += line('想法：' + proposal.reason_cn, 'v05-lw-muted');
      if (id) {
        entry += row(zoneSelect('', scalarText(proposal.target_zone) || 'hearth_table') + input('', 140, { placeholder: '商量小注（可不写）' }))
          + row(Object.entries(DECISION_LABEL_CN).map(([decision, label]) => button(label, { data: { proposal: id, decision } })).join(''));
      }
      html += '<div class="v05-lw-item">' + entry + '</div>';
    }
    for (const proposal of settled) {
      const note = scalarText(proposal.resolution_note_cn);
      html += line('已商定：' + (firstScalarText(proposal.object_name_cn, proposal.object_id) || '物件') + ' · '
        + (DECISION_LABEL_CN[scalarText(proposal.decision)] || scalarText(proposal.status) || '已落定') + (note ? '（' + note + '）' : ''), 'v05-lw-muted');
    }
    html += row(select('v05HcArrObj', objectChoices(objects)) + zoneSelect('v05HcArrZone', 'window_sill'))
      + row(input('v05HcArrReason', 140, { placeholder: '想挪动的理由' }) + button('提议换个摆法', { id: 'v05HcArrProposeBtn' }));
    return section(html);
  }

  function cartonsOf(doc) {
    const value = doc.moving_carton;
    if (isRecord(value) && scalarText(value.carton_id)) return [value];
    return v04AsArray(value, ['cartons', 'items']).map(recordOf);
  }

  function cartonItem(carton, item) {
    if (item.unpacked === true) {
      const note = scalarText(item.settle_note_cn);
      return line('已拆出：' + (scalarText(item.label_cn) || '小物') + ' -> 安放在' + zoneLabel(item.placed_zone) + (note ? '（' + note + '）' : ''));
    }
    const keepsake = scalarText(item.keepsake_note_cn);
    let html = line('待拆出：' + (scalarText(item.label_cn) || '旧居小物') + (keepsake ? ' — ' + keepsake : ''));
    const cartonId = scalarText(carton.carton_id);
    const itemId = scalarText(item.item_id);
    if (cartonId && itemId) {
      html += row(zoneSelect('', 'window_sill') + input('', 140, { placeholder: '安放小注（可不写）' })
        + button('拆出来安放', { data: { carton: cartonId, item: itemId } }));
    }
    return '<div class="v05-lw-item">' + html + '</div>';
  }

  function craftCartons(doc) {
    const cartons = cartonsOf(doc);
    let html = line('玄关搬家纸箱（逐件拆开安放）：', 'v05-lw-line v05-lw-strong');
    if (!cartons.length) html += line('玄关目前没有待拆的搬家纸箱，可以封一箱旧居小物慢慢拆。', 'v05-lw-muted');
    for (const carton of cartons.slice(-3)) {
      html += line('来自「' + (scalarText(carton.origin_town_cn) || '旧居小镇') + '」的玄关纸箱'
        + (scalarText(carton.status).toUpperCase() === 'ALL_SETTLED' ? '（已全部安放妥当）' : '（正在逐件拆箱）'), 'v05-lw-line v05-lw-strong');
      html += listOf(carton.items).map((item) => cartonItem(carton, recordOf(item))).join('');
    }
    html += row(input('v05HcCartonOrigin', 40, { placeholder: '旧居小镇名' }))
      + row(input('v05HcCartonLabel1', 40, { placeholder: '第 1 件小物' }) + input('v05HcCartonNote1', 140, { placeholder: '它的纪念小注' }))
      + row(input('v05HcCartonLabel2', 40, { placeholder: '第 2 件小物（可不写）' }) + input('v05HcCartonNote2', 140, { placeholder: '它的纪念小注' }))
      + row(button('封箱放玄关', { id: 'v05HcPackCartonBtn' }));
    return section(html);
  }

  function postcardLine(card) {
    const meta = recordOf(card.metadata);
    const pick = (...keys) => {
      for (const key of keys) {
        const text = firstScalarText(card[key], meta[key]);
        if (text) return text;
      }
      return '';
    };
    const greeting = pick('greeting_cn') || '远方问候';
    const town = pick('town_name_cn') || '平行小镇';
    const sender = pick('sender_label_cn') || '远方朋友';
    const season = pick('season');
    const seasonText = seasonName(season) || season;
    const term = pick('solar_term_name_cn', 'term_name_cn');
    const when = [seasonText, term].filter(Boolean).join(' / ');
    const date = pick('sent_date');
    const note = pick('from_friend_note_cn');
    return '<div class="v05-lw-item">' + line('「' + greeting + '」', 'v05-lw-line v05-lw-quote')
      + line('来自 ' + town + (when ? ' · ' + when : '') + ' · 落款：' + sender + (date ? ' · ' + date : ''), 'v05-lw-muted')
      + (note ? line('随信小注：' + note) : '') + '</div>';
  }

  function craftPostcards(doc, preview) {
    const cards = recordOf(doc.parallel_postcards);
    const received = listOf(cards.received).map(recordOf);
    const sent = listOf(cards.sent);
    let html = line('跨电脑明信片漂流墙（收到 ' + received.length + ' 张 · 寄出 ' + sent.length + ' 张）：', 'v05-lw-line v05-lw-strong');
    html += row(input('v05HcPostcardGreeting', 120, { placeholder: '明信片背面的问候语' }))
      + row(input('v05HcPostcardSender', 30, { placeholder: '落款' }) + input('v05HcPostcardTown', 30, { placeholder: '小镇名' }))
      + row(button('生成可寄送 PNG 明信片', { id: 'v05HcMintPostcardBtn' }));
    html += '<div id="v05HcMintPreview" class="v05-lw-preview">';
    if (preview && preview.pngBase64) {
      html += line('已生成可寄送明信片：' + preview.filename)
        + '<img class="v05-lw-postcard" alt="' + esc(preview.filename) + '" src="data:image/png;base64,' + esc(preview.pngBase64) + '">';
    }
    html += '</div>';
    html += row(input('v05HcFriendNote', 120, { placeholder: '随信小注（可不写）' }))
      + row('<label class="v05-lw-file">' + esc('导入朋友寄来的明信片 PNG')
        + '<input type="file" id="v05HcImportFile" accept="image/png"></label>');
    html += received.length
      ? received.slice(-6).reverse().map(postcardLine).join('')
      : line('漂流墙还没钉上朋友寄来的明信片，可以导入一张 PNG 明信片试试。', 'v05-lw-muted');
    return section(html, 'v05-lw-callout');
  }

  function craftMarkup(doc, ctx) {
    const objects = v04AsArray(doc.object_patina, ['objects', 'items']).map(recordOf);
    const proposals = v04AsArray(doc.home_arrangement, ['proposals', 'items']).map(recordOf);
    return cardShell('活色生香的小家 · 包浆手账、商量摆设、搬家纸箱与明信片墙',
      craftPatina(objects) + craftArrangement(objects, proposals) + craftCartons(doc) + craftPostcards(doc, ctx.preview)
      + feedbackLine('v05HcFeedback'));
  }

  // ---- postcards: the download after a mint and the import of a friend's file ----

  // Base64 text without a leading "data:image/png;base64," (any case) and without white space.
  function cleanPngBase64(text) {
    let value = scalarText(text);
    if (value.slice(0, 22).toLowerCase() === 'data:image/png;base64,') value = value.slice(22);
    return value.replace(/\s+/g, '');
  }

  function postcardFileName(id) {
    return 'velkin-postcard-' + String(id).replace(/[^A-Za-z0-9_-]/g, '') + '.png';
  }

  // The minted image and its id, from the reply, its data or its receipt.
  function mintedPostcard(reply) {
    const places = [reply, recordOf(reply.data), receiptOf(reply)];
    const image = firstScalarText(...places.map((place) => place.postcard_png_base64));
    const id = firstScalarText(...places.map((place) => place.postcard_id)) || 'card';
    return { image: cleanPngBase64(image), filename: postcardFileName(id) };
  }

  function decodeBase64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  // Saves the bytes under fileName through a hidden link; link and object URL go 1.5 s later.
  function saveDownload(bytes, fileName) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = fileName;
    link.hidden = true;
    document.body.append(link);
    link.click();
    setTimeout(() => {
      link.remove();
      URL.revokeObjectURL(url);
    }, DOWNLOAD_LINK_LIFETIME_MS);
  }

  // Downloads the minted postcard; gives the preview state, or null when there is no image.
  function downloadMinted(reply) {
    const { image, filename } = mintedPostcard(reply);
    if (!image) return null;
    let bytes;
    try {
      bytes = decodeBase64(image);
    } catch (_) {
      return null;
    }
    saveDownload(bytes, filename);
    return { pngBase64: image, filename };
  }

  async function importPostcard(host, chooser, act) {
    const file = chooser.files && chooser.files[0];
    if (!file) return;
    if (file.size > POSTCARD_IMPORT_LIMIT) {
      chooser.value = '';
      setFeedback(host, 'v05HcFeedback', '这张图片超过 256KB，请挑选标准漂流明信片 PNG。');
      return;
    }
    let dataUrl;
    try {
      dataUrl = await readFileAsDataURL(file);
    } catch (_) {
      chooser.value = '';
      setFeedback(host, 'v05HcFeedback', '读取本地明信片文件失败。');
      return;
    }
    chooser.value = '';
    const base64 = dataUrl.replace(/^data:image\/[A-Za-z0-9.+-]*;base64,/i, '').replace(/\s+/g, '');
    const note = valueOf(host, 'v05HcFriendNote');
    await act(() => {
      const body = { action: 'import_parallel_postcard', png_base64: base64 };
      if (note) body.from_friend_note_cn = note;
      return body;
    }, '已经读出朋友寄来的明信片，并钉上漂流墙了。', () => (base64 ? '' : '未能读取这张 PNG 图片，请重新选择。'));
  }

  function wireCraft(host, doc, ctx) {
    const act = (body, done, check, redraw) => runAction(host, {
      route: CRAFT_ROUTE, feedbackId: 'v05HcFeedback', useReceipt: true,
      redraw: redraw || ((top) => ctx.redraw(null, { preserveScrollTop: top })), body, done, check,
    });
    onClick(fieldOf(host, 'v05HcPatinaBtn'), () => {
      const object = valueOf(host, 'v05HcPatinaObj');
      const note = valueOf(host, 'v05HcPatinaNote');
      act(() => ({ action: 'log_object_patina_or_repair', object_id: object, event_kind: valueOf(host, 'v05HcPatinaKind'), note_cn: note }),
        '已把这笔包浆与修补手记写进手账。', () => (object && note ? '' : '请先选好物件并写一句手记。'));
    });
    onClick(fieldOf(host, 'v05HcArrProposeBtn'), () => {
      const object = valueOf(host, 'v05HcArrObj');
      const reason = valueOf(host, 'v05HcArrReason');
      act(() => ({ action: 'propose_arrangement_change', object_id: object, target_zone: valueOf(host, 'v05HcArrZone'), reason_cn: reason }),
        '已发出温和的挪动提议，一起慢慢商量。', () => (object && reason ? '' : '请选好物件并写一句想挪动的理由。'));
    });
    eachButton(host, 'decision', (el, item) => {
      const decision = el.dataset.lwDecision;
      const zone = item.querySelector('select');
      const field = item.querySelector('input');
      const note = field ? field.value.trim() : '';
      const body = { action: 'resolve_arrangement_compromise', proposal_id: el.dataset.lwProposal, decision };
      if (decision === 'compromise_middle' && zone && zone.value) body.compromise_zone = zone.value;
      if (note) body.note_cn = note;
      act(() => body, '已经按「' + (DECISION_LABEL_CN[decision] || '商定结果') + '」妥善落定。');
    });
    onClick(fieldOf(host, 'v05HcPackCartonBtn'), () => {
      const origin = valueOf(host, 'v05HcCartonOrigin');
      const first = valueOf(host, 'v05HcCartonLabel1');
      act(() => {
        const items = [{ label_cn: first, keepsake_note_cn: valueOf(host, 'v05HcCartonNote1') || '从旧居一起带过来的纪念小物' }];
        const second = valueOf(host, 'v05HcCartonLabel2');
        if (second) items.push({ label_cn: second, keepsake_note_cn: valueOf(host, 'v05HcCartonNote2') || '打包时顺手放进来的旧物' });
        return { action: 'pack_moving_carton', origin_town_cn: origin, items };
      }, '已经把搬家纸箱封好放在玄关了，有空逐件拆开安放。', () => (origin && first ? '' : '请至少写好旧居小镇名和第 1 件搬家小物。'));
    });
    eachButton(host, 'item', (el, item) => {
      const zone = item.querySelector('select');
      const field = item.querySelector('input');
      const note = field ? field.value.trim() : '';
      const body = { action: 'unpack_carton_item', carton_id: el.dataset.lwCarton, item_id: el.dataset.lwItem,
        target_zone: (zone && zone.value) || 'window_sill' };
      if (note) body.settle_note_cn = note;
      act(() => body, '已经把这件旧居小物从纸箱拆出来安放妥当。');
    });
    onClick(fieldOf(host, 'v05HcMintPostcardBtn'), () => {
      const greeting = valueOf(host, 'v05HcPostcardGreeting');
      act(() => {
        const body = { action: 'mint_parallel_postcard', greeting_cn: greeting };
        const sender = valueOf(host, 'v05HcPostcardSender');
        const town = valueOf(host, 'v05HcPostcardTown');
        if (sender) body.sender_label_cn = sender;
        if (town) body.town_name_cn = town;
        return body;
      }, '可寄送的 PNG 明信片已生成并开始下载。', () => (greeting ? '' : '先在明信片背面写一句问候语吧。'),
      (top, reply) => ctx.redraw(downloadMinted(reply), { preserveScrollTop: top }));
    });
    const chooser = fieldOf(host, 'v05HcImportFile');
    if (chooser) chooser.addEventListener('change', () => { importPostcard(host, chooser, act); });
  }

  function renderHomeCraftCard(host, preview, options) {
    if (!host) return Promise.resolve();
    const ctx = {
      preview: isRecord(preview) && scalarText(preview.pngBase64) ? { pngBase64: scalarText(preview.pngBase64), filename: scalarText(preview.filename) } : null,
      redraw: (nextPreview, opts) => renderHomeCraftCard(host, nextPreview, opts),
    };
    return runCard(host, {
      route: CRAFT_ROUTE,
      title: '活色生香的小家 · 包浆手账、商量摆设、搬家纸箱与明信片墙',
      loadingTitle: '活色生香的小家 · 物件、布置、纸箱与明信片',
      loadingLine: '正在翻开屋里的物件手账与明信片墙...',
      fallback: '生活后台暂未连接，启动后可记物件包浆、商量摆设、拆搬家纸箱与收发明信片。',
      failedReason: '读取小家手艺模块失败',
      markup: craftMarkup,
      wire: wireCraft,
    }, options, ctx);
  }

  // ---- the LAN phone card ----

  const LAN_ROUTE = '/api/v05/lan-mobile';
  const LAN_DONE = { disable: '已经关闭端口，手机连接已全部断开。', other: '局域网配对已更新。' };

  function lanMarkup(doc) {
    let body = line(firstScalarText(doc.privacy_note_cn) || '默认关闭；开启后同一 Wi-Fi 下手机浏览器打开下方网址就能看屋里近况。', 'v05-lw-muted');
    if (doc.enabled === true) {
      // The pairing picture is the desktop's own SVG, drawn by fixed rules from the phone URL.
      body += '<div id="v05LanSvgWrap" class="v05-lw-lan-picture">' + scalarText(doc.pairing_svg) + '</div>'
        + line('状态：已开启（已连设备 ' + num(doc.active_clients, 0) + ' 台）')
        + line('核对短码：' + scalarText(doc.pairing_code))
        + '<p id="v05LanUrlText" class="v05-lw-line v05-lw-lan-url">' + esc(scalarText(doc.mobile_url)) + '</p>'
        + row(button('复制手机链接', { id: 'v05LanCopyBtn' }) + button('换新口令', { id: 'v05LanRotateBtn' })
          + button('立刻断开', { id: 'v05LanDisableBtn' }));
    } else {
      body += row(button('开启局域网手机连接', { id: 'v05LanEnableBtn' }));
    }
    return cardShell('床头手机连回屋里（同 Wi-Fi 局域网）', body + feedbackLine('v05LanFeedback'));
  }

  // Posts one switch, redraws the card whatever the answer, then tells how it went.
  async function lanAction(host, action) {
    if (host.dataset.v05CardWriting === '1') return;
    host.dataset.v05CardWriting = '1';
    let reply;
    try {
      reply = await postJSON(LAN_ROUTE, { action });
    } finally {
      delete host.dataset.v05CardWriting;
    }
    const box = scrollBoxOf(host);
    await renderLanMobileCard(host, { preserveScrollTop: box ? box.scrollTop : 0 });
    setFeedback(host, 'v05LanFeedback', reply.ok === true
      ? (action === 'disable' ? LAN_DONE.disable : LAN_DONE.other)
      : '操作失败：' + (firstScalarText(reply.reason, reply.error) || '稍后再试'));
  }

  function wireLan(host, doc) {
    onClick(fieldOf(host, 'v05LanEnableBtn'), () => lanAction(host, 'enable'));
    onClick(fieldOf(host, 'v05LanRotateBtn'), () => lanAction(host, 'rotate_token'));
    onClick(fieldOf(host, 'v05LanDisableBtn'), () => lanAction(host, 'disable'));
    onClick(fieldOf(host, 'v05LanCopyBtn'), () => {
      const url = scalarText(doc.mobile_url);
      try {
        if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(url).catch(() => {});
      } catch (_) { /* no clipboard here */ }
      setFeedback(host, 'v05LanFeedback', '链接已复制，发到同一 Wi-Fi 的手机浏览器打开即可。');
    });
  }

  async function renderLanMobileCard(host, options) {
    if (!host) return;
    const box = scrollBoxOf(host);
    const top = keptScrollTop(box, options);
    if (host.dataset.v05CardRendered !== '1') {
      host.innerHTML = cardShell('床头手机连回屋里（局域网同屋窗）', line('正在检查局域网开关状态...', 'v05-lw-muted'));
    }
    let doc = {};
    try {
      const reply = await getJSON(LAN_ROUTE);
      if (reply.ok === true) doc = isRecord(reply.data) ? reply.data : reply;
    } catch (_) { /* counts as switched off */ }
    host.innerHTML = lanMarkup(doc);
    host.dataset.v05CardRendered = '1';
    restoreScroll(box, top);
    wireLan(host, doc);
  }

  window.VelkinV05LivingWorld = {
    renderLivingTownCard,
    renderInnerSparkCard,
    renderHomeCraftCard,
    renderLanMobileCard,
  };
})();
