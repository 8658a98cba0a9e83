// ---- the companion's day on the home page: today's moments in time order with the reason behind
// each ("因为：…"), a chip that jumps to the surface a moment concerns, the latest line on the
// strip's tile, and the talk page's because pill when nothing else filled it. Read from
// /api/v07/day-story, else from the room display's footprints; loaded with the classic home
// cards, when the section is opened by hand (forced) and from the because pill. ----

// When the day story was last read, for the 4.5 s throttle.
let _v07LastDayStoryAt = 0;

const DAY_STORY_ROUTE = '/api/v07/day-story';
const DAY_STORY_THROTTLE_MS = 4500;
const DAY_STORY_ROWS = 12;
const DAY_STORY_SECTION = 'herDayStorySection';
const DAY_STORY_IDLE_SUB = '按时间串联今天的起居去向与背后的小念头';

// The surfaces a moment may jump to, with the label its chip shows.
const STORY_SURFACE_CN = {
  desk: '书桌前', workbench: '手作工作台', reading: '共读书页', album: '相册留影',
  crossmodal: '试色板', habits: '共同习惯册', world: '街区现场',
};
// Words of a moment that point at a surface; the first surface with a match wins.
const STORY_SURFACE_WORDS = [
  ['crossmodal', ['crossmodal', 'palette', 'swatch', '色卡', '色板', '试色']],
  ['album', ['album', 'photo', 'postcard', '相册', '明信片', '留影', '拍照']],
  ['reading', ['read', 'book', 'page', '书签', '共读', '读到', '翻页', '批注']],
  ['habits', ['habit', 'gift', 'lantern', '习惯', '默契', '礼物', '长久']],
  ['workbench', ['workbench', 'curio', 'trio', '工作台', '小物', '手作', '创作托盘']],
  ['desk', ['desk', 'note', '书桌', '便签', '草稿', '在场']],
  ['world', ['walk', 'out', 'shop', 'cafe', 'bookstore', 'park', 'world', 'town', '散步', '出门', '街', '店', '海', '巷']],
];
// The reply's members that may hold the moments, in the order they are looked at.
const DAY_STORY_LISTS = [
  (r) => r.moments, (r) => r.story, (r) => r.items, (r) => r.timeline, (r) => r.day_footprints,
  (r) => (isRecord(r.data) ? r.data.moments : undefined),
  (r) => (isRecord(r.data) ? r.data.items : undefined),
  (r) => (isRecord(r.data) ? r.data.timeline : undefined),
  (r) => r.story_items,
  (r) => (isRecord(r.data) ? r.data.story_items : undefined),
];

// One of the seven surfaces or "story", else ''.
function knownStoryTarget(text) {
  const target = trimmedText(text).toLowerCase();
  return target === 'story' || Object.hasOwn(STORY_SURFACE_CN, target) ? target : '';
}

function inferStoryJumpTarget(moment) {
  if (!isRecord(moment)) return 'desk';
  const named = firstText(moment, ['jump_target', 'target_surface', 'surface']).toLowerCase();
  if (Object.hasOwn(STORY_SURFACE_CN, named)) return named;
  const words = ['kind', 'category', 'summary', 'title', 'because_tag', 'rationale', 'reason', 'location_name']
    .map((key) => memberText(moment, key)).join(' ').toLowerCase();
  const match = STORY_SURFACE_WORDS.find(([, list]) => list.some((word) => words.includes(word)));
  return match ? match[0] : 'desk';
}

// A reason without the "刚才：" and "因为" it may already carry.
function bareStoryReason(text) {
  let reason = trimmedText(text);
  if (reason.startsWith('刚才：')) reason = reason.slice(3).trim();
  if (reason.startsWith('因为：')) reason = reason.slice(3).trim();
  else if (reason.startsWith('因为')) reason = reason.slice(2).trim();
  return reason;
}

function storyMomentReason(moment) {
  return bareStoryReason(firstText(moment, ['because_tag', 'because', 'causal_tag', 'rationale', 'reason', 'detail']));
}

function storyMomentSummary(moment) {
  return firstText(moment, ['summary', 'title', 'what_happened', 'chosen_action', 'action', 'kind']) || '日常片刻';
}

function storyMomentTime(moment) {
  const at = firstText(moment, ['at', 'occurred_at', 'created_at', 'time']);
  return at ? hhmm(at) : '今日';
}

