// ---- one chat turn, for every sender of the page: streamTalkTurn, stopActiveTalk ----
// streamTalkTurn(text, callbacks, {urgent, urgentMsgId, channelMode}) posts the turn to
// /api/talk/stream and reads its event stream; when no stream can be read it asks /api/talk
// once instead. It ends in exactly one of onDone (output, status, meta), onCancelled (partial)
// or onError (reason, partial); along the way onAdmitted (run id), onDelta (chunk, text so far),
// onTool (step text, active) and onDeferred (document) report progress. A turn done without a
// run id never reached the gateway (the before-talk gate answered it): its meta says
// gate_answered, and it is recorded as such (rememberGateAnsweredTurn) before onDone.
//
// activeTalkRun is the page's one running turn ({pending, runId, abortCtrl, controller,
// userStopped}), null while none runs. A sender reserves it with a pending placeholder before
// its preparatory reads and does nothing while it is taken; streamTalkTurn takes the
// placeholder over, and empties the slot at its end when the slot still holds its turn.

let activeTalkRun = null;

// A sender's placeholder for the slot.
function reserveTalkSlot() {
  const placeholder = { pending: true, runId: '', abortCtrl: null, controller: null, userStopped: false };
  activeTalkRun = placeholder;
  return placeholder;
}

// Frees the slot when it still holds a placeholder that no turn took over.
function releaseTalkSlot(placeholder) {
  if (activeTalkRun === placeholder && placeholder.pending) activeTalkRun = null;
}

const TOOL_STEP_TEXTS = [
  { tool: ['tavik_phone'], preview: ['world_action', 'move', 'pose', 'rest'], text: '正在动身调整所在位置与状态…' },
  { tool: ['tavik_phone'], preview: ['note', 'diary', 'work'], text: '正在随身手机上记录文字…' },
  { tool: ['tavik_phone'], preview: ['purchase', 'use', 'shop'], text: '正在查看或处理随身物品…' },
  { tool: ['tavik_phone'], preview: ['reading'], text: '正在翻阅共读读物…' },
  { tool: ['tavik_phone'], preview: null, text: '正在查看随身手机与身边环境…' },
  { tool: ['memory', 'recall', 'evidence'], preview: null, text: '正在翻阅常驻记忆…' },
  { tool: ['world', 'move', 'pose', 'room'], preview: null, text: '正在感知身边环境并行动…' },
  { tool: ['note', 'project', 'artifact', 'read'], preview: null, text: '正在整理随笔与读物…' },
  { tool: ['shop', 'wallet', 'item'], preview: null, text: '正在查看随身物品…' },
];

// What the companion is doing while a tool runs.
function describeToolStep(tool, preview) {
  const name = String(tool == null ? '' : tool).toLowerCase();
  const seen = String(preview == null ? '' : preview).toLowerCase();
  for (const row of TOOL_STEP_TEXTS) {
    if (!row.tool.some((t) => name.includes(t))) continue;
    if (row.preview && !row.preview.some((p) => seen.includes(p))) continue;
    return row.text;
  }
  return '正在思考与调用工具…';
}

// The event frames of a block of the stream (the text between two blank lines).
function talkStreamEvents(block) {
  const events = [];
  for (const raw of block.split('\n')) {
    const line = raw.replace(/\r$/, '').trim();
    if (!line || line.startsWith(':') || !line.startsWith('data:')) continue;
    const payload = line.slice(5).trim();
    if (!payload) continue;
    try {
      const event = JSON.parse(payload);
      if (event != null) events.push(event);
    } catch (_) { /* not JSON: skipped */ }
  }
  return events;
}

// What onDone learns besides the output. runId: the turn's run, '' when the gate answered it.
function talkMeta(source, runId) {
  return {
    stop_triggered: !!(source && source.stop_triggered),
    aftercare: !!(source && source.aftercare),
    gate_answered: !trimmedText(runId),
  };
}

