// ---- the long-companionship row of the home page: the first room against today and the plant
// sketch links, the book of shared habits, the shared gifts with the two-layer memory lantern,
// and the resume hub, from /api/v07/long-companionship. The drawer takes the partner's habits
// and gifts, switches the lantern's layer and picks up the last project, book page or topic. ----

const LONGTERM_THROTTLE_MS = 3800;
const LONGTERM_ROUTE = '/api/v07/long-companionship';
const LANTERN_THEN_ONLY = 'then_only';
const LANTERN_LATER = 'with_later_context';
// The drawers that share the space below the rows with the long-companionship drawer.
const LONGTERM_DRAWER_CLOSES = ['homeCurioTrioDrawer', 'homeHearthDrawer', 'homeWardrobePocketDrawer', 'homeOutingDrawer'];
const LONGTERM_TILES = ['homeFirstRoomTile', 'homeSharedHabitsTile', 'homeGiftsLanternTile'];
const HABIT_FIELDS = ['fHabitTitle', 'fHabitText', 'fHabitReason'];
const GIFT_FIELDS = ['fGiftTitle', 'fGiftSeedNote', 'fGiftFinishedNote'];
const HABIT_FORM = homeEditForm({ bar: 'homeHabitEditBar', hint: 'homeHabitEditHint', button: 'btnSavePartnerHabit',
  addLabel: '写进习惯册', editLabel: '保存习惯修订', fields: HABIT_FIELDS });
const GIFT_FORM = homeEditForm({ bar: 'homeGiftEditBar', hint: 'homeGiftEditHint', button: 'btnSavePartnerGift',
  addLabel: '存礼物草稿', editLabel: '保存礼物修改', fields: GIFT_FIELDS });

// When the drawer was last requested (0: the next load requests again).
let v07LastLongtermAt = 0;
// The lantern layer the drawer shows.
let curLanternLayer = LANTERN_THEN_ONLY;
// The partner's own habit or gift being edited ('' when the form adds a new one).
let editingPartnerHabitId = '';
let editingPartnerGiftId = '';
// The chat draft that the topic button puts into the talk page's message field.
let latestResumeTopicDraft = '我回来啦，接着我们上次聊到的地方继续说吧。';
// The partner's habits and gifts of the last read, by id (for "修订" and "继续改").
let longtermHabitsById = new Map();
let longtermGiftsById = new Map();

const FIRST_ROOM_PHOTO_CN = { available: '附首日房间留影', withheld: '首日留影暂存私密相册', none: '首日房间文字快照' };
const GIFT_STAGE_CN = { draft: '草稿打磨中', wrapped: '已包好待送', gifted: '已正式送达' };
const VERSION_WITHHELD_CN = { ARCHIVED_SOURCE: '该版本来源已归档收起，正文保密', VERSION_NOT_DELIVERED: '该精确版本尚未向你本地寄达，正文保密' };
const RECOVERY_STATUS_CN = {
  OK: '正常', READY: '只读就绪', HEALTHY: '健康正常', NORMAL: '正常', UNBOUND: '尚未绑定', ONE_DAY_UNBOUND: '单日模式未绑定备份',
  NOT_BOUND: '尚未绑定', UNAVAILABLE: '暂未连接', OFFLINE: '暂未连接', RESTORED: '已核验恢复', CLEAN: '状态整洁', DEGRADED: '部分待核对',
};

// A tile line written by the drawer; the line's pronoun template no longer applies to it.
function setLongtermLine(id, text) {
  const el = $(id);
  if (!el) return;
  el.setAttribute('data-loaded', '1');
  setText(el, text);
}

function isPartnerSide(entry) {
  return memberText(entry, 'author_side').toLowerCase() === 'partner';
}

function countOf(value) {
  return Number(value) || 0;
}

// The names of a list of plants or items: texts as they are, records by name.
function namesOf(list) {
  return listOf(list).map((entry) => codeWord(isRecord(entry) ? firstText(entry, ['name', 'plant_name']) : trimmedText(entry), null,
    { fallback: '' })).filter(Boolean);
}

