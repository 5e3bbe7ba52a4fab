// Re-roll in a real browser: the last stroke drawn again with another seed, from the bar's button and the
// R key, each roll one step to undo and redo, offered only when the stroke's stack draws by chance, and kept by a page
// closed straight after it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPageAndBrowser, openReadyPage, waitForFirstFrame, mouseStroke, nextFrames } from './support/browser.mjs';
import { btn, exportSvg, pathsOf } from './support/page_actions.mjs';

let env, url, browser;
before(async () => ({ url, browser } = env = await startPageAndBrowser()));
after(() => env?.close());

const REROLL = 'Re-roll the last stroke (R)';
const STROKE = [[200, 300], [350, 360], [500, 300], [650, 380]];

test('with Random, each re-roll gives another mark; Undo brings back each earlier roll in turn, Redo the later', async () => {
  const { page, context } = await openReadyPage(browser, url);
  const reroll = btn(page, REROLL);
  assert.equal(await reroll.isDisabled(), true, 'nothing drawn yet');
  await btn(page, 'Random').click();
  await mouseStroke(page, [[200, 600], [600, 600]]);  // an earlier stroke, which a re-roll leaves alone
  await mouseStroke(page, STROKE);
  await nextFrames(page);
  assert.equal(await reroll.isDisabled(), false);

  const rolls = [await exportSvg(page)];
  await reroll.click();
  rolls.push(await exportSvg(page));
  await page.keyboard.press('r');
  rolls.push(await exportSvg(page));
  await reroll.click();
  rolls.push(await exportSvg(page));

  const earlier = pathsOf(rolls[0])[0];
  for (const svg of rolls) {
    const paths = pathsOf(svg);
    assert.equal(paths.length, 2, 'a roll takes the place of the stroke');
    assert.equal(paths[0], earlier, 'the earlier stroke stays as it was');
  }
  assert.equal(new Set(rolls).size, 4, 'the first mark and three re-rolls all differ');

  for (let i = rolls.length - 2; i >= 0; i--) {
    await page.keyboard.press('Control+z');
    assert.equal(await exportSvg(page), rolls[i], `undo brings back roll ${i}`);
  }
  await page.keyboard.press('Control+z');
  assert.equal(pathsOf(await exportSvg(page)).length, 1, 'then the stroke itself is undone');
  assert.equal(await reroll.isDisabled(), true, 'with the stroke gone there is nothing to re-roll');
  // (The page downloads ten files at most before the browser holds further ones back.)
  await page.keyboard.press('Control+Shift+Z');
  assert.equal(await exportSvg(page), rolls[0], 'redo brings back the stroke as first drawn');
  for (let i = 1; i < rolls.length; i++) await page.keyboard.press('Control+Shift+Z');
  assert.equal(await exportSvg(page), rolls.at(-1), 'and then each roll in turn, up to the last');
  assert.equal(await reroll.isDisabled(), false, 'the roll redone can be rolled again');
  await context.close();
});

test('re-roll is disabled for Shapes alone, and typing R into a field re-rolls nothing', async () => {
  const { page, context } = await openReadyPage(browser, url);
  const reroll = btn(page, REROLL);
  await mouseStroke(page, STROKE);
  await nextFrames(page);
  assert.equal(await reroll.isDisabled(), true, 'Shapes alone draws nothing by chance');
  const before = await exportSvg(page);
  await page.keyboard.press('r');
  assert.equal(await exportSvg(page), before);

  // Random switched on after the stroke does not make that stroke one drawn by chance.
  await btn(page, 'Random').click();
  assert.equal(await reroll.isDisabled(), true);

  await btn(page, 'Type').click();
  await mouseStroke(page, [[200, 500], [700, 520]]);
  await nextFrames(page);
  assert.equal(await reroll.isDisabled(), false);
  const typed = await exportSvg(page);
  const field = page.locator('.krv-params input[type="text"]').first();
  await field.click();
  await page.keyboard.press('r');
  await field.blur();
  assert.equal(await exportSvg(page), typed, 'R typed into the text field is text');
  await context.close();
});

test('a re-roll survives the page being closed straight after it', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  const page = await context.newPage();
  await page.goto(url);
  await waitForFirstFrame(page);
  await btn(page, 'Random').click();
  await mouseStroke(page, STROKE);
  await page.waitForTimeout(700);  // the stroke itself has been saved
  await btn(page, REROLL).click();
  const rolled = await exportSvg(page);
  await page.close({ runBeforeUnload: true });

  const again = await context.newPage();
  await again.goto(url);
  await waitForFirstFrame(again);
  assert.deepEqual(pathsOf(await exportSvg(again)), pathsOf(rolled));
  await context.close();
});
