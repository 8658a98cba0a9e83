// ---- themes: the catalogue, resolution, switching with its circular reveal, and the native
// window frame kept in step. The head script has already set data-theme and data-mode for the
// first paint; applying the stored theme here adds the labels, storage and the window report.

const THEME_CATALOG = [
  { id: 'light', name: '柔雾海岸', mode: 'light', sub: '柔雾浅灰纸面与海岸岩蓝' },
  { id: 'sakura', name: '樱粉晨雾', mode: 'light', sub: '柔雾樱白纸面与初樱玫瑰' },
  { id: 'ocean', name: '雾汀晴海', mode: 'light', sub: '海盐晴空浅底与海湾晴蓝' },
  { id: 'dark', name: '静谧石墨', mode: 'dark', sub: '哑光石墨深底与海岸岩蓝' },
  { id: 'midnight', name: '深海夜航', mode: 'dark', sub: '港口午夜深蓝与月光冰蓝' },
  { id: 'latte', name: '暮色拿铁', mode: 'dark', sub: '街角夜咖暖棕与琥珀焦糖' },
];
const THEME_ORDER = ['dark', 'light', 'sakura', 'ocean', 'midnight', 'latte'];
// A window-theme report that has not answered by then is given up, so later ones go on.
const WINDOW_THEME_POST_LIMIT_MS = 5000;

// Window-theme reports run one after another, in the order of the theme changes.
let windowThemeReports = Promise.resolve();
// Theme changes asked for by reveals whose view transition has not applied them yet, oldest
// first ({ id }). Each is applied, and reported, once and in order, however the transitions end.
let themeChangesPending = [];
// Reveals under way; the last one to end takes the ripple class off.
let themeRevealsRunning = 0;

function themeById(id) {
  return THEME_CATALOG.find((theme) => theme.id === id) || null;
}

// A theme id gives that theme. Anything else asks for a mode (true or "light": light, else dark)
// and gives the last theme used of that mode, else the mode's own theme.
function resolveThemeMeta(target) {
  const known = typeof target === 'string' ? themeById(target) : null;
  if (known) return known;
  const mode = target === true ? 'light' : 'dark';
  const last = themeById(storageGet(mode === 'light' ? 'velkin.lastLightTheme' : 'velkin.lastDarkTheme'));
  return last && last.mode === mode ? last : themeById(mode);
}

// The theme kept in storage: the stored id when known, else the older light/dark key.
function storedThemeMeta() {
  return themeById(storageGet('velkin.themeId')) || resolveThemeMeta(storageGet('velkin.theme') === 'light');
}

// The theme last asked for: an animated change applies it a moment later.
function currentThemeId() {
  const last = themeChangesPending[themeChangesPending.length - 1];
  return last ? last.id : document.documentElement.getAttribute('data-theme') || 'dark';
}

function reportWindowTheme(light) {
  const address = '/api/window/theme?light=' + (light ? '1' : '0');
  const send = () => {
    const abort = typeof AbortController === 'function' ? new AbortController() : null;
    const timer = abort ? setTimeout(() => abort.abort(), WINDOW_THEME_POST_LIMIT_MS) : 0;
    return fetch(address, { method: 'POST', signal: abort ? abort.signal : undefined })
      .then(() => undefined, () => undefined)
      .finally(() => clearTimeout(timer));
  };
  windowThemeReports = windowThemeReports.then(send, send);
  return windowThemeReports;
}

function markPicked(selector, attribute, id) {
  for (const el of document.querySelectorAll(selector)) {
    const picked = el.getAttribute(attribute) === id;
    el.classList.toggle('on', picked);
    el.setAttribute('aria-pressed', picked ? 'true' : 'false');
  }
}

function paintThemeControls(theme) {
  const light = theme.mode === 'light';
  const modeText = light ? '（浅色）' : '（深色）';
  const toggle = $('swTheme');
  if (toggle) {
    toggle.classList.toggle('on', light);
    const box = toggle.type === 'checkbox' ? toggle : toggle.querySelector('input[type="checkbox"]');
    if (box) box.checked = light;
    if (toggle.type !== 'checkbox') toggle.setAttribute('aria-checked', light ? 'true' : 'false');
  }
  setText('curThemeLabel', '当前：' + theme.name + modeText);
  const button = $('btnTheme');
  if (button) button.title = '切换外观主题（当前：' + theme.name + '，点击轮换 6 款主题）';
  markPicked('[data-theme-pick]', 'data-theme-pick', theme.id);
  markPicked('[data-inst-pal]', 'data-inst-pal', theme.id);
  const logo = $('instSetupLogoImg');
  if (logo) logo.setAttribute('src', light ? '/logo.png' : '/logo-dark.png');
}

function paintTheme(theme) {
  const root = document.documentElement;
  root.setAttribute('data-theme', theme.id);
  root.setAttribute('data-mode', theme.mode);
  paintThemeControls(theme);
  storageSet('velkin.themeId', theme.id);
  storageSet('velkin.theme', theme.mode);
  storageSet(theme.mode === 'light' ? 'velkin.lastLightTheme' : 'velkin.lastDarkTheme', theme.id);
  reportWindowTheme(theme.mode === 'light');
}

