// Hostile SVG files and the fixtures of Debian's librsvg2-tests through the page's real import (the shape
// sets panel's file chooser): every file is answered with a message within 2 s, the program's memory stays
// bounded, the page still draws afterwards and the drawing it had stored is intact.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { startPageAndBrowser, openReadyPage, inkedCount, mouseStroke, nextFrames, waitForFirstFrame } from './support/browser.mjs';
import { btn } from './support/page_actions.mjs';
import { hostileSvgs } from './support/hostile_svgs.mjs';

const FIXTURES = '/usr/libexec/installed-tests/RSVG/fixtures';
const ANSWER_MS = 2000;
// The program's WebAssembly memory and the page's script heap after every import; neither may pass this.
const MEMORY_BOUND = 768 * 1024 * 1024;

let env, url, browser;
before(async () => ({ url, browser } = env = await startPageAndBrowser()));
after(() => env?.close());

// Records the largest the WebAssembly memory ever grows to, before the page's scripts run.
function watchMemory() {
  const grow = WebAssembly.Memory.prototype.grow;
  window.__wasmBytes = 0;
  WebAssembly.Memory.prototype.grow = function (pages) {
    const before = grow.call(this, pages);
    window.__wasmBytes = Math.max(window.__wasmBytes, this.buffer.byteLength);
    return before;
  };
}

async function memory(page) {
  return page.evaluate(() => ({ wasm: window.__wasmBytes, heap: performance.memory?.usedJSHeapSize ?? 0 }));
}

async function openPanel(page) {
  await btn(page, 'About Korvel').click();
  await page.locator('.krv-ui > .krv-menu').first().getByText('Shape sets').click();
  await page.locator('.krv-lib').waitFor({ state: 'visible' });
}

// Imports one file through the chooser; the toast it brings and how long it took to come.
async function importFile(page, { name, bytes }) {
  await page.evaluate(() => { document.querySelector('.krv-lib-toast').textContent = ''; });
  const started = Date.now();
  await page.locator('.krv-lib-file').setInputFiles({ name, mimeType: 'image/svg+xml', buffer: bytes });
  await page.waitForFunction(() => document.querySelector('.krv-lib-toast').textContent !== '', null,
    { timeout: 30000, polling: 10 });
  const ms = Date.now() - started;
  return { toast: await page.locator('.krv-lib-toast').textContent(), ms };
}

// The stored drawing as the page keeps it.
async function storedDrawing(page) {
  return page.evaluate(() => new Promise((resolve) => {
    const open = indexedDB.open('korvel', 2);
    open.onsuccess = () => {
      const key = `sketch:${localStorage.getItem('korvel.last-sketch') || 'first'}`;
      const req = open.result.transaction('sessions').objectStore('sessions').get(key);
      req.onsuccess = () => { open.result.close(); resolve(String(req.result)); };
    };
  }));
}

async function drawsAt(page, y) {
  await mouseStroke(page, [[100, y], [600, y]]);
  await nextFrames(page);
  return inkedCount(page, [[200, y], [350, y], [500, y]]);
}

test('each hostile file is answered within 2 s with what happened, and the drawing is untouched', async () => {
  const { page, errors } = await openReadyPage(browser, url, { init: watchMemory });
  assert.equal(await drawsAt(page, 300), 3);
  await page.waitForTimeout(1500);  // the drawing is stored a moment after the stroke
  const stored = await storedDrawing(page);
  await openPanel(page);
  const answers = [];
  for (const file of hostileSvgs()) {
    const { toast, ms } = await importFile(page, file);
    answers.push(`${file.name}: ${toast} in ${ms} ms`);
    if (typeof file.toast === 'string') assert.equal(toast, file.toast, file.name);
    else assert.match(toast, file.toast, file.name);
    assert.ok(ms < ANSWER_MS, `${file.name} answered in ${ms} ms`);
    const { wasm, heap } = await memory(page);
    assert.ok(wasm < MEMORY_BOUND && heap < MEMORY_BOUND, `${file.name}: memory ${wasm} + ${heap}`);
  }
  console.log(answers.join('\n'));
  await page.keyboard.press('Escape');
  assert.equal(await drawsAt(page, 420), 3, 'the page draws afterwards');
  await page.waitForTimeout(1500);
  assert.ok((await storedDrawing(page)).startsWith(stored.slice(0, 16)), 'the stored drawing is of the same kind');
  await page.reload();
  await waitForFirstFrame(page);
  assert.equal(await inkedCount(page, [[200, 300], [350, 300], [500, 300], [200, 420], [500, 420]]), 5,
    'both strokes come back after a reload');
  assert.deepEqual(errors, []);
});