async function streamTalkTurn(text, callbacks, options) {
  const cb = callbacks || {};
  const opts = options || {};
  const urgentMsgId = trimmedText(opts.urgentMsgId);
  const abortCtrl = new AbortController();
  const fresh = { pending: false, runId: '', abortCtrl, controller: abortCtrl, userStopped: false };
  const state = activeTalkRun && activeTalkRun.pending ? Object.assign(activeTalkRun, fresh) : fresh;
  activeTalkRun = state;
  const body = {
    text,
    urgent: opts.urgent === true,
    urgent_msg_id: urgentMsgId,
    urgent_message_id: urgentMsgId,
    channel_mode: opts.channelMode ? String(opts.channelMode) : '',
  };
  let accumulated = '';
  let finished = false;
  const fire = (name, ...args) => {
    if (typeof cb[name] !== 'function') return;
    try {
      cb[name](...args);
    } catch (err) {
      console.warn('velkin: talk callback ' + name + ' failed:', err);
    }
  };
  const finish = (name, ...args) => {
    if (finished) return;
    finished = true;
    fire(name, ...args);
  };
  const sentAt = new Date().toISOString();
  const done = (output, source, runId) => {
    if (finished) return;
    const meta = talkMeta(source, runId);
    if (meta.gate_answered) meta.gateTurn = rememberGateAnsweredTurn(text, output || '（空回复）', sentAt);
    finish('onDone', output, 'completed', meta);
  };
  const deferred = (doc) => {
    if (typeof cb.onDeferred === 'function') finish('onDeferred', doc && typeof doc === 'object' ? doc : {});
    else finish('onDone', '（消息已留在手机信箱，稍后回复）', 'deferred', { stop_triggered: false, aftercare: false, gate_answered: false });
  };
  const onEvent = (event) => {
    if (!event || typeof event !== 'object') return;
    const name = String(event.event || event.type || '');
    if (event.run_id && !state.runId) {
      state.runId = String(event.run_id);
      fire('onAdmitted', state.runId);
    }
    if (name === 'message.delta' || name === 'assistant.delta') {
      const chunk = typeof event.delta === 'string' ? event.delta : typeof event.text === 'string' ? event.text : '';
      if (chunk) {
        accumulated += chunk;
        fire('onDelta', chunk, accumulated);
      }
    } else if (name === 'tool.started') {
      fire('onTool', describeToolStep(event.tool || event.name, event.preview), true);
    } else if (name === 'tool.completed') {
      fire('onTool', '', false);
    } else if (name === 'assistant.completed') {
      if (typeof event.content === 'string' && event.content.length >= accumulated.length) accumulated = event.content;
    } else if (name === 'run.deferred') {
      deferred(event.deferred);
    } else if (name === 'run.completed') {
      const output = typeof event.output === 'string' && event.output ? event.output : accumulated;
      done(output, event, state.runId || event.run_id);
    } else if (name === 'run.cancelled') {
      finish('onCancelled', accumulated);
    } else if (name === 'run.failed' || name === 'error') {
      finish('onError', failureWords(firstCode(event.error, event.message, event.reason), '生成中断'), accumulated);
    }
  };
  try {
    const res = await fetch('/api/talk/stream', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Accept: 'text/event-stream' },
      body: JSON.stringify(body),
      signal: abortCtrl.signal,
    });
    if (!res.ok || !res.body) {
      const reply = await jpost('/api/talk', body);
      if (reply && reply.ok) {
        if (reply.status === 'deferred') deferred(reply.deferred);
        else done(typeof reply.output === 'string' ? reply.output : '', reply, reply.run_id);
      } else {
        finish('onError', failureWords(firstCode(reply && reply.reason, reply && reply.status) || 'HTTP ' + res.status), '');
      }
      return;
    }
    const reader = res.body.getReader();
    const decoder = new TextDecoder('utf-8');
    let buffer = '';
    for (;;) {
      const { value, done } = await reader.read();
      buffer += done ? decoder.decode() : decoder.decode(value, { stream: true });
      let cut = buffer.indexOf('\n\n');
      while (cut >= 0) {
        talkStreamEvents(buffer.slice(0, cut)).forEach(onEvent);
        buffer = buffer.slice(cut + 2);
        cut = buffer.indexOf('\n\n');
      }
      if (done) break;
    }
    talkStreamEvents(buffer).forEach(onEvent);
    if (state.userStopped) finish('onCancelled', accumulated);
    else if (accumulated) done(accumulated, null, state.runId);
    else finish('onError', '连接提前结束', '');
  } catch (err) {
    if (state.userStopped || abortCtrl.signal.aborted) finish('onCancelled', accumulated);
    else finish('onError', errorMessage(err), accumulated);
  } finally {
    if (activeTalkRun === state) activeTalkRun = null;
  }
}

// Stops the running turn: asks the server to stop its run when the run is known, then aborts the
// turn's request. A sender's placeholder has nothing to abort yet.
async function stopActiveTalk() {
  const run = activeTalkRun;
  if (!run) return;
  run.userStopped = true;
  if (run.runId) {
    try {
      await jpost('/api/talk/stop', { run_id: run.runId });
    } catch (_) { /* the abort below ends the turn on the page in any case */ }
  }
  if (run.abortCtrl) run.abortCtrl.abort();
}

window.stopActiveTalk = stopActiveTalk;
window.streamTalkTurn = streamTalkTurn;
// The running turn as other sections see it, null when none runs: whether it still waits for the
// stream's head (pending) and the run's id once the server named it.
window.talkTurn = () => activeTalkRun && { pending: activeTalkRun.pending, runId: activeTalkRun.runId };
