// scripts/assemble-page: the served page from its section files and group folders, and the
// build-time checks that refuse a page script declaring a top-level name twice, naming a page
// function no one declares, or using a name a group or a served module keeps to itself.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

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
      fs.mkdirSync(path.dirname(path.join(pageDir, name)), { recursive: true });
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
    'notes/10-b.js': 'function b() { return a(); }\n',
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
    'start/20-start.js': "function start() {\n  callPage('applyTheme', 'dark');\n  awaitPage('loadNotes');\n}\n"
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
    ['a misspelt call', { 'x/50-x.js': "function x() {\n  callPage('applyThem');\n}\n" }, {}, /50-x\.js:2: callPage\('applyThem'\): no section or \/js\/ script declares applyThem/],
    ['a misspelt loader table entry', { 'x/50-x.js': "const X_LOADERS = [\n  'loadNotes',\n  'loadNote',\n];\n" }, {}, /50-x\.js:3: X_LOADERS lists 'loadNote'/],
    ['a misspelt call in a script', {}, { 'world.js': "function loadMap() {\n  return callPage('tidyUpp');\n}\n" }, /\/js\/world\.js:2: callPage\('tidyUpp'\)/],
    ['a script no longer declaring its name', {}, { 'world.js': '// moved\n' }, /20-start\.js:5: FIRST_LOADERS lists 'loadMap'/],
    ['a top-level const is no page function', { '30-theme.js': 'const applyTheme = (id) => id;\n' }, {}, /20-start\.js:2: callPage\('applyTheme'\)/],
    ['a nested function is no page function', { '30-theme.js': 'function themes() {\n  function applyTheme() {}\n}\n' }, {}, /callPage\('applyTheme'\)/],
    ['a spread name', { 'x/50-x.js': "function x(a) {\n  callPage(...a);\n}\n" }, {}, /50-x\.js:2: callPage takes a quoted name or a variable/],
    ['a name built from pieces', { 'x/50-x.js': "function x(a) {\n  awaitPage('load' + a);\n}\n" }, {}, /50-x\.js:2: awaitPage takes a quoted name/],
    ['a loader table holding other text', { 'x/50-x.js': "const X_LOADERS = ['load notes'];\n" }, {}, /X_LOADERS holds 'load notes'/],
  ];
  for (const [name, files, scriptChanges, message] of cases) {
    const { status, stderr, page, script } = assemble({ ...declared, ...files }, { ...scripts, ...scriptChanges });
    assert.notEqual(status, 0, name);
    assert.match(stderr, message, name + ':\n' + stderr);
    assert.equal(page, null, name + ': no page is written');
    assert.equal(script, null, name + ': no script is written');
  }

  // A pending name passes; the list takes comments and blank lines.
  const calling = { ...declared, 'x/50-x.js': "function x() {\n  callPage('openDrawer');\n}\nconst X_LOADERS = ['loadDrawer'];\n" };
  const pending = '# waiting for their features\n\nopenDrawer   # drawers\nloadDrawer   # drawers\n';
  const withPending = assemble({ ...calling, 'pending-names.txt': pending }, scripts);
  assert.equal(withPending.status, 0, withPending.stderr);

  // The list only shrinks: a name that is declared now, or that nothing names, must leave it.
  const stale = [
    ['declared now', { '60-drawer.js': 'function openDrawer() {}\n' }, /pending-names\.txt:3: openDrawer is declared now \(in 60-drawer\.js\)/],
    ['named no more', { 'x/50-x.js': "const X_LOADERS = ['loadDrawer'];\n" }, /pending-names\.txt:3: nothing names openDrawer any more/],
    ['listed twice', { 'pending-names.txt': pending + 'loadDrawer\n' }, /pending-names\.txt:5: loadDrawer is listed twice/],
  ];
  for (const [name, files, message] of stale) {
    const { status, stderr } = assemble({ ...calling, 'pending-names.txt': pending, ...files }, scripts);
    assert.notEqual(status, 0, name);
    assert.match(stderr, message, name + ':\n' + stderr);
  }
});

