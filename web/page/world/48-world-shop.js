// ---- the world's shop, inventory and wallet ----
// renderShopSection(shop data, store data, current place id, destination places) draws the shelf
// of the current shop tab (curShopTab, switched by web/page/shell/11-world-controls.js). The store tab
// is the town's street store: away from it every purchase is disabled and the walk there is
// offered. Text typed into an open-order field is kept across redraws.

const SHOP_KINDS = ['store', 'shop', 'general_store', 'home_goods_store', 'convenience_store', 'cafe', 'bookstore', 'bakery',
  'flower_shop', 'craft_shop', 'market', 'fish_market'];
const STORE_KIND_ORDER = ['home_goods_store', 'general_store', 'convenience_store', 'cafe', 'bookstore', 'bakery', 'flower_shop',
  'craft_shop', 'fish_market', 'market'];
const OPEN_ORDER_MAX_CHARS = 24;

// catalog item id -> the text typed into its open-order field
const shopOrderDrafts = new Map();
// catalog item id -> the shelf row last drawn (name, price) for the purchase toast
let shopShelf = new Map();

function shopLocations(pkg) {
  return wpLocations(pkg).filter((loc) => SHOP_KINDS.includes(trimmedText(loc.kind).toLowerCase()));
}

function placeIsInside(placeId, id) {
  return !!id && (placeId === id || placeId.startsWith(id + '/') || placeId.startsWith(id + '.'));
}

// { id, name } of the town's street store.
function streetStore(storeData, placeId, pkg) {
  const data = recordOf(storeData);
  const shops = shopLocations(pkg);
  let id = trimmedText(data.store_id) || trimmedText(data.store_location_id) || trimmedText(data.location_id)
    || trimmedText(recordOf(data.store).location_id);
  if (!id) {
    const here = shops.find((loc) => placeIsInside(placeId, trimmedText(loc.location_id)));
    if (here) id = trimmedText(here.location_id);
  }
  if (!id) {
    for (const kind of STORE_KIND_ORDER) {
      const found = shops.find((loc) => trimmedText(loc.kind).toLowerCase() === kind);
      if (found) {
        id = trimmedText(found.location_id);
        break;
      }
    }
  }
  if (!id && shops.length) id = trimmedText(shops[0].location_id);
  if (!id) id = 'home_goods_store';
  const loc = wpLocation(pkg, id);
  const name = trimmedText(data.store_name) || trimmedText(recordOf(data.store).name) || (loc && trimmedText(loc.name)) || '道具店';
  return { id, name };
}

function shopReason(data) {
  return trimmedText(data.blocked_reason) || trimmedText(data.purchase_blocked_reason)
    || (data.purchases_blocked === true ? trimmedText(data.reason) || '当前暂停下单' : '');
}

function isOpenOrder(item) {
  return item.open_order === true || item.free_order === true || trimmedText(item.order_kind).toLowerCase() === 'open';
}

function shelfTag(item) {
  if (isOpenOrder(item)) return '自由点单';
  const kind = trimmedText(item.usable_kind).toUpperCase();
  return USABLE_KIND_CN[kind] || codeWord(item.delivery_mode, null, { fallback: '日常好物' });
}

function shelfPrice(item) {
  const min = item.price_min;
  const max = item.price_max;
  if (isOpenOrder(item) && min != null && max != null) return fmtJPY(Number(min)) + ' – ' + fmtJPY(Number(max));
  return item.price != null ? fmtJPY(Number(item.price)) : '';
}

// A shelf item's name: its own readable name or title, never its catalogue id.
function shopItemName(item) {
  return codeWord(trimmedText(item.catalog_item_id) || trimmedText(item.id), null,
    { label: trimmedText(item.name) || trimmedText(item.title), fallback: '店里的好物' });
}

function shelfRow(item, locked) {
  const id = trimmedText(item.catalog_item_id) || trimmedText(item.id);
  const name = shopItemName(item);
  const disabled = locked ? ' disabled title="' + esc(locked) + '"' : '';
  const field = isOpenOrder(item)
    ? '<input class="shop-order" type="text" maxlength="' + OPEN_ORDER_MAX_CHARS + '" data-order-for="' + esc(id)
      + '" placeholder="写具体商品名（如：冰美式）"' + disabled + '>' : '';
  return '<div class="shop-row" data-catalog-row="' + esc(id) + '"><div class="shop-main"><b>' + esc(name) + '</b><span class="ws-badge">'
    + esc(shelfTag(item)) + '</span><span class="muted">' + esc(trimmedText(item.description)) + '</span></div>' + field
    + '<span class="shop-price">' + esc(shelfPrice(item)) + '</span><button class="btn" type="button" data-buy-id="' + esc(id) + '"'
    + disabled + '>购买</button></div>';
}

