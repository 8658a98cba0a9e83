// ---- the settings page's channel card: QQ, Weixin and Telegram with their switches, tags and
// health, the Weixin QR login, and the allowed and discovered conversations ----

const BINDING_PLATFORMS = [
  ['api_server', '本机桌面通道'],
  ['qqbot', 'QQ 机器人'],
  ['weixin', '个人微信'],
  ['telegram', 'Telegram 机器人'],
];
const QR_POLL_GAP_MS = 1600;
const QR_POLL_LIMIT = 300;

// The last channels reply ({} until one was read).
let lastChannels = {};
// Each QR code starts a new generation; a poll chain of an older generation stops at its next step.
let wxQRGeneration = 0;

function channelRecord(key) {
  return memberRecord(lastChannels, key);
}

function channelReload(ms) {
  setTimeout(() => awaitPage('loadChannels'), ms);
}

function healthText(entry) {
  return (entry.ok === true ? '✓ ' : '✗ ') + trimmedText(entry.line);
}

function healthTag(id, entry) {
  setTag(id, entry.ok === true ? '已连接' : '连接异常', entry.ok === true ? 'ok' : 'bad');
}

function paintChannelStates(health) {
  const qq = channelRecord('qq');
  const wx = channelRecord('weixin');
  const tg = channelRecord('telegram');
  setSwitch('swQQ', qq.enabled === true);
  setSwitch('swWX', wx.enabled === true);
  setSwitch('swTG', tg.enabled === true);
  fillUnfocused('fQQAppId', trimmedText(qq.app_id));
  setTag('qqRight', qq.enabled === true ? '已启用' : '未启用', qq.enabled === true ? 'ok' : '');
  setTag('wxRight', wx.enabled === true ? '已启用' : wx.has_token === true ? '已绑定未启用' : '未启用', wx.enabled === true ? 'ok' : '');
  setTag('tgRight', tg.enabled === true ? '已启用' : tg.has_token === true ? '已配密钥未启用' : '未启用', tg.enabled === true ? 'ok' : '');

  const qqHealth = isRecord(health.qqbot) ? health.qqbot : null;
  if (qq.enabled === true && qqHealth) {
    setText('qqHint', healthText(qqHealth));
    healthTag('qqRight', qqHealth);
  }
  const wxHealth = isRecord(health.weixin) ? health.weixin : null;
  const account = trimmedText(wx.account_id);
  if (account) setText('wxHint', '已绑定账号：' + account + (wxHealth ? ' · ' + trimmedText(wxHealth.line) : ''));
  if (wx.enabled === true && wxHealth) healthTag('wxRight', wxHealth);
  const tgHealth = isRecord(health.telegram) ? health.telegram : null;
  const masked = trimmedText(tg.token_masked);
  if (masked) setText('tgHint', '已配置 Token：' + masked + (tgHealth ? ' · ' + healthText(tgHealth) : ''));
  if (tg.enabled === true && tgHealth) healthTag('tgRight', tgHealth);
}

function bindingRow(label, key, right) {
  const row = document.createElement('div');
  row.className = 'bind-row';
  const text = document.createElement('span');
  text.className = 'bind-text';
  const name = document.createElement('b');
  name.textContent = label;
  const code = document.createElement('code');
  code.textContent = key;
  text.append(name, ' ', code);
  row.append(text, right);
  return row;
}

function bindingButton(text, platform, key, remove) {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'btn';
  button.textContent = text;
  button.addEventListener('click', () => changeBinding(platform, key, remove, button));
  return button;
}

function renderBindings(bindings) {
  const list = $('bindList');
  if (!list) return;
  const rows = [];
  for (const [platform, label] of BINDING_PLATFORMS) {
    const keys = Array.isArray(bindings[platform]) ? bindings[platform] : [];
    for (const raw of keys) {
      const key = trimmedText(raw);
      if (!key) continue;
      let right;
      if (platform === 'api_server') {
        right = document.createElement('span');
        right.className = 'tag ok';
        right.textContent = '主通道';
      } else {
        right = bindingButton('移除', platform, key, true);
      }
      rows.push(bindingRow(label, key, right));
    }
  }
  if (!rows.length) {
    const empty = document.createElement('div');
    empty.className = 'muted';
    empty.textContent = '当前暂无已授权会话。';
    rows.push(empty);
  }
  list.replaceChildren(...rows);
}

