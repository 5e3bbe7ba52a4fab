// Autosave in a real browser: the drawing comes back after a reload or a closed page, exactly and with
// strokes drawn while it is read; a failed read never writes over it; refused storage and saves that fail
// are told, and drawing goes on.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  startPageAndBrowser, openReadyPage, waitForFirstFrame, mouseStroke, nextFrames, inkedCount, pixelAt, storeRecord,
} from './support/browser.mjs';
import { btn, exportSvg, settle, BLACK, line, notice, strokeAt, inkAt } from './support/page_actions.mjs';

let env, url, browser;
before(async () => ({ url, browser } = env = await startPageAndBrowser()));
after(() => env?.close());

const newPage = (options) => openReadyPage(browser, url, options);

// Where a fresh profile's first sketch keeps its drawing.
const FIRST_RECORD = 'sketch:first';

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
  Blob.prototype.stream = () => new ReadableStream({
    start(controller) { controller.error(new DOMException('The blob is gone', 'NotReadableError')); },
  });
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

const NOT_SAVED = 'Not saved — storage is full or unavailable. Export still works.';

// The autosave runs 400 ms after the last change; the notice must follow the failed save within a second.
const SAVE_TOLD_MS = 1400;

// Each injection makes the database refuse writes in its own way; taking it away lets saves through.
const failures = [
  ['the put throws', () => {
    IDBObjectStore.prototype.put = function () {
      throw new DOMException('refused', 'UnknownError');
    };
  }],
  ['the request fails', () => {
    // "current" is stored already, so adding it again fails the request (and with it the transaction).
    const add = IDBObjectStore.prototype.add;
    IDBObjectStore.prototype.put = function (value, key) {
      return add.call(this, value, key);
    };
  }],
  ['the transaction aborts', () => {
    const put = window.__put;
    IDBObjectStore.prototype.put = function (...args) {
      const request = put.apply(this, args);
      this.transaction.abort();
      return request;
    };
  }],
];

test('a drawing comes back after a reload, with its palette, ink and background; undo starts empty', async () => {
  const { page, context } = await newPage();
  // Strokes start below the toolbar, which takes the presses at the top of the window.
  await mouseStroke(page, [[100, 200], [600, 200]]);
  await mouseStroke(page, [[100, 300], [600, 300]]);
  await mouseStroke(page, [[100, 400], [600, 400]]);
  await settle(page);
  await page.reload();
  await waitForFirstFrame(page);
  assert.equal(await inkedCount(page, [[350, 200], [350, 300], [350, 400]]), 3);
  await page.keyboard.press('Control+z');  // the history is not stored: nothing to undo
  await nextFrames(page);
  assert.equal(await inkedCount(page, [[350, 200], [350, 300], [350, 400]]), 3);

  // Palette, active ink and background of a stored drawing.
  await storeRecord(page, JSON.stringify({
    version: 1, width: 1280, height: 820,
    background: { r: 0, g: 0, b: 255, a: 1 },
    palette: [BLACK, { r: 255, g: 0, b: 0, a: 1 }],
    activeInk: 1,
    shapes: [line('a', 100)],
  }));
  await page.reload();
  await waitForFirstFrame(page);
  assert.deepEqual(await pixelAt(page, 900, 600), [0, 0, 255, 255]);
  await mouseStroke(page, [[100, 500], [600, 500]]);
  await nextFrames(page);
  assert.deepEqual(await pixelAt(page, 350, 500), [255, 0, 0, 255]);
  await context.close();
});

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

// The database write of a closing page races the page's end, and the browser sometimes drops it. Closing
// several times in a row makes a lost stroke show up.
test('a stroke survives the page being closed straight after it', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  for (const y of [300, 400, 500]) {
    const open = await context.newPage();
    await open.goto(url);
    await waitForFirstFrame(open);
    await mouseStroke(open, [[100, y], [600, y]]);
    await open.close({ runBeforeUnload: true });
  }
  const again = await context.newPage();
  await again.goto(url);
  await waitForFirstFrame(again);
  assert.equal(await inkedCount(again, [[350, 300], [350, 400], [350, 500]]), 3);
  // Once the reopened page's autosave has reached the database, the copy kept for closing is gone.
  await mouseStroke(again, [[100, 600], [600, 600]]);
  await settle(again);
  assert.deepEqual(await again.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('korvel.journal'))), []);
  await context.close();
});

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

test('strokes drawn before the frame loop starts are kept and shown once it starts', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  const page = await context.newPage();
  await page.addInitScript(() => {
    // Hold back the database's answer, and with it the restore, until the test lets it through.
    let release;
    const released = new Promise((r) => { release = r; });
    window.__letDbAnswer = release;
    const open = IDBFactory.prototype.open;
    IDBFactory.prototype.open = function (...args) {
      const request = open.apply(this, args);
      Object.defineProperty(request, 'onsuccess', {
        set(fn) { request.addEventListener('success', (e) => released.then(() => fn.call(request, e))); },
      });
      return request;
    };
  });
  await page.goto(url);
  await page.waitForSelector('canvas.krv-canvas');
  await mouseStroke(page, [[100, 300], [600, 300]]);
  await nextFrames(page);
  assert.deepEqual(await pixelAt(page, 350, 300), [0, 0, 0, 0], 'nothing is shown before the loop starts');
  await page.evaluate(() => window.__letDbAnswer());
  await waitForFirstFrame(page);
  assert.equal(await inkedCount(page, [[350, 300]]), 1);
  await context.close();
});

