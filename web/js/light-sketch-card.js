// light-sketch-card.js: the light sketch, a 480 × 320 postcard of the room's window light drawn in
// the page, and the corkboard of the last six kept in local storage. window.VelkinLightSketch.
(() => {
  const { charsUpTo, seasonOfMonth, stringText } = VelkinKit;
  const WIDTH = 480;
  const HEIGHT = 320;
  const MAX_CORKBOARD_PINS = 6;
  const PINS_KEY = 'velkin.v05.corkboardPins';

  const SEASONS = {
    spring: { label: '春日', term: '春分', palette: { paper: ['#f4f8ec', '#e3efd6'], border: '#8fb07a', sky: ['#d8ecd0', '#f3f6e4'],
      frame: '#7d9a6a', beam: 'rgba(255,246,214,0.55)', stamp: '#5f8a4c', title: '#34502a', sub: '#5e7352' } },
    summer: { label: '夏时', term: '夏至', palette: { paper: ['#fdf8ea', '#e6f1f8'], border: '#7aa6c2', sky: ['#a9d4f0', '#e4f3fb'],
      frame: '#6d8fa6', beam: 'rgba(255,247,200,0.6)', stamp: '#3f7396', title: '#244a63', sub: '#54738a' } },
    autumn: { label: '秋意', term: '秋分', palette: { paper: ['#fbf0de', '#f1dcbc'], border: '#c89a5a', sky: ['#f6cf96', '#fbe9cd'],
      frame: '#a97a45', beam: 'rgba(255,214,150,0.55)', stamp: '#b0682a', title: '#5e3a17', sub: '#86603a' } },
    winter: { label: '冬景', term: '冬至', palette: { paper: ['#eef1f5', '#d9e0e9'], border: '#8c9bb0', sky: ['#c3cedb', '#e8edf3'],
      frame: '#76859a', beam: 'rgba(255,226,180,0.45)', stamp: '#56667e', title: '#2f3b4c', sub: '#5b6677' } },
  };
  const NIGHT = { paper: ['#141c2e', '#22304a'], sky: ['#0d1526', '#1f2c46'], border: '#5a6b8c', frame: '#3e4c68',
    title: '#e3e8f3', sub: '#b5bfd3', stamp: '#9fb0d0' };

  function resolveSeason(value) {
    const word = stringText(value).toLowerCase();
    return Object.prototype.hasOwnProperty.call(SEASONS, word) ? word : seasonOfMonth(new Date());
  }

  // The card's inputs with their defaults and cuts.
  function cardInputs(card) {
    const c = card && typeof card === 'object' ? card : {};
    const season = resolveSeason(c.season);
    const weather = stringText(c.weather) || 'clear';
    const lower = weather.toLowerCase();
    return {
      title: charsUpTo(stringText(c.title) || '海堤午后光影笔记', 26),
      caption: charsUpTo(stringText(c.caption) || '风从东窗进来，杯口还留着余温', 48),
      clock: charsUpTo(stringText(c.clock) || '16:20', 12),
      weather,
      season,
      term: charsUpTo(stringText(c.solarTerm) || stringText(c.solar_term) || SEASONS[season].term, 8),
      isPreview: c.isPreview === true,
      night: lower.includes('night') || lower.includes('blackout'),
      rain: lower.includes('rain') || lower.includes('drizzle') || lower.includes('shower'),
    };
  }

  function gradient(ctx, x0, y0, x1, y1, [a, b]) {
    const g = ctx.createLinearGradient(x0, y0, x1, y1);
    g.addColorStop(0, a);
    g.addColorStop(1, b);
    return g;
  }

  function leaf(ctx, x, y, colour, maple) {
    ctx.fillStyle = colour;
    ctx.beginPath();
    if (maple) {
      ctx.moveTo(x, y - 7);
      ctx.lineTo(x + 6, y);
      ctx.lineTo(x, y + 4);
      ctx.lineTo(x - 6, y);
    } else {
      ctx.moveTo(x - 6, y);
      ctx.quadraticCurveTo(x, y - 9, x + 6, y);
      ctx.quadraticCurveTo(x, y + 4, x - 6, y);
    }
    ctx.closePath();
    ctx.fill();
  }

  function beam(ctx, points, colour) {
    ctx.fillStyle = colour;
    ctx.beginPath();
    points.forEach(([x, y], i) => (i ? ctx.lineTo(x, y) : ctx.moveTo(x, y)));
    ctx.closePath();
    ctx.fill();
  }

  // The season's motif in and around the pane (36,36 178 × 134).
  function drawMotif(ctx, input, palette) {
    const soft = input.night ? 0.45 : 1;
    ctx.save();
    ctx.globalAlpha = soft;
    if (input.season === 'spring') {
      beam(ctx, [[60, 36], [170, 36], [250, 250], [110, 250]], palette.beam);
      ctx.strokeStyle = '#6fa35f';
      ctx.lineWidth = 2;
      for (const x of [70, 180]) {
        ctx.beginPath();
        ctx.moveTo(x, 170);
        ctx.quadraticCurveTo(x + 4, 156, x + 12, 152);
        ctx.stroke();
      }
      ctx.fillStyle = '#f4b6c6';
      for (const [x, y] of [[90, 70], [130, 96], [160, 60], [110, 130], [190, 112]]) {
        ctx.beginPath();
        ctx.ellipse(x, y, 4, 2.5, 0.6, 0, Math.PI * 2);
        ctx.fill();
      }
    } else if (input.season === 'summer') {
      beam(ctx, [[70, 36], [160, 36], [200, 210], [110, 210]], palette.beam);
      ctx.save();
      ctx.beginPath();
      ctx.rect(36, 36, 178, 134);
      ctx.clip();
      ctx.fillStyle = 'rgba(80,140,80,0.75)';
      for (const x of [50, 90, 130, 170, 205]) {
        ctx.beginPath();
        ctx.arc(x, 40, 20, 0, Math.PI * 2);
        ctx.fill();
      }
      ctx.restore();
      ctx.fillStyle = 'rgba(40,70,40,0.18)';
      for (const [x, y] of [[250, 190], [300, 200], [350, 186], [280, 176]]) {
        ctx.beginPath();
        ctx.ellipse(x, y, 16, 6, 0.3, 0, Math.PI * 2);
        ctx.fill();
      }
    } else if (input.season === 'winter') {
      ctx.fillStyle = 'rgba(238,246,255,0.85)';
      for (const [x, y, dx, dy] of [[36, 36, 18, 12], [214, 36, -18, 12], [36, 170, 18, -12], [214, 170, -18, -12]]) {
        beam(ctx, [[x, y], [x + dx, y], [x, y + dy]], 'rgba(238,246,255,0.85)');
      }
      ctx.fillStyle = '#ffffff';
      for (let i = 0; i < 8; i += 1) {
        ctx.beginPath();
        ctx.arc(52 + i * 20, 60 + (i % 3) * 30, 2, 0, Math.PI * 2);
        ctx.fill();
      }
      const halo = ctx.createRadialGradient(340, 168, 4, 340, 168, 90);
      halo.addColorStop(0, 'rgba(255,215,154,0.55)');
      halo.addColorStop(1, 'rgba(255,215,154,0)');
      ctx.fillStyle = halo;
      ctx.fillRect(250, 78, 180, 180);
      ctx.fillStyle = palette.frame;
      ctx.fillRect(330, 176, 22, 16);
      ctx.strokeStyle = 'rgba(255,255,255,0.7)';
      for (const x of [334, 341, 348]) {
        ctx.beginPath();
        ctx.moveTo(x, 172);
        ctx.quadraticCurveTo(x - 4, 164, x, 156);
        ctx.stroke();
      }
    } else {
      beam(ctx, [[50, 36], [190, 36], [330, 260], [150, 260]], palette.beam);
      for (const [x, y] of [[80, 80], [140, 120], [190, 70]]) leaf(ctx, x, y, '#e3b23c', false);
      for (const [x, y] of [[110, 100], [170, 140], [230, 200]]) leaf(ctx, x, y, '#c2512f', true);
    }
    ctx.restore();
  }

  function drawCard(ctx, input) {
    const season = SEASONS[input.season];
    const palette = input.night ? { ...season.palette, ...NIGHT } : season.palette;
    ctx.fillStyle = gradient(ctx, 0, 0, WIDTH, HEIGHT, palette.paper);
    ctx.fillRect(0, 0, WIDTH, HEIGHT);
    ctx.strokeStyle = palette.border;
    ctx.lineWidth = 2;
    ctx.strokeRect(14, 14, 452, 292);

    ctx.fillStyle = gradient(ctx, 36, 36, 214, 170, palette.sky);
    ctx.fillRect(36, 36, 178, 134);
    drawMotif(ctx, input, palette);

    ctx.strokeStyle = palette.frame;
    ctx.lineWidth = 4;
    ctx.strokeRect(36, 36, 178, 134);
    ctx.lineWidth = 3;
    ctx.beginPath();
    ctx.moveTo(125, 36);
    ctx.lineTo(125, 170);
    ctx.moveTo(36, 103);
    ctx.lineTo(214, 103);
    ctx.stroke();
    if (input.rain) {
      ctx.save();
      ctx.beginPath();
      ctx.rect(36, 36, 178, 134);
      ctx.clip();
      ctx.strokeStyle = input.night ? 'rgba(170,190,230,0.55)' : 'rgba(90,120,160,0.45)';
      ctx.lineWidth = 1.2;
      for (let x = 36; x < 214 + 60; x += 22) {
        ctx.beginPath();
        ctx.moveTo(x, 36);
        ctx.lineTo(x - 40, 170);
        ctx.stroke();
      }
      ctx.restore();
    }

    ctx.strokeStyle = palette.stamp;
    ctx.lineWidth = 1.5;
    ctx.strokeRect(326, 28, 126, 72);
    ctx.strokeRect(330, 32, 118, 64);
    ctx.globalAlpha = 0.35;
    ctx.beginPath();
    ctx.arc(318, 64, 34, -0.9, 0.9);
    ctx.stroke();
    ctx.globalAlpha = 1;
    ctx.fillStyle = palette.stamp;
    ctx.font = 'bold 12px sans-serif';
    ctx.fillText('节气 · ' + input.term, 338, 52);
    ctx.font = '11px sans-serif';
    ctx.fillText(input.clock + ' · ' + season.label, 338, 70);
    ctx.fillText(input.isPreview ? '预览试拍' : '实景明信片', 338, 88);

    ctx.fillStyle = palette.title;
    ctx.font = 'bold 18px sans-serif';
    ctx.fillText(input.title, 36, 224);
    ctx.fillStyle = palette.sub;
    ctx.font = '13px sans-serif';
    ctx.fillText(input.caption, 36, 254);
    ctx.font = '11px sans-serif';
    ctx.fillText(input.isPreview
      ? 'VELKIN 480x320 · ' + season.label + '本地预览试拍（未改动实况）'
      : 'VELKIN 480x320 · ' + season.label + ' · ' + input.term + ' 实景明信片', 36, 286);
  }

  function renderLightSketchDataURL(card) {
    try {
      const canvas = document.createElement('canvas');
      canvas.width = WIDTH;
      canvas.height = HEIGHT;
      const ctx = canvas.getContext('2d');
      if (!ctx) return '';
      drawCard(ctx, cardInputs(card));
      return canvas.toDataURL('image/png');
    } catch (_) {
      return '';
    }
  }

  // The stored pins; anything unreadable is an empty board.
  function readPins() {
    try {
      const list = JSON.parse(window.localStorage.getItem(PINS_KEY) || '[]');
      return Array.isArray(list) ? list.filter((p) => p && typeof p === 'object' && !Array.isArray(p)) : null;
    } catch (_) {
      return null;
    }
  }

  function loadCorkboardPins() {
    return (readPins() || []).slice(0, MAX_CORKBOARD_PINS);
  }

  function pinOf(card) {
    const input = cardInputs(card);
    const c = card && typeof card === 'object' ? card : {};
    return {
      id: 'pin_' + Date.now(),
      title: charsUpTo(stringText(c.title) || '轻手绘明信片', 26),
      caption: charsUpTo(stringText(c.caption) || '当刻光影', 48),
      clock: stringText(c.clock),
      weather: input.weather,
      season: input.season,
      solarTerm: input.term,
      isPreview: input.isPreview,
      pinnedAt: new Date().toISOString(),
    };
  }

  function pinSketchToCorkboard(card) {
    const pins = loadCorkboardPins();
    const returnedToAlbum = pins.length >= MAX_CORKBOARD_PINS ? pins.shift() : null;
    pins.push(pinOf(card));
    try {
      window.localStorage.setItem(PINS_KEY, JSON.stringify(pins));
    } catch (_) { /* no storage: the pin lives in this reply only */ }
    return { pinned: pins, returnedToAlbum };
  }

  window.VelkinLightSketch = {
    WIDTH,
    HEIGHT,
    MAX_CORKBOARD_PINS,
    renderLightSketchDataURL,
    loadCorkboardPins,
    pinSketchToCorkboard,
  };
})();
