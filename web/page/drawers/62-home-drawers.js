// ---- what the home page's curio, hearth and somatic strips share: their drawers' rows, the
// opening of a drawer, the writes with their toasts, and the names of the rooms of the home. ----

const HOME_AREA_CN = {
  bedroom: '卧室', living: '客厅', study: '书房', kitchen: '厨房', desk: '书桌', yard: '院子', balcony: '阳台', entrance: '玄关',
};

// A room of the home by name ("屋内" when none is given).
function homeAreaName(id) {
  const text = trimmedText(id);
  return text ? codeWord(text, HOME_AREA_CN, { fallback: '屋里别处' }) : '屋内';
}

// "MM-DD HH:MM" of a wall-clock text ("2025-05-01 21:30:00") as it reads, else of a time on the
// town's clock; '' when unreadable.
function wallMonthDayTime(value) {
  return townDateTime(typeof value === 'string' ? value.trim() : value);
}

// One row of a home drawer; every text is escaped here.
//   title, text, note, side: texts; pills: [{ text, cls }]; actions: [{ label, data: { name: value }, cls }]
function homeDrawerRow({ title = '', pills = [], text = '', note = '', side = '', actions = [], muted = false, cls = '' }) {
  const pillHTML = pills.filter((p) => p && p.text)
    .map((p) => '<span class="tag' + (p.cls ? ' ' + p.cls : '') + '">' + esc(p.text) + '</span>').join('');
  const actionHTML = actions.map((a) => '<button class="btn' + (a.cls ? ' ' + a.cls : '') + '" type="button"'
    + Object.entries(a.data || {}).map(([k, v]) => ' data-' + k + '="' + esc(v) + '"').join('') + '>' + esc(a.label) + '</button>').join('');
  return '<div class="clean-row ks-row' + (muted ? ' muted-row' : '') + (cls ? ' ' + cls : '') + '"><div class="ks-body">'
    + '<div class="ks-head">' + (title ? '<span class="ks-title">' + esc(title) + '</span>' : '') + pillHTML + '</div>'
    + (text ? '<div class="ks-text">' + esc(text) + '</div>' : '')
    + (note ? '<div class="ks-note">' + esc(note) + '</div>' : '')
    + '</div><span class="ks-side">' + esc(side) + '</span>'
    + (actionHTML ? '<div class="ks-actions">' + actionHTML + '</div>' : '') + '</div>';
}

function homeDrawerEmpty(text) {
  return '<div class="ks-empty">' + esc(text) + '</div>';
}

// Flips a home drawer (closing the drawers that share its space when it opens) and reloads what
// it shows.
function toggleHomeDrawer(id, closes, load, event) {
  const drawer = $(id);
  if (!drawer) return;
  setFoldBox(id, !drawer.classList.contains('open'), event, closes);
  load(true);
}

// Posts one write of a home drawer (postAction: its button busy meanwhile, reading busyLabel when
// one is given). ok true: then(), awaited (a form reset and the drawer's reload), then the `done`
// toast; true. A refusal: `failed` + its reason (else "请稍后重试"); a thrown error, a 400 among
// them: `errored` + its message; false.
async function postHomeDrawerWrite(route, body, { done, failed, errored, then }, button, busyLabel) {
  const reply = await postAction(route, body, {
    button, busyLabel, ok: done, reload: then,
    refusal: (refused) => failed + refusalWords(refused, '请稍后重试'),
    failed: (err) => errored + errorMessage(err),
  });
  return reply !== null;
}

// Clicks on buttons carrying data-<name> inside a list, handed to onAction(button, value).
function onListAction(listId, name, onAction) {
  const list = $(listId);
  if (!list) return;
  list.addEventListener('click', (e) => {
    const button = e.target.closest ? e.target.closest('button[data-' + name + ']') : null;
    if (button && !button.disabled) onAction(button, button.dataset[name.replace(/-(\w)/g, (_, c) => c.toUpperCase())]);
  });
}

// ---- the three card rows of a drawer's form (the exchange box's picks, the pocket lists'
// suggestion cards): inputs <titlePrefix>1 to 3 and <textPrefix>1 to 3. ----

// The filled rows as cards { title, <textKey>: text }, both trimmed, a row with both empty left
// out; or null after toasting missing(i) and shaking the title of the first row i that has a text
// but no title.
function cardsFromRows(titlePrefix, textPrefix, textKey, missing) {
  const cards = [];
  for (let i = 1; i <= 3; i += 1) {
    const title = trimmedText($(titlePrefix + i).value);
    const text = trimmedText($(textPrefix + i).value);
    if (!title && !text) continue;
    if (!title) {
      showToast(missing(i));
      shake($(titlePrefix + i));
      return null;
    }
    cards.push({ title, [textKey]: text });
  }
  return cards;
}

// The rows take the cards' titles and texts in order (empty past the last card), except the input
// being typed in.
function fillCardRows(titlePrefix, textPrefix, textKey, cards) {
  for (let i = 0; i < 3; i += 1) {
    const card = recordOf(cards[i]);
    fillUnfocused(titlePrefix + (i + 1), memberText(card, 'title'));
    fillUnfocused(textPrefix + (i + 1), memberText(card, textKey));
  }
}

function emptyCardRows(titlePrefix, textPrefix) {
  for (let i = 1; i <= 3; i += 1) {
    $(titlePrefix + i).value = '';
    $(textPrefix + i).value = '';
  }
}

// ---- a drawer form that adds an entry or, after an edit link, revises one: its edit bar with a
// hint, its save button's two labels and its fields. ----
//   const form = homeEditForm({ bar: 'homeHabitEditBar', hint: 'homeHabitEditHint', button: 'btnSavePartnerHabit',
//     addLabel: '写进习惯册', editLabel: '保存习惯修订', fields: ['fHabitTitle', 'fHabitText'] });
//   form.start('正在修订…'); form.end();
function homeEditForm({ bar, hint, button, addLabel, editLabel, fields }) {
  return {
    start(hintText) {
      setText(hint, hintText);
      $(bar).hidden = false;
      setText(button, editLabel);
      $(fields[0]).focus();
    },
    end() {
      $(bar).hidden = true;
      setText(button, addLabel);
      for (const id of fields) $(id).value = '';
    },
  };
}

// Offered to the page: the row and the empty note that the street strip draws its lists with, and
// a reset of the eight drawer loaders' throttles, so that the next load of each reads afresh.
window.homeDrawerRow = homeDrawerRow;
window.homeDrawerEmpty = homeDrawerEmpty;
window.resetDrawerThrottles = () => {
  v07LastDeskAt = 0;
  v07LastWindowKeepsakeAt = 0;
  v07LastWorkbenchCurioAt = 0;
  v07LastHomeHearthAt = 0;
  v07LastSomaticAt = 0;
  v07LastWardrobePocketAt = 0;
  v07LastOutingPlacesAt = 0;
  v07LastLongtermAt = 0;
};