test('a start whose read of the stored drawing fails never writes over it', async () => {
  const { context, seen: original } = await contextWithThreeStrokes(async (page) => (await storedValues(page))[FIRST_RECORD]);
  const kept = (page) => page.locator('.krv-notice', { hasText: 'could not be opened' });

  // Failing twice: the read is tried again and the drawing comes back whole.
  const flaky = await context.newPage();
  await flaky.addInitScript(failReads, 2);
  await flaky.goto(url);
  await waitForFirstFrame(flaky);
  assert.equal(await inkedCount(flaky, [[350, 300], [350, 400], [350, 500]]), 3);
  assert.equal(await kept(flaky).isVisible(), false);
  await flaky.close({ runBeforeUnload: true });

  // The stored blob is lost: the page says so, and nothing is saved over the drawing or copied unasked
  // while it draws on; starting over keeps the drawing aside as it was and saves the new stroke.
  const broken = await context.newPage();
  await broken.addInitScript(loseBlobs);
  await broken.goto(url);
  await waitForFirstFrame(broken);
  const unreadable = broken.locator('.krv-notice', { hasText: 'could not be read' });
  await unreadable.waitFor({ state: 'visible' });
  await mouseStroke(broken, [[100, 600], [600, 600]]);
  await broken.waitForTimeout(800);
  let stored = await storedValues(broken);
  assert.deepEqual(Object.keys(stored).filter((k) => k.startsWith('current-unreadable-')), []);
  assert.equal(stored[FIRST_RECORD], original, 'nothing is saved over it');
  await unreadable.getByRole('button', { name: 'Start over' }).click();
  await kept(broken).waitFor({ state: 'visible' });
  await broken.waitForTimeout(800);
  stored = await storedValues(broken);
  const aside = Object.keys(stored).filter((k) => k.startsWith('current-unreadable-'));
  assert.equal(aside.length, 1);
  assert.equal(stored[aside[0]], original, 'the drawing that could not be read is kept as it was');
  assert.notEqual(stored[FIRST_RECORD], original, 'the new stroke is saved');
  await kept(broken).getByRole('button', { name: 'Dismiss' }).click();
  assert.equal(await kept(broken).isVisible(), false);
  await context.close();
});

test('with the database refused the program still starts, draws and exports', async () => {
  const { page, context, errors } = await newPage({
    init: () => {
      IDBFactory.prototype.open = () => { throw new Error('refused'); };
    },
  });
  await mouseStroke(page, [[100, 300], [600, 300]]);
  await nextFrames(page);
  assert.equal(await inkedCount(page, [[350, 300]]), 1);
  const download = page.waitForEvent('download');
  await page.keyboard.press('Control+Shift+S');
  assert.match((await download).suggestedFilename(), /^korvel-\d{8}-\d{6}\.svg$/);
  assert.deepEqual(errors, []);
  await context.close();
});

for (const [name, inject] of failures) {
  test(`a save that fails is told until the next good one: ${name}`, async () => {
    const { page, context, errors } = await openReadyPage(browser, url);
    await strokeAt(page, 200);
    await settle(page);
    await page.evaluate(() => {
      window.__put = IDBObjectStore.prototype.put;
    });
    await page.evaluate(inject);
    await strokeAt(page, 300);
    await notice(page, NOT_SAVED).waitFor({ timeout: SAVE_TOLD_MS });
    await strokeAt(page, 400);  // drawing goes on
    await nextFrames(page);
    assert.equal(await inkAt(page, 200, 300, 400), 3);
    assert.equal(await notice(page, NOT_SAVED).isVisible(), true);

    await page.evaluate(() => {
      IDBObjectStore.prototype.put = window.__put;
    });
    await strokeAt(page, 500);
    await notice(page, NOT_SAVED).waitFor({ state: 'hidden' });
    await page.reload();
    await waitForFirstFrame(page);
    assert.equal(await inkAt(page, 200, 300, 400, 500), 4, 'the good save held everything');
    assert.deepEqual(errors, []);
    await context.close();
  });
}

