// The page in headless Chromium: the time from opening the boot link to DOM interactive (the
// navigation's domInteractive: the document parsed and its inline script run), each load in a new
// browser context of one browser, after two loads to warm up.
//
//   node bench/page.mjs BOOT_URL FIGURES [LOADS]
//
// Prints the median and every load, and appends "page_interactive_ms" to FIGURES.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', 'tests', 'e2e', 'package.json'));
const { chromium } = require('playwright-core');

const [bootUrl, figures, loadsText] = process.argv.slice(2);
const loads = Number(loadsText || 15);
const browser = await chromium.launch({
  executablePath: process.env.VELKIN_CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
const times = [];
for (let i = 0; i < loads + 2; i++) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(bootUrl, { waitUntil: 'load' });
  const interactive = await page.evaluate(() => performance.getEntriesByType('navigation')[0].domInteractive);
  if (i >= 2) times.push(interactive);
  await context.close();
}
await browser.close();
const sorted = [...times].sort((a, b) => a - b);
const median = sorted[Math.floor(sorted.length / 2)];
console.log(`page, boot link to DOM interactive (headless Chromium): median ${median.toFixed(0)} ms `
  + `(${sorted.map((t) => t.toFixed(0)).join(', ')} ms over ${loads} loads)`);
fs.appendFileSync(figures, `page_interactive_ms\t${median.toFixed(1)}\n`);