// A recovery or backup status shown in words: the table's by its upper-cased value; a missing
// value or another code-like one gives the fallback; other text shows as it came.
function recoveryStatusText(value, fallback) {
  const text = trimmedText(value);
  if (!text) return fallback;
  const known = RECOVERY_STATUS_CN[text.toUpperCase()];
  if (known) return known;
  return /^[A-Za-z0-9_.:-]+$/.test(text) ? fallback : text;
}

// ---- the first room and the plant sketch links ----

function firstRoomDate(room) {
  return charsUpTo(memberText(room, 'captured_at'), 10) || '第一天';
}

function renderFirstRoomWaiting(links, plants) {
  setLongtermLine('homeFirstRoomMain', '首日基线待' + pron() + '封存' + (links.length ? ' · 绿植手账 ' + links.length + ' 页' : ''));
  setLongtermLine('homeFirstRoomSub', (plants.length ? '屋内现有绿植 ' + plants.length + ' 盆 · ' : '') + '封存后永久保留第一天模样');
  setText('homeFirstRoomBadge', '待封存首日照');
  setHTML('homeFirstRoomCompareBox', homeDrawerEmpty(pron()
    + '还没有封存第一天的房间基线快照。一旦封存就永远不会被后来覆盖，方便往后回看屋里一点点添出来的东西。'));
}

function firstRoomComparison(room, date) {
  const baseline = memberRecord(room, 'baseline');
  const items = namesOf(room.new_item_names).slice(0, 5);
  const plants = namesOf(room.new_plant_names);
  const pageDelta = countOf(room.reading_page_delta);
  const shareDelta = countOf(room.delivered_share_delta);
  return [
    '第一天（' + date + '）：家具 ' + countOf(baseline.furniture_count) + ' 件、物品 ' + countOf(baseline.item_count) + ' 件',
    items.length ? '后来添置：' + items.join('、') : '',
    plants.length ? '新养绿植：' + plants.join('、') : '',
    pageDelta ? '书签比第一天推进 ' + (pageDelta > 0 ? '+' : '') + pageDelta + ' 页' : '',
    shareDelta > 0 ? '比第一天多寄达 ' + shareDelta + ' 份生活分享' : '',
  ].filter(Boolean).join(' · ');
}

function renderFirstRoomCaptured(room, links) {
  const date = firstRoomDate(room);
  const itemDelta = countOf(room.item_delta);
  const shareDelta = countOf(room.delivered_share_delta);
  const firstPlant = namesOf(room.new_plant_names)[0];
  const changes = [
    itemDelta > 0 ? '多了 ' + itemDelta + ' 件小物' : '',
    firstPlant ? '新添绿植「' + firstPlant + '」' : '',
    shareDelta > 0 ? '多寄达 ' + shareDelta + ' 份分享' : '',
  ].filter(Boolean).slice(0, 2);
  setLongtermLine('homeFirstRoomMain', changes.length ? changes.join(' · ') : '对照 ' + date + ' 第一天房间');
  setLongtermLine('homeFirstRoomSub', '首日基线已永久封存' + (links.length ? ' · 公开绿植手账 ' + links.length + ' 条' : ' · 点此看新旧变化与绿植手账'));
  setText('homeFirstRoomBadge', FIRST_ROOM_PHOTO_CN[memberText(room, 'photo_status')] || '首日已封存');
  setHTML('homeFirstRoomCompareBox', homeDrawerRow({
    title: '第一天房间 vs 今日房间模样', pills: [{ text: '不可覆盖基线' }], text: firstRoomComparison(room, date),
  }));
}

function plantLinkPill(link) {
  if (memberText(link, 'target_kind') === 'album') return '连结随手拍';
  return memberText(link, 'target_status') === 'available' ? '连结已寄达手账插画' : '手账插画暂未寄达';
}

