// scripts/assemble-page: the served page from its section files, and the build-time checks that
// refuse a page script declaring a top-level name twice or naming a page function no one declares.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const SOURCE_DIR = process.env.VELKIN_SOURCE_DIR || fileURLToPath(new URL('../..', import.meta.url));
const ASSEMBLER = path.join(SOURCE_DIR, 'scripts', 'assemble-page');
const DOCUMENT = '<html><head><!--@inline-style--></head><body>\n<main><!--@slot:her--></main>\n<!--@page-script-->\n</body></html>\n';

// Assembles a page from the given files of page/ and of the scripts folder js/ beside it; gives
// the exit status, the error text, the page and its script.
function assemble(files, scripts = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velkin-page-'));
  try {
    const pageDir = path.join(dir, 'page');
    fs.mkdirSync(pageDir);
    for (const [name, text] of Object.entries({ 'document.html': DOCUMENT, ...files })) {
      fs.writeFileSync(path.join(pageDir, name), text);
    }
    for (const [name, text] of Object.entries(scripts)) {
      const file = path.join(dir, 'js', name);
      fs.mkdirSync(path.dirname(file), { recursive: true });
      fs.writeFileSync(file, text);
    }
    const out = path.join(dir, 'out', 'index.html');
    const scriptOut = path.join(dir, 'out', 'js', 'page.js');
    const run = spawnSync('python3', [ASSEMBLER, pageDir, out, '--script-out', scriptOut, '--node', process.execPath],
      { encoding: 'utf8' });
    const written = (file) => (fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : null);
    return { status: run.status, stderr: run.stderr, page: written(out), script: written(scriptOut) };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

test('sections, styles and fragments are assembled in file-name order', () => {
  const { status, stderr, page, script } = assemble({
    '10-b.js': 'function b() { return a(); }\n',
    '00-a.js': "'use strict';\nfunction a() { return 1; }\n",
    '00-frame.css': 'main { color: red; }\n',
    'her.20-second.html': '<p id="second"></p>\n',
    'her.10-first.html': '<p id="first"></p>\n',
  });
  assert.equal(status, 0, stderr);
  assert.ok(script.indexOf('function a()') < script.indexOf('function b()'));
  assert.match(page, /<style>\n\/\* ---- 00-frame\.css ---- \*\/\nmain \{ color: red; \}\n<\/style>/);
  assert.match(page, /<main><p id="first"><\/p>\n<p id="second"><\/p><\/main>/);
  // The script is its own file, run once the markup is parsed and drawn with it.
  assert.deepEqual(page.match(/<script\b[^>]*>/g), ['<script defer blocking="render" src="/js/page.js">']);
  assert.ok(!page.includes('function a()'));
  assert.ok(!page.includes('<!--@'), 'no marker is left');
});

test('a name declared twice at top level across sections fails the build', () => {
  const cases = [
    ['two functions', 'function load() {}\n', 'function load() {}\n', /already been declared/],
    ['function and let', 'function load() {}\n', 'let load = 1;\n', /already been declared/],
    ['two consts', 'const LIMIT = 1;\n', 'const LIMIT = 2;\n', /already been declared/],
    ['a top-level var', 'let ok = 1;\n', 'var load = 1;\n', /top-level var/],
    ['a syntax error', 'let ok = 1;\n', 'function (\n', /does not parse/],
  ];
  for (const [name, first, second, message] of cases) {
    const { status, stderr, page, script } = assemble({ '00-first.js': first, '50-second.js': second });
    assert.notEqual(status, 0, name);
    assert.match(stderr, message, name);
    assert.equal(page, null, name + ': no page is written');
    assert.equal(script, null, name + ': no script is written');
  }
});

test('a fragment without its slot, or a file of no known kind, fails the build', () => {
  assert.match(assemble({ '00-a.js': 'let a;\n', 'talk.10-x.html': '<p></p>\n' }).stderr, /no <!--@slot:talk-->/);
  assert.match(assemble({ '00-a.js': 'let a;\n', 'notes.txt': 'x' }).stderr, /notes\.txt/);
});

// A shell like the page's own: the three ways of calling a page function by name.
const SHELL = "'use strict';\nfunction pageFn(name) { return window[name]; }\n"
  + 'function callPage(name, ...args) { const fn = pageFn(name); return fn && fn(...args); }\n'
  + 'function awaitPage(name, ...args) { return Promise.resolve(callPage(name, ...args)); }\n';

test('a page function name that no section or script declares fails the build, unless it is pending', () => {
  const declared = {
    '00-shell.js': SHELL,
    '20-start.js': "function start() {\n  callPage('applyTheme', 'dark');\n  awaitPage('loadNotes');\n}\n"
      + "const FIRST_LOADERS = { map: 'loadMap', ev: 'loadEvidence' };\n"
      + "function firstLoads(sec) {\n  const name = FIRST_LOADERS[sec];\n  if (name) awaitPage(name);\n  return pageFn('tidyUp');\n}\n",
    '30-theme.js': 'async function applyTheme(id) { return id; }\n',
    '40-notes.js': "(function () {\n  window.loadNotes = () => 1;\n  window['tidyUp'] = () => 2;\n})();\n",
  };
  const scripts = { 'world.js': 'function loadMap() {}\n', 'room-stage/evidence.js': 'window.loadEvidence = function () {};\n' };
  const passing = assemble(declared, scripts);
  assert.equal(passing.status, 0, passing.stderr);

  // Each case changes the page above; the build fails with the file, the line and the name.
  const cases = [
    ['a misspelt call', { '50-x.js': "function x() {\n  callPage('applyThem');\n}\n" }, {}, /50-x\.js:2: callPage\('applyThem'\): no section or \/js\/ script declares applyThem/],
    ['a misspelt loader table entry', { '50-x.js': "const X_LOADERS = [\n  'loadNotes',\n  'loadNote',\n];\n" }, {}, /50-x\.js:3: X_LOADERS lists 'loadNote'/],
    ['a misspelt call in a script', {}, { 'world.js': "function loadMap() {\n  return callPage('tidyUpp');\n}\n" }, /\/js\/world\.js:2: callPage\('tidyUpp'\)/],
    ['a script no longer declaring its name', {}, { 'world.js': '// moved\n' }, /20-start\.js:5: FIRST_LOADERS lists 'loadMap'/],
    ['a top-level const is no page function', { '30-theme.js': 'const applyTheme = (id) => id;\n' }, {}, /20-start\.js:2: callPage\('applyTheme'\)/],
    ['a nested function is no page function', { '30-theme.js': 'function themes() {\n  function applyTheme() {}\n}\n' }, {}, /callPage\('applyTheme'\)/],
    ['a spread name', { '50-x.js': "function x(a) {\n  callPage(...a);\n}\n" }, {}, /50-x\.js:2: callPage takes a quoted name or a variable/],
    ['a name built from pieces', { '50-x.js': "function x(a) {\n  awaitPage('load' + a);\n}\n" }, {}, /50-x\.js:2: awaitPage takes a quoted name/],
    ['a loader table holding other text', { '50-x.js': "const X_LOADERS = ['load notes'];\n" }, {}, /X_LOADERS holds 'load notes'/],
  ];
  for (const [name, files, scriptChanges, message] of cases) {
    const { status, stderr, page, script } = assemble({ ...declared, ...files }, { ...scripts, ...scriptChanges });
    assert.notEqual(status, 0, name);
    assert.match(stderr, message, name + ':\n' + stderr);
    assert.equal(page, null, name + ': no page is written');
    assert.equal(script, null, name + ': no script is written');
  }

  // A pending name passes; the list takes comments and blank lines.
  const calling = { ...declared, '50-x.js': "function x() {\n  callPage('openDrawer');\n}\nconst X_LOADERS = ['loadDrawer'];\n" };
  const pending = '# waiting for their features\n\nopenDrawer   # drawers\nloadDrawer   # drawers\n';
  const withPending = assemble({ ...calling, 'pending-names.txt': pending }, scripts);
  assert.equal(withPending.status, 0, withPending.stderr);

  // The list only shrinks: a name that is declared now, or that nothing names, must leave it.
  const stale = [
    ['declared now', { '60-drawer.js': 'function openDrawer() {}\n' }, /pending-names\.txt:3: openDrawer is declared now \(in 60-drawer\.js\)/],
    ['named no more', { '50-x.js': "const X_LOADERS = ['loadDrawer'];\n" }, /pending-names\.txt:3: nothing names openDrawer any more/],
    ['listed twice', { 'pending-names.txt': pending + 'loadDrawer\n' }, /pending-names\.txt:5: loadDrawer is listed twice/],
  ];
  for (const [name, files, message] of stale) {
    const { status, stderr } = assemble({ ...calling, 'pending-names.txt': pending, ...files }, scripts);
    assert.notEqual(status, 0, name);
    assert.match(stderr, message, name + ':\n' + stderr);
  }
});
