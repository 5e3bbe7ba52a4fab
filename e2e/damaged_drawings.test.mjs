// Damaged stored drawings in a real browser: the program starts, shows what could be read, gives the
// damaged record back as a file and keeps a copy aside.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import {
  startPageAndBrowser, openReadyPage, waitForFirstFrame, mouseStroke, inkedCount, pixelAt, storeRecord, storedKeys,
} from './support/browser.mjs';
import { settle, BLACK, line } from './support/page_actions.mjs';

let env, url, browser;
before(async () => ({ url, browser } = env = await startPageAndBrowser()));
after(() => env?.close());

const newPage = (options) => openReadyPage(browser, url, options);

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
test('a record cut short by one byte shows every stroke, is given back as a file, kept aside once and stays until the drawing changes', async () => {
  const { page, context, errors } = await newPage();
  for (const y of [300, 400, 500]) await mouseStroke(page, [[100, y], [600, y]]);
  await settle(page);
  const stored = await page.evaluate(() => new Promise((resolve, reject) => {
    const open = indexedDB.open('korvel', 2);
    const key = `sketch:${localStorage.getItem('korvel.last-sketch')}`;
    open.onsuccess = () => {
      const store = open.result.transaction('sessions').objectStore('sessions');
      const get = store.get(key);
      get.onsuccess = async () => {
        const value = get.result;
        const bytes = value instanceof Blob ? await value.arrayBuffer() : value;
        const cut = bytes.slice(0, bytes.byteLength - 1);
        const tx = open.result.transaction('sessions', 'readwrite');
        tx.objectStore('sessions').put(value instanceof Blob ? new Blob([cut]) : cut, key);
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
    assert.ok(await told.isVisible(), `reload ${i + 1}: told while the damaged record is the one stored`);
    if (i === 0) {
      const download = page.waitForEvent('download');
      await told.getByRole('button', { name: 'Download copy' }).click();
      const file = await download;
      assert.match(file.suggestedFilename(), /^korvel-kept-\d{8}-\d{6}\.krvb$/);
      assert.deepEqual(Array.from(readFileSync(await file.path())), stored, 'the file holds the stored bytes');
    }
  }
  const aside = (await storedKeys(page)).filter((k) => k.startsWith('current-unreadable-'));
  assert.equal(aside.length, 1, 'one copy, however many starts found the damage');

  // A stroke stores what was read with it in the damaged record's place; a later start lists the copy, and
  // removing it leaves nothing to tell.
  await mouseStroke(page, [[100, 600], [600, 600]]);
  await settle(page);
  await page.reload();
  await waitForFirstFrame(page);
  assert.equal(await inkedCount(page, [[350, 300], [350, 400], [350, 500], [350, 600]]), 4);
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
