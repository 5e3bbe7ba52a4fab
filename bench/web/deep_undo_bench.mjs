// `make bench-web`, undo deep in the history of a large drawing: a stored drawing of 100,000 strokes of 50
// points (KORVEL_DEEP_UNDO_STROKES picks another size) is opened and painted in, 200 strokes are drawn over
// it in headless Chromium, and all 200 are undone, one key press at a time. Each undo is timed from the press
// to the end of the next frame, which must show the whole picture (the drawing's last stroke, painted
// last, in sight: a layer being painted in afresh would not show it yet). The SVG export after the undos,
// and again after a reload of what the autosave stored, must equal the one taken right after opening.
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, serveDist, waitForFirstFrame } from '../../e2e/support/browser.mjs';
import { keepMemoryAndLongTasks, storeSeed } from './seeded_drawing.mjs';

const n = Number(process.env.KORVEL_DEEP_UNDO_STROKES || 100000);
const STEPS = 200;
const TARGET_MS = 100;
const timeout = 10 * 60 * 1000;
const dir = mkdtempSync(join(tmpdir(), 'korvel-deep-undo-'));
const { server, url } = await serveDist();
const browser = await launchBrowser(['--js-flags=--max-old-space-size=4096']);
const context = await browser.newContext({ viewport: { width: 1280, height: 820 }, acceptDownloads: true });
const page = await context.newPage();
page.setDefaultTimeout(timeout);
const errors = [];
page.on('pageerror', (e) => errors.push(e.message));
page.on('crash', () => errors.push('the page crashed'));
await page.addInitScript(keepMemoryAndLongTasks);

// Whether the view shows the drawing's marker stroke (red, across the bottom): the whole picture is there.
const markerShown = () => {
  const c = document.querySelector('canvas.krv-canvas');
  const s = c.width / c.getBoundingClientRect().width;
  const [r, g, b] = c.getContext('2d').getImageData(Math.floor(640 * s), Math.floor(790 * s), 1, 1).data;
  return r > 200 && g < 60 && b < 60;
};
await page.addInitScript(`window.__markerShown = ${markerShown.toString()};`);

async function exportSvg(name) {
  const download = page.waitForEvent('download');
  await page.keyboard.press('Control+Shift+S');
  const path = join(dir, name);
  await (await download).saveAs(path);
  const bytes = readFileSync(path);
  rmSync(path);
  return createHash('sha256').update(bytes).digest('hex');
}

async function opened() {
  await waitForFirstFrame(page);
  await page.waitForFunction(() => window.__markerShown(), null, { polling: 50 });
  // Painted in: frames come at their pace again.
  await page.waitForTimeout(500);
}

await page.goto(url);
await waitForFirstFrame(page);
await storeSeed(page, n);
await page.reload();
await opened();
const before = await exportSvg('before.svg');

// Strokes of a few moves each, spread over the drawing, clear of the marker.
let state = 99;
const rand = () => ((state = (Math.imul(state, 1103515245) + 12345) >>> 0) / 2 ** 32);
for (let i = 0; i < STEPS; i++) {
  let x = 100 + rand() * 1000, y = 150 + rand() * 550;
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (let k = 0; k < 6; k++) {
    x += (rand() - 0.3) * 50;
    y += (rand() - 0.5) * 40;
    await page.mouse.move(x, Math.min(720, y));
  }
  await page.mouse.up();
}
await page.waitForTimeout(1500);

// Frame interval of the page as it is now, for the figures as frames.
const interval = await page.evaluate(() => new Promise((resolve) => {
  const starts = [];
  const on = (t) => { starts.push(t); if (starts.length < 31) requestAnimationFrame(on); else {
    const gaps = starts.slice(1).map((v, i) => v - starts[i]).sort((a, b) => a - b);
    resolve(gaps[15]);
  } };
  requestAnimationFrame(on);
}));

const undos = [];
for (let i = 0; i < STEPS; i++) {
  const t0 = await page.evaluate(() => performance.now());
  await page.keyboard.press('Control+z');
  // The first frame after the press has painted once a frame callback has run and the task after it.
  const { t1, whole } = await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(() =>
    resolve({ t1: performance.now(), whole: window.__markerShown() }), 0))));
  undos.push({ ms: t1 - t0, whole });
  await page.waitForTimeout(30);
}
await page.waitForTimeout(1500);
const after = await exportSvg('after.svg');
if (after !== before) throw new Error('the drawing after the undos differs from the one opened: the figures are void');
await page.reload();
await opened();
const stored = await exportSvg('stored.svg');
if (stored !== before) throw new Error('the stored drawing reads back different: the figures are void');
if (errors.length) throw new Error(`page errors: ${errors.join('; ')}`);
await browser.close();
server.close();
rmSync(dir, { recursive: true, force: true });

const ms = (v) => `${Math.round(v)} ms`;
const at = (k) => undos[k - 1].ms;
const sorted = undos.map((u) => u.ms).sort((a, b) => a - b);
const worst = sorted[sorted.length - 1];
const broken = undos.filter((u) => !u.whole).length;
console.log(`\nUndo deep in the history: ${n.toLocaleString('en')} stored strokes and ${STEPS} drawn over them, all undone (headless Chromium)`);
console.log(`  press → frame showing the whole picture: 1st ${ms(at(1))}, 50th ${ms(at(50))}, 100th ${ms(at(100))}, 150th ${ms(at(150))}, 200th ${ms(at(200))}`);
console.log(`  median ${ms(sorted[STEPS >> 1])}, worst ${ms(worst)} (${(worst / interval).toFixed(1)} frames of ${interval.toFixed(1)} ms); over ${TARGET_MS} ms: ${undos.filter((u) => u.ms > TARGET_MS).length}`);
console.log(`  frames after an undo that did not show the whole picture: ${broken}`);
console.log(`  ratio (worst / ${TARGET_MS} ms): ${(worst / TARGET_MS).toFixed(2)}   target <= 1; every undo whole`);
console.log('(the drawing after the undos, and as stored, checked equal to the one opened by its SVG export)');