function platformLabel(platform) {
  const row = BINDING_PLATFORMS.find(([key]) => key === platform);
  return row ? row[1] : platform;
}

function renderDiscoveredSessions(sessions) {
  const wrap = $('discWrap');
  const list = $('discList');
  if (!wrap || !list) return;
  const waiting = (Array.isArray(sessions) ? sessions : []).filter((s) =>
    isRecord(s) && trimmedText(s.key) && trimmedText(s.platform) && s.allowed !== true);
  wrap.hidden = waiting.length === 0;
  list.replaceChildren(...waiting.map((s) =>
    bindingRow(platformLabel(trimmedText(s.platform)), trimmedText(s.key), bindingButton('允许对话', trimmedText(s.platform), trimmedText(s.key), false))));
}

async function changeBinding(platform, key, remove, button) {
  if (button) button.disabled = true;
  try {
    const reply = await jpost('/api/channels/binding', { platform, key, remove });
    if (replyOk(reply)) {
      if (!remove) showToast('已授权该会话与' + getIdentityName() + '对话', 'ok');
    } else {
      showToast(memberText(reply, 'reason') || '操作失败');
    }
  } catch (err) {
    showToast('操作失败：' + errorMessage(err));
  }
  awaitPage('loadChannels');
}

async function loadChannels() {
  let channels;
  let health;
  let sessions;
  try {
    [channels, health, sessions] = await Promise.all([
      jget('/api/channels'),
      jget('/api/channels/health'),
      jget('/api/channels/sessions').catch(() => null),
    ]);
  } catch (_) {
    return;
  }
  if (!isRecord(channels) || !isRecord(health)) return;
  lastChannels = channels;
  paintChannelStates(memberRecord(health, 'health'));
  renderBindings(memberRecord(channels, 'bindings'));
  renderDiscoveredSessions(isRecord(sessions) ? sessions.sessions : null);
}

// ---- channel actions ----

async function postChannel(address, body) {
  try {
    const reply = await jpost(address, body);
    return isRecord(reply) ? reply : { ok: false };
  } catch (err) {
    return { ok: false, reason: errorMessage(err) };
  }
}

async function saveQQ(enabled, fromSwitch) {
  const appId = fieldText('fQQAppId');
  const secretField = $('fQQSecret');
  if (!fromSwitch && !appId) {
    setText('qqHint', '请先填写 AppID');
    shake($('fQQAppId'));
    return;
  }
  if (fromSwitch) setSwitch('swQQ', enabled);
  const reply = await postChannel('/api/channels/qq', { enabled, app_id: appId, secret: secretField ? secretField.value : '', markdown: false });
  if (secretField) secretField.value = '';
  if (fromSwitch) setText('qqHint', '已保存，网关正在重启…');
  else if (reply.ok === true) showToast('QQ 通道配置已保存', 'ok');
  else setText('qqHint', memberText(reply, 'reason') || '保存失败');
  channelReload(fromSwitch ? 1500 : 1800);
}

async function flipWeixin() {
  const enabled = !switchIsOn('swWX');
  const account = trimmedText(channelRecord('weixin').account_id);
  if (enabled && !account) {
    setText('wxHint', '请先点击「扫码登录」完成绑定');
    setSwitch('swWX', false);
    return;
  }
  setSwitch('swWX', enabled);
  const reply = await postChannel('/api/channels/weixin', { enabled, account_id: account });
  if (reply.ok !== true) setText('wxHint', memberText(reply, 'reason') || '保存失败');
  channelReload(1500);
}

