// The store a build that kept one drawing left behind, opened by this build: the drawing becomes the first
// sketch with the stroke only its journal held, the copies kept aside and the shape sets stay, and a fault
// at a step of the move loses nothing.
//
// The fixture (fixtures/store-before-sketchbook.json) was written by that build: a damaged record kept aside
// at one start, a shape set imported, three strokes saved (y = 150, 250, 350), and a fourth (y = 450) that the
// journal in local storage held when the page ended, before its database save.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { startPageAndBrowser, waitForFirstFrame, inkedCount, mouseStroke, storedKeys } from './support/browser.mjs';
import { settle } from './support/page_actions.mjs';

let env, url, browser;
before(async () => ({ url, browser } = env = await startPageAndBrowser()));
after(() => env?.close());

const FIXTURE = JSON.parse(readFileSync(new URL('./fixtures/store-before-sketchbook.json', import.meta.url)));
const ROWS = [150, 250, 350, 450];
const inkRows = (page, rows = ROWS) => inkedCount(page, rows.map((y) => [350, y]));

// A fresh profile holding the fixture's store, on a page of the program's origin that runs no program.
async function contextWithFixture() {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  const page = await context.newPage();
  await page.goto(`${url}fixture-loader`);  // a page of the origin that is not the program
  await page.evaluate((fixture) => new Promise((resolve, reject) => {
    const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
    for (const [k, v] of Object.entries(fixture.localStorage)) localStorage.setItem(k, v);
    const open = indexedDB.open('korvel', 2);
    open.onupgradeneeded = () => {
      for (const s of ['sessions', 'library']) open.result.createObjectStore(s);
    };
    open.onsuccess = () => {
      const tx = open.result.transaction(['sessions', 'library'], 'readwrite');
      for (const store of ['sessions', 'library']) {
        for (const { key, kind, value } of fixture.indexedDB[store]) {
          const stored = kind === 'blob' ? new Blob([fromBase64(value)])
            : kind === 'arraybuffer' ? fromBase64(value).buffer : value;
          tx.objectStore(store).put(stored, key);
        }
      }
      tx.oncomplete = () => { open.result.close(); resolve(); };
      tx.onerror = () => reject(tx.error);
    };
    open.onerror = () => reject(open.error);
  }), FIXTURE);
  return { context, page };
}

test('the drawing kept before the sketchbook opens as its first sketch with nothing lost', async () => {
  const { context, page } = await contextWithFixture();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url);
  await waitForFirstFrame(page);
  await settle(page);
  assert.equal(await inkRows(page), 4, 'the three saved strokes and the one the journal held');
  const keys = await storedKeys(page);
  assert.ok(!keys.includes('current'), keys.join());
  assert.ok(keys.includes('sketch:first') && keys.includes('sketch-info:first'), keys.join());
  assert.equal(keys.filter((k) => k.startsWith('current-unreadable-')).length, 1, 'the kept copy stays');
  assert.equal(await page.evaluate(() => localStorage.getItem('korvel.journal')), null);
  await page.locator('.krv-notice', { hasText: 'A drawing that could not be read at an earlier start is kept aside.' }).waitFor();

  await page.reload();
  await waitForFirstFrame(page);
  await settle(page);
  assert.equal(await inkRows(page), 4, 'and again at the next start');
  await page.getByRole('button', { name: 'About Korvel' }).click();
  await page.getByRole('button', { name: 'Shape sets' }).click();
  await page.locator('.krv-lib-name-input').first().waitFor();
  assert.equal(await page.locator('.krv-lib-name-input').first().inputValue(), 'dots', 'the shape set stays');
  assert.deepEqual(errors, []);
  await context.close();
});

// The database refuses one request of the move: the start shows the earlier drawing from where it was, a
// stroke drawn then is kept there, and the next start (without the fault) moves all of it.
test('a fault at a step of the move loses nothing, and the next start moves the drawing', async () => {
  // Each fault strikes once (the page notes it in local storage): the request for this key throws.
  const faults = [
    ['finding the old record', 'IDBObjectStore', 'get', 'current'],
    ['reading the copy back', 'IDBObjectStore', 'get', 'sketch:first'],
    ['keeping the journal under the sketch', 'Storage', 'setItem', 'korvel.journal:first'],
    ['describing the sketch', 'IDBObjectStore', 'put', 'sketch-info:first'],
    ['the copy of the record', 'IDBObjectStore', 'put', 'sketch:first'],
    ['the removal of the old record', 'IDBObjectStore', 'delete', 'current'],
  ];
  const failOnce = ([target, method, key]) => {
    const proto = window[target].prototype;
    const original = proto[method];
    proto[method] = function (...args) {
      const named = method === 'put' ? args[1] : args[0];
      if (named === key && !Storage.prototype.getItem.call(localStorage, 'fault-spent')) {
        Storage.prototype.setItem.call(localStorage, 'fault-spent', '1');
        throw new DOMException('injected', 'UnknownError');
      }
      return original.apply(this, args);
    };
  };
  for (const [step, ...fault] of faults) {
    const { context, page } = await contextWithFixture();
    await page.addInitScript(failOnce, fault);
    await page.goto(url);
    await waitForFirstFrame(page);
    await settle(page);
    assert.equal(await inkRows(page), 4, step);
    assert.equal(await page.evaluate(() => localStorage.getItem('fault-spent')), '1', `${step}: the fault ran`);
    assert.ok((await storedKeys(page)).includes('current'), `${step}: the earlier record stays in force`);
    await mouseStroke(page, [[100, 550], [600, 550]]);
    await settle(page);

    await page.reload();
    await waitForFirstFrame(page);
    await settle(page);
    assert.equal(await inkRows(page, [...ROWS, 550]), 5, `${step}: every stroke after the next start`);
    const keys = await storedKeys(page);
    assert.ok(!keys.includes('current') && keys.includes('sketch:first'), `${step}: moved (${keys})`);
    await context.close();
  }
});
