// ---- the v0.4 strip's yard drawer: the local weather and airflow over the ground, the cloth
// line, the companion's journey, the season and the market, and the potted plants ----

const V04L_GROUND_CN = { dry: '路面干爽', damp: '地面微湿', wet: '路面湿透积水' };
const V04L_SHELTER_CN = { sheltered: '有檐挡雨', open_air: '露天受天气影响', indoor: '室内阴干' };
const V04L_SOIL_BAND_CN = { dry: '盆土偏干', damp: '盆土微润', moist: '盆土微润', wet: '盆土湿润', soaked: '盆土积水' };
const V04L_ACTIVE_JOURNEY_STATES = ['in_transit', 'paused_at_node', 'returning'];
const V04L_PLANT_ALWAYS = '宽容耐旱节律，几天没空看也不会枯死扣分。';

const V04L_YARD_OFFLINE = {
  main: '晴朗微风 · 院子与门廊',
  sub: '日常服务就绪后同步晾晒干湿与耐受盆栽',
  summary: '日常后台未连接或尚未启用 0.4 街区院子模块',
  summaryId: 'v04YardSummaryLine',
  lists: {
    v04WeatherList: '院子天气暂未同步。',
    v04ClothList: '晾绳上的布巾暂未同步。',
    v04JourneyList: '出行与折返状态暂未同步。',
    v04SeasonList: '时令与集市暂未同步。',
    v04PlantList: '耐受盆栽暂未同步。',
  },
};

// ---- weather and ground ----

// The weather and airflow of the document, as words and labels; the last seen ones are kept for
// the season buttons (clear and medium for words the buttons do not know).
function v04lWeather(n) {
  const ground = v04lRecord(n, 'weather_and_ground');
  const weather = memberWord(ground, 'weather') || 'clear';
  const airflow = memberWord(ground, 'airflow') || 'medium';
  _v04LatestWeather = ['clear', 'drizzle', 'rain'].includes(weather) ? weather : 'clear';
  _v04LatestAirflow = ['weak', 'medium', 'strong'].includes(airflow) ? airflow : 'medium';
  return {
    weather,
    weatherText: v04Label('weather', weather, '天气多变'),
    airflowText: v04Label('airflow', airflow, '风势平稳'),
    groundText: v04lGroundText(ground, weather),
  };
}

function v04lGroundText(ground, weather) {
  const byPlace = v04lRecord(ground, 'ground_by_place');
  const id = ['yard', 'street_corner', 'courtyard'].map((key) => memberWord(byPlace, key)).find(Boolean)
    || memberWord(ground, 'ground_state') || memberWord(ground, 'ground');
  const text = V04L_GROUND_CN[id] || (weather === 'clear' ? V04L_GROUND_CN.dry : V04L_GROUND_CN.damp);
  return id === 'damp' && ground.yard_bench_damp === true ? text + '（院椅带潮气）' : text;
}

// ---- cloth ----

function v04lCloths(n) {
  const rack = v04lFirstRecord(v04lRecord(n, 'courtyard'), ['drying_rack']);
  const shown = Object.keys(rack).length ? rack : v04lRecord(n, 'drying_rack');
  const cloths = v04lObjects(shown, ['items', 'cloths', 'entries']);
  if (cloths.length) return cloths;
  const namesItem = ['item_id', 'item', 'spot_id', 'dryness', 'state'].some((key) => v04lRaw(shown, key));
  return namesItem ? [shown] : [];
}

function v04lClothSpot(cloth) {
  return v04Label('cloth_spot', v04lRaw(cloth, 'spot_id') || v04lRaw(cloth, 'spot'), '晾晒处');
}

function v04lClothDryness(cloth) {
  return v04Label('dryness', v04lRaw(cloth, 'dryness') || v04lRaw(cloth, 'state'), '晾晒中');
}

function v04lShelter(cloth) {
  const word = memberWord(cloth, 'shelter');
  if (V04L_SHELTER_CN[word]) return V04L_SHELTER_CN[word];
  if (typeof cloth.sheltered_from_rain === 'boolean') return cloth.sheltered_from_rain ? V04L_SHELTER_CN.sheltered : V04L_SHELTER_CN.open_air;
  return '';
}

function v04lClothRow(cloth) {
  const title = v04lText(cloth, ['label', 'label_cn', 'name']) || v04EntityNameCn(v04lRaw(cloth, 'item_id'), '棉麻布巾');
  return v04lRow(title, [v04lPill(v04lClothSpot(cloth) + ' · ' + v04lClothDryness(cloth)), v04lPill(v04lShelter(cloth))]);
}

// ---- the journey ----