function plantLinkRows(links, plants) {
  if (!links.length) {
    return homeDrawerEmpty('目前还没有公开的盆栽手账插画连结' + (plants.length ? '（屋内绿植：' + plants.join('、') + '）' : '')
      + '。' + pron() + '给薄荷或盆栽写观察并公开后，这里会连到手账而不泄露私密相册编号。');
  }
  return links.map((link) => homeDrawerRow({
    title: '绿植观察 · ' + codeWord(firstText(link, ['plant_name']), null, { fallback: '室内盆栽' }),
    pills: [{ text: plantLinkPill(link) }],
    text: memberText(link, 'observation_note') ? '「' + memberText(link, 'observation_note') + '」' : '',
  })).join('');
}

function renderFirstRoom(doc) {
  const room = memberRecord(doc, 'first_room');
  const sketches = memberRecord(doc, 'plant_sketch_links');
  const links = listOf(sketches.items).filter(isRecord);
  const plants = namesOf(sketches.home_plants);
  if (room.captured !== true || !isRecord(room.baseline)) renderFirstRoomWaiting(links, plants);
  else renderFirstRoomCaptured(room, links);
  setHTML('homePlantSketchList', plantLinkRows(links, plants));
}

// ---- the shared habits ----

function isRetiredHabit(habit) {
  return memberText(habit, 'status').toUpperCase() === 'RETIRED';
}

function habitTrail(habit) {
  const count = countOf(habit.revision_count);
  const last = listOf(habit.revisions).filter(isRecord).slice(-1)[0];
  if (count <= 0 || !last) return '';
  const reason = memberText(last, 'revised_reason');
  return '修订轨迹（共改 ' + count + ' 次）：上一版「' + charsUpTo(memberText(last, 'previous_text'), 38) + '」'
    + (reason ? ' · 因「' + reason + '」修订' : '');
}

function habitRow(habit) {
  const mine = isPartnerSide(habit);
  const retired = isRetiredHabit(habit);
  const count = countOf(habit.revision_count);
  const id = memberText(habit, 'habit_id');
  const editable = mine && !retired && id;
  const retiredReason = memberText(habit, 'retired_reason');
  return homeDrawerRow({
    title: memberText(habit, 'title') || '共同习惯',
    pills: [{ text: (mine ? '你记下' : pron() + '记下') + (count > 0 ? ' · 第' + (count + 1) + '版' : ''), cls: mine ? 'mine' : '' },
      editable ? null : { text: retired ? '已温和收起' : mine ? '你的署名' : pron() + '的署名', cls: retired ? 'closed' : '' }],
    text: memberText(habit, 'habit_text'),
    note: [habitTrail(habit), retired && retiredReason ? '已温和收起：' + retiredReason : ''].filter(Boolean).join('\n'),
    cls: retired ? 'habit-retired' : '',
    actions: editable ? [{ label: '修订', cls: 'ghost', data: { 'habit-edit': id } },
      { label: '温和收起', cls: 'ghost', data: { 'habit-retire': id } }] : [],
  });
}

function renderHabits(doc) {
  const habits = listOf(memberRecord(doc, 'shared_habits').items).filter(isRecord);
  const active = habits.filter((h) => !isRetiredHabit(h));
  const retired = habits.length - active.length;
  longtermHabitsById = new Map(habits.filter((h) => isPartnerSide(h) && !isRetiredHabit(h)).map((h) => [memberText(h, 'habit_id'), h]));
  if (active.length) {
    setLongtermLine('homeSharedHabitsMain', '活跃默契 ' + active.length + ' 条' + (retired ? ' · 已收起 ' + retired + ' 条' : ''));
    setLongtermLine('homeSharedHabitsSub', '「' + charsUpTo(memberText(active[0], 'title'), 14) + '」· 可随时修订或温和收起');
  } else {
    setLongtermLine('homeSharedHabitsMain', retired ? '已温和收起 ' + retired + ' 条旧习惯' : '共同习惯册还空着');
    setLongtermLine('homeSharedHabitsSub', '点此写下一条双人生活小默契（保留修订轨迹，绝不强行管束）');
  }
  setHTML('homeSharedHabitsList', habits.length ? habits.map(habitRow).join('')
    : homeDrawerEmpty('共同习惯册里还没有条目。写下一条舒服的小默契吧，日子久了随时能修订并保留来路。'));
}