// Runs an assembled page script in a fresh context standing in for the window; gives the window.
function runPage(script) {
  const window = { log: [] };
  window.window = window;
  vm.runInNewContext(script, vm.createContext(window));
  return window;
}

test('a group runs as one closure in its place and offers only what it puts on window', () => {
  const { status, stderr, page, script } = assemble({
    '00-shell.js': "'use strict';\nlog.push('shell');\n",
    'notes/40-notes-list.js': "let shown = 0;\nfunction showNotes() { shown += 1; return shown; }\nlog.push('notes list');\n",
    'notes/41-notes-edit.js': 'window.showNotes = showNotes;\nwindow.notesShown = () => shown;\nlog.push(\'notes edit\');\n',
    'notes/40-notes.css': '.notes { color: red; }\n',
    'notes/her.40-notes.html': '<p id="notes"></p>\n',
    '30-talk.js': "log.push('talk');\n",
    '50-world.js': "log.push('world');\nfunction openWorld() { return showNotes() + notesShown(); }\n",
    'her.20-first.html': '<p id="first"></p>\n',
  });
  assert.equal(status, 0, stderr);
  assert.match(page, /<main><p id="first"><\/p>\n<p id="notes"><\/p><\/main>/);
  assert.match(page, /\/\* ---- notes\/40-notes\.css ---- \*\/\n\.notes/);
  const window = runPage(script);
  assert.deepEqual(window.log, ['shell', 'talk', 'notes list', 'notes edit', 'world']);
  assert.equal(window.openWorld(), 2, 'the offered function and the group\'s variable behind it');
  assert.equal(window.shown, undefined, 'a group\'s variable stays inside its closure');
});

test('a group in several runs runs each statement in its own place, in one scope', () => {
  const files = {
    '00-shell.js': "'use strict';\nlog.push('shell');\n",
    'talk/30-talk.js': "let sent = 0;\nfunction send() { sent += 1; return pending(); }\nwindow.send = send;\n"
      + "log.push('talk 30');\n",
    '40-settings.js': "const settingsReady = true;\nlog.push('settings 40');\n",
    // a later run's initializer that reads a name the section between the runs declares
    'talk/44-talk-cards.js': "const CARDS = settingsReady ? ['card'] : [];\nfunction pending() { return CARDS.length + sent; }\n"
      + "log.push('talk 44');\n",
    '46-world.js': "log.push('world 46');\n",
    'talk/48-talk-context.js': "log.push('talk 48 sends ' + send());\n",
    '50-town.js': "log.push('town 50');\nfunction openTown() { return send(); }\n",
  };
  const { status, stderr, script } = assemble(files);
  assert.equal(status, 0, stderr);
  const window = runPage(script);
  assert.deepEqual(window.log,
    ['shell', 'talk 30', 'settings 40', 'talk 44', 'world 46', 'talk 48 sends 2', 'town 50']);
  assert.equal(window.openTown(), 3, 'the offered function, a later run\'s const and the group\'s variable');
  assert.equal(window.sent, undefined, 'a group\'s variable stays inside its closure');
  assert.equal(window.CARDS, undefined, 'so does a later run\'s const');

  // With every section outside the kit in a group, the group's handle is no global name either.
  const groupedFiles = {
    ...files,
    'settings/40-settings.js': "const settingsReady = true;\nwindow.settingsReady = settingsReady;\nlog.push('settings 40');\n",
    'world/46-world.js': "log.push('world 46');\n",
    'town/50-town.js': "log.push('town 50');\nwindow.openTown = () => send();\n",
  };
  for (const name of ['40-settings.js', '46-world.js', '50-town.js']) delete groupedFiles[name];
  const grouped = assemble(groupedFiles);
  assert.equal(grouped.status, 0, grouped.stderr);
  const groupedWindow = runPage(grouped.script);
  assert.deepEqual(groupedWindow.log,
    ['shell', 'talk 30', 'settings 40', 'talk 44', 'world 46', 'talk 48 sends 2', 'town 50']);
  assert.equal(groupedWindow.openTown(), 3);
  assert.equal(vm.runInContext('typeof group$talk', groupedWindow), 'undefined');

  // A section between the runs is outside the group: a use of the group's own name still fails.
  const between = assemble({ ...files, '46-world.js': "log.push('world 46');\nfunction world() {\n  return pending();\n}\n" });
  assert.notEqual(between.status, 0);
  assert.match(between.stderr, /46-world\.js:3: uses pending, which group talk keeps to itself \(talk\/44-talk-cards\.js\)/);
});