function v04lJourneyActive(journey) {
  return ['in_transit', 'active', 'returning', 'turned_back'].some((key) => journey[key] === true)
    || V04L_ACTIVE_JOURNEY_STATES.includes(memberWord(journey, 'state'));
}

function v04lTurnedBack(journey) {
  return journey.turned_back === true || memberWord(journey, 'state') === 'returning';
}

function v04lJourneyText(journey) {
  if (v04lJourneyActive(journey)) {
    const way = v04lText(journey, ['summary_cn', 'summary'])
      || v04PlaceName(v04lRaw(journey, 'from_place_id') || v04lRaw(journey, 'from'), '出发地') + ' → '
        + v04PlaceName(v04lRaw(journey, 'to_place_id') || v04lRaw(journey, 'to'), '目的地');
    const mark = v04lTurnedBack(journey) ? '（中途折返中）' : memberWord(journey, 'state') === 'paused_at_node' ? '（节点暂驻）' : '';
    return v04Pronoun('途中：' + way + mark);
  }
  const arrived = v04lText(journey, ['last_arrival_summary_cn', 'last_arrival_summary']);
  if (arrived) return v04Pronoun(arrived);
  const place = v04lRaw(journey, 'current_place_id') || v04lRaw(journey, 'place_id') || v04lRaw(journey, 'location');
  return place ? v04lP('{p}当前安稳在「' + v04PlaceName(place) + '」') : v04lP('{p}当前安稳在驻留点');
}

function v04lJourneyRows(journey, text) {
  const rows = [v04lRow('出行状态', [], text)];
  const halt = v04lRaw(journey, 'halt_reason');
  const sheltered = journey.active_route_sheltered;
  const place = v04lText(journey, ['transit_location_cn']);
  if (v04lJourneyActive(journey) || halt || journey.turned_back === true) {
    rows.push(v04lRow('有过程出行与折返：', [
      v04lTurnedBack(journey) ? v04lPill('途中折返') : null,
      v04lPill(place ? v04Pronoun(place) : ''),
      typeof sheltered === 'boolean' ? v04lPill(sheltered ? '有屋檐遮雨' : '露天路段') : null,
    ], halt ? '原因：' + fmtV04HaltReason(halt) : ''));
  }
  return rows;
}

// ---- season and market ----

function v04lSeason(n) {
  const ecology = v04lFirstRecord(v04lRecord(n, 'environment'), ['season_ecology']);
  const season = Object.keys(ecology).length ? ecology : v04lRecord(n, 'season_ecology');
  const word = memberWord(season, 'season');
  const label = word ? v04Label('season', word, '') : '';
  return {
    word,
    label,
    summary: v04lText(season, ['season_summary_cn', 'summary_cn', 'summary']),
    window: v04lRaw(season, 'sunlight_window'),
  };
}

function v04lSeasonRow(season) {
  if (!season.summary && !season.label && !season.window) return '';
  return v04lRow('时令生态：', [v04lPill(season.window ? '日照 ' + season.window : ''), v04lPill(season.label)],
    season.summary || season.label);
}

function v04lFestivalRow(n) {
  const festival = Object.keys(v04lRecord(v04lRecord(n, 'public_life'), 'seasonal_festival')).length
    ? v04lRecord(v04lRecord(n, 'public_life'), 'seasonal_festival') : v04lRecord(n, 'seasonal_festival');
  const phase = memberWord(festival, 'phase');
  if (phase === 'active') {
    const place = v04lText(festival, ['place_cn']) || v04PlaceName(v04lRaw(festival, 'place_id'), '街角空地');
    return v04lRow(v04lText(festival, ['title_cn', 'title']) || '时令小集市', [v04lPill('现场在办'), v04lPill(place)],
      v04lText(festival, ['summary_cn', 'summary']));
  }
  if (phase !== 'residual_traces') return '';
  const objects = v04AsArray(festival.residue_objects).filter((o) => typeof o === 'string' && o.trim() && !v04IdShaped(o.trim()));
  const residue = v04lText(festival, ['residue_note_cn', 'residue_note'])
    || (objects.length ? '空地上还留着' + objects.map((o) => o.trim()).join('、') + '。' : '');
  return v04lRow('错过集市 · 余痕仍在', [], residue);
}

// ---- plants ----

function v04lPlants(n) {
  const courtyard = v04lRecord(n, 'courtyard');
  const potted = v04lRecord(n, 'potted_plant');
  const list = Array.isArray(courtyard.plants) ? courtyard.plants : Array.isArray(n.plants) ? n.plants : null;
  if (!list) return Object.keys(potted).length ? [potted] : [];
  return list.filter(isRecord).map((plant) => ({ ...potted, ...plant }));
}

