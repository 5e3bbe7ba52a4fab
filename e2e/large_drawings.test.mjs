// Drawings survive: one of real size comes back from a reload exactly (strokes of the variable-width pens,
// Speed, Pressure with a pen and Ribbon, with Gradient on, and mirrored Shapes strokes, exported as SVG
// before and after); a stroke drawn while the stored drawing is read slowly joins it; and a start whose
// read fails never writes over the stored drawing; on a drawing of 6,000 strokes, quitting the browser
// right after a stroke keeps it; a stored drawing too large to open is told and left as it is.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  startPageAndBrowser, openReadyPage, openPageIn, waitForFirstFrame, mouseStroke, nextFrames, pixelAt, inkedCount,
  storeRecord, launchProfile,
} from './support/browser.mjs';

let env, url, browser;
before(async () => ({ url, browser } = env = await startPageAndBrowser()));
after(() => env?.close());

const btn = (page, label) => page.locator(`.krv-ui button[aria-label="${label}"]`);

async function exportSvg(page) {
  const download = page.waitForEvent('download');
  await page.keyboard.press('Control+Shift+S');
  return readFileSync(await (await download).path(), 'utf8');
}

const pathCount = (svg) => [...svg.matchAll(/<path /g)].length;

// A short wandering stroke in the drawing area (below the toolbar), different for every i.
function strokePoints(i) {
  const x0 = 80 + (i * 97) % 1000;
  const y0 = 200 + (i * 53) % 520;
  const pts = [];
  for (let k = 0; k < 8; k++) pts.push([x0 + k * 18, y0 + 25 * Math.sin(k * 0.9 + i)]);
  return pts;
}

async function penStroke(cdp, points, force) {
  const send = (type, [x, y]) => cdp.send('Input.dispatchMouseEvent', {
    type, x, y, button: 'left', buttons: type === 'mouseReleased' ? 0 : 1, clickCount: 1, pointerType: 'pen', force,
  });
  await send('mousePressed', points[0]);
  for (const p of points.slice(1)) await send('mouseMoved', p);
  await send('mouseReleased', points.at(-1));
}

// 30 Speed, 15 Pressure with Gradient, 10 Ribbon and 10 Shapes with Mirror "both": 65 strokes, 95 paths.
async function drawRealDrawing(page, context) {
  const cdp = await context.newCDPSession(page);
  let i = 0;
  await btn(page, 'Speed').click();
  for (let n = 0; n < 30; n++) await mouseStroke(page, strokePoints(i++));
  await btn(page, 'Gradient').click();
  await btn(page, 'Pressure').click();
  for (let n = 0; n < 15; n++) await penStroke(cdp, strokePoints(i++), 0.2 + (n % 5) * 0.15);
  await btn(page, 'Gradient').click();
  await btn(page, 'Ribbon').click();
  for (let n = 0; n < 10; n++) await mouseStroke(page, strokePoints(i++));
  await btn(page, 'Shapes').click();
  await btn(page, 'Mirror').click();
  await page.locator('.krv-param-row', { hasText: 'Mirror' }).locator('select').selectOption('both');
  for (let n = 0; n < 10; n++) await mouseStroke(page, strokePoints(i++));
  await btn(page, 'Mirror').click();
}

test('a drawing of every kind of stroke exports the same SVG, line for line, after a reload', async () => {
  const { page, context, errors } = await openReadyPage(browser, url);
  await drawRealDrawing(page, context);
  await page.waitForTimeout(800);  // the autosave runs 400 ms after the last change
  const before = await exportSvg(page);
  assert.equal(pathCount(before), 30 + 15 + 10 + 10 * 4);
  assert.match(before, /<linearGradient/, 'the Pressure strokes carry their gradient');

  await page.reload();
  await waitForFirstFrame(page);
  const afterReload = await exportSvg(page);
  assert.deepEqual(afterReload.split('\n'), before.split('\n'));
  assert.deepEqual(errors, []);
  await context.close();
});

// A new browser context whose stored drawing holds three strokes, at y 300, 400 and 500, drawn in a page
// that has closed again. Returns the context and `inspect`'s answer, taken in that page before it closed.
async function contextWithThreeStrokes(inspect = async () => undefined) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  const first = await context.newPage();
  await first.goto(url);
  await waitForFirstFrame(first);
  for (const y of [300, 400, 500]) await mouseStroke(first, [[100, y], [600, y]]);
  await first.waitForTimeout(800);  // saved
  const seen = await inspect(first);
  await first.close({ runBeforeUnload: true });
  return { context, seen };
}

