// Undo in a real browser: the shortcuts, how many steps are kept, and the bar's Undo button.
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

test('Control+Z and Command+Shift+Z undo the last stroke', async () => {
  const { page, context } = await ready();
  await mouseStroke(page, LINE);
  await mouseStroke(page, [[200, 400], [700, 400]]);
  await nextFrames(page);
  await page.keyboard.press('Control+z');
  await nextFrames(page);
  assert.equal(await inkedCount(page, [[400, 400]]), 0);
  assert.equal(await inkedCount(page, [[400, 200]]), 1);
  await page.keyboard.press('Meta+Shift+z');
  await nextFrames(page);
  assert.equal(await inkedCount(page, [[400, 200]]), 0);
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
  const undo = btn(page, 'Undo (⌘Z)');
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
  assert.equal(await btn(page, 'Undo (⌘Z)').isDisabled(), true, 'the undo history is not restored');
  await context.close();
});
