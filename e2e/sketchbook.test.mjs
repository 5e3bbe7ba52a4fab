// The sketchbook in a real browser: every sketch is kept, "New sketch" keeps the one before, a sketch keeps its
// page and its trace image, and Korvel's own files open again as sketches.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startPageAndBrowser, openReadyPage, waitForFirstFrame, mouseStroke, pixelAt } from './support/browser.mjs';
import { settle, exportSvg, pathsOf, dropOn, inkAt, strokeAt, line } from './support/page_actions.mjs';

let env, url, browser;
before(async () => ({ url, browser } = env = await startPageAndBrowser()));
after(() => env?.close());

const newPage = (options) => openReadyPage(browser, url, options);

async function brandMenu(page, item) {
  await page.getByRole('button', { name: 'About Korvel' }).click();
  await page.locator('.krv-menu-btn', { hasText: item }).click();
}

async function reload(page) {
  await page.reload();
  await waitForFirstFrame(page);
  await settle(page);
}

test('"New sketch" keeps the sketch before it, and a start shows the sketch shown last', async () => {
  const { page, context, errors } = await newPage();
  await strokeAt(page, 200);
  await settle(page);
  await brandMenu(page, 'New sketch');
  await settle(page);
  assert.equal(await inkAt(page, 200), 0, 'the new sketch is empty');
  await strokeAt(page, 400);
  await settle(page);
  await reload(page);
  assert.equal(await inkAt(page, 200, 400), 1);
  assert.equal(await inkAt(page, 400), 1, 'the sketch shown last');
  const infos = await page.evaluate(() => new Promise((resolve) => {
    const open = indexedDB.open('korvel', 2);
    open.onsuccess = () => {
      const req = open.result.transaction('sessions').objectStore('sessions').getAllKeys();
      req.onsuccess = () => { open.result.close(); resolve(req.result.filter((k) => k.startsWith('sketch-info:'))); };
    };
  }));
  assert.equal(infos.length, 2, 'both sketches are kept');
  assert.deepEqual(errors, []);
  await context.close();
});

// Marks near the right and bottom edges of a 1280 × 820 window, exported from an 800 × 600 one, are inside
// both pictures: the page of a sketch is the largest view it was drawn in.
test('an export covers every mark, drawn in a larger window than the one it is made from', async () => {
  const { page, context } = await newPage();
  await mouseStroke(page, [[1100, 790], [1260, 790], [1260, 700]]);
  await settle(page);
  await page.setViewportSize({ width: 800, height: 600 });
  await settle(page);
  const svg = await exportSvg(page);
  assert.match(svg, /viewBox="0 0 1280 820"/);
  const xs = pathsOf(svg).join(' ').match(/-?\d+(\.\d+)?/g).map(Number);
  assert.ok(Math.max(...xs) <= 1280 && Math.max(...xs) > 1200, 'the mark is inside the page');

  const download = page.waitForEvent('download');
  await page.keyboard.press('Control+Shift+P');
  const png = readFileSync(await (await download).path());
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [2560, 1640]);
  const dark = await page.evaluate(async (bytes) => {
    const bitmap = await createImageBitmap(new Blob([new Uint8Array(bytes)], { type: 'image/png' }));
    const c = new OffscreenCanvas(bitmap.width, bitmap.height);
    const g = c.getContext('2d');
    g.drawImage(bitmap, 0, 0);
    const [r] = g.getImageData(2 * 1180, 2 * 790, 1, 1).data;
    return r < 128;
  }, [...png]);
  assert.ok(dark, 'the mark near the bottom edge is in the PNG');
  await context.close();
});

test('a sketch keeps its trace image: reloaded, it shows it again', async () => {
  const { page, context, errors } = await newPage();
  await dropOn(page, 'canvas.krv-canvas', [{ name: 'red.png', type: 'image/png', png: { w: 64, h: 64, color: '#ff0000' } }]);
  await page.waitForFunction(() => !document.querySelector('.krv-trace-clear').hidden);
  await strokeAt(page, 300);
  await settle(page);
  const before = await pixelAt(page, 900, 500);
  assert.ok(before[0] > before[1] + 20, `the trace image shows (${before})`);
  await reload(page);
  await page.waitForFunction(() => !document.querySelector('.krv-trace-clear').hidden);
  await settle(page);
  assert.deepEqual(await pixelAt(page, 900, 500), before);
  assert.equal(await inkAt(page, 300), 1);
  assert.deepEqual(errors, []);
  await context.close();
});

const paletteOf = (svg) => svg.match(/<korvel:drawing[^>]*>/)?.[0];

// Opens the file by Ctrl+O, under the name a person's file would have.
async function openFile(page, path, name) {
  const named = join(mkdtempSync(join(tmpdir(), 'korvel-open-')), name);
  copyFileSync(path, named);
  path = named;
  const chooser = page.waitForEvent('filechooser');
  await page.keyboard.press('Control+o');
  await (await chooser).setFiles(path);
  await settle(page);
}

// What Korvel exports, Korvel opens again as the same drawing: a new sketch with the same shapes, palette,
// ink and background, whose export is the same file.
test('an exported SVG opens again as the same drawing, in a new sketch', async () => {
  const { page, context, errors } = await newPage();
  await page.locator('.krv-swatch').nth(2).click();
  await mouseStroke(page, [[100, 200], [300, 260], [600, 210]]);
  await mouseStroke(page, [[100, 500], [700, 520]]);
  await settle(page);
  const download = page.waitForEvent('download');
  await page.keyboard.press('Control+Shift+S');
  const file = await download;
  const path = await file.path();
  const first = readFileSync(path, 'utf8');
  assert.ok(paletteOf(first), 'the export carries the drawing');

  await brandMenu(page, 'New sketch');
  await settle(page);
  await strokeAt(page, 700);
  await settle(page);
  await openFile(page, path, file.suggestedFilename());
  assert.equal(await inkAt(page, 700), 0, 'opened in a sketch of its own');
  assert.equal(await exportSvg(page), first, 'the same drawing, line for line');
  await reload(page);
  assert.equal(await exportSvg(page), first, 'kept as a sketch');
  assert.deepEqual(errors, []);
  await context.close();
});

// The copy of a damaged drawing that the notice hands out opens as a sketch with what could be read of it,
// and the notice says what was lost.
test('a kept copy of a damaged drawing opens as a sketch', async () => {
  const { page, context } = await newPage();
  const record = JSON.stringify({ version: 1, shapes: [line('a', 100), { id: 'b', path: { segments: [{ t: 'X' }] } }, line('c', 300)] });
  await page.evaluate((v) => new Promise((resolve) => {
    const open = indexedDB.open('korvel', 2);
    open.onsuccess = () => {
      const tx = open.result.transaction('sessions', 'readwrite');
      tx.objectStore('sessions').put(v, 'current');
      tx.oncomplete = () => { open.result.close(); resolve(); };
    };
  }), record);
  await reload(page);
  const kept = page.locator('.krv-notice', { hasText: 'could not be read' }).first();
  await kept.waitFor();
  const download = page.waitForEvent('download');
  await kept.getByRole('button', { name: /^Download/ }).first().click();
  const copy = await download;
  const path = await copy.path();
  assert.equal(readFileSync(path, 'utf8'), record, 'the copy is the record as it was');

  await brandMenu(page, 'New sketch');
  await settle(page);
  await openFile(page, path, copy.suggestedFilename());
  assert.equal(await inkAt(page, 100, 300), 2, 'the shapes that could be read');
  await page.locator('.krv-notice', { hasText: '1 shape could not be read' }).waitFor();
  await context.close();
});