function storyMomentRowHTML(moment) {
  const record = isRecord(moment) ? moment : {};
  const place = firstText(record, ['location_label', 'location_name', 'place_label', 'location_id']);
  const reason = storyMomentReason(record);
  const target = inferStoryJumpTarget(record);
  const chip = reason
    ? '<button class="story-because-chip" type="button" data-story-target="' + esc(target) + '">因为：'
      + esc(adaptPronounText(reason)) + ' <span class="story-jump">→ ' + esc(STORY_SURFACE_CN[target]) + '</span></button>'
    : '';
  return '<div class="clean-row day-moment"><span class="day-moment-time">' + esc(storyMomentTime(record)) + '</span>'
    + '<span class="day-moment-text">' + esc(adaptPronounText(storyMomentSummary(record))) + '</span>'
    + (place ? '<span class="tag day-moment-place">' + esc(adaptPronounText(place)) + '</span>' : '')
    + chip + '</div>';
}

function dayStoryEmptyHTML() {
  return '<div class="muted day-story-empty">今天还没有新的行动节点；当' + esc(v08Pronoun())
    + '在屋里翻书、去街上散步或摆弄手作时，这里会按时间记下因果故事轴。</div>';
}

// The rows of at most twelve moments, drawn into the home page's list and the map page's
// footprints where they are on the page. Returns the markup.
function renderDayStoryMomentsHTML(moments) {
  const list = Array.isArray(moments) ? moments.slice(0, DAY_STORY_ROWS) : [];
  const html = list.length ? list.map(storyMomentRowHTML).join('') : dayStoryEmptyHTML();
  for (const id of ['v07DayFootprints', 'herDayStoryList']) {
    const host = $(id);
    if (host) host.innerHTML = html;
  }
  return html;
}

// The moments of a day-story reply (an empty list when its first filled member is no list),
// and its latest reason and jump target.
function dayStoryOf(reply) {
  if (!replyOk(reply)) return { moments: [], because: '', target: '' };
  const filled = DAY_STORY_LISTS.map((pick) => pick(reply)).find((value) => value != null && value !== ''
    && !(Array.isArray(value) && value.length === 0) && !(isRecord(value) && Object.keys(value).length === 0));
  const data = isRecord(reply.data) ? reply.data : {};
  return {
    moments: Array.isArray(filled) ? filled : [],
    because: bareStoryReason(memberText(reply, 'latest_because_tag') || memberText(data, 'latest_because_tag')),
    target: knownStoryTarget(memberText(reply, 'latest_jump_target') || memberText(data, 'latest_jump_target')),
  };
}

async function roomDisplayFootprints() {
  const reply = await jget('/api/v07/room-display').catch(() => null);
  return replyOk(reply) && Array.isArray(reply.day_footprints) ? reply.day_footprints : [];
}

// The talk page's because pill, when it is empty or hidden.
function fillBecausePillFromStory(reason, target) {
  const pill = $('talkBecausePill');
  if (!pill || (!pill.hidden && trimmedText(pill.textContent))) return;
  pill.textContent = adaptPronounText('刚才：因为' + reason);
  pill.dataset.target = target;
  pill.hidden = false;
}

function paintDayStoryLatest(story) {
  if (!story.moments.length) {
    setText('herDayStoryLatestSub', DAY_STORY_IDLE_SUB);
    return;
  }
  const top = isRecord(story.moments[0]) ? story.moments[0] : {};
  const summary = storyMomentSummary(top);
  const reason = story.because || storyMomentReason(top);
  setText('herDayStoryLatestSub', adaptPronounText(reason
    ? summary + ' · 因为' + reason
    : '共 ' + story.moments.length + ' 段日常轨迹 · 最新：' + summary));
  if (reason) fillBecausePillFromStory(reason, story.target || inferStoryJumpTarget(top));
}

// Reads the day story (within 4.5 s of the last read only when forced or given footprints) and
// draws it; without moments it draws the footprints given, else the room display's.
async function loadV07DayStory(force, fallbackFootprints) {
  const given = Array.isArray(fallbackFootprints) ? fallbackFootprints : null;
  const now = Date.now();
  if (!force && !given && now - _v07LastDayStoryAt < DAY_STORY_THROTTLE_MS) return;
  _v07LastDayStoryAt = now;
  const story = dayStoryOf(await jget(DAY_STORY_ROUTE).catch(() => null));
  if (!story.moments.length) story.moments = given || (await roomDisplayFootprints());
  renderDayStoryMomentsHTML(story.moments);
  paintDayStoryLatest(story);
}

