// The entrance: the door sign, the stickers left in the room (the partner's own can be taken
// back), a new sticker, and the knock.

function activeTraces() {
  return listOf(surface('living_traces').active_traces).filter(isRecord);
}

function traceRow(trace) {
  const label = (firstString(trace, ['object_label_cn', 'object_id']) || '物件') + ' · ' + firstString(trace, ['state_sticker_cn', 'gesture_cn']);
  const traceId = firstString(trace, ['trace_id']);
  if (firstString(trace, ['author_side']) === 'partner' && traceId) {
    return metaRow(label, '', actionButton('收回',
      () => runAction('trace', { action: 'clear_partner_trace', trace_id: traceId }, '已收回贴纸'), { className: 'v05-pop-btn v05-pop-mini' }));
  }
  return metaRow(label, firstString(trace, ['fade_hint_cn']) || '自然淡去');
}

function traceObjectOptions() {
  const traces = surface('living_traces');
  const reachable = listOf(traces.reachable_objects).filter(isRecord);
  const objects = reachable.length ? reachable : listOf(recordOf(traces.matter_space).objects).filter(isRecord);
  const options = objects.map((o) => {
    const id = firstString(o, ['object_id', 'id']);
    return [id, firstString(o, ['label_cn', 'name']) || id];
  }).filter(([id]) => id);
  return options.length ? options : [['desk_cup', '桌面茶杯'], ['east_window', '东窗台']];
}

function stickerForm() {
  const leave = actionButton('留贴纸', async () => {
    const [object, gesture, sticker] = ['v05TraceObjSel', 'v05TraceGestInp', 'v05TraceTextInp'].map(inlineField);
    const gestureText = gesture.value.trim();
    const stickerText = sticker.value.trim();
    if (!object.value || !gestureText || !stickerText) {
      showToast('选件物品并写上动作和贴纸吧');
      return;
    }
    const ok = await runAction('trace', { action: 'leave_partner_trace', object_id: object.value, gesture_cn: gestureText,
      state_sticker_cn: stickerText, fade_mode: 'timed', ttl_minutes: 60 }, '已留下动态贴纸');
    if (ok) {
      inlineField('v05TraceGestInp').value = '';
      inlineField('v05TraceTextInp').value = '';
    }
  });
  const form = textElement('div', 'v05-pop-form');
  form.append(inlineSelect('v05TraceObjSel', traceObjectOptions()), inlineInput('v05TraceGestInp', 48, '随手动作（如：擦亮窗角）'),
    inlineInput('v05TraceTextInp', 80, '新状态贴纸（如：水渍擦干了）'), leave);
  return form;
}

SPOT_VIEWS.entrance = () => {
  const entrance = hotspot('entrance');
  return {
    title: '玄关门牌与包裹角',
    tag: '门口木牌 / 挂衣架 / 贴纸痕迹',
    desc: joinOnce(stringText(entrance.status) || '门牌', ' — ', stringText(entrance.detail) || '轻敲木牌打招呼，或在门口物件留一条温柔贴纸。'),
    meta: activeTraces().slice(0, 3).map(traceRow),
    inline: [stickerForm()],
    actions: [
      actionButton('轻敲门牌打招呼', knockAtDoor, { id: 'v05ActKnockDoor' }),
      drawerButton('门牌、冰箱贴与慢信', 'homeKeepsakeDrawer'),
      drawerButton('全部贴纸与套路', 'homeLivingTracesDrawer'),
      drawerButton('小礼物托管匣', 'homeV03EcologyDrawer'),
    ],
  };
};
