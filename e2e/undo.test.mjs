// Undo and redo in a real browser: the shortcuts, how many steps are kept, redo dropped by a new stroke and
// kept by the autosave and by a page closed at once, and the bar's Undo button.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startPageAndBrowser, openReadyPage, waitForFirstFrame, mouseStroke, nextFrames, inkedCount,
} from './support/browser.mjs';
import { btn, exportSvg, pathsOf } from './support/page_actions.mjs';

let env, url, browser;
before(async () => ({ url, browser } = env = await startPageAndBrowser()));
after(() => env?.close());

// Points on straight runs of a polyline (the smoothed curve passes through them exactly). Strokes start
// below the toolbar, which takes the presses at the top of the window.
const LINE = [[200, 200], [700, 200]];

const ready = (options) => openReadyPage(browser, url, options);

const newPage = (options) => openReadyPage(browser, url, options);

test('Control+Z and Command+Z undo the last stroke', async () => {
  const { page, context } = await ready();
  await mouseStroke(page, LINE);
  await mouseStroke(page, [[200, 400], [700, 400]]);
  await nextFrames(page);
  await page.keyboard.press('Control+z');
  await nextFrames(page);
  assert.equal(await inkedCount(page, [[400, 400]]), 0);
  assert.equal(await inkedCount(page, [[400, 200]]), 1);
  await page.keyboard.press('Meta+z');
  await nextFrames(page);
  assert.equal(await inkedCount(page, [[400, 200]]), 0);
  await context.close();
});

// Twelve strokes a row apart, below the toolbar.
const ROWS = Array.from({ length: 12 }, (_, i) => 190 + i * 50);
const rowStroke = (page, y) => mouseStroke(page, [[200, y], [700, y]]);
const rowsInked = async (page) => (await Promise.all(ROWS.map((y) => inkedCount(page, [[450, y]])))).join('');

test('Control+Shift+Z, Command+Shift+Z, Control+Y and Command+Y redo what was undone, in order', async () => {
  const { page, context } = await ready();
  for (const y of ROWS) await rowStroke(page, y);
  for (let i = 0; i < 5; i++) await page.keyboard.press('Control+z');
  await nextFrames(page);
  assert.equal(await rowsInked(page), '111111100000');
  for (const [keys, rows] of [['Control+Shift+Z', '111111110000'], ['Control+y', '111111111000'],
    ['Meta+Shift+Z', '111111111100'], ['Meta+y', '111111111110']]) {
    await page.keyboard.press(keys);
    await nextFrames(page);
    assert.equal(await rowsInked(page), rows, keys);
  }
  assert.equal(pathsOf(await exportSvg(page)).length, 11);
  await context.close();
});

test('a new stroke after undos drops the steps that could be redone', async () => {
  const { page, context } = await ready();
  for (const y of ROWS.slice(0, 3)) await rowStroke(page, y);
  await page.keyboard.press('Control+z');
  await page.keyboard.press('Control+z');
  await rowStroke(page, ROWS[5]);
  await page.keyboard.press('Control+Shift+Z');
  await page.keyboard.press('Control+y');
  await nextFrames(page);
  assert.equal(await rowsInked(page), '100001000000');
  // Undo still takes the new stroke back, then the first; nothing of the dropped ones returns.
  await page.keyboard.press('Control+z');
  await page.keyboard.press('Control+z');
  await page.keyboard.press('Control+Shift+Z');
  await nextFrames(page);
  assert.equal(await rowsInked(page), '100000000000');
  await context.close();
});

test('a redone stroke is saved: it comes back after a reload', async () => {
  const { page, context } = await ready();
  await rowStroke(page, ROWS[0]);
  await rowStroke(page, ROWS[1]);
  await page.keyboard.press('Control+z');
  await page.waitForTimeout(700);  // the autosave holds one stroke
  await page.keyboard.press('Control+Shift+Z');
  await page.waitForTimeout(700);
  await page.reload();
  await waitForFirstFrame(page);
  assert.equal(await rowsInked(page), '110000000000');
  assert.equal(pathsOf(await exportSvg(page)).length, 2);
  await context.close();
});

// The database write of a closing page may be dropped; what the page keeps for that case holds the redo.
test('a redo survives the page being closed straight after it', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  const first = await context.newPage();
  await first.goto(url);
  await waitForFirstFrame(first);
  await rowStroke(first, ROWS[0]);
  await rowStroke(first, ROWS[1]);
  await rowStroke(first, ROWS[2]);
  await first.keyboard.press('Control+z');
  await first.keyboard.press('Control+z');
  await first.waitForTimeout(700);  // the autosave holds one stroke
  await first.keyboard.press('Control+y');
  await first.keyboard.press('Control+Shift+Z');
  await first.close({ runBeforeUnload: true });
  const again = await context.newPage();
  await again.goto(url);
  await waitForFirstFrame(again);
  assert.equal(await rowsInked(again), '111000000000');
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

test('Undo is disabled with nothing to undo, also after a restore and after undoing the last step', async () => {
  const { page, context } = await newPage();
  const undo = btn(page, 'Undo');
  assert.equal(await undo.isDisabled(), true);
  await mouseStroke(page, [[200, 500], [600, 500]]);
  assert.equal(await undo.isDisabled(), false);
  await undo.click();
  assert.equal(await undo.isDisabled(), true);
  assert.equal(pathsOf(await exportSvg(page)).length, 0);

  await mouseStroke(page, [[200, 500], [600, 500]]);
  await page.waitForTimeout(700);  // autosave
  await page.reload();
  await waitForFirstFrame(page);
  assert.equal(pathsOf(await exportSvg(page)).length, 1);
  assert.equal(await btn(page, 'Undo').isDisabled(), true, 'the undo history is not restored');
  await context.close();
});