function otherShopsHTML(pkg, placeId, store) {
  const others = shopLocations(pkg).filter((loc) => trimmedText(loc.location_id) && trimmedText(loc.location_id) !== store.id);
  if (!others.length) return '';
  return '<div class="shop-others"><span class="muted">前往其他店铺：</span>' + others.map((loc) => {
    const id = trimmedText(loc.location_id);
    const name = trimmedText(loc.name) || id;
    return '<button class="btn" type="button" data-shop-walk="' + esc(id) + '" data-shop-walk-name="' + esc(name) + '">'
      + esc(name + (placeIsInside(placeId, id) ? ' · 当前' : '')) + '</button>';
  }).join('') + '</div>';
}

function shopNoticeHTML(tab, data, store, atStore, pkg, placeId) {
  const blocked = shopReason(data);
  let notice;
  if (tab === 'store' && !atStore) {
    notice = '<span>' + esc('当前在店外，先散步到「' + store.name + '」店里即可当面选购（当前仅浏览货架）') + '</span>'
      + '<button class="btn btn-primary" type="button" data-shop-walk="' + esc(store.id) + '" data-shop-walk-name="' + esc(store.name)
      + '">' + esc('去' + store.name) + '</button>';
  } else if (blocked) {
    notice = '<span>' + esc(humanReason(blocked)) + '</span>';
  } else if (tab === 'store') {
    notice = '<span>' + esc(store.name + '实体柜台现货，当面结账即刻到手。') + '</span>';
  } else {
    const home = (wpLocation(pkg, 'home') && wpPlaceName(pkg, 'home')) || DEFAULT_HOME_NAME;
    notice = '<span>' + esc('24 小时随时下单，家具自动配送至' + home + '，随身物即刻收入背包。') + '</span>';
  }
  return notice + (tab === 'store' ? otherShopsHTML(pkg, placeId, store) : '');
}

function renderShopSection(shopData, storeData, placeId, places) {
  const pkg = cachedPackage();
  const here = trimmedText(placeId);
  const store = streetStore(storeData, here, pkg);
  const storeTab = document.querySelector('#shopTabs [data-shop-tab="store"]');
  if (storeTab) setText(storeTab, store.name + ' (街区实体)');
  const tab = pageView.curShopTab === 'store' ? 'store' : 'online';
  const data = recordOf(tab === 'store' ? storeData : shopData);
  const atStore = recordOf(storeData).at_store === true || placeIsInside(here, store.id);
  setHTML('shopNotice', shopNoticeHTML(tab, data, store, atStore, pkg, here));
  const items = (Array.isArray(data.catalog) ? data.catalog : listOf(data.items)).filter(isRecord);
  shopShelf = new Map(items.map((item) => [trimmedText(item.catalog_item_id) || trimmedText(item.id), item]));
  if (!items.length) {
    setHTML('shopList', '<div class="muted">' + esc(humanReason(shopReason(data)) || '当前货架暂无商品数据') + '</div>');
    return;
  }
  const locked = tab === 'store' && !atStore ? '请先前往' + store.name + '店内' : '';
  setHTML('shopList', items.map((item) => shelfRow(item, locked)).join(''));
  for (const field of document.querySelectorAll('#shopList [data-order-for]')) {
    const draft = shopOrderDrafts.get(field.dataset.orderFor);
    if (draft && field.value !== draft) field.value = draft;
  }
}

// ---- buying and using ----

function replyApplied(reply, alsoAlready) {
  const r = recordOf(reply);
  return r.ok === true || r.status === 'applied' || (!!alsoAlready && r.status === 'already_applied');
}

function replyReason(reply, fallback) {
  const r = recordOf(reply);
  const code = trimmedText(r.reason_code) || trimmedText(r.reason) || trimmedText(recordOf(r.data).reason_code);
  return code ? humanReason(code) : fallback;
}

function reloadAfterPurchase() {
  loadV05Overview(true);
  awaitPage('loadV07RoomDisplay');
  awaitPage('loadV07WorkbenchCurio', true);
}

function orderField(id) {
  return document.querySelector('#shopList [data-order-for="' + CSS.escape(id) + '"]');
}

async function buyShopItem(id) {
  const button = document.querySelector('#shopList [data-buy-id="' + CSS.escape(id) + '"]');
  if (!button || button.disabled) return;
  const item = recordOf(shopShelf.get(id));
  const field = orderField(id);
  const open = isOpenOrder(item);
  const typed = field ? Array.from(field.value.trim()).slice(0, OPEN_ORDER_MAX_CHARS).join('') : '';
  if (open && !typed) {
    if (field) shake(field);
    return;
  }
  const body = { channel: pageView.curShopTab === 'store' ? 'store' : 'online', catalog_item_id: id };
  if (open) body.item_name = typed;
  const label = button.textContent;
  button.disabled = true;
  button.textContent = '下单中…';
  try {
    const reply = await jpost('/api/v05/shop/buy', body);
    if (replyApplied(reply, true)) {
      shopOrderDrafts.delete(id);
      if (field) field.value = '';
      const price = item.price != null ? fmtJPY(Number(item.price)) : '';
      showToast('已购入「' + (typed || shopItemName(item)) + '」' + (price ? '（' + price + '）' : ''), 'ok');
      reloadAfterPurchase();
    } else {
      showToast(replyReason(reply, '购买未生效'));
    }
  } catch (err) {
    showToast('购买失败：' + errorMessage(err));
  } finally {
    button.disabled = false;
    button.textContent = label;
  }
}

