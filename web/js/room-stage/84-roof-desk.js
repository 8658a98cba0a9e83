// The desk and the sill: the folded note and the sill pad's label, the coaster slip for due memos
// and the tin's subtitle, the water ring, the desk book drawn from the co-reading state, the
// wastebasket or winter hearth, and the reunion cup with what it offers.

const WATER_RING_STAGES = [
  // [under minutes, stage, sheen opacity, dashes, ring opacity]
  [5, 'fresh', 0.14, '36 5 10 3', 0.52],
  [10, 'crescent', 0, '26 11 10 7', 0.42],
  [15, 'fading', 0, '14 16 7 17', 0.24],
];
const TAB_COLOURS = ['#68a8f5', '#7fb095', '#d4846a'];

function dueMemos() {
  return listOf(roof.tin.memos).filter((memo) => isRecord(memo) && memo.is_due === true);
}

function waterRingMinutes() {
  const preview = recordOf(room.lightingPreview);
  const previewed = finiteOrNull(preview.waterRingMinutes);
  if (previewed != null) return previewed;
  const started = finiteOrNull(roof.cup.water_ring_started_at_ms) || 0;
  return started > 0 ? Math.max(0, (Date.now() - started) / 60000) : null;
}

function renderWaterRing() {
  const minutes = waterRingMinutes();
  const row = minutes == null ? null : WATER_RING_STAGES.find(([under]) => minutes < under);
  const ring = showNode('v05RoofWaterRing', !!row);
  const sheen = $('v05RoofWaterRingSheen');
  if (row && ring) {
    setAttr(ring, 'stroke-dasharray', row[3]);
    setAttr(ring, 'opacity', String(row[4]));
  }
  if (sheen) setAttr(sheen, 'opacity', String(row ? row[2] : 0));
  roof.seen.waterRingStage = row ? row[1] : 'none';
}

function renderDeskProps() {
  const preview = recordOf(room.lightingPreview);
  const folded = typeof preview.sillPadFoldedIn === 'boolean' ? preview.sillPadFoldedIn : roof.pad.folded_in === true;
  showNode('v05RoofFoldedNote', folded);
  setRoomCaption('v05RoofPadLabel', folded ? '已折角压进镇纸下' : '双面便签 · 朝外本机');
  setAttr('v05RoofPadCorner', 'fill', folded ? 'var(--v05-coastal-blue, #5b8fb9)' : '#e0d3b4');
  const due = dueMemos().length;
  const stored = listOf(roof.tin.memos).length;
  showNode('v05RoofCoasterSlip', due > 0);
  setRoomCaption('v05RoofTinSub', due > 0 ? '有 ' + due + ' 条到点提醒' : stored > 0 ? '已存 ' + stored + ' 条短事' : '拖入短事暂存');
  renderWaterRing();
  renderDeskBook();
}

function renderDisposalZone(season) {
  const winter = season.season === 'winter';
  setRoomCaption('v05RoofDisposalTitle', winter ? '冬日壁炉' : '桌角废纸篓');
  setRoomCaption('v05RoofDisposalSub', winter ? '拖入废稿 · 暖灰无痕' : '拖入废稿 · 零字化灰');
  const zone = $('v05RoofDisposalZone');
  if (zone) {
    setAttr(zone, 'aria-label', winter ? '冬日壁炉（拖入废稿）' : '桌角废纸篓（拖入废稿）');
    zone.classList.toggle('v05-hearth', winter);
  }
}

// ---- the desk book ----
// The book is drawn again on every poll of the room; a group of its lines or tabs is refilled only
// when what it shows changed, since refilling it even with the same shapes repaints the room.
function refillGroup(group, drawing, shapes) {
  if (!group || group.getAttribute('data-drawn') === drawing) return;
  group.replaceChildren(...shapes());
  group.setAttribute('data-drawn', drawing);
}

function ruledLines(group, x, bottom, height) {
  const lines = [];
  for (let h = 2.6; h <= height; h += 2.6) lines.push(h);
  refillGroup(group, [x, bottom, lines.length].join(), () => lines.map((h) =>
    svgEl('line', { x1: x, y1: bottom - h, x2: x + 30, y2: bottom - h, stroke: '#c9bb9c', 'stroke-width': 0.4 })));
}

function marginTabs(group, x, count) {
  refillGroup(group, [x, count].join(), () => Array.from({ length: count }, (_, i) =>
    svgEl('rect', { x, y: 200 + i * 6, width: 3, height: 4, fill: TAB_COLOURS[i % TAB_COLOURS.length] })));
}

