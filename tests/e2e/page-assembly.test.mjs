// scripts/assemble-page: the served page from its section files, and the build-time check that
// refuses a page script declaring a top-level name twice.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const SOURCE_DIR = process.env.VELKIN_SOURCE_DIR || fileURLToPath(new URL('../..', import.meta.url));
const ASSEMBLER = path.join(SOURCE_DIR, 'scripts', 'assemble-page');
const DOCUMENT = '<html><head><!--@inline-style--></head><body>\n<main><!--@slot:her--></main>\n<!--@inline-script-->\n</body></html>\n';

// Assembles a page from the given files; gives the exit status, the error text and the page.
function assemble(files) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velkin-page-'));
  try {
    const pageDir = path.join(dir, 'page');
    fs.mkdirSync(pageDir);
    for (const [name, text] of Object.entries({ 'document.html': DOCUMENT, ...files })) {
      fs.writeFileSync(path.join(pageDir, name), text);
    }
    const out = path.join(dir, 'out', 'index.html');
    const run = spawnSync('python3', [ASSEMBLER, pageDir, out, '--node', process.execPath], { encoding: 'utf8' });
    return { status: run.status, stderr: run.stderr, page: fs.existsSync(out) ? fs.readFileSync(out, 'utf8') : null };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

test('sections, styles and fragments are assembled in file-name order', () => {
  const { status, stderr, page } = assemble({
    '10-b.js': 'function b() { return a(); }\n',
    '00-a.js': "'use strict';\nfunction a() { return 1; }\n",
    '00-frame.css': 'main { color: red; }\n',
    'her.20-second.html': '<p id="second"></p>\n',
    'her.10-first.html': '<p id="first"></p>\n',
  });
  assert.equal(status, 0, stderr);
  assert.ok(page.indexOf('function a()') < page.indexOf('function b()'));
  assert.match(page, /<style>\n\/\* ---- 00-frame\.css ---- \*\/\nmain \{ color: red; \}\n<\/style>/);
  assert.match(page, /<main><p id="first"><\/p>\n<p id="second"><\/p><\/main>/);
  assert.equal(page.match(/<script>/g).length, 1);
  assert.ok(!page.includes('<!--@'), 'no marker is left');
});

test('a name declared twice at top level across sections fails the build', () => {
  const cases = [
    ['two functions', 'function load() {}\n', 'function load() {}\n', /already been declared/],
    ['function and let', 'function load() {}\n', 'let load = 1;\n', /already been declared/],
    ['two consts', 'const LIMIT = 1;\n', 'const LIMIT = 2;\n', /already been declared/],
    ['a top-level var', 'let ok = 1;\n', 'var load = 1;\n', /top-level var/],
    ['a closing script tag', 'let ok = 1;\n', "const html = '</script>';\n", /closing|<\/script/],
    ['a syntax error', 'let ok = 1;\n', 'function (\n', /does not parse/],
  ];
  for (const [name, first, second, message] of cases) {
    const { status, stderr, page } = assemble({ '00-first.js': first, '50-second.js': second });
    assert.notEqual(status, 0, name);
    assert.match(stderr, message, name);
    assert.equal(page, null, name + ': no page is written');
  }
});

test('a fragment without its slot, or a file of no known kind, fails the build', () => {
  assert.match(assemble({ '00-a.js': 'let a;\n', 'talk.10-x.html': '<p></p>\n' }).stderr, /no <!--@slot:talk-->/);
  assert.match(assemble({ '00-a.js': 'let a;\n', 'notes.txt': 'x' }).stderr, /notes\.txt/);
});