// ---- jumps from a moment to the surface it concerns ----

// A smooth scroll to the element's centre after 90 ms, and a flash.
function focusStorySurface(id) {
  setTimeout(() => {
    const el = $(id);
    if (!el) return;
    el.scrollIntoView({ block: 'center', behavior: calmMotion() ? 'auto' : 'smooth' });
    if (!calmMotion()) pulseClass(el, 'story-focus-flash', 900);
  }, 90);
}

// Shows a category of the home page's filter when the filter has it.
function showHerCategory(category) {
  const bar = $('herCategoryFilterBar');
  if (bar && bar.querySelector('[data-her-cat="' + category + '"]')) chooseHerCategory(category, true);
}

function openHomeDrawer(id, category, load) {
  showHerCategory(category);
  if (load) awaitPage(load, true);
  const drawer = $(id);
  if (!drawer) return;
  for (let el = drawer.closest('.her-cat-hidden'); el; el = el.parentElement && el.parentElement.closest('.her-cat-hidden')) {
    el.classList.remove('her-cat-hidden');
  }
  setFoldBox(id, true);
  focusStorySurface(id);
}

function openDayStorySection() {
  const strip = $('herDayStoryStrip');
  if (strip) strip.classList.remove('her-cat-hidden');
  setFoldBox(DAY_STORY_SECTION, true);
}

function jumpFromStoryTarget(target) {
  const t = (trimmedText(target) || 'story').toLowerCase();
  if (t === 'reading' || t.includes('book')) {
    navGo('world:media', 'nav');
    focusStorySurface('readBookTitle');
    return;
  }
  if (t === 'album' || t.includes('photo')) {
    navGo('world:media', 'nav');
    focusStorySurface('v05AlbumGallery');
    return;
  }
  if (t === 'world' || t.includes('map') || t.includes('town')) {
    navGo('world:map', 'nav');
    focusStorySurface('v07RoomDisplayWrap');
    return;
  }
  navGo('her', 'nav');
  if (t === 'workbench' || t.includes('curio')) return openHomeDrawer('homeCurioTrioDrawer', 'companion', 'loadV07WorkbenchCurio');
  if (t === 'crossmodal' || t.includes('palette')) return openHomeDrawer('homeV02CrossmodalDrawer', 'taste', 'loadV07V02Deep');
  if (t === 'habits' || t.includes('longterm')) return openHomeDrawer('homeLongtermDrawer', 'companion', 'loadV07LongCompanionship');
  if (t === 'desk') {
    showHerCategory('now');
    focusStorySurface('homeDeskStrip');
    return;
  }
  openDayStorySection();
  focusStorySurface(DAY_STORY_SECTION);
}

// Loads the day story, shows its section on the home page and then the target's surface.
function openCausalStoryAxis(target) {
  const t = trimmedText(target) || 'story';
  loadV07DayStory(false);
  navGo('her', 'nav');
  openDayStorySection();
  if (t.toLowerCase() !== 'story') {
    setTimeout(() => jumpFromStoryTarget(t), 60);
    return;
  }
  setTimeout(() => {
    const section = $(DAY_STORY_SECTION);
    if (section) section.scrollIntoView({ block: 'center', behavior: calmMotion() ? 'auto' : 'smooth' });
  }, 80);
}

function onStoryChipClick(e) {
  const chip = e.target.closest ? e.target.closest('[data-story-target]') : null;
  if (chip) jumpFromStoryTarget(chip.getAttribute('data-story-target'));
}

function bindDayStory() {
  onClick('herDayStoryTile', (e) => {
    if (toggleFold('herDayStoryTile', DAY_STORY_SECTION, null, null, e)) loadV07DayStory(true);
  });
  onClick('btnCloseDayStory', () => setFoldBox(DAY_STORY_SECTION, false));
  for (const id of ['herDayStoryList', 'v07DayFootprints']) {
    const host = $(id);
    if (host) host.addEventListener('click', onStoryChipClick);
  }
}

bindDayStory();

// Offered to the page: the loader and the two ways into the story from other strips.
window.loadV07DayStory = loadV07DayStory;
window.jumpFromStoryTarget = jumpFromStoryTarget;
window.openCausalStoryAxis = openCausalStoryAxis;