// ---- the shared gifts ----

function giftRow(gift) {
  const mine = isPartnerSide(gift);
  const stage = memberText(gift, 'stage');
  const stageText = GIFT_STAGE_CN[stage] || stage;
  const id = memberText(gift, 'gift_id');
  const open = mine && stage !== 'gifted' && id;
  const finished = memberText(gift, 'finished_note');
  const excerpt = memberText(gift, 'linked_work_status') === 'available' ? memberText(gift, 'linked_work_excerpt') : '';
  return homeDrawerRow({
    title: memberText(gift, 'title') || '心意礼物',
    pills: [{ text: (mine ? '你准备的礼物' : pron() + '送给你的礼物') + ' · ' + stageText, cls: mine ? 'mine' : '' },
      open ? null : { text: stageText }],
    text: '最初灵感草稿：「' + memberText(gift, 'draft_seed_note') + '」',
    note: [finished ? '成品寄语：「' + finished + '」' : '', excerpt ? '附寄达作品摘录：' + charsUpTo(excerpt, 90) : '']
      .filter(Boolean).join('\n'),
    actions: open ? [{ label: '继续改', cls: 'ghost', data: { 'gift-edit': id } },
      { label: '正式送出', cls: 'ghost', data: { 'gift-send': id, 'gift-note': finished } }] : [],
  });
}

function renderGifts(doc, entries) {
  const box = memberRecord(doc, 'shared_gifts');
  const gifts = listOf(box.gifts).filter(isRecord);
  longtermGiftsById = new Map(gifts.filter((g) => isPartnerSide(g) && memberText(g, 'stage') !== 'gifted').map((g) => [memberText(g, 'gift_id'), g]));
  setText('homeGiftsCountBadge', '已互送 ' + countOf(box.gifted_count) + ' 件 · 可见 ' + gifts.length + ' 件');
  setLongtermLine('homeGiftsLanternMain', '礼物 ' + gifts.length + ' 件 · 回忆灯 ' + entries.length + ' 组');
  setLongtermLine('homeGiftsLanternSub', (curLanternLayer === LANTERN_THEN_ONLY ? '当前只亮当年快照' : '已点亮后来重画与回望')
    + ' · 支持一键续接上次话题与读物');
  setHTML('homeSharedGiftsList', gifts.length ? gifts.map(giftRow).join('')
    : homeDrawerEmpty('礼物匣目前还没有可见条目（' + pron() + '悄悄准备中的草稿在正式送出前完全保密；你在下方存下的草稿送出时，也会连最初灵感一起留念）。'));
}

// ---- the memory lantern ----

// One version of a work as a line of the lantern: its title, purpose and excerpt when it was
// delivered, else why its text stays closed.
function lanternVersionLine(node, prefix) {
  const version = recordOf(node);
  const title = memberText(version, 'title');
  const excerpt = memberText(version, 'excerpt');
  if (memberText(version, 'status') === 'available' && (title || excerpt)) {
    const purpose = memberText(version, 'purpose');
    return '<div class="lantern-line"><span class="ks-title">' + esc(prefix + '《' + (title || '已寄达作品') + '》') + '</span>'
      + (purpose ? '<span class="tag">' + esc(purpose) + '</span>' : '')
      + (excerpt ? '<div class="ks-text">' + esc(charsUpTo(excerpt, 140)) + '</div>' : '') + '</div>';
  }
  const why = VERSION_WITHHELD_CN[memberText(version, 'reason_code')] || '该版本暂不公开正文';
  return '<div class="lantern-line ks-note">' + esc(prefix + '：' + why) + '</div>';
}

