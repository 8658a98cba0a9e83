// The stage tabs and the street: the town's stops along a route track, the selected stop's card
// from the neighbourhood view, the encounters and the twists, and a walk with the companion.

const DEFAULT_STOPS = [
  { id: 'home', name: '家里与门前小院', reachable: true },
  { id: 'convenience_store', name: '街角便利店', reachable: true },
  { id: 'bookstore', name: '旧书店', reachable: true },
  { id: 'cafe', name: '街角咖啡屋', reachable: true },
];

function streetStops() {
  const world = typeof cachedWorldData === 'function' ? cachedWorldData() : {};
  const places = listOf(recordOf(world.destinations).places).filter(isRecord).slice(0, 8)
    .map((p) => ({ id: firstString(p, ['place_id', 'id']), name: firstString(p, ['name']), reachable: p.reachable === true }))
    .filter((p) => p.id);
  const current = firstString(world.location, ['place_id']) || stringText(stagePart('location').place_id) || 'home';
  return { stops: places.length ? places : DEFAULT_STOPS, current };
}

function switchStageTab(tab) {
  room.tab = tab === 'street' ? 'street' : 'room';
  const street = room.tab === 'street';
  const indoor = $('v05IndoorStage');
  if (indoor) indoor.style.display = street ? 'none' : 'flex';
  const streetStage = $('v05StreetStage');
  if (streetStage) streetStage.classList.toggle('active', street);
  for (const [id, on] of [['btnV05TabRoom', !street], ['btnV05TabStreet', street]]) {
    const button = $(id);
    if (button) {
      button.classList.toggle('active', on);
      button.setAttribute('aria-selected', String(on));
    }
  }
  if (street) {
    renderStreetStage();
    loadStreetExtras();
  }
}

// The four reads behind the street run in parallel; each reply is kept only when its ok is true.
async function loadStreetExtras() {
  const read = (url) => jget(url).then((r) => (isRecord(r) && r.ok === true ? r : null), () => null);
  const [neighbourhood, outings, encounters, twists] = await Promise.all([
    read('/api/v07/v04-neighborhood'), read('/api/v07/outing-places'), read('/api/v08/v03-encounters'), read('/api/v05-stage/twists'),
  ]);
  if (neighbourhood) room.neighborhood = isRecord(neighbourhood.data) ? neighbourhood.data : neighbourhood;
  if (outings) room.outings = outings;
  if (encounters) room.encounters = isRecord(encounters.data) ? encounters.data : encounters;
  if (twists) window.__velkinV05Twists = twists;
  if (room.tab === 'street') renderStreetStage();
}

function neighbourhoodView() {
  return recordOf(recordOf(room.neighborhood).neighborhood);
}

function streetDescription(stop, isCurrent) {
  const view = neighbourhoodView();
  const pieces = [];
  if (stringText(view.weather)) pieces.push('室外天气：' + weatherLabel(view.weather));
  const resident = recordOf(view.second_resident);
  if (stringText(resident.name_cn) && (stop.id.includes('cafe') || isCurrent)) {
    pieces.push(stringText(resident.name_cn) + '（' + (stringText(resident.role_cn) || '街坊店主') + '）：' + (stringText(resident.public_status_cn) || '在柜台后'));
  }
  const shelf = stringText(recordOf(view.concern_tinted_shelf).shelf_note_cn);
  if (shelf && stop.id.includes('book')) pieces.push('书店展台：' + shelf);
  return pieces.length ? pieces.join(' · ') : '可以从院子晾晒、街角商店、书店展架或海堤漫步里挑选日常去处，无强制打卡压力。';
}

function streetMetaRows() {
  const view = neighbourhoodView();
  const rows = [];
  const clothes = listOf(view.clothes).length ? listOf(view.clothes) : listOf(view.drying_clothes);
  if (clothes.length) {
    const first = recordOf(clothes[0]);
    rows.push(metaRow('院子晾晒 · ' + (stringText(first.label_cn) || '外套'), firstString(first, ['state_cn', 'spot_id']) || '晾晒中'));
  }
  const impressions = listOf(recordOf(room.encounters).impressions);
  if (impressions.length) rows.push(metaRow('街坊有限视野印象', impressions.length + ' 条记录'));
  const twists = recordOf(window.__velkinV05Twists);
  const board = recordOf(twists.diner_chalkboard);
  if (stringText(board.chalkboard_text)) rows.push(metaRow('小食堂粉笔黑板 · ' + stringText(board.chalkboard_text), stringText(board.milk_packaging)));
  if (stringText(twists.street_scene_cn)) rows.push(metaRow('此刻街景剪影', stringText(twists.street_scene_cn)));
  return rows;
}

function streetButtons(stop, isCurrent) {
  const pronoun = v08Pronoun();
  const buttons = [];
  if (stop.reachable && !isCurrent) {
    buttons.push(actionButton('陪 ' + pronoun + ' 并肩走一段去「' + stop.name + '」', async () => {
      if (typeof doWorldAction === 'function' && await doWorldAction('MOVE', { destination: stop.id }, stop.name)) loadStageSnapshot(true);
    }, { className: 'v05-pop-btn v05-street-walk' }));
  }
  buttons.push(
    actionButton('在原地等两分钟', () => showToast('先停在路边等两分钟，看看沿街光影', 'ok')),
    actionButton('设街区晴天', () => runAction('neighbourhood', { op: 'set_local_weather', weather: 'clear', airflow: 'medium' }, '街区已转为晴朗')),
    actionButton('设街区细雨', () => runAction('neighbourhood', { op: 'set_local_weather', weather: 'rain', airflow: 'medium' }, '街区已转为落雨')),
    drawerButton('院子晾晒与盆栽', 'homeV04YardDrawer'),
    drawerButton('旧书店与街坊店主', 'homeV04PublicDrawer'),
    drawerButton('长椅、集市与共绘草图', 'homeOutingDrawer'),
    drawerButton('街坊听说与印象', 'homeV03EncountersDrawer'),
    actionButton('街区总图页', () => navGo('world:map', 'nav')),
  );
  return buttons;
}

function renderStreetStage() {
  const track = $('v05RouteTrack');
  const title = $('v05StreetSpotTitle');
  if (!track || !title) return;
  const { stops, current } = streetStops();
  if (!room.streetStop || !stops.some((s) => s.id === room.streetStop)) room.streetStop = current;
  const name = companionName();
  track.replaceChildren(...stops.map((stop) => {
    const button = textElement('button', 'v05-route-stop' + (stop.id === room.streetStop ? ' current' : ''));
    button.type = 'button';
    button.setAttribute('data-stop', stop.id);
    const hint = stop.id === current ? name + ' 此刻在这' : stop.reachable ? '沿街可达' : '镇上地点';
    button.append(textElement('b', '', stop.name || stop.id), textElement('span', '', hint));
    button.addEventListener('click', () => {
      room.streetStop = stop.id;
      renderStreetStage();
    });
    return button;
  }));
  const stop = stops.find((s) => s.id === room.streetStop) || { id: current, name: current, reachable: false };
  const isCurrent = stop.id === current;
  title.textContent = (isCurrent ? name + ' 当前停留在：' : '街区停靠点：') + (stop.name || stop.id);
  setText('v05StreetSpotDesc', streetDescription(stop, isCurrent));
  const meta = $('v05StreetSpotMeta');
  if (meta) meta.replaceChildren(...streetMetaRows());
  const actions = $('v05StreetActions');
  if (actions) actions.replaceChildren(...streetButtons({ ...stop, name: stop.name || stop.id }, isCurrent));
}
