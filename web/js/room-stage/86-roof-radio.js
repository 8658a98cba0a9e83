// The brass radio on the wall: needle, knob and magic eye drawn from the soundscape's radio
// state; tuned by dragging the knob, arrow keys, the wheel, a click on the scale, or a double
// click that steps through the four stations.

const RADIO_DEFAULT = { freqMHz: 89.6, stationLabel: '窗檐雨丝声', magicEyeLock: 1, isBuoy: false };
const STATION_CYCLE_MHZ = [89.6, 94.2, 101.8, 105.6];
const RADIO_STEP_MHZ = 0.2;

function radioState() {
  const state = soundscapeCall('getRadioState');
  return isRecord(state) ? { ...RADIO_DEFAULT, ...state } : { ...RADIO_DEFAULT };
}

function renderRadio(given) {
  const state = isRecord(given) ? given : radioState();
  const freq = Math.min(108, Math.max(88, finiteOrNull(state.freqMHz) ?? 89.6));
  const r = (freq - 88) / 20;
  setAttr('v05RoofKnobPointer', 'transform', 'rotate(' + (-135 + 270 * r) + ' 624 44)');
  const needle = $('v05RoofRadioNeedle');
  if (needle) {
    setAttr(needle, 'x1', String(523 + 80 * r));
    setAttr(needle, 'x2', String(523 + 80 * r));
  }
  const lock = Math.min(1, Math.max(0, finiteOrNull(state.magicEyeLock) ?? 0));
  const colour = state.isBuoy === true ? '#68a8f5' : lock >= 0.7 ? '#e8c488' : '#c8a678';
  for (const id of ['v05RoofMagicEyeA', 'v05RoofMagicEyeB']) {
    const bar = $(id);
    if (!bar) continue;
    setAttr(bar, 'width', String(2.5 + 10.1 * lock));
    setAttr(bar, 'fill', colour);
    setAttr(bar, 'opacity', String(0.35 + 0.65 * lock));
  }
  const label = stringText(state.stationLabel) || '波段微噪';
  setRoomCaption('v05RoofRadioText', freq.toFixed(1) + ' MHz · ' + firstChars(label, 8));
  setAttr('v05RoofRadioKnob', 'aria-valuenow', freq.toFixed(1));
}

function tuneRadio(mhz) {
  const rounded = Math.round(mhz * 10) / 10;
  const answered = soundscapeCall('tuneRadioFrequency', rounded);
  renderRadio(isRecord(answered) ? { ...RADIO_DEFAULT, ...answered } : undefined);
}

function setRadioFrequency(mhz) {
  const value = Number(mhz);
  if (Number.isFinite(value)) tuneRadio(value);
}

function bindRadioInputs() {
  const radio = $('v05RoofRadio');
  if (!radio) return;
  const knob = $('v05RoofRadioKnob');
  let drag = null;
  if (knob) {
    knob.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      event.stopPropagation();
      drag = { x: event.clientX, y: event.clientY, freq: finiteOrNull(radioState().freqMHz) ?? 89.6 };
      if (knob.setPointerCapture) knob.setPointerCapture(event.pointerId);
    });
    knob.addEventListener('pointermove', (event) => {
      if (!drag) return;
      const moved = (event.clientX - drag.x) - 0.6 * (event.clientY - drag.y);
      tuneRadio(drag.freq + 0.08 * moved);
    });
    const end = () => {
      drag = null;
    };
    knob.addEventListener('pointerup', end);
    knob.addEventListener('pointercancel', end);
  }
  const step = (direction) => tuneRadio((finiteOrNull(radioState().freqMHz) ?? 89.6) + direction * RADIO_STEP_MHZ);
  radio.addEventListener('keydown', (event) => {
    const direction = { ArrowRight: 1, ArrowUp: 1, ArrowLeft: -1, ArrowDown: -1 }[event.key];
    if (!direction) return;
    event.preventDefault();
    event.stopPropagation();
    step(direction);
  });
  radio.addEventListener('wheel', (event) => {
    event.preventDefault();
    step(event.deltaY < 0 ? 1 : -1);
  }, { passive: false });
  radio.addEventListener('dblclick', (event) => {
    event.preventDefault();
    event.stopPropagation();
    roof.stationCycle = (roof.stationCycle + 1) % STATION_CYCLE_MHZ.length;
    tuneRadio(STATION_CYCLE_MHZ[roof.stationCycle]);
  });
  const scale = $('v05RoofRadioScale');
  if (scale) {
    scale.addEventListener('click', (event) => {
      event.stopPropagation();
      const box = scale.getBoundingClientRect();
      if (box.width > 0) tuneRadio(88 + 20 * Math.min(1, Math.max(0, (event.clientX - box.left) / box.width)));
    });
  }
}

// The soundscape falls silent while the room is off screen (another page, the classic view).
function watchSoundscapeStage() {
  const tell = () => soundscapeCall('setStageShown', roomShown());
  const her = $('page-her');
  if (her) new MutationObserver(tell).observe(her, { attributes: true, attributeFilter: ['class'] });
  if (document.readyState === 'complete') tell();
  else window.addEventListener('load', tell, { once: true });
}
