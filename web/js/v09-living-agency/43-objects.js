// The third card: the companion's repurposed objects (an old thing with a new use and a
// hand-written label) and the categories it invented for its things, with the count of real
// capability gaps at its foot.

const MAX_OBJECTS = 8;
const MAX_CATEGORIES = 8;
const MAX_STORED_CHIPS = 8;
const MAX_CATEGORY_ITEMS = 6;

function storedItems(object) {
  return listOf(object.stored_items).map(textOf).filter(Boolean);
}

const isDrinkware = (object) => firstString(object, ['object_kind', 'base_kind']).toLowerCase() === 'drinkware' || object.is_drinkware === true;

function drawObject(object) {
  const label = stringText(object.custom_label_cn);
  const baseName = firstString(object, ['base_name_cn', 'title_cn']);
  const stored = storedItems(object);
  const capacity = finiteOrNull(object.capacity_slots);
  const place = firstString(object, ['location_cn', 'location']);
  const notes = objects(object.notes).slice(-3).map((note) => {
    const when = localTime(firstString(note, ['at', 'created_at', 'noted_at']));
    return line((when ? when + ' ' : '') + textOf(note), 'v09-note');
  }).join('');
  const chips = stored.length ? '<div class="v09-chips">' + stored.slice(0, MAX_STORED_CHIPS).map((s) => '<span class="v09-chip">' + esc(s) + '</span>').join('') + '</div>'
    : line('里面暂时空着', 'v09-sub');
  return '<div class="v09-item v09-object"><div class="v09-item-title">' + esc(label ? '「' + label + '」' : baseName || '旧物容器') + '</div>'
    + '<div class="v09-badges">' + badge('收存 ' + stored.length + (capacity > 0 ? ' / ' + capacity : '') + ' 件', 'neutral')
    + ((isDrinkware(object) && stored.length) || object.occupied_for_drink === true ? badge('装有小物 · 暂不可泡茶', 'warm') : '') + '</div>'
    + (baseName ? line('原物：' + baseName, 'v09-sub') : '') + (place ? line('位置：' + place, 'v09-sub') : '')
    + chips + notes + '</div>';
}

// The moves of a category: its own list when it keeps one, else those of its items.
function categoryMoves(category, items) {
  if (Array.isArray(category.revision_history)) return objects(category.revision_history);
  return items.flatMap((item) => objects(item.revision_history));
}

function drawCategory(category, allItems) {
  const id = stringText(category.category_id);
  const items = id ? allItems.filter((item) => stringText(item.category_id) === id) : [];
  const total = items.length || finiteOrNull(category.item_count) || 0;
  const itemRows = items.slice(0, MAX_CATEGORY_ITEMS).map((item) => {
    const kind = stringText(item.target_kind).toLowerCase();
    const kindWord = !kind ? '' : TARGET_KINDS[kind] || codeWord(kind, null, { fallback: '' });
    const parts = [textOf(item), kindWord, firstString(item, ['annotation_cn', 'annotation'])].filter(Boolean);
    return line(parts.join(' · '), 'v09-sub');
  }).join('');
  const moves = categoryMoves(category, items).slice(-2).map((move) => {
    const reason = firstString(move, ['reason_cn', 'reason']);
    return line('从「' + (stringText(move.from_category_title_cn) || '原分类') + '」移至「' + (stringText(move.to_category_title_cn) || textOf(category))
      + '」' + (reason ? '：' + reason : ''), 'v09-note');
  }).join('');
  const description = firstString(category, ['description_cn', 'description']);
  return '<div class="v09-item v09-category"><div class="v09-item-title">' + esc('「' + (textOf(category) || '未命名分类') + '」') + '</div>'
    + '<div class="v09-badges">' + badge(total + ' 件已归档', 'accent') + '</div>'
    + (description ? line(description, 'v09-sub') : '') + itemRows + moves + '</div>';
}

function capabilityGapCount(data) {
  const summary = recordOf(data.capability_gaps_summary);
  const total = finiteOrNull(summary.total_clusters);
  return total != null ? total : listOf(summary.top_gaps).length;
}

function drawObjectsCard(snap) {
  const name = companionName();
  const data = snap.agencyData;
  const objectList = objects(data.repurposed_objects);
  const categories = objects(data.custom_categories);
  const items = objects(data.categorized_items);
  const objectRows = objectList.slice(0, MAX_OBJECTS).map(drawObject).join('')
    || emptyLine(emptyText(snap, snap.agencyOk, 'LIVING_AGENCY_UNAVAILABLE', name + ' 还没有公开的旧物新用容器。'));
  const categoryRows = categories.slice(0, MAX_CATEGORIES).map((c) => drawCategory(c, items)).join('')
    || emptyLine(emptyText(snap, snap.agencyOk, 'LIVING_AGENCY_UNAVAILABLE', '分类小架会从 ' + name + ' 自己整理东西的习惯里慢慢长出来，眼下还没有公开的分类。'));
  const gaps = capabilityGapCount(data);
  return card(CARD_IDS.objects, '旧物新用 · 自发明分类小架', badge('旧物 ' + objectList.length + ' · 分类架 ' + categories.length, 'neutral'),
    block('公开的旧物新用容器（' + objectList.length + '）', '<div class="v09-shelf-grid">' + objectRows + '</div>')
    + block(name + ' 自发明的分类小架（' + categories.length + '）', categoryRows)
    + (gaps > 0 ? line('真实受阻能力线索：' + gaps + ' 类（已过滤临时售罄与店休摩擦）', 'v09-foot') : ''));
}
