// Drawing the room from the stage snapshot: the top bar's dot and meta pill, the clock, the status
// line, the walk banner, the rain, the six corners' texts (each cut to what its box holds), the
// selected corner, the popover, and the "velkin:v05-stage-updated" event for the other scripts.

// [element, text of the stage]; each is laid out in its corner (31-room-labels.js)
function hotspotTexts() {
  const name = companionName();
  const pronoun = v08Pronoun();
  const fallback = (spot, key, value) => stringText(hotspot(spot)[key]) || value;
  return [
    ['v05HsBedLabel', '东窗与卧榻 · ' + fallback('bed', 'window_label', '未同步')],
    ['v05HsBedSub', fallback('bed', 'detail', '窗台绿植与床头灯')],
    ['v05HsEntLabel', '玄关 · ' + fallback('entrance', 'status', '门牌')],
    ['v05HsEntSub', fallback('entrance', 'detail', '门牌与动态贴纸')],
    ['v05HsDeskLabel', '双人书桌 · ' + fallback('desk', 'status', '手稿与书签')],
    ['v05HsDeskSub', fallback('desk', 'detail', '手边茶杯与共坐桌面')],
    ['v05HsKitLabel', '小餐厨 · ' + fallback('kitchen', 'status', '冷藏格')],
    ['v05HsKitSub', fallback('kitchen', 'detail', '空间余格与饮食')],
    ['v05HsWrdLabel', '衣柜与置物架'],
    ['v05HsWrdSub', fallback('wardrobe', 'detail', '换季软装 · 私人空间隔离')],
    ['v05HsCshLabel', name + '：' + fallback('cushion', 'status', '在场')],
    ['v05HsCshSub', pronoun + ' · ' + fallback('cushion', 'detail', '体感与姿态')],
  ];
}

function statusLine(season) {
  const weather = stagePart('weather');
  const partsOfLine = [season.label + ' · ' + season.termName + (season.isPreview ? '（预览）' : '')];
  if (stringText(weather.weather)) partsOfLine.push(weatherLabel(weather.weather));
  const windowLabel = stringText(weather.window_label);
  if (windowLabel && windowLabel !== '未同步') partsOfLine.push('窗扇' + windowLabel);
  if (stringText(weather.sound_cue)) partsOfLine.push(stringText(weather.sound_cue));
  return partsOfLine.join(' · ');
}

function renderWalkBanner() {
  const banner = $('v05OutdoorTransitBanner');
  if (!banner) return;
  const walk = recordOf(stagePart('location').outdoor_walk);
  const active = walk.active === true;
  banner.classList.toggle('show', active);
  setHidden(banner, !active);
  const summary = stringText(walk.transit_summary) || companionName() + ' 正在街巷漫步途中';
  setText('v05OutdoorTransitText', summary + (walk.sheltered === true ? '（有屋檐可遮风避雨）' : ''));
  const fill = $('v05OutdoorTransitFill');
  if (fill) setStyle(fill, 'width', Math.min(100, Math.max(4, finiteOrNull(walk.progress_pct) || 0)) + '%');
}

function isRaining() {
  const preview = room.lightingPreview;
  const word = preview && preview.weather != null ? stringText(preview.weather) : stringText(stagePart('weather').weather);
  const lower = word.toLowerCase();
  return lower.includes('rain') || lower.includes('drizzle');
}

// The room's light until the roof renders take it over: the style sheet dims the sunbeam and the
// lamp circle shows by the stage's light mode.
function renderBaseLighting(lighting) {
  const svg = $('v05RoomSvg');
  if (!svg) return;
  const mode = stringText(lighting.mode) || 'daylight';
  setAttr(svg, 'data-light-mode', mode);
  const lamp = $('v05LampCircle');
  if (lamp) setStyle(lamp, 'display', mode === 'night_lamp' || lighting.lamp_on === true ? '' : 'none');
}

function renderRoomCanvas() {
  const online = isOnline();
  const name = companionName();
  const location = stagePart('location');
  const lighting = stagePart('lighting');
  const season = effectiveSeasonState();

  const dot = $('v05StageBrandDot');
  if (dot) dot.classList.toggle('offline', !online);
  setText('v05StageBrandMeta', online
    ? name + ' · ' + (stringText(location.place_label) || '屋里') + ' · ' + (stringText(location.pose_cn) || '在场')
    : name + ' · 日常服务待连接');
  setText('v05StageClock', stringText(lighting.clock_hhmm) || (online ? '此刻' : '--:--'));
  setText('v05StageWeather', statusLine(season));
  renderWalkBanner();

  const raining = isRaining();
  renderBaseLighting(lighting);
  syncSeasonVisuals(season, lighting, raining);
  const rain = $('v05RainLines');
  if (rain) setStyle(rain, 'display', raining ? '' : 'none');

  for (const [id, value] of hotspotTexts()) setRoomCaption(id, value);
  for (const group of document.querySelectorAll('#v05RoomSvg .v05-hotspot[data-spot]')) {
    group.classList.toggle('selected', group.getAttribute('data-spot') === room.spot);
  }

  refreshMiniBar();
  renderSpotPopover();
  updateAudioFilter();
  document.dispatchEvent(new CustomEvent('velkin:v05-stage-updated', { detail: { snap: snapshot() } }));
}
