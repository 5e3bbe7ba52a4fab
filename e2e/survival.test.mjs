// Drawings survive: one of real size comes back from a reload exactly (strokes of the variable-width pens,
// Speed, Pressure with a pen and Ribbon, with Gradient on, and mirrored Shapes strokes, exported as SVG
// before and after), and a stroke drawn while the stored drawing is read slowly joins it.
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

// The stored drawing is read slowly (held back 3 s): a stroke drawn meanwhile joins it instead of
// replacing it, and the next start shows all of them.
test('a stroke drawn while the stored drawing is still being read joins it', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  const first = await context.newPage();
  await first.goto(url);
  await waitForFirstFrame(first);
  for (const y of [300, 400, 500]) await mouseStroke(first, [[100, y], [600, y]]);
  await first.waitForTimeout(800);
  await first.close({ runBeforeUnload: true });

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