function lanternLaterLines(entry) {
  if (curLanternLayer === LANTERN_THEN_ONLY) {
    return '<div class="lantern-line ks-note">' + esc('第一层灯光：只停留在当年那一版，不剧透后来的重画与回望。') + '</div>';
  }
  const remakes = listOf(entry.later_remakes).filter(isRecord);
  const note = memberText(memberRecord(entry, 'later_reflection'), 'reflection_note');
  const lines = remakes.map((node, i) => lanternVersionLine(node, '后来重画/重写 #' + (i + 1) + ' '));
  if (note) lines.push('<div class="lantern-line ks-note">' + esc('后来回望手记：「' + note + '」') + '</div>');
  return lines.length ? lines.join('')
    : '<div class="lantern-line ks-note">' + esc('第二层灯光已打开：目前暂无公开的后续重画或回望手记。') + '</div>';
}

function lanternRow(entry) {
  const pill = curLanternLayer === LANTERN_THEN_ONLY ? '当年灯' : '双层灯';
  return '<div class="clean-row ks-row lantern-row"><div class="ks-body">' + lanternVersionLine(entry.then_snapshot, '当年快照 ')
    + lanternLaterLines(entry) + '</div><span class="tag">' + esc(pill) + '</span></div>';
}

function renderLantern(entries) {
  setHTML('homeMemoryLanternList', entries.length ? entries.map(lanternRow).join('')
    : homeDrawerEmpty('当' + pron() + '把旧作重画/重写出新衍生稿或记下公开回望手记后，可在这里切换「只亮当年快照」与「点亮后来回望」两层灯光。'));
}

function markLanternTabs() {
  for (const tab of document.querySelectorAll('#homeLanternLayerTabs [data-lantern-layer]')) {
    const on = tab.getAttribute('data-lantern-layer') === curLanternLayer;
    tab.classList.toggle('on', on);
    tab.setAttribute('aria-selected', on ? 'true' : 'false');
  }
}

// ---- the resume hub ----

function resumeProjectLine(project) {
  const title = memberText(project, 'title');
  const active = project.has_active_project === true;
  if (title) return '最新已寄达创作：《' + title + '》' + (active ? '（' + pron() + '手头另有进行中作品）' : '');
  return active ? pron() + '手头有正在进行的作品（未寄达前不公开标题）' : '当前暂无进行中作品';
}

function renderResumeHub(hub) {
  const project = memberRecord(hub, 'project_cue');
  const reading = memberRecord(hub, 'reading_cue');
  const recovery = memberRecord(hub, 'recovery_overview');
  const topic = isRecord(hub.topic_cue) ? hub.topic_cue : memberRecord(recovery, 'topic_cue');
  const topicTitle = memberText(topic, 'latest_share_title');
  const recent = topic.has_recent_topic === true;
  latestResumeTopicDraft = recent && topicTitle ? '接着上次你分享的「' + topicTitle + '」，我们继续聊聊吧。'
    : '我回来啦，接着我们上次聊到的地方继续说吧。';
  const cues = [
    resumeProjectLine(project),
    reading.has_book === true ? '共读书签停在第 ' + trimmedText(reading.current_page) + ' / ' + trimmedText(reading.total_pages) + ' 页'
      : '书桌上当前没有摊开的共读读物',
    recent ? '最近分享话题：「' + (topicTitle || '生活分享') + '」' : '可随时开启一段新对话',
  ];
  setHTML('homeResumeHubList', homeDrawerRow({ title: '上次项目 · 书页 · 话题线索', pills: [{ text: '随时续看' }], text: cues.join(' · ') })
    + homeDrawerRow({
      title: '已安静收起的归档项目：' + countOf(memberRecord(hub, 'closed_projects').archived_count) + ' 项',
      pills: [{ text: '零催促' }],
      text: '完结或放下的旧项目干净收好，绝不弹窗催促 · 运行与备份恢复状态：' + recoveryStatusText(recovery.status, '正常')
        + ' · 备份恢复：' + recoveryStatusText(recovery.backup_restore_status, '只读就绪'),
    }));
}

// ---- loading ----

