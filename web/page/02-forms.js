// ---- form fields: reading them, filling them from a read, and the edits a read must not undo ----

function fieldText(id) {
  const el = $(id);
  return el ? trimmedText(el.value) : '';
}

function setField(id, value) {
  const el = $(id);
  if (el) el.value = value == null ? '' : String(value);
}

// A field the user changed keeps her value until a write of it goes through: a background read
// must not undo what she has not saved yet. Only her input fires these events; the page sets
// values without them. A write releases the fields of its form (jpost's `releases`), or every
// edited field when it names no form.
const editedFields = new Set();

function noteUserEdit(event) {
  const el = event.target;
  if (el instanceof HTMLInputElement || el instanceof HTMLSelectElement || el instanceof HTMLTextAreaElement) {
    for (const field of editedFields) if (!field.isConnected) editedFields.delete(field);
    editedFields.add(el);
  }
}
document.addEventListener('input', noteUserEdit, true);
document.addEventListener('change', noteUserEdit, true);

function fieldEdited(el) {
  return editedFields.has(el);
}

// Forgets the edits inside scope (every edit when scope is null) after a write went through.
function releaseEditedFields(scope) {
  for (const el of [...editedFields]) {
    if (!scope || !el.isConnected || scope.contains(el)) editedFields.delete(el);
  }
}

// The form a write button belongs to: its form, drawer or section; null for none.
function formScopeOf(button) {
  return button && button.closest ? button.closest('form, .fold-box, section') : null;
}

// A field takes a value from a read unless the user is typing in it or changed it since a write
// of it went through. Takes an id or the element.
function fillUnfocused(field, value) {
  const el = typeof field === 'string' ? $(field) : field;
  const text = value == null ? '' : String(value);
  if (el && document.activeElement !== el && !fieldEdited(el) && el.value !== text) el.value = text;
}

// Empties the fields of these ids (a missing one is skipped).
function clearFields(ids) {
  for (const id of ids || []) {
    const el = $(id);
    if (el) el.value = '';
  }
}

// On/off switches: buttons with role "switch" whose class "on" holds their state.
function switchIsOn(id) {
  const el = $(id);
  return !!(el && el.classList.contains('on'));
}

function setSwitch(id, on) {
  const el = $(id);
  if (!el) return;
  el.classList.toggle('on', !!on);
  el.setAttribute('aria-checked', on ? 'true' : 'false');
}
