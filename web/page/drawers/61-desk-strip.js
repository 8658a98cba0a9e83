// ---- the desk strip of the home page: the door sign of the companion's home, the shared desk and
// the notes lying on it, from GET /api/v07/desk. The desk has no drawer: loadV07HomeCards calls
// its loader by name, and the tiles lead to other pages. ----

const DESK_THROTTLE_MS = 3500;
const DESK_ROUTE = '/api/v07/desk';

// When the desk was last requested (0: the next load requests again).
let v07LastDeskAt = 0;
// The last door-sign key: door_sign (else door_status) + "|" + door_reason_code; the door knock
// reads it ('' until the desk was read).
let v07LastDoorSignKey = '';
// The page the desk tile opens: the notes while a work lies open, else the reading corner.
let deskSurfacePage = 'world:media';

// The door sign's texts by sign: [dot, kicker, main]; the sub line comes from deskDoorSub.
const DESK_DOOR_SIGNS = {
  AT_HOME_OPEN: ['open', '门口木牌 · 虚掩着', () => '在家 · 随时可聊'],
  FOCUSED_WORK: ['focus', '门口木牌 · 专注中', () => '在家 · 正专心忙手头事'],
  RESTING: ['rest', '门口木牌 · 已歇息', () => '在家 · 睡着休息中'],
  OUT_IN_TOWN: ['out', '门口木牌 · 外出中', (p) => '出门在外 · ' + (deskLocationName(p) || deskPlaceId(p) || '镇上')],
};

// The reason a door sign is not hung, by the code's letters (upper-cased).
function deskDoorReasonText(code) {
  const upper = trimmedText(code).toUpperCase();
  if (upper === 'DESK_API_NOT_DEPLOYED') return '当前运行世界尚未升级双人书桌接口，不假装在家';
  if (upper === 'DAY_PORT_OFFLINE') return '伴侣世界尚未唤醒，唤醒后自动翻牌';
  if (upper.includes('LOCATION')) return '当前位置尚未确认，暂不挂出木牌';
  if (upper.includes('RECOVERY') || upper.includes('BODY')) return '休息与睡眠状态暂未读到，不默认成空闲';
  if (upper.includes('CANONICAL')) return '前台活动状态暂未同步，不默认成空闲';
  return '真实状态暂未对齐，不假装在家';
}

function deskEvidence(presence, key) {
  return memberRecord(memberRecord(presence, 'evidence'), key);
}

function deskLocationName(presence) {
  return memberText(deskEvidence(presence, 'location'), 'name');
}

function deskPlaceId(presence) {
  return memberText(deskEvidence(presence, 'location'), 'place_id');
}

function deskActivityText(presence) {
  const kind = memberText(deskEvidence(presence, 'activity'), 'foreground_kind').toUpperCase();
  if (kind.includes('READ')) return '正专心翻看读物';
  if (['WRIT', 'PROJECT', 'WORK'].some((part) => kind.includes(part))) return '正低头写手头的文稿';
  if (kind.includes('RESEARCH')) return '正安静查阅资料';
  if (kind.includes('REVIEW')) return '正整理近期的生活复盘';
  if (kind.includes('CO_PRESENCE')) return '正在共处时光里';
  return '手头有正专心忙着的事';
}

function deskInterruptibility(presence) {
  return (memberText(memberRecord(presence, 'interruptibility'), 'value')
    || memberText(deskEvidence(presence, 'activity'), 'interruptibility')).toUpperCase();
}

function deskDoorSub(sign, presence) {
  if (sign === 'AT_HOME_OPEN') {
    if (memberText(memberRecord(presence, 'evidence'), 'resting_basis') === 'OWNER_RECOVERY_ACTIVE_REST_NOT_SLEEP') {
      return '正醒着歇口气（没睡着），随时能搭话';
    }
    const place = deskLocationName(presence);
    return (place ? place + ' · ' : '') + '手头空闲，推门就能聊';
  }
  if (sign === 'FOCUSED_WORK') {
    const pace = deskInterruptibility(presence);
    return deskActivityText(presence) + (pace === 'ATOMIC' ? ' · 等这小段忙完再应声' : pace === 'SAFE_BOUNDARY' ? ' · 轻声说话会记下' : '');
  }
  if (sign === 'RESTING') return '正在安稳熟睡，等醒来再看消息';
  return '人不在屋里，散步或办事回来后再翻牌';
}