async function useInventoryItem(button) {
  const id = button.dataset.useId;
  button.disabled = true;
  try {
    const reply = await jpost('/api/v05/item/use', { item_instance_id: id });
    if (replyApplied(reply, false)) {
      showToast('已使用该物品', 'ok');
      reloadAfterPurchase();
    } else {
      showToast(replyReason(reply, '当前无法使用'));
    }
  } catch (err) {
    showToast('操作失败：' + errorMessage(err));
  } finally {
    button.disabled = false;
  }
}

// ---- inventory and wallet ----

function itemInTransit(item) {
  const status = trimmedText(item.status || item.delivery_status).toLowerCase();
  return item.in_transit === true || status === 'in_transit' || status === 'delivering';
}

function itemCarried(item) {
  const where = trimmedText(item.location || item.location_id).toLowerCase();
  return item.carried === true || ['inventory', 'carried', 'pocket', 'bag', 'in_hand'].includes(where);
}

function itemUsable(item) {
  if (typeof item.usable === 'boolean') return item.usable;
  return trimmedText(item.usable_kind).toUpperCase() !== 'FURNISH';
}

function inventoryRow(item) {
  const id = trimmedText(item.item_instance_id);
  const name = codeWord(item.catalog_item_id, null, { label: item.name, fallback: '私人物品' });
  const where = itemInTransit(item) ? '配送途中' : humanItemLocation(item.location || item.location_id);
  const action = itemUsable(item) && id
    ? '<button class="btn" type="button" data-use-id="' + esc(id) + '">使用</button>' : '<span class="muted">居家陈设</span>';
  return '<div class="inv-row"><b>' + esc(name) + '</b><span class="ws-badge">' + esc(where) + '</span>' + action + '</div>';
}

function renderInventory(reply) {
  const items = docList(reply.inventory, ['items', 'inventory']).filter(isRecord);
  setText('wInventoryMeta', '库存 ' + items.length + ' · 身边 ' + items.filter(itemCarried).length);
  setHTML('wInventoryList', items.length ? items.map(inventoryRow).join('')
    : '<div class="muted">尚未购入私人物品，可在上方线上小店选购。</div>');
}

function walletEntries(reply) {
  const entries = docList(reply.wallet, ['transactions', 'ledger', 'entries']).filter(isRecord);
  return entries.map((entry, index) => ({ entry, index, at: parseEpochOrISO(entry.at || entry.created_at || entry.ts || entry.time) }))
    .sort((a, b) => (Number.isFinite(b.at) && Number.isFinite(a.at) ? b.at - a.at : b.index - a.index))
    .slice(0, 4).map((e) => e.entry);
}

function renderWalletList(reply) {
  setText('wWalletBalance', walletBalance(reply).text);
  const entries = walletEntries(reply);
  if (!entries.length) {
    setHTML('wWalletList', '<div class="muted">尚无消费支出流水</div><div class="wallet-row"><span class="ws-badge">初始安家费</span></div>');
    return;
  }
  setHTML('wWalletList', entries.map((entry) => '<div class="wallet-row"><span>' + esc(humanWalletTx(entry)) + '</span><span class="shop-price">'
    + esc(entry.amount != null ? fmtJPY(Number(entry.amount)) : '') + '</span><span class="trace-at">'
    + esc(hhmm(entry.at || entry.created_at || entry.ts || entry.time)) + '</span></div>').join(''));
}

// ---- events ----

function onWorldShopClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  if (!target) return;
  const buy = target.closest('#shopList [data-buy-id]');
  if (buy) {
    buyShopItem(buy.dataset.buyId);
    return;
  }
  const use = target.closest('#wInventoryList [data-use-id]');
  if (use) {
    useInventoryItem(use);
    return;
  }
  const walk = target.closest('#shopNotice [data-shop-walk]');
  if (walk) {
    awaitPage('doWorldAction', 'MOVE', { destination_location_id: walk.dataset.shopWalk, multi_hop: true }, walk.dataset.shopWalkName || '');
  }
}

function onShopOrderInput(e) {
  const field = e.target;
  if (!field || !field.matches || !field.matches('#shopList [data-order-for]')) return;
  shopOrderDrafts.set(field.dataset.orderFor, field.value);
}

function onShopOrderKey(e) {
  const field = e.target;
  if (e.key !== 'Enter' || !field || !field.matches || !field.matches('#shopList [data-order-for]')) return;
  e.preventDefault();
  buyShopItem(field.dataset.orderFor);
}

document.addEventListener('click', onWorldShopClick);
document.addEventListener('input', onShopOrderInput);
document.addEventListener('keydown', onShopOrderKey);

window.renderShopSection = renderShopSection;