// The stored drawing is read slowly (held back 3 s): a stroke drawn meanwhile joins it instead of
// replacing it, and the next start shows all of them.
test('a stroke drawn while the stored drawing is still being read joins it', async () => {
  const { context } = await contextWithThreeStrokes();

  const slow = await context.newPage();
  await slow.addInitScript(() => {
    const get = IDBObjectStore.prototype.get;
    IDBObjectStore.prototype.get = function (...args) {
      const request = get.apply(this, args);
      Object.defineProperty(request, 'onsuccess', {
        set(fn) { request.addEventListener('success', (e) => setTimeout(() => fn.call(request, e), 3000)); },
      });
      return request;
    };
  });
  await slow.goto(url);
  await slow.waitForSelector('canvas.krv-canvas');
  await slow.waitForTimeout(500);  // the page knows it edits; the read is still held back
  await mouseStroke(slow, [[100, 600], [600, 600]]);
  await nextFrames(slow);
  assert.deepEqual(await pixelAt(slow, 350, 600), [0, 0, 0, 0], 'drawn while the read is out: nothing shown yet');
  await waitForFirstFrame(slow);
  const ys = [300, 400, 500, 600];
  assert.equal(await inkedCount(slow, ys.map((y) => [350, y])), 4);
  await slow.waitForTimeout(800);
  await slow.close({ runBeforeUnload: true });

  const healthy = await context.newPage();
  await healthy.goto(url);
  await waitForFirstFrame(healthy);
  assert.equal(await inkedCount(healthy, ys.map((y) => [350, y])), 4);
  await context.close();
});

// Makes the page's reads of the stored drawing fail, as when the read request errs or the browser has lost
// the stored blob: the first `times` reads in read-only transactions (copies run in read-write ones).
function failReads(times) {
  let left = times;
  const get = IDBObjectStore.prototype.get;
  IDBObjectStore.prototype.get = function (...args) {
    const request = get.apply(this, args);
    if (this.transaction.mode !== 'readonly' || left <= 0) return request;
    left--;
    Object.defineProperty(request, 'onsuccess', { set() {} });
    Object.defineProperty(request, 'onerror', {
      set(fn) { setTimeout(() => fn.call(request, { preventDefault() {} }), 0); },
    });
    return request;
  };
}

// Makes every stored blob unreadable, as when the browser's blob files were damaged or cleaned; the
// test's own look at the database still reads them.
function loseBlobs() {
  window.__readBlob = Blob.prototype.arrayBuffer;
  Blob.prototype.arrayBuffer = () => Promise.reject(new DOMException('The blob is gone', 'NotReadableError'));
}

async function storedValues(page) {
  return page.evaluate(() => new Promise((resolve) => {
    const open = indexedDB.open('korvel', 2);
    open.onsuccess = () => {
      const store = open.result.transaction('sessions').objectStore('sessions');
      const keys = store.getAllKeys();
      const values = store.getAll();
      values.onsuccess = async () => {
        const out = {};
        for (let i = 0; i < keys.result.length; i++) {
          const v = values.result[i];
          const read = window.__readBlob || Blob.prototype.arrayBuffer;
          out[keys.result[i]] = v instanceof Blob ? Array.from(new Uint8Array(await read.call(v))).join(',') : String(v);
        }
        open.result.close();
        resolve(out);
      };
    };
  }));
}

test('a start whose read of the stored drawing fails never writes over it', async () => {
  const { context, seen: original } = await contextWithThreeStrokes(async (page) => (await storedValues(page)).current);
  const kept = (page) => page.locator('.krv-notice', { hasText: 'could not be opened' });

  // Failing twice: the read is tried again and the drawing comes back whole.
  const flaky = await context.newPage();
  await flaky.addInitScript(failReads, 2);
  await flaky.goto(url);
  await waitForFirstFrame(flaky);
  assert.equal(await inkedCount(flaky, [[350, 300], [350, 400], [350, 500]]), 3);
  assert.equal(await kept(flaky).isVisible(), false);
  await flaky.close({ runBeforeUnload: true });

  // The stored blob is lost: the stored drawing is kept aside, unchanged, before the first save, and the
  // page says so.
  const broken = await context.newPage();
  await broken.addInitScript(loseBlobs);
  await broken.goto(url);
  await waitForFirstFrame(broken);
  await kept(broken).waitFor({ state: 'visible' });
  await mouseStroke(broken, [[100, 600], [600, 600]]);
  await broken.waitForTimeout(800);
  const stored = await storedValues(broken);
  const aside = Object.keys(stored).filter((k) => k.startsWith('current-unreadable-'));
  assert.equal(aside.length, 1);
  assert.equal(stored[aside[0]], original, 'the drawing that could not be read is kept as it was');
  assert.notEqual(stored.current, original, 'the new stroke is saved');
  await kept(broken).getByRole('button', { name: 'Dismiss' }).click();
  assert.equal(await kept(broken).isVisible(), false);
  await context.close();
});

