// The page in headless Chromium: the time from opening the boot link to DOM interactive (the
// navigation's domInteractive: the document parsed; the page's script runs after it, deferred),
// each load in a new browser context of one browser, after two loads to warm up. With an anchor
// URL (the page's own markup and styles without its scripts, served as a static file), the anchor
// is loaded the same way in turn with the page, so both meet the same load.
//
//   node bench/page.mjs BOOT_URL FIGURES [LOADS] [ANCHOR_URL]
//
// Prints the medians and every load, and appends "page_interactive_ms" (and
// "anchor_page_interactive_ms") to FIGURES.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', 'tests', 'e2e', 'package.json'));
const { chromium } = require('playwright-core');

const [bootUrl, figures, loadsText, anchorUrl] = process.argv.slice(2);
const loads = Number(loadsText || 15);
const browser = await chromium.launch({
  executablePath: process.env.VELKIN_CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});

async function interactiveMs(url) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(url, { waitUntil: 'load' });
  const interactive = await page.evaluate(() => performance.getEntriesByType('navigation')[0].domInteractive);
  await context.close();
  return interactive;
}

const times = { page: [], anchor: [] };
for (let i = 0; i < loads + 2; i++) {
  const page = await interactiveMs(bootUrl);
  const anchor = anchorUrl ? await interactiveMs(anchorUrl) : null;
  if (i < 2) continue;
  times.page.push(page);
  if (anchor !== null) times.anchor.push(anchor);
}
await browser.close();

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const load = `load ${os.loadavg()[0].toFixed(1)}`;
const show = (what, values) => console.log(`${what}: median ${median(values).toFixed(0)} ms `
  + `(${[...values].sort((a, b) => a - b).map((t) => t.toFixed(0)).join(', ')} ms over ${loads} loads; ${load})`);
show('page, boot link to DOM interactive (headless Chromium)', times.page);
fs.appendFileSync(figures, `page_interactive_ms\t${median(times.page).toFixed(1)}\n`);
if (times.anchor.length) {
  show('static anchor, to DOM interactive (headless Chromium)', times.anchor);
  fs.appendFileSync(figures, `anchor_page_interactive_ms\t${median(times.anchor).toFixed(1)}\n`);
}