function renderDeskBook() {
  const doc = recordOf(roof.coReading);
  const total = finiteOrNull(doc.total_pages) || 0;
  const page = finiteOrNull(doc.current_page) || 1;
  const position = total > 1 ? Math.min(1, Math.max(0, (page - 1) / (total - 1))) : 0.5;
  const hL = 1.5 + 9.5 * position;
  const hR = 1.5 + 9.5 * (1 - position);
  const leftTabs = Math.min(3, listOf(doc.visible_notes).length);
  const hidden = doc.hidden_future_notes;
  const rightTabs = Math.min(2, Array.isArray(hidden) ? hidden.length : Math.max(0, finiteOrNull(hidden) || 0));
  const stack = (id, height) => {
    const node = $(id);
    if (!node) return;
    setAttr(node, 'y', String(220 - height));
    setAttr(node, 'height', String(height));
  };
  stack('v05RoofBookStackL', hL);
  stack('v05RoofBookStackR', hR);
  ruledLines($('v05RoofBookLinesL'), 262, 220, hL);
  ruledLines($('v05RoofBookLinesR'), 294, 220, hR);
  marginTabs($('v05RoofBookTabsL'), 258, leftTabs);
  marginTabs($('v05RoofBookTabsR'), 325, rightTabs);
  roof.seen.coReadingStacks = { hL: round2(hL), hR: round2(hR), leftTabs, rightTabs };
}

const round2 = (x) => Math.round(x * 100) / 100;

// With a document: merged over the kept state; without one: read from the route (kept when ok).
async function refreshCoReading(doc) {
  if (isRecord(doc)) {
    roof.coReading = { ...recordOf(roof.coReading), ...doc };
  } else {
    const reply = await readOk('/api/v05-stage/co-reading');
    if (reply) roof.coReading = reply;
  }
  renderDeskBook();
  return roof.seen.coReadingStacks;
}

// ---- the reunion cup ----
function drinkOffering() {
  const drink = recordOf(recordOf(recordOf(room.somatic).care).drink);
  if (stringText(drink.state).toLowerCase() !== 'available') return null;
  const kind = firstString(drink, ['kind', 'label_cn', 'label']) || 'hot_tea';
  const stampValue = ['offered_at', 'updated_at', 'created_at'].map((key) => drink[key]).find((v) => v != null && String(v).trim() !== '');
  const stamp = stampValue != null ? String(stampValue).trim() : '1';
  const label = stringText(drink.label_cn) || (kind === 'warm_water' ? '顺手温水' : '顺手留茶');
  return { kind: 'drink', sig: 'drink:' + kind + ':' + stamp, label };
}

function dishOffering() {
  const table = recordOf(recordOf(recordOf(room.stance).containment).shared_desk_table);
  for (const dish of listOf(table.table_dishes)) {
    if (!isRecord(dish)) continue;
    const remaining = finiteOrNull(dish.portions_remaining) ?? finiteOrNull(dish.portions) ?? 0;
    if (remaining <= 0) continue;
    const id = firstString(dish, ['dish_id', 'id', 'title']) || 'dish';
    const label = firstChars(firstString(dish, ['title', 'label']) || '桌面茶点', 6);
    return { kind: 'dish', sig: 'dish:' + id + ':' + remaining, label, dishId: id };
  }
  return null;
}

function currentOffering() {
  if (!isOnline()) return null;
  const sipped = stringText(roof.cup.last_sipped_sig);
  for (const offering of [drinkOffering(), dishOffering()]) {
    if (offering && offering.sig !== sipped) return offering;
  }
  return null;
}

function renderReunionCup() {
  roof.offering = currentOffering();
  showNode('v05RoofSillCup', !!roof.offering);
  setRoomCaption('v05RoofCupLabel', roof.offering ? roof.offering.label + ' · 趁热' : '');
}

async function sipSillCup() {
  const offering = roof.offering;
  if (!offering) return;
  soundscapeCall('playCupSet');
  for (const glint of document.querySelectorAll('#v05RoomSvg .v05-roof-glint')) flashClass(glint, 'v05-glint-flash', 220);
  const result = await roofPost(ROOF_URL, { action: 'sip_sill_cup', drink_sig: offering.sig });
  if (result.ok && isRecord(result.reply.reunion_cup)) {
    roof.cup = { ...roof.cup, ...result.reply.reunion_cup };
  } else {
    const now = Date.now();
    roof.cup = { ...roof.cup, last_sipped_sig: offering.sig, last_reunion_cup_at_ms: now, water_ring_started_at_ms: now };
  }
  if (offering.kind === 'dish') {
    postQuietly(STANCE_URL, { op: 'take_portion', dish_id: offering.dishId, portions: 1 });
  } else if (isOnline()) {
    postQuietly('/api/v08/living-traces', {
      action: 'leave_partner_trace', object_id: 'desk_cup', gesture_cn: '端起窗沿留着的温茶喝了一口',
      state_sticker_cn: '杯底留下一圈浅浅水痕', fade_mode: 'timed', ttl_minutes: 15,
    });
  }
  renderReunionCup();
  renderDeskProps();
  showToast('端起窗沿这杯温热喝了一口，桌角留下一圈浅浅水痕', 'ok');
}
