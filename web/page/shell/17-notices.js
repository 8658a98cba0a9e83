// ---- the home page's notices: no chat model yet, and no name for the companion yet ----

// Shown when the model setting is known (no model error; a missing flag counts as known) and empty.
function maybeShowModelNotice(hasModel, known) {
  const notice = $('modelNotice');
  if (notice) notice.hidden = !(known !== false && !hasModel);
}

// Shown while the companion has no name of its own ("TA" or empty), the user has not dismissed
// the notice and the persona file is still the built-in one. identity: the identity record.
function maybeShowNameNotice(identity) {
  const notice = $('nameNotice');
  if (!notice || !identity || typeof identity !== 'object') return;
  const name = String(identity.name == null ? '' : identity.name).trim();
  const unnamed = name === '' || name === 'TA';
  const dismissed = storageGet('velkin.nameNoticeDismissed') === '1';
  notice.hidden = !(unnamed && !dismissed && identity.soul_customized !== true);
}

// Goes to a settings section and, once it shows, puts the focus in one of its fields.
function goToSettingsField(key, fieldId, select) {
  navGo(key, 'nav');
  setTimeout(() => {
    const field = $(fieldId);
    if (!field) return;
    field.focus();
    if (select && typeof field.select === 'function') field.select();
  }, 60);
}

function onNoticeClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  const button = target && target.closest('#btnGoModel, #btnGoName, #btnHideName');
  if (!button) return;
  if (button.id === 'btnGoModel') {
    goToSettingsField('settings:model', 'fModel', false);
  } else if (button.id === 'btnGoName') {
    goToSettingsField('settings:identity', 'fName', true);
  } else {
    storageSet('velkin.nameNoticeDismissed', '1');
    const notice = $('nameNotice');
    if (notice) notice.hidden = true;
  }
}

document.addEventListener('click', onNoticeClick);

window.maybeShowModelNotice = maybeShowModelNotice;
window.maybeShowNameNotice = maybeShowNameNotice;
