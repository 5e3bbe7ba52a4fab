// Memory and output in a real browser: autosave and restore through IndexedDB, damaged and refused
// storage, and the SVG and PNG exports.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  startPageAndBrowser, openReadyPage, waitForFirstFrame, mouseStroke, nextFrames, inkedCount, pixelAt, storeRecord,
} from './support/browser.mjs';

let env, url, browser;
before(async () => ({ url, browser } = env = await startPageAndBrowser()));
after(() => env?.close());

const newPage = (options) => openReadyPage(browser, url, options);

// Waits until the autosave (400 ms after the last change) has been written.
const settle = (page) => page.waitForTimeout(700);

async function storedKeys(page) {
  return page.evaluate(() => new Promise((resolve) => {
    const open = indexedDB.open('korvel', 2);
    open.onsuccess = () => {
      const req = open.result.transaction('sessions').objectStore('sessions').getAllKeys();
      req.onsuccess = () => { open.result.close(); resolve(req.result); };
    };
  }));
}

const BLACK = { r: 17, g: 17, b: 17, a: 1 };
const line = (id, y, color = BLACK) => ({
  id,
  path: { segments: [{ t: 'M', p: { x: 100, y } }, { t: 'L', p: { x: 600, y } }] },
  style: { mode: 'stroke', color, lineWidth: 4, join: 'round', cap: 'round' },
  meta: { module: 'shapes', seq: 0, t: 0 },
});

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
  assert.equal(await again.evaluate(() => localStorage.length), 0);
  await context.close();
});

test('undo keeps the newest 200 steps', async () => {
  const { page, context } = await newPage();
  for (let i = 0; i < 201; i++) {
    const x = 20 + (i % 40) * 30;
    const y = 220 + Math.floor(i / 40) * 40;  // below the toolbar
    await mouseStroke(page, [[x, y], [x + 10, y]]);
  }
  for (let i = 0; i < 205; i++) await page.keyboard.press('Control+z');
  await nextFrames(page);
  assert.equal(await inkedCount(page, [[25, 220]]), 1, 'the first stroke can no longer be undone');
  assert.equal(await inkedCount(page, [[55, 220]]), 0);
  await context.close();
});

test('damaged stored drawings: the program starts, draws, shows what could be read and keeps the rest aside', async () => {
  const cases = [
    ['a damaged shape', JSON.stringify({ version: 1, shapes: [line('a', 100), { id: 'b', path: { segments: [{ t: 'X' }] } }, line('c', 300)] }), 2],
    ['shapes missing', JSON.stringify({ version: 1, background: { r: 0, g: 0, b: 255, a: 1 } }), 0],
    ['not an object', 'this is not a drawing', 0],
    ['a plain object graph', { version: 1, palette: [BLACK], activeInk: 0, shapes: [line('a', 100)] }, 1],
  ];
  for (const [name, value, shown] of cases) {
    const { page, context, errors } = await newPage();
    await storeRecord(page, value);
    await page.reload();
    await waitForFirstFrame(page);
    const found = await inkedCount(page, [[350, 100], [350, 300]]);
    assert.equal(found, shown, name);
    if (name === 'shapes missing') assert.deepEqual(await pixelAt(page, 900, 600), [0, 0, 255, 255], name);
    await mouseStroke(page, [[100, 500], [600, 500]]);
    await settle(page);
    assert.equal(await inkedCount(page, [[350, 500]]), 1, name);
    const keys = await storedKeys(page);
    const aside = keys.filter((k) => k.startsWith('current-unreadable-'));
    assert.equal(aside.length, name === 'a plain object graph' ? 0 : 1, `${name}: ${keys}`);
    assert.deepEqual(errors, [], name);
    await context.close();
  }
});