function renderLongtermWaiting(code) {
  setLongtermLine('homeFirstRoomMain', '首日房间与绿植待同步');
  setLongtermLine('homeFirstRoomSub', trimmedText(code) === 'DAY_PORT_OFFLINE' ? '日常服务尚未就绪' : '当前运行环境尚未启用长久相处接口');
  setLongtermLine('homeSharedHabitsMain', '共同习惯册待同步');
  setLongtermLine('homeSharedHabitsSub', '连接长久相处接口后可共写并修订生活习惯');
  setLongtermLine('homeGiftsLanternMain', '礼物与双层灯待同步');
  setLongtermLine('homeGiftsLanternSub', '连接长久相处接口后可存礼物草稿、切双层灯光与一键续接');
}

function renderLongCompanionship(reply) {
  // a reply for a layer the drawer has left since (a tab switched while it was on its way)
  if (trimmedText(reply.layer) && reply.layer !== curLanternLayer) return;
  markLanternTabs();
  if (reply.supported !== true || !isRecord(reply.first_room_habits)) {
    renderLongtermWaiting(reply.reason_code);
    return;
  }
  const lantern = recordOf(reply.gifts_lantern);
  const entries = listOf(memberRecord(lantern, 'memory_lantern').entries).filter(isRecord);
  renderFirstRoom(reply.first_room_habits);
  renderHabits(reply.first_room_habits);
  renderGifts(lantern, entries);
  renderLantern(entries);
  renderResumeHub(recordOf(reply.resume_hub));
}

function loadV07LongCompanionship(force) {
  return loadHomeStrip(force, {
    firstId: 'homeFirstRoomTile', route: LONGTERM_ROUTE + '?layer=' + encodeURIComponent(curLanternLayer),
    throttleMs: LONGTERM_THROTTLE_MS, lastAt: () => v07LastLongtermAt, stamp: (ms) => { v07LastLongtermAt = ms; },
    show: renderLongCompanionship,
  });
}

// ---- the partner's writes ----

function reloadLongCompanionship() {
  return loadV07LongCompanionship(true);
}

function longtermWrite(body, done, button, failed = '未能保存：', errored = '保存失败：', then = reloadLongCompanionship) {
  return postHomeDrawerWrite(LONGTERM_ROUTE, body, { done, failed, errored, then }, button);
}

function chooseLanternLayer(layer) {
  if (layer !== LANTERN_THEN_ONLY && layer !== LANTERN_LATER) return null;
  curLanternLayer = layer;
  markLanternTabs();
  return reloadLongCompanionship();
}

function endHabitEdit() {
  editingPartnerHabitId = '';
  HABIT_FORM.end();
}

function editHabit(id) {
  const habit = longtermHabitsById.get(id);
  if (!habit) return;
  $('fHabitTitle').value = memberText(habit, 'title');
  $('fHabitText').value = memberText(habit, 'habit_text');
  $('fHabitReason').value = '';
  editingPartnerHabitId = id;
  HABIT_FORM.start('正在修订你记下的「' + memberText(habit, 'title') + '」（旧版会自动留进修订轨迹）');
}

function saveHabit() {
  const [title, text, reason] = HABIT_FIELDS.map((id) => trimmedText($(id).value));
  if (!title || !text) {
    showToast('请填好习惯标题与具体内容');
    shake($(!title ? 'fHabitTitle' : 'fHabitText'));
    return null;
  }
  const editing = editingPartnerHabitId;
  const body = { op: 'upsert_habit', title, habit_text: text };
  if (editing) body.habit_id = editing;
  if (reason) body.revised_reason = reason;
  return longtermWrite(body, editing ? '已更新共同习惯并记入修订轨迹' : '已写进共同习惯册', $('btnSavePartnerHabit'),
    '未能保存：', '保存失败：', () => {
      endHabitEdit();
      return reloadLongCompanionship();
    });
}

function retireHabit(button, id) {
  const body = { op: 'retire_habit', habit_id: id };
  const reason = trimmedText($('fHabitReason').value);
  if (reason) body.retired_reason = reason;
  return longtermWrite(body, '已温和收起这条共同习惯，历史轨迹依然保留', button, '未能收起：', '操作失败：', () => {
    endHabitEdit();
    return reloadLongCompanionship();
  });
}

function endGiftEdit() {
  editingPartnerGiftId = '';
  GIFT_FORM.end();
  $('fGiftStage').value = 'draft';
}

