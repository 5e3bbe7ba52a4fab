// `make bench-web`, scale: drawings of 1,000, 10,000 and 100,000 strokes of 50 points, as the page meets them
// in headless Chromium. For each size: open → the first frame showing the whole drawing, the longest task
// while opening, a stroke drawn while the drawing still paints in (the pen's first move → the end of the first frame showing it, as a
// share of a frame interval measured meanwhile), one
// stroke's commit, its autosave, Undo of that stroke and of four more before it (each: the press → the next
// frame showing the whole picture without it), the autosave after them, and the WebAssembly memory. The drawing is written in the form the program itself stores, and its SVG export after the undo,
// and again after a reload of what the autosave stored, must equal the one taken right after opening, so a
// fast figure of a damaged drawing fails the run. KORVEL_SCALE_SIZES=1000,10000 picks the sizes.
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, serveDist, waitForFirstFrame } from '../../e2e/support/browser.mjs';
import { penToInk, watchFirstInk } from './ink_probe.mjs';
import { keepMemoryAndLongTasks, storeSeed } from './seeded_drawing.mjs';

const sizes = (process.env.KORVEL_SCALE_SIZES || '1000,10000,100000').split(',').map(Number);
const dir = mkdtempSync(join(tmpdir(), 'korvel-scale-'));
const { server, url } = await serveDist();
const browser = await launchBrowser(['--js-flags=--max-old-space-size=4096']);

// Runs in the page before its scripts (after keepMemoryAndLongTasks): the time of the first frame whose view
// shows the marker stroke (painted last, so the whole drawing is on the view).
function watchMarker() {
  const watch = () => {
    const c = document.querySelector('canvas.krv-canvas');
    if (c && c.width > 2) {
      const s = c.width / c.getBoundingClientRect().width;
      if (window.__inkedAt === undefined) {
        // The first frame with any of the drawing: a dark pixel along the middle row.
        const row = c.getContext('2d').getImageData(0, Math.floor(c.height / 2), c.width, 1).data;
        for (let i = 0; i < row.length; i += 4) {
          if (row[i] < 200 && row[i + 3] === 255) {
            window.__inkedAt = performance.now();
            break;
          }
        }
      }
      const [r, g, b] = c.getContext('2d', { willReadFrequently: false }).getImageData(Math.floor(640 * s), Math.floor(790 * s), 1, 1).data;
      if (r > 200 && g < 60 && b < 60) {
        window.__shownAt = performance.now();
        return;
      }
    }
    requestAnimationFrame(watch);
  };
  requestAnimationFrame(watch);
}

const longestSince = (page, from) =>
  page.evaluate((t) => Math.max(0, ...window.__longTasks.filter((e) => e.start >= t).map((e) => e.duration)), from);
const pageNow = (page) => page.evaluate(() => performance.now());
const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

async function waitShown(page, timeout) {
  await page.waitForFunction(() => window.__shownAt !== undefined, null, { timeout, polling: 50 });
  return page.evaluate(() => window.__shownAt);
}

async function exportSvg(page, name) {
  const download = page.waitForEvent('download', { timeout: 600000 });
  await page.keyboard.press('Control+Shift+S');
  const path = join(dir, name);
  await (await download).saveAs(path);
  const bytes = readFileSync(path);
  rmSync(path);
  return { hash: createHash('sha256').update(bytes).digest('hex'), bytes: bytes.length };
}

async function stroke(page, y) {
  await page.mouse.move(200, y);
  await page.mouse.down();
  for (let x = 220; x <= 600; x += 20) await page.mouse.move(x, y + Math.sin(x / 40) * 20);
  await page.mouse.up();
}

// The autosave runs 400 ms after a change; its task is the longest one from then until the write is done.
async function autosaveTask(page, changedAt) {
  await page.waitForTimeout(1500);
  await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
  return longestSince(page, changedAt + 300);
}

