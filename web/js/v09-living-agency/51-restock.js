// Restocking the selected shop, from offline templates or through the configured external model,
// with the feedback panel that tells what came of it, and the way to the model settings.

const UNCONFIGURED_HINT = '尚未配置外接大模型，请先前往「设置 -> 模型与通道」配置。';
const RESTOCK_FAILURE = {
  llm: '外接模型本次未能生成可用新货，原货架保持不变，请稍后重试或改用离线免费上新',
  offline: '街角离线刷新暂未完成，请稍后重试',
};

function openModelSettings() {
  if (typeof navGo === 'function') {
    navGo('settings:model', 'nav');
    return;
  }
  const button = document.querySelector('[data-subnav="settings:model"], [data-nav="settings:model"]');
  if (button) button.click();
}

function tokensUsed(...sources) {
  for (const source of sources) {
    const usage = recordOf(recordOf(source).usage);
    const total = finiteOrNull(usage.total_tokens);
    if (total != null) return total;
    const prompt = finiteOrNull(usage.prompt_tokens);
    const completion = finiteOrNull(usage.completion_tokens);
    if (prompt != null || completion != null) return (prompt || 0) + (completion || 0);
  }
  return 0;
}

// The notice of a successful restock, from its receipt.
function restockMessage(mode, reply, snap) {
  const receipt = isRecord(reply.receipt) ? reply.receipt
    : isRecord(recordOf(reply.data).action_receipt) ? reply.data.action_receipt : reply;
  const added = listOf(Array.isArray(receipt.registered_items) ? receipt.registered_items : receipt.items).length;
  const events = listOf(receipt.registered_events).length;
  if (mode !== 'llm') {
    return added > 0 ? '已按当季风物离线免费上新 ' + added + ' 件货（零模型调用）' : '街角小店已按当季风物摆出新货（离线免费，零模型调用）';
  }
  const model = firstString(receipt, ['model_name']) || firstString(reply, ['model_name']) || firstString(generatorStatus(snap), ['model_name']) || '外接模型';
  const tokens = tokensUsed(receipt, reply);
  const what = added > 0 ? '新上了 ' + added + ' 件货' : events > 0 ? '新增了 ' + events + ' 项街角小活动' : '已完成本次上新检查';
  return '外接模型 ' + model + ' ' + what + (tokens > 0 ? '，本次消耗 ' + tokens + ' tokens' : '');
}

async function restock(mode) {
  if (state.busy) return;
  const snap = snapshot();
  if (mode === 'llm' && !modelConfigured(snap)) {
    state.feedback = { tone: 'warning', text: UNCONFIGURED_HINT, settings: true };
    renderStrip();
    notify(UNCONFIGURED_HINT);
    return;
  }
  state.busy = 'restock_' + mode;
  state.feedback = null;
  renderStrip();
  const reply = await postReply(WORLD_ROUTE, {
    action: 'operator_generate_shop_arrivals', store_id: typedValue('store'), trigger_reason: 'OPERATOR_RESTOCK',
    generation_mode: mode, operation_key: operationKey('rk'),
  });
  state.busy = '';
  if (reply.ok !== true) {
    const needsModel = replyCode(reply).toUpperCase() === 'LLM_UNCONFIGURED' || reply._httpStatus === 503;
    state.feedback = { tone: needsModel ? 'warning' : 'error', text: failureMessage(reply, RESTOCK_FAILURE[mode]), settings: needsModel };
    renderStrip();
    notify(state.feedback.text);
    return;
  }
  const message = restockMessage(mode, reply, snap);
  state.feedback = { tone: 'ok', text: message, settings: false };
  applyWriteReply(WORLD_ROUTE, reply);
  notify(message, 'ok');
}
