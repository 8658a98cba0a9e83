// ---- the window-edge canvas: fireflies, rain or sakura petals over the whole window, stirred by
// the pointer; and the night lamp. The scene is kept in the canvas's dataset.mode. One frame loop,
// running only while a scene shows; under reduced motion a scene is drawn once and stands still.

const AMBIENT_MODES = ['off', 'firefly', 'rain', 'sakura'];
// The tin box's scene button names the next step.
const AMBIENT_BUTTON_LABELS = { off: '开流萤', firefly: '换细雨', rain: '换初樱', sakura: '关微景' };
const AMBIENT_SCENES = {
  firefly: { name: '夏夜流萤', count: 36, vx: [-0.325, 0.325], vy: [-0.28, -0.73], r: [1.8, 4.2] },
  rain: { name: '海风细雨', count: 68, vx: [-1.1, -1.8], vy: [8.5, 13], r: [10, 20] },
  sakura: { name: '初樱微风', count: 32, vx: [-0.325, 0.325], vy: [0.85, 1.75], r: [3.8, 7] },
};
// The pointer stirs particles within this distance (the square root of 11,200).
const AMBIENT_STIR_RADIUS = Math.sqrt(11200);

const ambient = { mode: 'off', particles: [], frame: 0, width: 0, height: 0, scale: 1 };

function ambientCanvas() {
  return $('ambientFxCanvas');
}

function makeParticles(scene, width, height) {
  const particles = [];
  for (let i = 0; i < scene.count; i++) {
    particles.push({
      x: Math.random() * width,
      y: Math.random() * height,
      vx: randomBetween(scene.vx[0], scene.vx[1]),
      vy: randomBetween(scene.vy[0], scene.vy[1]),
      r: randomBetween(scene.r[0], scene.r[1]),
      phase: Math.random() * Math.PI * 2,
      spin: randomBetween(-0.03, 0.03),
    });
  }
  return particles;
}

function stirParticle(p, strength) {
  const dx = p.x - fxPointer.x;
  const dy = p.y - fxPointer.y;
  const distance = Math.hypot(dx, dy);
  if (distance >= AMBIENT_STIR_RADIUS || distance === 0) return;
  const push = (1 - distance / AMBIENT_STIR_RADIUS) * strength;
  p.x += dx / distance * push + 0.08 * fxPointer.vx;
  p.y += dy / distance * push + 0.05 * fxPointer.vy;
}

function drawFirefly(ctx, p, w, h, light) {
  p.x += p.vx + 0.38 * Math.sin(0.8 * p.phase);
  p.y += p.vy + 0.28 * Math.cos(0.65 * p.phase);
  if (p.y < -12) p.y = h + 10;
  if (p.x < -12) p.x = w + 12;
  else if (p.x > w + 12) p.x = -12;
  const a = 0.22 + 0.68 * (0.5 + 0.5 * Math.sin(p.phase));
  const rgb = light ? '168, 128, 38' : '242, 198, 108';
  const radius = 4.2 * p.r;
  const glow = ctx.createRadialGradient(p.x, p.y, 0, p.x, p.y, radius);
  glow.addColorStop(0, 'rgba(' + rgb + ', ' + a + ')');
  glow.addColorStop(0.45, 'rgba(' + rgb + ', ' + 0.36 * a + ')');
  glow.addColorStop(1, 'rgba(' + rgb + ', 0)');
  ctx.fillStyle = glow;
  ctx.beginPath();
  ctx.arc(p.x, p.y, radius, 0, Math.PI * 2);
  ctx.fill();
}

function drawRain(ctx, p, w, h, light) {
  p.x += p.vx;
  p.y += p.vy;
  if (p.y > h + 16) {
    p.y = -14;
    p.x = Math.random() * (w + 90);
  }
  if (p.x < -20) p.x = w + 20;
  ctx.strokeStyle = light ? 'rgba(72, 118, 162, 0.28)' : 'rgba(158, 196, 236, 0.28)';
  ctx.lineWidth = 1.2;
  ctx.beginPath();
  ctx.moveTo(p.x, p.y);
  ctx.lineTo(p.x + 1.4 * p.vx, p.y + p.r);
  ctx.stroke();
}