async function saveTelegram(enabled, fromSwitch) {
  const field = $('fTGToken');
  const token = field ? trimmedText(field.value) : '';
  const stored = channelRecord('telegram').has_token === true;
  if (enabled && !token && !stored) {
    setText('tgHint', fromSwitch ? '请先填写 BotFather Token 再启用' : '请填写 Telegram Bot Token');
    shake(field);
    return;
  }
  if (fromSwitch) setSwitch('swTG', enabled);
  const reply = await postChannel('/api/channels/telegram', { enabled, token });
  if (field) field.value = '';
  const failure = memberText(reply, 'reason') || '保存失败';
  if (fromSwitch) setText('tgHint', reply.ok === true ? 'Telegram 通道已更新，网关正在重启…' : failure);
  else if (reply.ok === true) showToast('Telegram 机器人配置已保存', 'ok');
  else showToast(failure);
  channelReload(fromSwitch ? 1600 : 1800);
}

// ---- Weixin QR login ----

function qrSvg(matrix) {
  const rows = matrix.filter((row) => typeof row === 'string' && /^[01]+$/.test(row));
  const side = rows.length * 4 + 20;
  const cells = [];
  rows.forEach((row, y) => {
    for (let x = 0; x < row.length; x++) {
      if (row[x] === '1') cells.push('<rect x="' + (10 + x * 4) + '" y="' + (10 + y * 4) + '" width="4" height="4"/>');
    }
  });
  return '<svg xmlns="http://www.w3.org/2000/svg" width="' + side + '" height="' + side + '" viewBox="0 0 ' + side + ' ' + side
    + '"><rect width="' + side + '" height="' + side + '" fill="#fff"/><g fill="#111">' + cells.join('') + '</g></svg>';
}

function showQRBox(text) {
  const box = $('wxQRBox');
  if (box) box.hidden = false;
  setText('wxQRText', text);
}

// One poll, then the next 1.6 s after its reply, while the chain's generation is current.
async function pollWeixinQR(generation, token, count) {
  if (generation !== wxQRGeneration || count >= QR_POLL_LIMIT) return;
  let state = null;
  try {
    state = await jpost('/api/channels/weixin/poll', { token });
  } catch (_) { /* a failed poll changes nothing */ }
  if (generation !== wxQRGeneration) return;
  const phase = memberText(state, 'phase');
  if (phase === 'scaned' || phase === 'scaned_but_redirect') {
    setText('wxQRText', '已扫码，请在手机端确认');
  } else if (phase === 'expired') {
    setText('wxQRText', '二维码已过期，请重新获取');
    wxQRGeneration++;
    return;
  } else if (phase === 'confirmed') {
    wxQRGeneration++;
    const box = $('wxQRBox');
    if (box) box.hidden = true;
    showToast('微信绑定成功', 'ok');
    channelReload(2000);
    return;
  }
  setTimeout(() => pollWeixinQR(generation, token, count + 1), QR_POLL_GAP_MS);
}

async function startWeixinQR() {
  const generation = ++wxQRGeneration;
  setHTML('wxQRImg', '');
  showQRBox('正在生成二维码…');
  await whileBusy('btnWxQR', '获取中…', '扫码登录', async () => {
    let reply;
    try {
      reply = await jpost('/api/channels/weixin/qr', {});
    } catch (_) {
      if (generation === wxQRGeneration) showQRBox('获取失败');
      return;
    }
    if (generation !== wxQRGeneration) return;
    const matrix = isRecord(reply) && Array.isArray(reply.matrix) ? reply.matrix : [];
    if (!replyOk(reply) || !matrix.length) {
      showQRBox(memberText(reply, 'error') || '无法获取二维码');
      return;
    }
    setHTML('wxQRImg', qrSvg(matrix));
    showQRBox('请使用手机微信扫码登录');
    setTimeout(() => pollWeixinQR(generation, trimmedText(reply.token), 0), QR_POLL_GAP_MS);
  });
}

function onChannelClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  const button = target && target.closest('#swQQ, #btnQQSave, #swWX, #swTG, #btnTGSave, #btnWxQR');
  if (!button) return;
  switch (button.id) {
    case 'swQQ': saveQQ(!switchIsOn('swQQ'), true); break;
    case 'btnQQSave': saveQQ(true, false); break;
    case 'swWX': flipWeixin(); break;
    case 'swTG': saveTelegram(!switchIsOn('swTG'), true); break;
    case 'btnTGSave': saveTelegram(true, false); break;
    default: startWeixinQR();
  }
}

document.addEventListener('click', onChannelClick);

window.loadChannels = loadChannels;
