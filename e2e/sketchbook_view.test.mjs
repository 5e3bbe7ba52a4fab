// The sketchbook view in a real browser: every sketch is there after a reload and opens as it was; a delete
// can be undone at once or restored later from "Recently deleted"; two windows edit two sketches.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startPageAndBrowser, openReadyPage, openPageIn, waitForFirstFrame } from './support/browser.mjs';
import { settle, exportSvg, notice, strokeAt, inkAt } from './support/page_actions.mjs';

let env, url, browser;
before(async () => ({ url, browser } = env = await startPageAndBrowser()));
after(() => env?.close());

const SHOTS = process.env.KORVEL_SHOTS || '/tmp';
const tiles = (page) => page.locator('.krv-sb-sketch');

async function openBook(page) {
  await page.keyboard.press('Control+Shift+O');
  await page.locator('.krv-sb').waitFor();
  await page.waitForFunction(() => document.querySelectorAll('.krv-sb-sketch').length > 0);
}

async function newSketch(page) {
  await page.getByRole('button', { name: 'About Korvel' }).click();
  await page.locator('.krv-menu-btn', { hasText: 'New sketch' }).click();
  await settle(page);
}

async function reload(page) {
  await page.reload();
  await waitForFirstFrame(page);
  await settle(page);
}

// Draws three sketches, one stroke each (at y = 200, 300, 400 unless told), and returns each one's SVG export.
async function threeSketches(page, rows = [200, 300, 400]) {
  const svgs = [];
  for (const [i, y] of rows.entries()) {
    if (i > 0) await newSketch(page);
    await strokeAt(page, y);
    await settle(page);
    svgs.push(await exportSvg(page));
  }
  return svgs;
}

test('three sketches are all there after a reload, and each opens as it was, line for line', async () => {
  const { page, context, errors } = await openReadyPage(browser, url);
  const svgs = await threeSketches(page);
  await reload(page);
  await openBook(page);
  assert.equal(await tiles(page).count(), 3);
  await page.waitForFunction(() => [...document.querySelectorAll('.krv-sb-img')].filter((i) => i.complete && i.naturalWidth > 0).length >= 2);
  await page.screenshot({ path: join(SHOTS, 'sketchbook.png') });
  // Newest first: the sketch drawn last is open, marked, and first.
  assert.equal(await tiles(page).first().getAttribute('aria-current'), 'true');
  for (const [i, svg] of [...svgs].reverse().entries()) {
    if (!(await page.locator('.krv-sb').isVisible())) await openBook(page);
    await tiles(page).nth(i).click();
    await settle(page);
    assert.equal(await page.locator('.krv-sb').isVisible(), false, 'opening a sketch closes the view');
    assert.equal(await exportSvg(page), svg, `sketch ${3 - i}`);
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test('a delete is undone at once, or restored after a reload from Recently deleted', async () => {
  // Below the toolbar, which takes more rows in a narrow window.
  const { page, context, errors } = await openReadyPage(browser, url, { width: 500, height: 800 });
  const svgs = await threeSketches(page, [450, 550, 650]);
  await openBook(page);
  await page.screenshot({ path: join(SHOTS, 'sketchbook-500.png') });
  await page.getByRole('button', { name: /^Delete / }).nth(1).click();
  const toast = page.locator('.krv-sb-toast', { hasText: 'Sketch deleted' });
  await toast.waitFor();
  await page.waitForFunction(() => document.querySelectorAll('.krv-sb-sketch').length === 2);
  await toast.getByRole('button', { name: 'Undo' }).click();
  await page.waitForFunction(() => document.querySelectorAll('.krv-sb-sketch').length === 3);

  // The middle sketch (y = 550) deleted, then a reload: it is in Recently deleted, and comes back whole.
  await page.getByRole('button', { name: /^Delete / }).nth(1).click();
  await page.waitForFunction(() => document.querySelectorAll('.krv-sb-sketch').length === 2);
  await page.keyboard.press('Escape');
  await reload(page);
  await openBook(page);
  assert.equal(await tiles(page).count(), 2);
  await page.locator('.krv-sb-deleted-toggle').click();
  await page.getByRole('button', { name: /^Restore / }).click();
  await page.waitForFunction(() => document.querySelectorAll('.krv-sb-sketch').length === 3);
  await tiles(page).nth(1).click();
  await settle(page);
  assert.equal(await inkAt(page, 550), 1);
  assert.equal(await exportSvg(page), svgs[1]);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the sketchbook works from the keyboard: arrows move, Enter opens, Escape closes', async () => {
  const { page, context } = await openReadyPage(browser, url);
  await threeSketches(page);
  await openBook(page);
  await page.waitForFunction(() => document.activeElement && document.activeElement.closest('.krv-sb'));
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Enter');
  await settle(page);
  assert.equal(await inkAt(page, 200), 1, 'the third tile is the oldest sketch');
  await openBook(page);
  await page.keyboard.press('Escape');
  await page.locator('.krv-sb').waitFor({ state: 'hidden' });
  await context.close();
});

test('two windows edit two sketches and lose nothing; the same sketch in two windows gives the notice', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  const one = (await openPageIn(context, url)).page;
  await waitForFirstFrame(one);
  await strokeAt(one, 200);
  await settle(one);
  const two = (await openPageIn(context, url)).page;
  await waitForFirstFrame(two);
  const elsewhere = notice(two, 'Korvel is open in another window.');
  await elsewhere.waitFor();
  await elsewhere.getByRole('button', { name: 'New sketch' }).click();
  await elsewhere.waitFor({ state: 'hidden' });
  await strokeAt(two, 400);
  await strokeAt(one, 300);
  await settle(one);
  await settle(two);
  assert.equal(await inkAt(two, 200), 0, 'the second window shows its own sketch');
  assert.equal(await notice(one, 'Korvel is open in another window.').isVisible(), false);

  await one.close({ runBeforeUnload: true });
  await two.close({ runBeforeUnload: true });
  const again = (await openPageIn(context, url)).page;
  await waitForFirstFrame(again);
  await settle(again);
  await openBook(again);
  assert.equal(await tiles(again).count(), 2);
  const shown = [];
  for (const i of [0, 1]) {
    if (!(await again.locator('.krv-sb').isVisible())) await openBook(again);
    await tiles(again).nth(i).click();
    await settle(again);
    shown.push(await inkAt(again, 200, 300) * 10 + await inkAt(again, 400));
  }
  assert.deepEqual(shown.sort(), [1, 20], 'one sketch holds 200 and 300, the other 400');
  await context.close();
});
