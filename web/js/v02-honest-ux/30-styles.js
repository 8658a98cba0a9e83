// The module's one style sheet. The wave-B panels reuse its v02-hux-* classes, so they stay
// stable; colours come from the page theme's variables, so every theme carries them.

const STYLE_TEXT = `
.v02-hux-panel { display: grid; gap: 12px; }
.v02-hux-card { background: var(--card); color: var(--fg); border: 1px solid var(--line);
  border-radius: var(--radius-sm, 10px); padding: 12px 14px; display: grid; gap: 8px; }
.v02-hux-head { display: flex; align-items: center; justify-content: space-between; gap: 8px; flex-wrap: wrap; }
.v02-hux-title { font-weight: 600; font-size: 14px; color: var(--fg); }
.v02-hux-sub { font-size: 12px; color: var(--muted); }
.v02-hux-rows { display: grid; gap: 6px; }
.v02-hux-row { display: flex; align-items: center; justify-content: space-between; gap: 8px; flex-wrap: wrap;
  background: var(--row-bg); border-radius: 8px; padding: 7px 10px; font-size: 13px; color: var(--fg-2); }
.v02-hux-row:hover { background: var(--row-hover); }
.v02-hux-row-main { display: grid; gap: 2px; min-width: 0; flex: 1 1 12em; }
.v02-hux-row-title { color: var(--fg); overflow-wrap: anywhere; }
.v02-hux-row-meta { font-size: 12px; color: var(--muted); overflow-wrap: anywhere; }
.v02-hux-actions { display: flex; gap: 6px; flex-wrap: wrap; align-items: center; }
.v02-hux-pill { display: inline-flex; align-items: center; gap: 4px; padding: 2px 9px; border-radius: 999px;
  font-size: 12px; line-height: 18px; background: var(--accent-soft); color: var(--accent);
  border: 1px solid var(--accent-line); white-space: nowrap; }
.v02-hux-pill.is-warn { background: var(--amber-soft); color: var(--amber); border-color: transparent; }
.v02-hux-pill.is-ok { background: var(--green-soft); color: var(--green); border-color: transparent; }
.v02-hux-pill.is-muted { background: var(--seg-bg); color: var(--muted); border-color: transparent; }
.v02-hux-strip { display: flex; align-items: center; gap: 6px; flex-wrap: wrap; }
.v02-hux-input, .v02-hux-select { background: var(--inp); color: var(--fg); border: 1px solid var(--line-2);
  border-radius: 8px; padding: 5px 8px; font: inherit; font-size: 13px; min-width: 0; }
.v02-hux-input { flex: 1 1 10em; }
.v02-hux-input:focus, .v02-hux-select:focus { outline: none; border-color: var(--accent); }
.v02-hux-btn { background: var(--accent); color: var(--accent-fg); border: 1px solid transparent;
  border-radius: 8px; padding: 5px 11px; font: inherit; font-size: 12px; cursor: pointer; }
.v02-hux-btn.is-ghost { background: transparent; color: var(--accent); border-color: var(--accent-line); }
.v02-hux-btn:disabled { opacity: .55; cursor: default; }
.v02-hux-form { display: flex; gap: 6px; flex-wrap: wrap; align-items: center; }
.v02-hux-empty { font-size: 12px; color: var(--muted); padding: 4px 2px; }
.v02-hux-note { font-size: 12px; color: var(--muted); }
.v02-hux-bar { position: relative; height: 6px; border-radius: 3px; background: var(--seg-bg); overflow: hidden; flex: 1 1 8em; }
.v02-hux-bar > span { position: absolute; inset: 0 auto 0 0; background: var(--accent); border-radius: 3px; }
.v02-hux-chatless-note { display: none; }
body.${CHATLESS_BODY_CLASS} .mrow,
body.${CHATLESS_BODY_CLASS} .chat-bubble,
body.${CHATLESS_BODY_CLASS} [data-role="chat-bubble"] { display: none !important; }
body.${CHATLESS_BODY_CLASS} .v02-hux-chatless-note { display: block; }
`;

function injectStyles() {
  if (document.getElementById(STYLE_ID)) return;
  const style = document.createElement('style');
  style.id = STYLE_ID;
  style.textContent = STYLE_TEXT;
  (document.head || document.documentElement).appendChild(style);
}
