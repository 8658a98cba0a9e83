// The desk: tea and water, quiet side by side, the table's dishes, the co-reading page turn and
// the light-sketch postcard.

function deskDishes() {
  const table = recordOf(recordOf(recordOf(room.stance).containment).shared_desk_table);
  return listOf(table.table_dishes).filter(isRecord).slice(0, 3);
}

function dishRow(dish) {
  const portions = finiteOrNull(dish.portions_remaining) ?? finiteOrNull(dish.portions);
  const label = (firstString(dish, ['title', 'label']) || '桌面茶点') + ' · 剩 ' + (portions == null ? '1' : portions) + ' 份';
  const dishId = firstString(dish, ['dish_id', 'id']);
  const take = actionButton('吃一口', () => runAction('stance', { op: 'take_portion', dish_id: dishId, portions: 1 }, '品尝了一口桌面茶点'),
    { className: 'v05-pop-btn v05-pop-mini' });
  return metaRow(label, '', take);
}

async function turnCoReadingPage() {
  playSound('playPageTurn');
  try {
    const current = recordOf(await jget('/api/v05-stage/co-reading'));
    const page = finiteOrNull(current.current_page) || 0;
    const total = finiteOrNull(current.total_pages) || 0;
    const reply = recordOf(await jpost('/api/v05-stage/co-reading', { action: 'turn', page: page < total ? page + 1 : 1 }));
    if (reply.ok !== true) throw new Error(stringText(reply.reason) || 'turn refused');
    refreshCoReading(reply);
    const card = textElement('div', 'v05-pop-card');
    card.append(textElement('b', '', (stringText(reply.title) || '共读') + ' · 第 ' + (finiteOrNull(reply.current_page) ?? '') + '/' + (finiteOrNull(reply.total_pages) ?? '')
      + ' 页（' + (finiteOrNull(reply.page_rune_count) ?? 0) + ' 字 · 零剧透）'));
    card.append(textElement('p', '', stringText(reply.current_text)));
    const notes = listOf(reply.visible_notes).map((n) => firstString(n, ['note_cn'])).filter(Boolean);
    if (notes.length) card.append(textElement('p', 'v05-pop-sub', '夹页批注：' + notes.join(' · ')));
    showInlineResult(card);
  } catch (_) {
    showToast('读取共读页失败');
  }
}

function takeLightSketch() {
  const sketch = window.VelkinLightSketch;
  if (!sketch || typeof sketch.renderLightSketchDataURL !== 'function') {
    showToast('速写模块加载中');
    return;
  }
  const season = effectiveSeasonState();
  const desk = hotspot('desk');
  const weather = stagePart('weather');
  const card = {
    title: stringText(desk.work_title) || stringText(desk.reading_title) || season.label + '东窗光影',
    caption: stringText(weather.sound_cue) || season.phenology || '屋里手茶尚温，顺手夹一张光影底片',
    clock: stringText(stagePart('lighting').clock_hhmm) || '此刻',
    weather: stringText(weather.weather) || 'clear',
    season: season.season,
    solarTerm: season.termName,
    isPreview: season.isPreview,
  };
  const url = sketch.renderLightSketchDataURL(card);
  const pinned = typeof sketch.pinSketchToCorkboard === 'function' ? recordOf(sketch.pinSketchToCorkboard(card)) : {};
  const held = listOf(pinned.pinned).length;
  const box = textElement('div', 'v05-pop-card');
  if (url) {
    const img = textElement('img', 'v05-pop-sketch');
    img.src = url;
    img.alt = '480x320光影明信片';
    box.append(img);
  }
  box.append(textElement('p', 'v05-pop-sub', '已钉上软木板（' + season.label + ' · ' + season.termName + ' · '
    + (season.isPreview ? '预览试拍' : '实景明信片') + ' · 当前 ' + held + '/6 张，超出旧卡无损退回相册）'));
  showInlineResult(box);
  if (season.isPreview) showToast('已生成 480x320 ' + season.label + '预览试拍明信片（未改动实况）');
  else showToast('已生成 480x320 实景明信片并钉上软木板', 'ok');
}

SPOT_VIEWS.desk = () => {
  const desk = hotspot('desk');
  return {
    title: '双人书桌与手稿台面',
    tag: '书桌 / 茶点 / 断点 / 递材料',
    desc: joinOnce(stringText(desk.status) || '桌面整洁', ' — ', stringText(desk.detail) || '可以并排坐、续杯热茶或打开手稿。'),
    meta: deskDishes().map(dishRow),
    actions: [
      actionButton('泡杯热茶放桌角', () => offerHotTea('已往桌角放好热茶'), { id: 'v05ActOfferTea' }),
      actionButton('递一杯温水', () => offerSomatic('drink', 'warm_water', 'desk_side', '已递上温水'), { id: 'v05ActOfferWater' }),
      actionButton('共读翻页 · 零剧透', turnCoReadingPage, { id: 'v05ActCoReading' }),
      actionButton('拍 480x320 光影明信片', takeLightSketch, { id: 'v05ActLightSketch' }),
      actionButton('安静并排坐', startQuietCopresence, { id: 'v05ActCopresence' }),
      actionButton('离开书桌', () => runAction('stance', { op: 'exit_copresence', note: 'partner_step_away' }, '已离开书桌'), { id: 'v05ActExitCopresence' }),
      actionButton('书桌茶盘细项', () => openDrawer('homeStanceDeskDrawer'), { id: 'v05ActOpenDeskDrawer', className: 'v05-pop-btn v05-pop-drawer' }),
      actionButton('创作断点与交换匣', () => openDrawer('homeCurioTrioDrawer'), { id: 'v05ActOpenCurioDrawer', className: 'v05-pop-btn v05-pop-drawer' }),
      actionButton('递一页参考材料', () => openDrawer('homeV03EncountersDrawer'), { id: 'v05ActOpenEncountersDrawer', className: 'v05-pop-btn v05-pop-drawer' }),
    ],
  };
};
