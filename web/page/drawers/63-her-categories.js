// ---- the home page's category filter: a bar of five chips (data-her-cat) that shows the
// elements of the companion's page whose category list (data-her-cats, space-separated) holds
// the chosen category and hides the others (class her-cat-hidden); "all" shows every one. The
// page starts on "featured". A click inside a hidden element shows it, and a click inside a
// closed details block (not on its summary) opens it, before the click goes on: so a drawer
// opened from elsewhere (the room stage's shortcuts) is never opened out of sight.
// A row's loader skips its unforced loads while the filter hides the row (herCategoryHides);
// when the filter shows the row again, the loaders of the drawers inside it run, unforced. ----

const HER_CATEGORY_HINTS = {
  featured: '精选常用生活卡片 · 点右侧分类或「全部展开」查看其余角落',
  room: '当前展示：房间陈设、体感照料、配饰与试色',
  companion: '当前展示：心意近况、书桌共处、亲密边界与长久默契',
  town: '当前展示：街坊熟人、慢信信箱、院子晾晒与外出足迹',
  all: '已展开全部生活抽屉入口',
};

// The chosen category.
let herCategory = 'featured';

function herCategoryElements() {
  return document.querySelectorAll('#page-her [data-her-cats]');
}

function herCategoryShows(el, category) {
  return category === 'all' || String(el.getAttribute('data-her-cats') || '').split(/\s+/).includes(category);
}

// Whether the filter hides an element (it lies inside a hidden category element).
function herCategoryHides(el) {
  return !!(el && el.closest('.her-cat-hidden'));
}

// The home drawers' loaders whose strips the filter has just shown, unforced: a shown element
// holds the drawer's strip (class home-strip; else the drawer itself) or is one of its rows.
function loadShownHomeDrawers(shown) {
  if (!shown.length) return;
  for (const { ids, load } of homeDrawerLoaders) {
    const strips = ids.map((id) => $(id)).filter(Boolean).map((drawer) => drawer.closest('.home-strip') || drawer);
    if (shown.some((el) => strips.some((strip) => el.contains(strip) || strip.contains(el)))) {
      awaitCall(load.name || 'a home drawer loader', load, false);
    }
  }
}

// Chooses a category: lights its chip, shows and hides the page's category elements, sets the
// hint, and loads what it brought into view.
function chooseHerCategory(category, animate) {
  herCategory = HER_CATEGORY_HINTS[category] ? category : 'featured';
  const bar = $('herCategoryFilterBar');
  const lit = lightPill(bar, 'data-her-cat', herCategory, !!animate);
  if (bar) {
    for (const chip of bar.querySelectorAll('[data-her-cat]')) chip.setAttribute('aria-pressed', chip === lit ? 'true' : 'false');
  }
  const shown = [];
  for (const el of herCategoryElements()) {
    const hide = !herCategoryShows(el, herCategory);
    if (!hide && el.classList.contains('her-cat-hidden')) shown.push(el);
    el.classList.toggle('her-cat-hidden', hide);
  }
  setText('herCategoryHint', HER_CATEGORY_HINTS[herCategory]);
  loadShownHomeDrawers(shown);
}

// Before any handler sees a click: the hidden category elements around its target show, and the
// closed details block around it opens unless the click is on that block's own summary.
function revealClickedHerElement(e) {
  const target = e.target instanceof Element ? e.target : e.target && e.target.parentElement;
  if (!target) return;
  for (let el = target.closest('.her-cat-hidden'); el; el = el.parentElement && el.parentElement.closest('.her-cat-hidden')) {
    el.classList.remove('her-cat-hidden');
  }
  const details = target.closest('details:not([open])');
  if (!details) return;
  const summary = target.closest('summary');
  if (!summary || summary.parentElement !== details) details.open = true;
}

// The bar stands above the first category element of the page, wherever its fragment comes.
function placeHerCategoryBar() {
  const strip = $('herCategoryStrip');
  const page = $('page-her');
  const first = document.querySelector('#page-her [data-her-cats]');
  if (!strip || !page || !first) return;
  let anchor = first;
  while (anchor.parentElement && anchor.parentElement !== page) anchor = anchor.parentElement;
  if (anchor.parentElement === page && anchor !== strip) page.insertBefore(strip, anchor);
}

function bindHerCategories() {
  const page = $('page-her');
  if (page) page.addEventListener('click', revealClickedHerElement, true);
  const bar = $('herCategoryFilterBar');
  if (!bar) return;
  placeHerCategoryBar();
  bar.addEventListener('click', (e) => {
    const chip = e.target.closest ? e.target.closest('[data-her-cat]') : null;
    if (chip) chooseHerCategory(chip.getAttribute('data-her-cat'), true);
  });
  chooseHerCategory('featured', false);
}

bindHerCategories();

window.herCategoryHides = herCategoryHides;
window.chooseHerCategory = chooseHerCategory;