function drawPetal(ctx, p, w, h, light) {
  p.x += p.vx + 0.55 * Math.sin(p.phase);
  p.y += p.vy;
  p.phase += p.spin;
  if (p.y > h + 14) {
    p.y = -12;
    p.x = Math.random() * w;
  }
  if (p.x < -14) p.x = w + 14;
  else if (p.x > w + 14) p.x = -14;
  const r = p.r;
  ctx.save();
  ctx.translate(p.x, p.y);
  ctx.rotate(p.phase);
  ctx.scale(1, 0.62 + 0.28 * Math.sin(1.7 * p.phase));
  ctx.fillStyle = light ? 'rgba(214, 112, 142, 0.48)' : 'rgba(244, 172, 194, 0.46)';
  ctx.beginPath();
  ctx.moveTo(0, -r);
  ctx.bezierCurveTo(0.9 * r, -0.6 * r, 0.7 * r, 0.7 * r, 0, r);
  ctx.bezierCurveTo(-0.7 * r, 0.7 * r, -0.9 * r, -0.6 * r, 0, -r);
  ctx.fill();
  ctx.restore();
}

const AMBIENT_DRAW = { firefly: drawFirefly, rain: drawRain, sakura: drawPetal };

// Sizes the backing store to the window (at most twice its size) and gives the 2D context.
function ambientContext(canvas) {
  const scale = Math.min(2, window.devicePixelRatio || 1);
  const w = window.innerWidth;
  const h = window.innerHeight;
  if (ambient.width !== w || ambient.height !== h || ambient.scale !== scale) {
    canvas.width = Math.round(w * scale);
    canvas.height = Math.round(h * scale);
    Object.assign(ambient, { width: w, height: h, scale });
  }
  const ctx = canvas.getContext('2d');
  if (ctx) {
    ctx.setTransform(scale, 0, 0, scale, 0, 0);
    ctx.clearRect(0, 0, w, h);
  }
  return ctx;
}

function drawAmbientFrame() {
  const canvas = ambientCanvas();
  const draw = AMBIENT_DRAW[ambient.mode];
  const ctx = canvas && draw ? ambientContext(canvas) : null;
  if (!ctx) return;
  const light = document.documentElement.getAttribute('data-mode') === 'light';
  const strength = ambient.mode === 'rain' ? 2.4 : 1.55;
  for (const p of ambient.particles) {
    p.phase += 0.035;
    stirParticle(p, strength);
    draw(ctx, p, ambient.width, ambient.height, light);
  }
  fxPointer.vx *= 0.82;
  fxPointer.vy *= 0.82;
}

function ambientFrame() {
  ambient.frame = 0;
  if (ambient.mode === 'off') return;
  drawAmbientFrame();
  ambient.frame = requestAnimationFrame(ambientFrame);
}

function stopAmbientFrames() {
  if (ambient.frame) cancelAnimationFrame(ambient.frame);
  ambient.frame = 0;
}

function labelAmbientButton(mode) {
  for (const button of document.querySelectorAll('[data-tin-act="ambient"]')) button.textContent = AMBIENT_BUTTON_LABELS[mode];
}

// Shows a scene (firefly, rain or sakura) or hides the canvas (off, or any other value).
function setAmbientMode(mode, toast) {
  const next = AMBIENT_MODES.includes(mode) ? mode : 'off';
  const canvas = ambientCanvas();
  stopAmbientFrames();
  ambient.mode = next;
  if (canvas) canvas.dataset.mode = next;
  labelAmbientButton(next);
  if (next === 'off') {
    ambient.particles = [];
    if (canvas) canvas.classList.remove('on');
    if (toast) showToast('已收起窗外微景画布', 'ok', 1800);
    return next;
  }
  const scene = AMBIENT_SCENES[next];
  ambient.particles = makeParticles(scene, window.innerWidth, window.innerHeight);
  if (canvas) canvas.classList.add('on');
  sfxPlay('chime');
  if (calmMotion()) drawAmbientFrame();
  else ambient.frame = requestAnimationFrame(ambientFrame);
  if (toast) showToast('已点亮「' + scene.name + '」· 移动鼠标可带起轻风拨动微景', 'whisper', 3200);
  return next;
}

// off -> firefly -> rain -> sakura -> off.
function cycleAmbientCanvas() {
  const at = AMBIENT_MODES.indexOf(ambient.mode);
  return setAmbientMode(AMBIENT_MODES[(at + 1) % AMBIENT_MODES.length], true);
}

// A warm corner glow for a few seconds; with the canvas off (and motion allowed) fireflies come too.
function triggerNightLampGlow(toast) {
  pulseClass(document.body, 'night-lamp-glow', 3300);
  if (ambient.mode === 'off' && !calmMotion()) setAmbientMode('firefly', false);
  else sfxPlay('chime');
  if (toast !== false) {
    showToast('窗台角点起了夏夜流萤与暖角灯 · 鼠标滑过可拨动萤火，' + companionName() + '陪你待会儿', 'whisper', 3600);
  }
}

(() => {
  const canvas = ambientCanvas();
  if (canvas) canvas.dataset.mode = 'off';
})();

window.setAmbientMode = setAmbientMode;
window.triggerNightLampGlow = triggerNightLampGlow;