// A stored drawing of `count` strokes of 50 points in plain form (6,000 make about 8 MB of text), all
// between y 120 and 380, so the rows below stay free.
function largeDrawing(count) {
  const shapes = [];
  for (let i = 0; i < count; i++) {
    const segments = [];
    const x0 = 40 + (i * 37) % 1100;
    const y0 = 130 + (i * 53) % 240;
    for (let k = 0; k < 50; k++) {
      const p = { x: +(x0 + k * 2.5).toFixed(2), y: +(y0 + 8 * Math.sin(k / 4 + i)).toFixed(2) };
      segments.push({ t: k ? 'L' : 'M', p });
    }
    shapes.push({
      id: `stored-${i}`,
      path: { segments },
      style: { mode: 'stroke', color: { r: 17, g: 17, b: 17, a: 1 }, lineWidth: 2, join: 'round', cap: 'round' },
      meta: { module: 'shapes', seq: i, t: 0 },
    });
  }
  return JSON.stringify({
    version: 1, width: 1280, height: 820, background: { r: 255, g: 255, b: 255, a: 1 },
    palette: [{ r: 17, g: 17, b: 17, a: 1 }], activeInk: 0, shapes,
  });
}

async function contextWithLargeDrawing(count) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  const setup = await context.newPage();
  await setup.goto(url);
  await waitForFirstFrame(setup);
  const record = largeDrawing(count);
  await storeRecord(setup, record);
  await setup.close();
  return { context, record };
}

const rowY = (i) => 420 + 24 * i;

// The browser quits 0 to 98 ms after each stroke: the page's database write of the whole drawing cannot
// finish (the browser may not even tell the page it goes), and what the page keeps must still hold the
// stroke. Each start shows every stroke drawn before.
test('quitting the browser right after a stroke keeps it, on a drawing of 6,000 strokes', async () => {
  const profile = mkdtempSync(join(tmpdir(), 'korvel-profile-'));
  try {
    const setup = await launchProfile(profile);
    const first = setup.pages()[0] ?? await setup.newPage();
    await first.goto(url);
    await waitForFirstFrame(first);
    await storeRecord(first, largeDrawing(6000));
    await setup.close();

    const quits = 15;
    for (let i = 0; i <= quits; i++) {
      const browserNow = await launchProfile(profile);
      const page = browserNow.pages()[0] ?? await browserNow.newPage();
      try {
        const errors = [];
        page.on('pageerror', (e) => errors.push(e.message));
        await page.goto(url);
        await waitForFirstFrame(page);
        // A drawing this large appears a part at a time, the newest strokes last.
        const rows = Array.from({ length: i }, (_, k) => [350, rowY(k)]);
        let shown = await inkedCount(page, rows);
        for (const until = Date.now() + 10000; shown < i && Date.now() < until; shown = await inkedCount(page, rows)) {
          await page.waitForTimeout(100);
        }
        assert.equal(shown, i, `start ${i}: every stroke drawn before is there`);
        assert.ok(await inkedCount(page, [[200, 250], [600, 250], [1000, 250]]) > 0, 'the stored drawing is there');
        assert.deepEqual(errors, []);
        if (i < quits) {
          await mouseStroke(page, [[100, rowY(i)], [600, rowY(i)]]);
          await page.waitForTimeout(i * 7);
        }
      } finally {
        await browserNow.close();
      }
    }
  } finally {
    rmSync(profile, { recursive: true, force: true });
  }
});

// Caps the program's memory (WebAssembly memory cannot grow past `bytes`), as on a machine that cannot
// give it more.
function capMemory(bytes) {
  const grow = WebAssembly.Memory.prototype.grow;
  WebAssembly.Memory.prototype.grow = function (pages) {
    if (this.buffer.byteLength + pages * 65536 > bytes) throw new RangeError('no more memory here');
    return grow.call(this, pages);
  };
}

async function storedCurrent(page) {
  return page.evaluate(() => new Promise((resolve) => {
    const open = indexedDB.open('korvel', 2);
    open.onsuccess = () => {
      const req = open.result.transaction('sessions').objectStore('sessions').get('current');
      req.onsuccess = () => { open.result.close(); resolve(String(req.result)); };
    };
  }));
}

test('a stored drawing too large to open is told, and left as it is', async () => {
  // 20,000 strokes of JSON (about 45 MB) do not open within 48 MB; 12,000 do.
  const { context, record } = await contextWithLargeDrawing(20000);
  const { page } = await openPageIn(context, url, { init: capMemory, initArg: 48 << 20 });
  await waitForFirstFrame(page);
  const told = page.locator('.krv-notice', { hasText: 'too large to open' });
  await told.waitFor({ state: 'visible' });
  await mouseStroke(page, [[100, 500], [600, 500]]);
  await nextFrames(page);
  assert.equal(await inkedCount(page, [[350, 500]]), 1, 'the page works on');
  await page.waitForTimeout(800);
  assert.equal(await page.locator('.krv-notice', { hasText: 'storage is full' }).isVisible(), false);
  assert.ok(await storedCurrent(page) === record, 'the stored drawing is as it was');
  await page.close({ runBeforeUnload: true });

  const roomy = await context.newPage();
  await roomy.goto(url);
  await waitForFirstFrame(roomy);
  assert.equal(await inkedCount(roomy, [[350, 500]]), 0, 'the stroke drawn meanwhile was not saved, as told');
  assert.equal(await inkedCount(roomy, [[200, 250], [600, 250], [1000, 250]]) > 0, true, 'the drawing opens');
  await context.close();
});