test('two files of one name, or one name declared in a group and at top level, fail the build', () => {
  const twice = assemble({ 'notes/40-a.js': 'let a;\n', 'talk/40-a.js': 'let b;\n' });
  assert.match(twice.stderr, /40-a\.js and notes\/40-a\.js share a name/);
  const declaredTwice = assemble({ 'notes/40-a.js': 'function load() {}\n', '50-b.js': 'function load() {}\n' });
  assert.match(declaredTwice.stderr, /already been declared/);
  const acrossRuns = assemble({ 'notes/40-a.js': 'let a;\n', '45-b.js': 'let b;\n', 'notes/50-c.js': 'function a() {}\n' });
  assert.match(acrossRuns.stderr, /already been declared/);
});

// A served module: its closure keeps its names; it offers tune on window.
const RADIO = "// radio.js\n(() => {\n'use strict';\nconst RADIO_WAVE = 2;\nfunction esc(text) { return text; }\n"
  + 'function renderRadio() { return esc(RADIO_WAVE); }\nfunction tune() { return renderRadio(); }\nwindow.tune = tune;\n})();\n';

test('a use of a name a group or a module keeps to itself fails the build with its file and line', () => {
  const notes = {
    '00-shell.js': SHELL,
    'notes/40-notes.js': "let shown = 0;\nconst NOTE_LIMIT = 3;\nfunction showNotes(list) { shown = list.length; }\n"
      + "window.loadNotes = () => showNotes([]);\n",
  };
  // What a group's name may share with code outside it: a word in a text, a property, a key, a
  // method, a parameter or a variable of the same name.
  const passing = assemble({
    ...notes,
    '50-world.js': "function world(shown, other) {\n  const text = 'shown ' + `${other.shown}`;\n"
      + '  return { shown, NOTE_LIMIT: 1, showNotes() { return text; } };\n}\n'
      + 'function loadWorld() { return loadNotes(); }\n'
      + "function list() { const showNotes = [];\n  return showNotes; }\n"
      + "function esc(text) { return String(text); }\nfunction play() { return tune() + esc(1); }\n",
  }, {
    'phone.js': "window.onload = () => window.loadNotes();\n// showNotes\n",
    // a module's name that the page declares as well, or that the module offers
    'radio.js': RADIO,
  });
  assert.equal(passing.status, 0, passing.stderr);

  const cases = [
    ['a call from a section', { '50-world.js': "function world() {\n  showNotes([]);\n}\n" }, {},
      /50-world\.js:2: uses showNotes, which group notes keeps to itself \(notes\/40-notes\.js\)/],
    ['a typeof guard', { '50-world.js': "function world() {\n  return typeof shown !== 'undefined' && shown;\n}\n" }, {},
      /50-world\.js:2: uses shown, which group notes/],
    ['a write', { '50-world.js': 'function world() {\n  shown = 0;\n}\n' }, {}, /50-world\.js:2: uses shown/],
    ['a use by another group', { 'world/50-world.js': 'const LIMIT = 2 * NOTE_LIMIT;\n' }, {},
      /world\/50-world\.js:1: uses NOTE_LIMIT, which group notes/],
    ['a use in a template', { '50-world.js': 'function world() {\n  return `${shown} notes`;\n}\n' }, {},
      /50-world\.js:2: uses shown/],
    ['a use by a script', {}, { 'phone.js': "window.onload = () => {\n  showNotes([]);\n};\n" },
      /\/js\/phone\.js:2: uses showNotes/],
    ['a page use of a module\'s own name', { '50-world.js': "function world() {\n  renderRadio();\n}\n" }, { 'radio.js': RADIO },
      /50-world\.js:2: uses renderRadio, which module \/js\/radio\.js keeps to itself \(\/js\/radio\.js\)/],
    ['a use by another module', {}, { 'radio.js': RADIO, 'phone.js': "(function phone() {\n  'use strict';\n  const dial = () => renderRadio();\n})();\n" },
      /\/js\/phone\.js:3: uses renderRadio, which module \/js\/radio\.js/],
    ['a group\'s use of a module\'s own name', { 'world/50-world.js': 'const WAVE = RADIO_WAVE;\n' }, { 'radio.js': RADIO },
      /world\/50-world\.js:1: uses RADIO_WAVE, which module \/js\/radio\.js/],
    ['a group\'s function named as a page function', { '50-world.js': "function world() {\n  callPage('showNotes');\n}\n" }, {},
      /50-world\.js:2: callPage\('showNotes'\): no section or \/js\/ script declares showNotes/],
  ];
  for (const [name, files, scripts, message] of cases) {
    const { status, stderr, page } = assemble({ ...notes, ...files }, scripts);
    assert.notEqual(status, 0, name);
    assert.match(stderr, message, name + ':\n' + stderr);
    assert.equal(page, null, name + ': no page is written');
  }
});