function setDeskDoor(dot, kicker, main, sub) {
  const dotEl = $('deskDoorDot');
  if (dotEl) dotEl.className = 'desk-dot ' + dot;
  setText('deskDoorKicker', kicker);
  setText('deskDoorMain', main);
  setText('deskDoorSub', sub);
}

// Replays the door tile's flip when the sign changed since the last one read.
function noteDoorSignKey(key) {
  const changed = v07LastDoorSignKey !== '' && key !== v07LastDoorSignKey;
  if (key) v07LastDoorSignKey = key;
  const tile = $('deskDoorTile');
  if (!changed || !tile) return;
  tile.classList.remove('flip');
  void tile.offsetWidth;
  tile.classList.add('flip');
}

function renderDeskDoor(presence) {
  const sign = trimmedText(presence.door_sign);
  const status = trimmedText(presence.door_status) || 'unknown';
  const reason = trimmedText(presence.door_reason_code);
  const known = status === 'ok' ? DESK_DOOR_SIGNS[sign] : null;
  if (known) setDeskDoor(known[0], known[1], known[2](presence), deskDoorSub(sign, presence));
  else setDeskDoor('unknown', '门口木牌', '木牌暂未挂出', deskDoorReasonText(reason));
  noteDoorSignKey((sign || status) + '|' + reason);
}

// ---- the desk surface ----

function deskItem(desk, key) {
  const item = memberRecord(desk, key);
  return (item.available === true || item.status === 'available') && stripBookMarks(item.title) ? item : null;
}

function deskVersion(item) {
  const version = trimmedText(item.version_number);
  return version ? ' v' + version : '';
}

function deskPages(reading) {
  const bookmark = Number(reading.bookmark_page) || Number(reading.page) || 1;
  return bookmark + '/' + (Number(reading.pages) || 1);
}

function deskSurfaceMainText(current, reading, bound) {
  if (current) return ['正摊开《' + stripBookMarks(current.title) + '》' + deskVersion(current), 'world:notes'];
  if (reading) return ['《' + stripBookMarks(reading.title) + '》 · 第 ' + deskPages(reading) + ' 页', 'world:media'];
  if (bound) return ['桌角收着《' + stripBookMarks(bound.title) + '》' + deskVersion(bound), 'world:notes'];
  return ['桌面整洁安静', 'world:media'];
}

function deskSurfaceSubText(current, reading, bound) {
  if (reading) {
    const doubts = Number(reading.unclear_count) || 0;
    if (current) {
      return '共读《' + stripBookMarks(reading.title) + '》夹在第 ' + deskPages(reading) + ' 页' + (doubts > 0 ? ' · ' + doubts + ' 处留疑' : '');
    }
    return (reading.bookmark_current === false ? '书签待重读' : '月亮书签夹在当前页')
      + (doubts > 0 ? ' · 标了 ' + doubts + ' 处疑问' : ' · 无待解疑问');
  }
  if (bound && !current) return '此刻未摊开续写 · 点击查看随笔与创作';
  return '暂未摊开读物或手稿 · 点击前往放一本书';
}

function renderDeskSurface(presence) {
  const desk = memberRecord(presence, 'desk');
  const current = deskItem(desk, 'current_work');
  const reading = deskItem(desk, 'reading');
  const bound = deskItem(desk, 'bound_work');
  const [main, page] = deskSurfaceMainText(current, reading, bound);
  deskSurfacePage = page;
  setText('deskSurfaceMain', main);
  setText('deskSurfaceSub', deskSurfaceSubText(current, reading, bound));
}

// ---- the notes ----

