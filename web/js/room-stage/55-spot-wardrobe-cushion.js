// The wardrobe with its zone boundaries, and the cushion with the companion's pose and small care.

function boundaryRows() {
  const value = hotspot('wardrobe').zone_boundaries;
  const entries = Array.isArray(value) ? value : isRecord(value) ? Object.values(value) : [];
  return entries.filter(isRecord).map((zone) => {
    const label = zoneLabel(zone, '空间区');
    const status = firstString(zone, ['storage_status']).toUpperCase();
    let state = '可查看';
    if (status === 'PRIVATE' || firstString(zone, ['zone_id']) === 'subject_private_drawer') state = '私人空间 · 不对外展开';
    else if (status === 'EMPTY') state = '空置';
    else if (finiteOrNull(zone.item_count) != null || stringText(zone.item_count)) state = '公开 ' + (finiteOrNull(zone.item_count) ?? stringText(zone.item_count)) + ' 件';
    return metaRow(label, state);
  });
}

SPOT_VIEWS.wardrobe = () => {
  const rows = boundaryRows();
  return {
    title: '衣柜、置物架与物态边界',
    tag: '季节软装 / 收藏 / 隐私隔离',
    desc: stringText(hotspot('wardrobe').detail) || '这里收纳换季盖毯、穿搭记忆与私人边界提示。',
    meta: rows.length ? rows : [metaRow('私人抽屉边界', '私人空间 · 不对外展开')],
    actions: [
      drawerButton('衣柜软装与歌单收藏', 'homeWardrobePocketDrawer'),
      drawerButton('有来历的小物履历', 'homeCurioTrioDrawer'),
      actionButton('在随身手机看色板收藏', () => openPocketTab('sketch')),
    ],
  };
};

const POSES = [['v05PoseStand', '站立', 'standing'], ['v05PoseSit', '坐下', 'seated'], ['v05PoseLie', '躺下', 'lying']];

async function setPose(pose) {
  if (typeof doWorldAction !== 'function') return;
  if (await doWorldAction('POSE', { pose })) loadStageSnapshot(true);
}

SPOT_VIEWS.cushion = () => {
  const name = companionName();
  const pronoun = v08Pronoun();
  const cushion = hotspot('cushion');
  const currentPose = stringText(cushion.pose).toLowerCase();
  const poseButtons = POSES.map(([id, label, pose]) => {
    const button = actionButton(label, () => setPose(pose), { id });
    button.classList.toggle('active', currentPose === pose);
    return button;
  });
  return {
    title: name + ' 的在场体态与座垫角',
    tag: '姿态 / 坐垫 / 身体照应',
    desc: joinOnce(stringText(cushion.status) || name + ' 在场', ' — ', stringText(cushion.detail) || '可调节姿态、垫好坐垫或陪 ' + pronoun + ' 出门散步。'),
    meta: [],
    actions: [
      ...poseButtons,
      actionButton('垫好坐垫', () => offerSomatic('cushion', 'floor_cushion', 'hand_side', '已垫好坐垫'), { id: 'v05OfferCushion' }),
      actionButton('递温水袋', () => runAction('bodyCare', { action: 'offer_ordinary_care', care_kind: 'warm_pad' }, '已顺手递上温水袋'),
        { id: 'v05BodyCareWarmPad' }),
      actionButton('陪 ' + pronoun + ' 门外散步', () => switchStageTab('street'), { id: 'v05GoStreetWalk' }),
      actionButton('体感与挂衣架细项', () => openDrawer('homeSomaticDrawer'), { id: 'v05CshOpenSomatic', className: 'v05-pop-btn v05-pop-drawer' }),
    ],
  };
};