function v04lPublicCare(n, plants) {
  for (const holder of [plants[0], v04lRecord(n, 'courtyard'), v04lRecord(n, 'potted_plant')]) {
    if (isRecord(holder) && typeof holder.public_care_enabled === 'boolean') return holder.public_care_enabled;
  }
  return false;
}

function v04lMoisture(plant) {
  const pct = plant.soil_moisture;
  if (typeof pct === 'number' && Number.isFinite(pct) && pct >= 0 && pct <= 100) return '盆土水分 ' + Math.round(pct) + '%';
  const band = memberWord(plant, 'soil_moisture') || memberWord(plant, 'soil_moisture_band');
  return V04L_SOIL_BAND_CN[band] || '';
}

function v04lDormant(plant) {
  const seasonal = memberWord(plant, 'seasonal_state');
  return plant.dormant === true || seasonal.includes('dormant') || seasonal === 'winter_rest';
}

function v04lPlantRow(plant) {
  const leaves = v04lNumber(plant, ['leaf_count']);
  const recovered = v04lNumber(plant, ['wilt_recovered_count']);
  const place = v04PlaceName(v04lRaw(plant, 'place_id') || v04lRaw(plant, 'place'), '院子一角');
  const notes = [['新叶：', 'new_leaf_note_cn'], ['浇水恢复：', 'recovery_note_cn'], ['街坊代浇：', 'public_care_note_cn']]
    .map(([label, key]) => (v04lText(plant, [key]) ? label + v04lText(plant, [key]) : '')).filter(Boolean);
  return v04lRow(v04lText(plant, ['name', 'label', 'name_cn']) || '耐受绿植盆栽', [
    v04lPill(place + ' · ' + v04Label('plant_stage', v04lRaw(plant, 'stage'), '耐受照看中')),
    v04lPill(v04lMoisture(plant)),
    leaves !== null && leaves >= 0 ? v04lPill('叶片 ' + Math.floor(leaves) + ' 片') : null,
    v04lDormant(plant) ? v04lPill('冬日休眠省水') : null,
    recovered !== null && recovered > 0 ? v04lPill('萎蔫复原 ' + Math.floor(recovered) + ' 次') : null,
    plant.public_care_enabled === true ? v04lPill('离家公共照料已开') : null,
  ], notes.concat(V04L_PLANT_ALWAYS).join('\n'));
}

// ---- the drawer ----

function renderV04Yard(n) {
  if (!n) {
    v04lOffline(V04L_YARD_OFFLINE, 'homeV04Yard');
    v04lHighlight('data-v04-weather', '');
    v04lHighlight('data-v04-season', '');
    return;
  }
  const weather = v04lWeather(n);
  const cloths = v04lCloths(n);
  const journey = v04lRecord(n, 'journey');
  const journeyText = v04lJourneyText(journey);
  const season = v04lSeason(n);
  const plants = v04lPlants(n);
  _v04LatestPlantPublicCare = v04lPublicCare(n, plants);
  const first = cloths[0];
  const sky = weather.weatherText + '·' + weather.airflowText;
  v04lFill({
    v04WeatherList: v04lRow('院子天气', [v04lPill(sky)], prefixOnce('地面：', weather.groundText)),
    v04ClothList: v04lRows(cloths.map(v04lClothRow), '晾绳上暂时空着，没有挂晒的衣物。'),
    v04JourneyList: v04lJourneyRows(journey, journeyText).join(''),
    v04SeasonList: v04lRows([v04lSeasonRow(season), v04lFestivalRow(n)], '时令记录还没同步过来。'),
    v04PlantList: v04lRows(plants.map(v04lPlantRow), '院子里暂时没有登记的盆栽。'),
  });
  setText('homeV04YardMain', sky + ' ｜ ' + (first ? v04lClothSpot(first) + '·' + v04lClothDryness(first) : '暂无挂晒衣物'));
  setText('homeV04YardSub', v04lJourneyActive(journey) ? journeyText
    : prefixOnce('地面：', weather.groundText) + ' · 盆栽 ' + plants.length + ' 盆耐受照看中');
  const seasonPart = season.summary || season.window
    ? ' ｜ 时令：' + (season.summary || season.label) + (season.window ? '（日照 ' + season.window + '）' : '') : '';
  setText('v04YardSummaryLine', '当前天气：' + weather.weatherText + '（' + weather.airflowText + ' · ' + weather.groundText + '） ｜ 出行状态：'
    + journeyText + seasonPart);
  setText('btnV04TogglePlantCare', _v04LatestPlantPublicCare ? '切回自家日常照看' : '离家时请街坊顺手照看');
  v04lHighlight('data-v04-weather', weather.weather);
  v04lHighlight('data-v04-season', season.word);
}