const timeout = 10 * 60 * 1000;
const rows = [];
for (const n of sizes) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 }, acceptDownloads: true });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('crash', () => errors.push('the page crashed'));
  if (process.env.KORVEL_SCALE_VERBOSE) page.on('console', (m) => console.error(`${n}: page: ${m.text()}`));
  const step = (what) => { if (process.env.KORVEL_SCALE_VERBOSE) console.error(`${n}: ${what} (${errors.join('; ')})`); };
  page.setDefaultTimeout(timeout);
  await page.addInitScript(keepMemoryAndLongTasks);
  await page.addInitScript(watchMarker);
  await page.addInitScript(watchFirstInk);
  await page.goto(url);
  await waitForFirstFrame(page);
  step('storing');
  await storeSeed(page, n);
  step('opening');
  // The measured opening, and a stroke drawn as soon as the drawing begins to show, while it paints in:
  // from the pen's first move to the end of the first frame whose view shows it (in its green ink), and how
  // many frames began in between: the first frame after the pen moved is the one to show it.
  await page.reload();
  await page.waitForFunction(() => window.__inkedAt !== undefined, null, { timeout, polling: 10 });
  let penShown = null;
  if (await page.evaluate(() => window.__shownAt === undefined)) {
    penShown = await penToInk(page, [215, 451], [200, 450], [[230, 452], [260, 450]]);
    penShown.painting = await page.evaluate(() => window.__shownAt === undefined || window.__shownAt > window.__inkProbe.shownAt);
  }
  const shownAt = await waitShown(page, timeout);
  // The stroke drawn while painting in is taken back, so the drawing is the one stored.
  if (penShown) {
    await page.keyboard.press('Control+z');
    await frames(page);
  }
  const inkedAt = await page.evaluate(() => window.__inkedAt);
  await frames(page);
  const openTask = await longestSince(page, 0);
  const memory = await page.evaluate(() => window.__korvelMemory?.buffer.byteLength ?? 0);
  step(`opened: first ink at ${Math.round(inkedAt)} ms, whole at ${Math.round(shownAt)} ms; long tasks (start+duration): ` +
    (await page.evaluate(() => window.__longTasks.map((t) => `${Math.round(t.start)}+${Math.round(t.duration)}`).join(' '))));
  step('exporting');
  const before = await exportSvg(page, 'before.svg');
  const exportMemory = await page.evaluate(() => window.__korvelMemory?.buffer.byteLength ?? 0);
  step('drawing');

  // Four strokes, then one more with its commit and autosave measured; then five undos, each from the key
  // press to the first frame after it (the view then shows the whole picture: the layer is repaired before
  // that frame paints), each after the autosave of the one before has run (its slices would delay the
  // frame: that is the autosave's cost, measured apart), and the autosave after the last.
  for (let i = 0; i < 4; i++) await stroke(page, 200 + 40 * i);
  let from = await pageNow(page);
  await stroke(page, 300);
  await frames(page);
  const commitTask = await longestSince(page, from);
  const saveTask = await autosaveTask(page, await pageNow(page));
  const undos = [];
  for (let i = 0; i < 5; i++) {
    if (i > 0) await autosaveTask(page, await pageNow(page));
    from = await pageNow(page);
    const t0 = await pageNow(page);
    await page.keyboard.press('Control+z');
    // The first frame after the press has painted once a frame callback has run and the task after it.
    const t1 = await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0))));
    undos.push({ frame: t1 - t0, task: await longestSince(page, from) });
  }
  const undoTask = undos[0].task, undoFrame = undos[0].frame;
  const laterUndoTask = Math.max(...undos.slice(1).map((u) => u.task));
  const laterUndoFrame = Math.max(...undos.slice(1).map((u) => u.frame));
  const undoSaveTask = await autosaveTask(page, from);
  step('exporting');
  const after = await exportSvg(page, 'after.svg');
  if (after.hash !== before.hash) throw new Error(`${n} strokes: the drawing after the undo differs from the one opened: the figures are void`);
  // What the autosave stored reads back as the same drawing.
  step('reopening');
  await page.reload();
  await waitShown(page, timeout);
  const stored = await exportSvg(page, 'stored.svg');
  if (stored.hash !== before.hash) throw new Error(`${n} strokes: the stored drawing reads back different: the figures are void`);
  if (errors.length) throw new Error(`${n} strokes: page errors: ${errors.join('; ')}`);
  rows.push({ n, inkedAt, shownAt, openTask, commitTask, saveTask, undoTask, undoFrame, laterUndoTask, laterUndoFrame, undoSaveTask, penShown,
    memory, exportMemory, svg: before.bytes });
  await context.close();
}
await browser.close();
server.close();
rmSync(dir, { recursive: true, force: true });

const ms = (v) => `${Math.round(v)} ms`;
console.log('\nScale: drawings of short strokes (50 points), headless Chromium');
console.log('| strokes | open → first frame with the drawing | → whole drawing | longest task opening | stroke while painting in: the pen moving → frame showing it | first Undo (longest task) | undo → frame | Undos 2-5 (longest task) | undo → frame (worst) | autosave task | after undo | commit task | WebAssembly memory | … after an SVG export | SVG export |');
console.log('|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|');
for (const r of rows) {
  const pen = r.penShown
    ? `${ms(r.penShown.after)}, frame ${r.penShown.frames} after the pen; ${(r.penShown.after / r.penShown.interval).toFixed(2)} of a frame (${r.penShown.interval.toFixed(1)} ms)` +
      `${r.penShown.painting ? '' : ' (painted in by then)'}`
    : 'painted in at once';
  console.log(`| ${r.n.toLocaleString('en')} | ${(r.inkedAt / 1000).toFixed(2)} s | ${(r.shownAt / 1000).toFixed(2)} s | ${ms(r.openTask)} | ${pen} | ${ms(r.undoTask)} | ${ms(r.undoFrame)} | ` +
    `${ms(r.laterUndoTask)} | ${ms(r.laterUndoFrame)} | ${ms(r.saveTask)} | ${ms(r.undoSaveTask)} | ${ms(r.commitTask)} | ${(r.memory / 2 ** 20).toFixed(0)} MB | ${(r.exportMemory / 2 ** 20).toFixed(0)} MB | ${(r.svg / 2 ** 20).toFixed(1)} MB |`);
}
console.log('(long tasks under 50 ms are not reported by the browser and show as 0; every drawing checked intact by its SVG export, also as stored)');