// A kit like the page's: helpers, a const, a counter it keeps to itself, and the page state in an
// object that every user writes and reads through the kit.
const KIT = {
  '00-shell.js': SHELL,
  '02-text.js': "function esc(text) { return '<' + text + '>'; }\nconst LIMIT = 2;\nlet made = 0;\n"
    + 'function make() { made += 1; return made; }\n',
  '04-page-state.js': "const pageView = { curPage: 'her' };\n",
};
const RADIO_BINDING = "(() => {\n  'use strict';\n  const { esc } = VelkinKit;\n  window.tune = () => esc('wave');\n})();\n";

test('the kit runs first in one closure offering one frozen namespace, and each group binds the kit names it uses', () => {
  const { status, stderr, script } = assemble({
    ...KIT,
    'notes/40-notes.js': "function showNote(text) {\n  pageView.curPage = 'notes';\n  return esc(text) + make();\n}\n"
      + 'window.showNote = showNote;\n',
    'talk/30-talk.js': 'window.talkLimit = () => LIMIT;\n',
    '50-world.js': "function openWorld() { return showNote('a') + showNote('b'); }\n",
  }, { 'radio.js': RADIO_BINDING });
  assert.equal(status, 0, stderr);
  assert.match(script, /\/\* ==== group notes ==== \*\/\n\(\(\) => \{\n'use strict';\nconst \{ esc, make, pageView \} = VelkinKit;\n/);
  assert.match(script, /\/\* ==== group talk ==== \*\/\n\(\(\) => \{\n'use strict';\nconst \{ LIMIT \} = VelkinKit;\n/);
  const window = runPage(script);
  assert.ok(Object.isFrozen(window.VelkinKit));
  assert.deepEqual(Object.keys(window.VelkinKit), ['LIMIT', 'awaitPage', 'callPage', 'esc', 'make', 'pageFn', 'pageView'],
    'every function and const of the kit, and not the variable it keeps');
  for (const name of ['esc', 'LIMIT', 'made', 'make', 'pageView', 'pageFn']) {
    assert.equal(window[name], undefined, name + ' is no global name');
  }
  assert.equal(window.openWorld(), '<a>1<b>2');
  assert.equal(window.talkLimit(), 2);
  assert.equal(window.VelkinKit.pageView.curPage, 'notes', 'what a group writes, every user of the kit reads');
});

test('a use of a kit name the kit does not offer, or a group\'s own declaration of a kit name it uses, fails the build with its file and line', () => {
  const radio = (body) => `(() => {\n${body}\n})();\n`;
  const cases = [
    ['a group reading the kit\'s variable', { 'notes/40-notes.js': 'function count() {\n  return made;\n}\n' }, {},
      /notes\/40-notes\.js:2: uses made, which the kit keeps to itself \(02-text\.js\)/],
    ['a group writing it', { 'notes/40-notes.js': 'function reset() {\n  made = 0;\n}\n' }, {}, /notes\/40-notes\.js:2: uses made/],
    ['a script reading it', {}, { 'radio.js': radio('  window.tune = () => made;') }, /\/js\/radio\.js:2: uses made, which the kit/],
    ['a group\'s variable named as a kit name', { 'notes/40-notes.js': "function show(list) {\n  const esc = list.join();\n  return esc;\n}\n" }, {},
      /notes\/40-notes\.js:2: declares esc, a name of the kit \(02-text\.js\) that group notes uses/],
    ['a group\'s parameter named as one', { 'notes/40-notes.js': 'function show(a, LIMIT) { return a + LIMIT; }\n' }, {},
      /notes\/40-notes\.js:1: declares LIMIT/],
    ['a top-level section outside the kit using it', { '50-world.js': "function world() {\n  return esc('x');\n}\n" }, {},
      /50-world\.js:2: uses esc of the kit outside a group/],
    ['a group section ranked among the kit\'s', { 'notes/01-notes.js': 'let a;\n' }, {}, /the kit's sections .* must run first/],
    ['a script using the kit without binding it', {}, { 'radio.js': radio("  window.tune = () => esc('wave');") },
      /\/js\/radio\.js:1: uses kit names without binding them: `const \{ esc \} = VelkinKit;`/],
    ['a script binding a name it does not use', {}, { 'radio.js': radio("  const { LIMIT, esc } = VelkinKit;\n  window.tune = () => esc('wave');") },
      /\/js\/radio\.js:2: the kit names it uses, sorted, are `const \{ esc \} = VelkinKit;`/],
    ['a script binding a name the kit keeps', {}, { 'radio.js': radio('  const { esc, made } = VelkinKit;\n  window.tune = () => esc(made);') },
      /\/js\/radio\.js:2: .*\(made: no name the kit offers\)/],
    ['a script binding twice', {}, { 'radio.js': radio("  const { esc } = VelkinKit;\n  const { esc } = VelkinKit;\n  window.tune = () => esc('wave');") },
      /\/js\/radio\.js:3: binds kit names a second time/],
  ];
  for (const [name, files, scripts, message] of cases) {
    const { status, stderr, page } = assemble({ ...KIT, ...files }, { 'radio.js': RADIO_BINDING, ...scripts });
    assert.notEqual(status, 0, name);
    assert.match(stderr, message, name + ':\n' + stderr);
    assert.equal(page, null, name + ': no page is written');
  }
});

test('a joined script\'s closure starts by binding the kit names its files use', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velkin-joined-'));
  try {
    const files = {
      'page/02-text.js': KIT['02-text.js'],
      'js/stage.js': '// the stage\n',
      'js/stage/10-draw.js': "function draw() { return esc('room') + LIMIT; }\n",
      // a parameter named as a kit name is this file's own, not the other files'; a name the kit
      // keeps is no kit name; a name the closure declares at its top is the script's own
      'js/stage/20-size.js': 'function size(LIMIT, made) { return LIMIT + made + make(); }\nfunction make() { return 1; }\n',
    };
    for (const [name, text] of Object.entries(files)) {
      fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
      fs.writeFileSync(path.join(dir, name), text);
    }
    const run = spawnSync('python3', [path.join(SOURCE_DIR, 'scripts', 'assemble-joined'), 'js', path.join(dir, 'js'),
      path.join(dir, 'out'), '--kit', path.join(dir, 'page')], { encoding: 'utf8' });
    assert.equal(run.status, 0, run.stderr);
    assert.match(fs.readFileSync(path.join(dir, 'out', 'stage.js'), 'utf8'),
      /^\/\/ the stage\n\(\(\) => \{\n'use strict';\nconst \{ LIMIT, esc \} = VelkinKit;\n\/\/ ---- 10-draw\.js ----/);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
