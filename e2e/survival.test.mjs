// Drawings survive: one of real size comes back from a reload exactly (strokes of the variable-width pens,
// Speed, Pressure with a pen and Ribbon, with Gradient on, and mirrored Shapes strokes, exported as SVG
// before and after); a stroke drawn while the stored drawing is read slowly joins it; and a start whose
// read fails never writes over the stored drawing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import {
  startPageAndBrowser, openReadyPage, waitForFirstFrame, mouseStroke, nextFrames, pixelAt, inkedCount,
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
