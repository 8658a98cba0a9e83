// The effective season of the room: the stage's season pulse, else its weather, else the
// browser's month. A local four-season preview (kept by the season bar, when the page has one)
// takes every value from the table instead and never touches the companion's world.

const SEASON_PREVIEW_DEFAULTS = {
  spring: { label: '春日', term: '春分', phenology: '昼夜平分，午后东窗照进来的光最匀净', sunlight: '06:30-18:00',
    beam: '148,86 292,86 382,258 192,258', beamFill: 'var(--v05-season-beam-spring)', sky: 'v05SkyGradSpring' },
  summer: { label: '夏时', term: '夏至', phenology: '白昼最长，晚上七点半天边还留着暮光', sunlight: '05:30-19:30',
    beam: '155,86 275,86 325,232 182,232', beamFill: 'var(--v05-season-beam-summer)', sky: 'v05SkyGradSummer' },
  autumn: { label: '秋意', term: '秋分', phenology: '秋光清透，书桌前最耐安安静静久坐', sunlight: '06:30-17:30',
    beam: '145,86 305,86 455,285 215,285', beamFill: 'var(--v05-season-beam-autumn)', sky: 'v05SkyGradAutumn' },
  winter: { label: '冬景', term: '冬至', phenology: '白昼最短，屋里暖灯与一碗热汤圆最熨帖', sunlight: '07:45-16:30',
    beam: '148,86 286,86 365,248 205,248', beamFill: 'var(--v05-season-beam-winter)', sky: 'v05SkyGradWinter' },
};

function normalizeSeason(value) {
  const word = stringText(value).toLowerCase();
  return Object.prototype.hasOwnProperty.call(SEASON_PREVIEW_DEFAULTS, word) ? word : '';
}

// "live" unless the season bar keeps a preview season.
function seasonPreviewMode() {
  return normalizeSeason(storedSeasonPreviewMode()) || 'live';
}

function effectiveSeasonState() {
  const pulse = stagePart('season_solar');
  const term = recordOf(pulse.solar_term);
  const weather = stagePart('weather');
  const liveSeason = normalizeSeason(pulse.season) || normalizeSeason(weather.season) || seasonOfMonth(new Date());
  const liveRow = SEASON_PREVIEW_DEFAULTS[liveSeason];
  const liveTermName = stringText(term.term_name_cn) || stringText(weather.solar_term_name_cn) || liveRow.term;
  const mode = seasonPreviewMode();
  const isPreview = mode !== 'live';
  const season = isPreview ? mode : liveSeason;
  const row = SEASON_PREVIEW_DEFAULTS[season];
  const untilNext = finiteOrNull(term.days_until_next_term);
  return {
    mode,
    isPreview,
    season,
    label: row.label,
    termName: isPreview ? row.term : liveTermName,
    phenology: isPreview ? row.phenology : stringText(term.phenology_note_cn) || stringText(weather.solar_term_phenology_cn) || row.phenology,
    sunlightWindow: isPreview ? row.sunlight
      : stringText(recordOf(pulse.microclimate).sunlight_window) || stringText(weather.sunlight_window) || row.sunlight,
    isTermDay: !isPreview && term.is_term_day === true,
    daysUntilNextTerm: isPreview || untilNext == null ? null : Math.trunc(untilNext),
    nextTermName: isPreview ? '' : stringText(term.next_term_name_cn),
    liveSeason,
    liveLabel: liveRow.label,
    liveTermName,
    row,
  };
}

window.v05GetSeasonPreviewState = () => {
  const state = effectiveSeasonState();
  return {
    mode: state.mode,
    isPreview: state.isPreview,
    effectiveSeason: state.season,
    solarTermName: state.termName,
    liveSeason: state.liveSeason,
    liveTermName: state.liveTermName,
  };
};
