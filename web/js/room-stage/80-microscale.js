// window.VelkinRoofMicroscale: an inspection hook for the room's lighting and roof objects. The
// defaults below stand for what the roof renders (roofMicroscaleState) have not yet drawn.

function microscaleState() {
  const svg = $('v05RoomSvg');
  const radio = window.VelkinAmbientSoundscape && typeof window.VelkinAmbientSoundscape.getRadioState === 'function'
    ? recordOf(window.VelkinAmbientSoundscape.getRadioState()) : {};
  const preview = recordOf(room.lightingPreview);
  const base = {
    viewBox: (svg && svg.getAttribute('viewBox')) || '0 0 680 370',
    isPeepWindow: document.body.classList.contains('v05-peep-window'),
    effectiveLightSide: 'east',
    reflectionAlpha: 0,
    closedPaneSashW: 0,
    radioFreqMHz: finiteOrNull(radio.freqMHz) ?? 89.6,
    magicEyeLock: finiteOrNull(radio.magicEyeLock) ?? 1,
    tuningStaticConnected: radio.tuningStaticConnected === true,
    buoyFreqMHz: finiteOrNull(radio.buoyFreqMHz),
    passingBeamDisplay: 'none',
    waterRingStage: 0,
    sillCupVisible: false,
    sillPadFoldedIn: typeof preview.sillPadFoldedIn === 'boolean' ? preview.sillPadFoldedIn : false,
    bedtimeDimActive: false,
    coReadingStacks: { hL: 0, hR: 0, leftTabs: 0, rightTabs: 0 },
  };
  return { ...base, ...roofMicroscaleState() };
}

function previewLightingForAudit(options) {
  if (isRecord(options) && options.reset !== true) {
    room.lightingPreview = { ...options };
  } else {
    room.lightingPreview = null;
    const soundscape = window.VelkinAmbientSoundscape;
    if (soundscape && typeof soundscape.syncEnvironment === 'function') {
      const weather = stagePart('weather');
      soundscape.syncEnvironment({ weather: stringText(weather.weather) || 'clear', windowState: stringText(weather.window_state) || 'closed',
        season: effectiveSeasonState().season });
    }
  }
  renderRoomCanvas();
  updateAudioFilter();
  renderRadio();
  return microscaleState();
}

window.VelkinRoofMicroscale = {
  getState: microscaleState,
  setRadioFrequency: (mhz) => (setRadioFrequency(mhz), microscaleState()),
  triggerPassingBeam,
  previewNarrowZone: (zone, options) => (previewNarrowZone(zone, options), microscaleState()),
  refreshCoReading: (doc) => refreshCoReading(doc),
  reloadRoofState: () => loadRoofAndPadState(),
  triggerReunionFocus,
  previewLightingForAudit,
};