// The stored record loses its last byte (the end of its header): every stroke is still shown, the page says
// so and gives the damaged record back as a file, byte for byte; it is kept aside once, and what was read is
// saved in its place, so five reloads keep one copy. Later starts list the copy until it is removed.
test('a record cut short by one byte shows every stroke, is given back as a file and kept aside once', async () => {
  const { page, context, errors } = await newPage();
  for (const y of [300, 400, 500]) await mouseStroke(page, [[100, y], [600, y]]);
  await settle(page);
  const stored = await page.evaluate(() => new Promise((resolve, reject) => {
    const open = indexedDB.open('korvel', 2);
    open.onsuccess = () => {
      const store = open.result.transaction('sessions').objectStore('sessions');
      const get = store.get('current');
      get.onsuccess = async () => {
        const value = get.result;
        const bytes = value instanceof Blob ? await value.arrayBuffer() : value;
        const cut = bytes.slice(0, bytes.byteLength - 1);
        const tx = open.result.transaction('sessions', 'readwrite');
        tx.objectStore('sessions').put(value instanceof Blob ? new Blob([cut]) : cut, 'current');
        tx.oncomplete = () => { open.result.close(); resolve(Array.from(new Uint8Array(cut))); };
        tx.onerror = () => reject(tx.error);
      };
    };
  }));
  const told = page.locator('.krv-notice', { hasText: 'Every shape of the drawing saved earlier could be read' });
  for (let i = 0; i < 5; i++) {
    await page.reload();
    await waitForFirstFrame(page);
    assert.equal(await inkedCount(page, [[350, 300], [350, 400], [350, 500]]), 3, `reload ${i + 1}`);
    await settle(page);
    assert.equal(await told.isVisible(), i === 0, `reload ${i + 1}: told once, when the damage was found`);
    if (i === 0) {
      const download = page.waitForEvent('download');
      await told.getByRole('button', { name: 'Download copy' }).click();
      const file = await download;
      assert.match(file.suggestedFilename(), /^korvel-kept-\d{8}-\d{6}\.krvb$/);
      assert.deepEqual(Array.from(readFileSync(await file.path())), stored, 'the file holds the stored bytes');
    }
  }
  const aside = (await storedKeys(page)).filter((k) => k.startsWith('current-unreadable-'));
  assert.equal(aside.length, 1);

  // A later start lists the copy; removing it leaves nothing to tell.
  const listed = page.locator('.krv-notice', { hasText: 'A drawing that could not be read at an earlier start is kept aside.' });
  await listed.waitFor();
  assert.equal(await listed.locator('.krv-kept-copy').count(), 1);
  await listed.getByRole('button', { name: /^Remove the copy kept / }).click();
  await listed.waitFor({ state: 'hidden' });
  assert.deepEqual((await storedKeys(page)).filter((k) => k.startsWith('current-unreadable-')), []);
  await page.reload();
  await waitForFirstFrame(page);
  await settle(page);
  assert.equal(await page.locator('.krv-notice:visible').count(), 0);
  assert.deepEqual(errors, []);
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

function pngSize(bytes) {
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

test('SVG export is exact and renders like the PNG export, which is twice the size', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-export-'));
  const { page, context } = await newPage();
  const fill = {
    id: 'f',
    path: { segments: [{ t: 'M', p: { x: 700, y: 100 } }, { t: 'L', p: { x: 1000, y: 100 } }, { t: 'L', p: { x: 850.125, y: 400.5 } }, { t: 'Z' }] },
    style: { mode: 'fill', color: { r: 0, g: 180, b: 200, a: 1 }, lineWidth: 2, join: 'round', cap: 'round' },
    gradient: { from: { x: 700, y: 100 }, to: { x: 1000, y: 400 }, stops: [{ offset: 0, color: { r: 214, g: 40, b: 120, a: 1 } }, { offset: 1, color: { r: 240, g: 170, b: 40, a: 1 } }] },
    meta: { module: 'shapes', seq: 1, t: 0 },
  };
  await storeRecord(page, JSON.stringify({
    version: 1, width: 1280, height: 820, background: { r: 255, g: 255, b: 255, a: 1 },
    palette: [BLACK], activeInk: 0, shapes: [line('a', 100), fill],
  }));
  await page.reload();
  await waitForFirstFrame(page);

  const svgDownload = page.waitForEvent('download');
  await page.keyboard.press('Control+Shift+S');
  const svg = await svgDownload;
  const svgPath = join(dir, 'drawing.svg');
  await svg.saveAs(svgPath);
  const expected = [
    '<svg xmlns="http://www.w3.org/2000/svg" width="1280" height="820" viewBox="0 0 1280 820">',
    '<defs><linearGradient id="krv-grad-1" gradientUnits="userSpaceOnUse" x1="700" y1="100" x2="1000" y2="400">'
      + '<stop offset="0" stop-color="rgba(214, 40, 120, 1)"/><stop offset="1" stop-color="rgba(240, 170, 40, 1)"/>'
      + '</linearGradient></defs>',
    '<rect width="100%" height="100%" fill="rgba(255, 255, 255, 1)"/>',
    '<path d="M100 100 L600 100" fill="none" stroke="rgba(17, 17, 17, 1)" stroke-width="4" stroke-linejoin="round" stroke-linecap="round"/>',
    '<path d="M700 100 L1000 100 L850.13 400.5 Z" fill="url(#krv-grad-1)"/>',
    '</svg>',
  ].join('\n');
  assert.equal(readFileSync(svgPath, 'utf8'), expected);
  assert.match(svg.suggestedFilename(), /^korvel-\d{8}-\d{6}\.svg$/);

  const pngDownload = page.waitForEvent('download');
  await page.keyboard.press('Meta+Shift+P');
  const png = await pngDownload;
  assert.match(png.suggestedFilename(), /^korvel-\d{8}-\d{6}\.png$/);
  const pngPath = join(dir, 'drawing.png');
  await png.saveAs(pngPath);
  assert.deepEqual(pngSize(readFileSync(pngPath)), [2560, 1640]);

  // The SVG drawn by a real SVG renderer matches the PNG export.
  const rendered = join(dir, 'rendered.png');
  execFileSync('rsvg-convert', ['-w', '2560', '-h', '1640', '-o', rendered, svgPath]);
  let metric;
  try {
    metric = execFileSync('compare', ['-metric', 'RMSE', pngPath, rendered, 'null:'], { stdio: 'pipe' }).toString();
  } catch (e) {
    metric = e.stderr.toString();  // compare exits 1 when the images differ at all
  }
  const normalised = Number(/\(([\d.e-]+)\)/.exec(metric)[1]);
  assert.ok(normalised < 0.02, `RMSE ${metric}`);
  await context.close();
  rmSync(dir, { recursive: true, force: true });
});

test('only the shortcuts with Shift are taken from the browser', async () => {
  const { page, context } = await newPage();
  const prevented = await page.evaluate(() => ['p', 's', 'S'].map((key) => {
    const shiftKey = key === 'S';
    return !window.dispatchEvent(new KeyboardEvent('keydown', { key, ctrlKey: true, shiftKey, cancelable: true }));
  }));
  assert.deepEqual(prevented, [false, false, true]);
  await context.close();
});
