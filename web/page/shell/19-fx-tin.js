// ---- the tin box under the floor, which lists the desk toys, and the version badge's secret ----

const VERSION_BADGE_STREAK_MS = 1800;
const VERSION_BADGE_TITLE = '连点 5 下查看小屋手作印记';

const versionBadge = { streak: 0, lastClick: 0 };

// What the tin box's buttons (data-tin-act) do.
const TIN_ACTIONS = {
  roam: () => toggleRoamingCat(),
  coin: () => triggerDeskCoinFlip(),
  ambient: () => cycleAmbientCanvas(),
  knock: (e) => triggerDoorPlaqueKnock(e),
  clock: (e) => triggerClockWhisper(e),
  cat: (e) => triggerCatPurr(e),
  lamp: () => triggerNightLampGlow(true),
};

function labelSfxButton() {
  setText('btnToggleEasterSfx', easterSfxOn ? '拟音：开' : '拟音：关');
}

// Opens (true) or closes (false) the tin box card; without a value, the other way round.
function openEasterTinCard(open) {
  const card = $('easterTinCard');
  if (!card) return false;
  const want = typeof open === 'boolean' ? open : card.hidden;
  const opening = want && card.hidden;
  card.hidden = !want;
  if (opening) {
    labelSfxButton();
    sfxPlay('chime');
  }
  return want;
}

function onVersionBadgeClick(e, badge) {
  const now = Date.now();
  versionBadge.streak = now - versionBadge.lastClick <= VERSION_BADGE_STREAK_MS ? versionBadge.streak + 1 : 1;
  versionBadge.lastClick = now;
  if (versionBadge.streak < 5) return;
  versionBadge.streak = 0;
  flashSaved(badge);
  sfxPlay('chime');
  const point = eventPoint(e);
  if (point) spawnFloatParticles(point.x, point.y, ['✦', '♡', '♪']);
  showToast('velkin · 不做有求必应的客服，只做屋檐下有自己脾气和呼吸的活人陪伴', 'whisper', 3800);
}

function onTinClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  if (!target) return;
  const act = target.closest('[data-tin-act]');
  if (act) {
    const action = TIN_ACTIONS[act.getAttribute('data-tin-act')];
    if (action) action(e);
    return;
  }
  if (target.closest('#btnCloseEasterTin')) {
    openEasterTinCard(false);
    return;
  }
  if (target.closest('#btnToggleEasterSfx')) {
    setEasterSfx();
    labelSfxButton();
    return;
  }
  const badge = target.closest('#updLatest');
  if (badge) onVersionBadgeClick(e, badge);
}

function bindTinBox() {
  document.addEventListener('click', onTinClick);
  const badge = $('updLatest');
  if (badge) badge.title = VERSION_BADGE_TITLE;
  labelSfxButton();
}

bindTinBox();

window.openEasterTinCard = openEasterTinCard;