test('a save that fails is told until the next good one: the storage quota is exceeded', async () => {
  const { page, context, errors } = await openReadyPage(browser, url);
  const cdp = await context.newCDPSession(page);
  const origin = new URL(url).origin;
  // Set before the page's first write: the browser then measures writes against the quota for a while
  // without asking again.
  await cdp.send('Storage.overrideQuotaForOrigin', { origin, quotaSize: 1024 });
  await strokeAt(page, 300);
  await notice(page, NOT_SAVED).waitFor({ timeout: SAVE_TOLD_MS });
  await strokeAt(page, 400);
  await nextFrames(page);
  assert.equal(await inkAt(page, 300, 400), 2);

  await cdp.send('Storage.overrideQuotaForOrigin', { origin });
  await strokeAt(page, 500);
  await notice(page, NOT_SAVED).waitFor({ state: 'hidden' });
  await page.reload();
  await waitForFirstFrame(page);
  assert.equal(await inkAt(page, 300, 400, 500), 3, 'the good save held everything');
  assert.deepEqual(errors, []);
  await context.close();
});

// The tester's case: saves stopped for want of room, and the page was reopened while there still was none.
// The strokes come back from the journal, and since no save holds them, the page says so.
test('a start whose journal holds what the database does not says it is not saved', async () => {
  const { page, context, errors } = await openReadyPage(browser, url);
  const cdp = await context.newCDPSession(page);
  const origin = new URL(url).origin;
  // Set before the page's first write, as above.
  await cdp.send('Storage.overrideQuotaForOrigin', { origin, quotaSize: 1024 });
  await strokeAt(page, 300);
  await strokeAt(page, 400);
  await notice(page, NOT_SAVED).waitFor({ timeout: SAVE_TOLD_MS });

  await page.reload();
  await waitForFirstFrame(page);
  assert.equal(await inkAt(page, 300, 400), 2, 'the journal brought the strokes back');
  await notice(page, NOT_SAVED).waitFor({ timeout: SAVE_TOLD_MS });

  // Room again: the next save holds them, and a start without the journal shows them all.
  await cdp.send('Storage.overrideQuotaForOrigin', { origin });
  await strokeAt(page, 500);
  await notice(page, NOT_SAVED).waitFor({ state: 'hidden' });
  await page.evaluate(() => localStorage.clear());
  await page.reload();
  await waitForFirstFrame(page);
  assert.equal(await inkAt(page, 300, 400, 500), 3);
  assert.equal(await notice(page, NOT_SAVED).isVisible(), false);
  assert.deepEqual(errors, []);
  await context.close();
});

// The same from the sketchbook: a sketch whose saves fail is left and opened again; its journal brings back
// what was not saved, and the page says it still is not.
test('a sketch opened again with changes its database does not hold says it is not saved', async () => {
  const { page, context, errors } = await openReadyPage(browser, url);
  await strokeAt(page, 200);
  await settle(page);
  await page.evaluate(() => {
    const key = `sketch:${localStorage.getItem('korvel.last-sketch')}`;
    window.__put = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function (value, k) {
      if (k === key) throw new DOMException('no room', 'QuotaExceededError');
      return window.__put.call(this, value, k);
    };
  });
  await strokeAt(page, 300);
  await notice(page, NOT_SAVED).waitFor({ timeout: SAVE_TOLD_MS });
  await page.getByRole('button', { name: 'About Korvel' }).click();
  await page.locator('.krv-menu-btn', { hasText: 'New sketch' }).click();
  await settle(page);
  assert.equal(await inkAt(page, 200, 300), 0, 'the new sketch is empty');
  await page.keyboard.press('Control+Shift+O');
  await page.locator('.krv-sb-sketch:not([aria-current="true"])').first().click();
  await page.waitForFunction(() => !document.querySelector('.krv-sb:not([hidden])'));
  await nextFrames(page);
  assert.equal(await inkAt(page, 200, 300), 2, 'the journal brought the stroke back');
  await notice(page, NOT_SAVED).waitFor({ timeout: SAVE_TOLD_MS });

  await page.evaluate(() => {
    IDBObjectStore.prototype.put = window.__put;
  });
  await strokeAt(page, 400);
  await notice(page, NOT_SAVED).waitFor({ state: 'hidden' });
  // Neither copy of the journal is left to bring the strokes back: the record holds them.
  await page.evaluate(() => new Promise((resolve) => {
    const key = `korvel.journal:${localStorage.getItem('korvel.last-sketch')}`;
    localStorage.removeItem(key);
    const open = indexedDB.open('korvel-journals');
    open.onsuccess = () => {
      const tx = open.result.transaction('journals', 'readwrite');
      tx.objectStore('journals').delete(key);
      tx.oncomplete = () => { open.result.close(); resolve(); };
    };
  }));
  await page.reload();
  await waitForFirstFrame(page);
  assert.equal(await inkAt(page, 200, 300, 400), 3, 'the good save held everything');
  assert.deepEqual(errors, []);
  await context.close();
});

test('without a database every save is told as failed, and drawing goes on', async () => {
  const { page, context, errors } = await openReadyPage(browser, url, {
    init: () => {
      IDBFactory.prototype.open = () => {
        throw new Error('refused');
      };
    },
  });
  await strokeAt(page, 200);
  await notice(page, NOT_SAVED).waitFor({ timeout: SAVE_TOLD_MS });
  await strokeAt(page, 300);
  await nextFrames(page);
  assert.equal(await inkAt(page, 200, 300), 2);
  assert.deepEqual(errors, []);
  await context.close();
});
