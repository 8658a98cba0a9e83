// The strip, drawn whole on every change: the header with its pill, the external-model bar and
// the three cards. Every inserted text goes through the page's `esc`; typed text lives in the
// state (fields carry data-la-field), so a re-render keeps it, and the focused field keeps its
// focus and caret.

function badge(text, tone, attrs) {
  return '<span class="v09-badge v09-tone-' + (tone || 'neutral') + '"' + (attrs || '') + '>' + esc(text) + '</span>';
}

// A button of the strip: data-la-act names its action, data holds its arguments.
function actButton(label, act, { data = {}, primary = false, disabled = false, title = '', on = false } = {}) {
  const attrs = Object.entries(data).map(([k, v]) => ' data-' + k + '="' + esc(v) + '"').join('');
  const classes = 'v09-btn' + (primary ? ' v09-btn-primary' : '') + (on ? ' on' : '');
  return '<button type="button" class="' + classes + '" data-la-act="' + esc(act) + '"' + attrs
    + (title ? ' title="' + esc(title) + '"' : '') + (disabled ? ' disabled' : '') + '>' + esc(label) + '</button>';
}

function textField(key, max, placeholder, { multiline = false, label = '' } = {}) {
  const common = ' data-la-field="' + esc(key) + '" maxlength="' + max + '" placeholder="' + esc(placeholder || '') + '"'
    + (label ? ' aria-label="' + esc(label) + '"' : '');
  const value = String(typedValue(key) == null ? '' : typedValue(key));
  return multiline
    ? '<textarea class="v09-input" rows="2"' + common + '>' + esc(value) + '</textarea>'
    : '<input class="v09-input" type="text"' + common + ' value="' + esc(value) + '">';
}

function selectField(key, pairs, label, disabled) {
  const current = typedValue(key);
  const options = pairs.map(([value, text]) => '<option value="' + esc(value) + '"' + (value === current ? ' selected' : '') + '>'
    + esc(text) + '</option>').join('');
  return '<select class="v09-input" data-la-field="' + esc(key) + '" aria-label="' + esc(label) + '"' + (disabled ? ' disabled' : '') + '>'
    + options + '</select>';
}

function checkField(key, label) {
  return '<label class="v09-check"><input type="checkbox" data-la-field="' + esc(key) + '"'
    + (typedValue(key) ? ' checked' : '') + '> ' + esc(label) + '</label>';
}

const line = (text, cls) => '<div class="' + (cls || 'v09-line') + '">' + esc(text) + '</div>';
const block = (title, body, id) => '<div class="v09-block"' + (id ? ' id="' + esc(id) + '"' : '') + '><h4>' + esc(title) + '</h4>' + body + '</div>';
const emptyLine = (text) => line(text, 'v09-empty');

// The empty text of a list: reading before the first fetch, the route's own sentence while its
// backend is missing, else what an empty list means.
function emptyText(snap, ok, unavailableCode, whenEmpty) {
  if (!snap.hasData) return '正在读取...';
  return ok ? whenEmpty : ERROR_MESSAGES[unavailableCode];
}

function headerPill(snap) {
  if (!snap.hasData) return '正在读取...';
  if (!snap.agencyOk && !snap.worldOk) return '离线待连接';
  const agency = snap.agencyData;
  const world = snap.worldData;
  const commitments = Array.isArray(world.active_commitments) ? world.active_commitments : listOf(world.commitments);
  return '盲选 ' + listOf(agency.blind_choices).length + ' · 主见 ' + listOf(agency.growth_stances).length
    + ' · 上新 ' + listOf(recordOf(world.dynamic_catalog).items).length + ' · 约定 ' + commitments.length
    + ' · 分类架 ' + listOf(agency.custom_categories).length;
}

function drawHeader(snap) {
  const dot = !snap.hasData ? '' : snap.agencyOk || snap.worldOk ? ' online' : ' offline';
  return '<div class="v09-strip-head">'
    + '<span class="v09-dot' + dot + '" aria-hidden="true"></span>'
    + '<h3 class="v09-strip-title">独立立场 · 街角动态 · 自用小架</h3>'
    + '<span class="v09-pill" data-la-part="pill">' + esc(headerPill(snap)) + '</span>'
    + '<div class="v09-head-actions">'
    + actButton(state.loading ? '同步中...' : '刷新', 'refresh', { disabled: state.loading })
    + actButton(state.collapsed ? '展开' : '收起', 'collapse')
    + '</div></div>';
}

const generatorStatus = (snap) => (isRecord(snap.worldData.llm_generator_status) ? snap.worldData.llm_generator_status : null);
const modelConfigured = (snap) => !!generatorStatus(snap) && generatorStatus(snap).configured === true;

function modelBarText(snap) {
  const status = generatorStatus(snap);
  if (status && status.configured === true) {
    const name = firstString(status, ['model_name', 'provider']) || '已配置外接模型';
    const host = stringText(status.endpoint_host);
    return '外接大模型：' + name + '（已配置' + (host ? ' · ' + host : '') + '）';
  }
  if (!snap.hasData) return '外接大模型：正在读取配置状态...';
  if (!snap.worldOk && !status) return '外接大模型：生活后台暂未连接（可先配置模型与通道）';
  return '外接大模型：未配置（当前走离线模板）';
}

function drawModelBar(snap) {
  const status = generatorStatus(snap);
  return '<div class="v09-model-bar' + (modelConfigured(snap) ? ' configured' : '') + '">'
    + '<span class="v09-model-text" data-la-part="model">' + esc(modelBarText(snap)) + '</span>'
    + (status && status.stale_bridge_detected === true ? badge('本机网桥地址已自动纠偏', 'warm') : '')
    + actButton('模型与通道设置', 'settings')
    + '</div>';
}

function card(id, title, tools, body) {
  return '<section class="v09-card" id="' + id + '"><div class="v09-card-head"><h3>' + esc(title) + '</h3>'
    + (tools ? '<div class="v09-card-tools">' + tools + '</div>' : '') + '</div>' + body + '</section>';
}

function rememberFocus(host) {
  const active = document.activeElement;
  if (!active || !host.contains(active) || !active.hasAttribute('data-la-field')) return null;
  const hasCaret = typeof active.selectionStart === 'number';
  return {
    key: active.getAttribute('data-la-field'),
    start: hasCaret ? active.selectionStart : null,
    end: hasCaret ? active.selectionEnd : null,
  };
}

function restoreFocus(host, focus) {
  if (!focus) return;
  const field = host.querySelector('[data-la-field="' + CSS.escape(focus.key) + '"]');
  if (!field) return;
  field.focus({ preventScroll: true });
  if (focus.start != null && typeof field.setSelectionRange === 'function') {
    try {
      field.setSelectionRange(focus.start, focus.end);
    } catch (_) { /* a field without a caret */ }
  }
}

// While a pointer is pressed in the strip the redraw waits for its release: a button replaced
// between press and release would swallow the click.
function renderStrip() {
  const host = $(STRIP_ID);
  if (host) drawUnlessPressed(host, () => drawStrip(host));
}

function drawStrip(host) {
  const focus = rememberFocus(host);
  const snap = snapshot();
  const cards = state.collapsed ? ''
    : '<div class="v09-cards">' + drawChoicesCard(snap) + drawShelfCard(snap) + drawObjectsCard(snap) + '</div>';
  host.innerHTML = drawHeader(snap) + drawModelBar(snap) + cards;
  host.classList.toggle('collapsed', state.collapsed);
  restoreFocus(host, focus);
}