// "MM-DD" of a day ("2025-05-02") or a time; '' when unreadable.
function monthDay(value) {
  const text = trimmedText(value);
  const day = /^\d{4}-(\d{2})-(\d{2})/.exec(text);
  if (day && !text.includes('T')) return day[1] + '-' + day[2];
  return townDate(value);
}

function deskNotesMainText(drafts, deferred, dropped, tomorrow) {
  if (drafts > 0 && deferred > 0) return drafts + ' 张未写完 · ' + deferred + ' 张想找时机再说';
  if (drafts > 0) return '压着 ' + drafts + ' 张写了一半的短笺';
  if (deferred > 0) return '压着 ' + deferred + ' 张等时机再说的短笺';
  if (dropped > 0) return '收起了 ' + dropped + ' 张欲言又止的旧纸条';
  const count = Number(tomorrow.count) || 0;
  if (tomorrow.available === true && count > 0) return '床头贴着 ' + count + ' 张明日便签';
  return '桌边暂无压着的短笺';
}

function renderDeskNotes(notes) {
  const counts = memberRecord(memberRecord(notes, 'shares'), 'counts');
  const drafts = Number(counts.DRAFT) || 0;
  const deferred = Number(counts.DEFERRED) || 0;
  const dropped = Number(counts.DROPPED) || 0;
  const tomorrow = memberRecord(notes, 'tomorrow');
  const parts = [];
  if (tomorrow.available === true) {
    const day = monthDay(tomorrow.local_day);
    const count = Number(tomorrow.count) || 0;
    parts.push('明日' + (day ? ' (' + day + ') ' : '') + (count > 0 ? '有 ' + count + ' 张床头便签' : '暂无待办便签'));
  }
  parts.push(drafts + deferred + dropped > 0 ? '未发字句替' + pron() + '保密，点此看已送达分享' : '点此查看收件箱或给' + pron() + '留张字条');
  setText('deskNotesMain', deskNotesMainText(drafts, deferred, dropped, tomorrow));
  setText('deskNotesSub', parts.join(' · '));
}

function renderDeskWaiting(code) {
  setDeskDoor('unknown', '门口木牌 · 暂未挂出', '木牌暂未挂出', deskDoorReasonText(code));
  setText('deskSurfaceMain', '书桌状态待同步');
  setText('deskSurfaceSub', '连接新版书桌视图后展示手稿与月亮书签');
  setText('deskNotesMain', '短笺与床头便签待同步');
  setText('deskNotesSub', '未发出的字句默认保留私密，送达收件箱后可看');
  noteDoorSignKey('UNSUPPORTED:' + trimmedText(code));
}

function renderDesk(reply) {
  if (reply.supported !== true || !isRecord(reply.presence)) {
    renderDeskWaiting(reply.door_reason_code);
    return;
  }
  renderDeskDoor(reply.presence);
  renderDeskSurface(reply.presence);
  renderDeskNotes(recordOf(reply.notes));
}

function loadV07DeskPresence(force) {
  return loadHomeStrip(force, {
    firstId: 'homeDeskStrip', route: DESK_ROUTE, throttleMs: DESK_THROTTLE_MS,
    lastAt: () => v07LastDeskAt, stamp: (ms) => { v07LastDeskAt = ms; }, show: renderDesk,
  });
}

// ---- tiles ----

// Opens the social page on its shares pane.
function openSharesPane() {
  navGo('world:social', 'nav');
  const tab = document.querySelector('#socialModeTabs [data-smode="shares"]');
  if (tab) tab.click();
}

function bindDeskStrip() {
  onClick('deskDoorTile', () => navGo('world:map', 'nav'));
  onClick('deskSurfaceTile', () => navGo(deskSurfacePage, 'nav'));
  onClick('deskNotesTile', openSharesPane);
}

bindDeskStrip();

// Offered to the page: the loader, and the door sign last read ('' before the first read), which
// the door plaque's knock answers to.
window.loadV07DeskPresence = loadV07DeskPresence;
window.deskDoorSignKey = () => v07LastDoorSignKey;
