// The kitchen: the matter space's zones with their room, a placement preview and bringing
// something in.

function kitchenZones() {
  return listOf(recordOf(surface('living_traces').matter_space).zones).filter(isRecord);
}

// A zone's name: its own label, else the page's word for its id, else the fallback ("共享区"
// unless given); never the id.
function zoneLabel(zone, fallback = '共享区') {
  const id = firstString(zone, ['zone_id']);
  const place = typeof fmtV03RoomPlace === 'function' && id ? fmtV03RoomPlace(id) : '';
  return codeWord(id, {}, { label: firstString(zone, ['label_cn']), fallback: place && place !== '室内角落' ? place : fallback });
}

function kitchenForm() {
  const zones = kitchenZones();
  const zoneOptions = zones.length
    ? zones.map((z) => [firstString(z, ['zone_id']), zoneLabel(z)]).filter(([id]) => id)
    : [['home_kitchen_counter', '餐厨台面'], ['home_fridge', '小冰箱冷藏格']];
  const label = () => inlineField('v05BringLabelInp');
  const zone = () => inlineField('v05BringZoneSel');
  const preview = actionButton('先看看摆放', async () => {
    let reply;
    try {
      reply = recordOf(await jpost('/api/v08/living-traces',
        { action: 'preview_placement', label_cn: label().value.trim() || '热茶', target_parent_id: zone().value }));
    } catch (err) {
      showToast('操作失败：' + errorMessage(err));
      return;
    }
    if (reply.ok === true) showToast('预览可行：' + (firstString(reply.data, ['summary_cn']) || '该位置有空余格位'), 'ok');
    else showToast(stringText(reply.reason) || '预览暂不可用');
  });
  const bring = actionButton('带进屋放好', async () => {
    const name = label().value.trim();
    if (!name) {
      showToast('先写一下要带进来的名称吧');
      return;
    }
    const ok = await runAction('trace',
      { action: 'partner_bring_item', label_cn: name, item_kind: inlineField('v05BringKindSel').value, target_parent_id: zone().value },
      '已带进屋放好：' + name);
    if (ok) label().value = '';
  });
  const form = textElement('div', 'v05-pop-form');
  form.append(inlineInput('v05BringLabelInp', 60, '带一样小点心或饮品（如：热红茶 / 草莓）'),
    inlineSelect('v05BringKindSel', [['drink', '饮品'], ['prepared_food', '熟食点心'], ['ingredient', '生鲜食材']]),
    inlineSelect('v05BringZoneSel', zoneOptions), preview, bring);
  return form;
}

SPOT_VIEWS.kitchen = () => {
  const kitchen = hotspot('kitchen');
  return {
    title: '小餐厨与冷藏格',
    tag: '空间分区 / 餐厨存粮 / 夜茶菜谱',
    desc: joinOnce(stringText(kitchen.status) || '餐厨区', ' — ', stringText(kitchen.detail) || '按真实空位存放生鲜、点心与饮品。'),
    meta: kitchenZones().slice(0, 4).map((zone) => metaRow(zoneLabel(zone),
      finiteOrNull(zone.capacity) != null ? (finiteOrNull(zone.occupied_count) || 0) + '/' + finiteOrNull(zone.capacity) : '可用')),
    inline: [kitchenForm()],
    actions: [
      drawerButton('餐厨存粮与烹饪', 'homeV03EmbodiedDrawer'),
      drawerButton('夜茶菜谱与重逢线索', 'homeHearthDrawer'),
      drawerButton('完整物态分区', 'homeLivingTracesDrawer', 'v08MatterBlockD'),
    ],
  };
};