function editGift(id) {
  const gift = longtermGiftsById.get(id);
  if (!gift) return;
  $('fGiftStage').value = memberText(gift, 'stage') === 'wrapped' ? 'wrapped' : 'draft';
  $('fGiftTitle').value = memberText(gift, 'title');
  $('fGiftSeedNote').value = memberText(gift, 'draft_seed_note');
  $('fGiftFinishedNote').value = memberText(gift, 'finished_note');
  editingPartnerGiftId = id;
  GIFT_FORM.start('正在打磨你准备的「' + memberText(gift, 'title') + '」');
}

function saveGift() {
  const [title, seed, finished] = GIFT_FIELDS.map((id) => trimmedText($(id).value));
  if (!title || !seed) {
    showToast('请填好礼物名称与最初灵感草稿');
    shake($(!title ? 'fGiftTitle' : 'fGiftSeedNote'));
    return null;
  }
  const editing = editingPartnerGiftId;
  const body = { op: 'upsert_gift', stage: $('fGiftStage').value === 'wrapped' ? 'wrapped' : 'draft', title, draft_seed_note: seed };
  if (editing) body.gift_id = editing;
  if (finished) body.finished_note = finished;
  return longtermWrite(body, editing ? '已更新礼物草稿/包装进度' : '已存好礼物草稿，准备好后可点正式送出', $('btnSavePartnerGift'),
    '未能保存：', '保存失败：', () => {
      endGiftEdit();
      return reloadLongCompanionship();
    });
}

function sendGift(button, id) {
  const note = trimmedText($('fGiftFinishedNote').value) || trimmedText(button.dataset.giftNote);
  const body = { op: 'send_gift', gift_id: id };
  if (note) body.finished_note = note;
  return longtermWrite(body, '礼物已正式送出，最初灵感草稿与成品寄语已一并留存', button, '未能送出：', '送出失败：', () => {
    if (editingPartnerGiftId === id) endGiftEdit();
    return reloadLongCompanionship();
  });
}

// ---- picking up where things were left ----

function resumeTopicInTalk() {
  navGo('talk', 'nav');
  const input = $('msgInput');
  if (!input) return;
  input.value = latestResumeTopicDraft;
  callPage('autoGrowComposer');
  input.focus();
}

// ---- the drawer ----

// Opens (true), closes (false) or flips (no flag) the long-companionship drawer. Returns whether
// it is open.
function toggleLongtermDrawer(open, event) {
  return setOrFlipHomeDrawer('homeLongtermDrawer', open, LONGTERM_DRAWER_CLOSES, event);
}

function bindLongCompanionship() {
  bindRowTiles(LONGTERM_TILES, 'homeLongtermDrawer', loadV07LongCompanionship, toggleLongtermDrawer);
  onClick('btnCloseLongtermDrawer', () => toggleLongtermDrawer(false));
  onClick('btnSavePartnerHabit', saveHabit);
  onClick('btnCancelHabitEdit', endHabitEdit);
  onClick('btnSavePartnerGift', saveGift);
  onClick('btnCancelGiftEdit', endGiftEdit);
  onListAction('homeSharedHabitsList', 'habit-edit', (button, id) => editHabit(id));
  onListAction('homeSharedHabitsList', 'habit-retire', retireHabit);
  onListAction('homeSharedGiftsList', 'gift-edit', (button, id) => editGift(id));
  onListAction('homeSharedGiftsList', 'gift-send', sendGift);
  onListAction('homeLanternLayerTabs', 'lantern-layer', (button, layer) => chooseLanternLayer(layer));
  onClick('btnResumeProjectJump', () => navGo('world:notes', 'nav'));
  onClick('btnResumeReadingJump', () => navGo('world:media', 'nav'));
  onClick('btnResumeTopicJump', resumeTopicInTalk);
}

registerHomeDrawerLoader(['homeLongtermDrawer'], loadV07LongCompanionship);
bindLongCompanionship();

window.loadV07LongCompanionship = loadV07LongCompanionship;