// Applies the pending changes in order, up to and with `change` (all of them without one).
function applyPendingThemeChanges(change) {
  if (change && !themeChangesPending.includes(change)) return;
  while (themeChangesPending.length) {
    const next = themeChangesPending.shift();
    paintTheme(themeById(next.id));
    if (next === change) return;
  }
}

// Applies a theme at once (no animation) and reports its mode to the window; changes still
// waiting for their reveal are applied first, so the last one asked for stays.
function setThemeCore(target) {
  const theme = resolveThemeMeta(target);
  applyPendingThemeChanges(null);
  paintTheme(theme);
  return theme;
}

function spinThemeIcon() {
  const icon = document.querySelector('#btnTheme svg');
  if (!icon || !icon.animate) return;
  icon.animate([
    { transform: 'none' },
    { transform: 'rotate(-135deg) scale(.72)', offset: 0.4 },
    { transform: 'rotate(16deg) scale(1.15)', offset: 0.75 },
    { transform: 'none' },
  ], { duration: 420, easing: EASE_SLIDE });
}

// The reveal's centre: the pointer of the event, else the theme button, else near the top right.
function revealCentre(originEvent) {
  const e = originEvent;
  if (e && Number.isFinite(e.clientX) && Number.isFinite(e.clientY) && (e.clientX || e.clientY)) {
    return { x: e.clientX, y: e.clientY };
  }
  const button = $('btnTheme');
  const box = button ? button.getBoundingClientRect() : null;
  if (box && box.width > 0) return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
  return { x: window.innerWidth - 96, y: 23 };
}

function toastTheme(theme, toast) {
  if (toast) showToast('已切换外观：' + theme.name, 'ok');
}

// The new theme grows as a circle from the centre over the old one.
function revealTheme(theme, originEvent, toast) {
  const { x, y } = revealCentre(originEvent);
  const radius = Math.hypot(Math.max(x, window.innerWidth - x), Math.max(y, window.innerHeight - y));
  const root = document.documentElement;
  root.classList.add('theme-ripple');
  const change = { id: theme.id };
  themeChangesPending.push(change);
  const { transition, ended } = runViewTransition(() => applyPendingThemeChanges(change));
  tryCall('sfxPlay', sfxPlay, 'chime');
  toastTheme(theme, toast);
  if (transition) {
    Promise.resolve(transition.ready).then(() => {
      root.animate(
        { clipPath: ['circle(0px at ' + x + 'px ' + y + 'px)', 'circle(' + radius + 'px at ' + x + 'px ' + y + 'px)'] },
        { duration: 460, easing: EASE_MG, pseudoElement: '::view-transition-new(root)' },
      );
    }).catch(() => null);
  }
  themeRevealsRunning += 1;
  ended.then(() => {
    themeRevealsRunning -= 1;
    if (!themeRevealsRunning) root.classList.remove('theme-ripple');
  });
}

// Applies a theme id, or a mode (true: light, false: dark). Animated: the icon spins and the
// theme is revealed in a circle, or its colours fade where view transitions are missing.
function applyTheme(target, animate, toast, originEvent) {
  const theme = resolveThemeMeta(target);
  const motion = !!animate && !calmMotion();
  const changes = theme.id !== currentThemeId();
  if (motion) spinThemeIcon();
  if (motion && changes && viewTransitionsUsable()) {
    revealTheme(theme, originEvent, toast);
    return theme;
  }
  if (motion) pulseClass(document.documentElement, 'theming', 320);
  setThemeCore(theme.id);
  toastTheme(theme, toast);
  return theme;
}

// The next theme of the cycling order.
function cycleTheme(originEvent) {
  const at = THEME_ORDER.indexOf(currentThemeId());
  return applyTheme(THEME_ORDER[(at + 1) % THEME_ORDER.length], true, true, originEvent);
}

// The settings switch: a checkbox (its new state) or a plain element marked "on" (its old state).
function themeSwitchWantsLight(toggle) {
  return toggle.type === 'checkbox' ? toggle.checked : !toggle.classList.contains('on');
}

function onThemeClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  if (!target) return;
  const inner = target.closest('#swTheme input[type="checkbox"]');
  if (inner) {
    applyTheme(inner.checked, true, true, e);
    return;
  }
  const toggle = target.closest('#swTheme');
  if (toggle) {
    // A switch holding a checkbox is handled by the checkbox's own click.
    if (toggle.type !== 'checkbox' && toggle.querySelector('input[type="checkbox"]')) return;
    applyTheme(themeSwitchWantsLight(toggle), true, true, e);
    return;
  }
  if (target.closest('#btnTheme')) {
    cycleTheme(e);
    return;
  }
  const pick = target.closest('[data-theme-pick], [data-inst-pal]');
  if (pick) {
    const id = pick.getAttribute('data-theme-pick') || pick.getAttribute('data-inst-pal');
    if (themeById(id)) applyTheme(id, true, true, e);
  }
}

document.addEventListener('click', onThemeClick);
setThemeCore(storedThemeMeta().id);

window.setThemeCore = setThemeCore;
window.applyTheme = applyTheme;
window.cycleTheme = cycleTheme;
