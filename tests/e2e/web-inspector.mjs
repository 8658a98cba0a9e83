// The page inside the desktop's own window, reached the way a developer reaches it: WebKitGTK's
// remote inspector. A window test starts the desktop with inspectorEnv(port) in its environment
// (the engine then serves its inspector on that loopback port) and evaluates expressions in the
// window's page with pageInWindow(port). Nothing in the desktop is changed for it.
//
//   const port = await freePort();
//   const desktop = await startDesktop({ env: { ...display.env, ...inspectorEnv(port) } });
//   const page = await pageInWindow(port);
//   const hidden = await page.evaluate('document.hidden');
//   page.close();
import { createRequire } from 'node:module';
import net from 'node:net';
import { until } from './harness.mjs';

const require = createRequire(import.meta.url);
// Node 20 has no WebSocket of its own without a flag; playwright-core carries one.
const Socket = globalThis.WebSocket || require('playwright-core/lib/utilsBundle').ws;

export function inspectorEnv(port) {
  return { WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` };
}

// A loopback port that was free a moment ago.
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The first inspectable page the inspector lists, as its socket path.
async function firstTarget(port) {
  const listing = await (await fetch(`http://127.0.0.1:${port}/`)).text();
  const found = /'(\/socket\/\d+\/\d+\/WebPage)'/.exec(listing);
  return found ? found[1] : null;
}

// An expression as an error names it: its first line, shortened.
const brief = (expression) => {
  const line = expression.trim().split('\n')[0];
  return line.length > 80 ? line.slice(0, 77) + '...' : line;
};

// Opens the inspector's connection to the window's page, once the page is listed; evaluate(expression)
// gives the expression's value (returned by value; a thrown error rejects). When the connection
// closes (the desktop has ended), every evaluation still waiting, and every later one, rejects
// with the expression it was given, so a test fails with it instead of waiting out its time limit.
export async function pageInWindow(port, timeoutMs = 60000) {
  const socketPath = await until('the window page in the inspector', async () => {
    try {
      return await firstTarget(port);
    } catch (_) {
      return null;
    }
  }, timeoutMs);
  const socket = new Socket(`ws://127.0.0.1:${port}${socketPath}`);
  let target = null;
  let outerId = 0;
  let innerId = 0;
  const pending = new Map();
  // Closed once the desktop, or its web process, has ended.
  let closed = false;
  socket.onclose = () => {
    closed = true;
    for (const [, waiting] of pending) {
      waiting.reject(new Error(`the inspector connection closed before the page answered ${brief(waiting.expression)}`));
    }
    pending.clear();
  };
  socket.onmessage = (event) => {
    const message = JSON.parse(String(event.data));
    if (message.method === 'Target.targetCreated') target = message.params.targetInfo.targetId;
    if (message.method !== 'Target.dispatchMessageFromTarget') return;
    const inner = JSON.parse(message.params.message);
    const waiting = pending.get(inner.id);
    if (!waiting) return;
    pending.delete(inner.id);
    const { result, wasThrown } = inner.result || {};
    if (inner.error || wasThrown) waiting.reject(new Error('in the page: ' + JSON.stringify(inner.error || result)));
    else waiting.resolve(result && result.value);
  };
  await new Promise((resolve, reject) => {
    socket.onopen = resolve;
    socket.onerror = () => reject(new Error('the inspector refused the connection'));
  });
  await until('the page target', () => target !== null, timeoutMs);
  return {
    evaluate(expression) {
      if (closed) return Promise.reject(new Error(`the inspector connection closed; not evaluated: ${brief(expression)}`));
      const id = ++innerId;
      const message = JSON.stringify({ id, method: 'Runtime.evaluate', params: { expression, returnByValue: true } });
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject, expression });
        socket.send(JSON.stringify({ id: ++outerId, method: 'Target.sendMessageToTarget', params: { targetId: target, message } }));
      });
    },
    close() {
      socket.close();
    },
  };
}