// Every SVG file of the package (848 files: renderer reference tests, API fixtures, error cases, some of
// them compressed): each answered within 2 s. A fresh page every 100 files keeps the stored sets small.
test("librsvg2-tests' fixtures: every file answered within 2 s, the page drawing afterwards", { timeout: 900000 },
  async (t) => {
    if (!existsSync(FIXTURES)) {
      t.skip('librsvg2-tests is not installed');
      return;
    }
    const files = readdirSync(FIXTURES, { recursive: true })
      .filter((f) => /\.svgz?$/.test(f) && statSync(join(FIXTURES, f)).isFile()).sort();
    assert.ok(files.length > 800, `${files.length} fixtures`);
    let page = null;
    let slowest = { ms: 0 };
    const told = new Map();
    for (let i = 0; i < files.length; i++) {
      if (i % 100 === 0) {
        if (page) {
          await page.keyboard.press('Escape');
          assert.equal(await drawsAt(page, 300 + (i / 100) * 10), 3, `the page draws after ${i} fixtures`);
          await page.context().close();
        }
        ({ page } = await openReadyPage(browser, url, { init: watchMemory }));
        await openPanel(page);
      }
      const name = files[i].split('/').pop();
      const { toast, ms } = await importFile(page, { name, bytes: readFileSync(join(FIXTURES, files[i])) });
      assert.ok(ms < ANSWER_MS, `${files[i]} answered in ${ms} ms`);
      assert.notEqual(toast.trim(), '', files[i]);
      if (ms > slowest.ms) slowest = { file: files[i], ms };
      const kind = toast.startsWith('Imported ') && !toast.startsWith('Imported the') ? 'Imported' : toast;
      told.set(kind, (told.get(kind) ?? 0) + 1);
      const { wasm, heap } = await memory(page);
      assert.ok(wasm < MEMORY_BOUND && heap < MEMORY_BOUND, `${files[i]}: memory ${wasm} + ${heap}`);
    }
    await page.keyboard.press('Escape');
    assert.equal(await drawsAt(page, 700), 3, 'the page draws after the last fixture');
    console.log(`slowest: ${slowest.file} in ${slowest.ms} ms`);
    console.log([...told].map(([k, n]) => `${n} × ${k}`).join('\n'));
  });

// A compressed SVG dropped on the drawing, with no media type (as the desktop window may hand it over),
// is unpacked and imported as a shape set.
test('a compressed SVG dropped on the drawing is unpacked and imported', async () => {
  const { page, errors } = await openReadyPage(browser, url);
  const map = hostileSvgs().find((f) => f.name === 'map.svgz');
  const transfer = await page.evaluateHandle((bytes) => {
    const dt = new DataTransfer();
    dt.items.add(new File([new Uint8Array(bytes)], 'map.svgz', { type: '' }));
    return dt;
  }, [...map.bytes]);
  const canvas = page.locator('canvas.krv-canvas');
  await canvas.dispatchEvent('dragover', { dataTransfer: transfer });
  await canvas.dispatchEvent('drop', { dataTransfer: transfer });
  await page.waitForFunction(() => document.querySelector('.krv-lib-toast')?.textContent === 'Imported map');
  assert.equal(await page.locator('.krv-lib-set').last().locator('.krv-lib-count').innerText(), '3 shapes');
  assert.deepEqual(errors, []);
});
