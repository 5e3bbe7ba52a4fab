// One drawing, one editor, in a real browser: windows of one browser profile take turns editing the stored
// drawing without losing a stroke.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPageAndBrowser, openPageIn, waitForFirstFrame, nextFrames } from './support/browser.mjs';
import { settle, notice, strokeAt, inkAt } from './support/page_actions.mjs';

let env, url, browser;
before(async () => ({ url, browser } = env = await startPageAndBrowser()));
after(() => env?.close());

const ELSEWHERE = 'Korvel is open in another window.';

const continueHere = (page) => page.getByRole('button', { name: 'Continue here' }).click();

async function openIn(context, init) {
  const { page, errors } = await openPageIn(context, url, { init });
  await waitForFirstFrame(page);
  page.errors = errors;
  return page;
}

// Notes whether the page ever takes the lock by force (window.__stole).
const watchSteals = () => {
  const request = LockManager.prototype.request;
  window.__stole = false;
  LockManager.prototype.request = function (name, options, ...rest) {
    if (options && options.steal) window.__stole = true;
    return request.call(this, name, options, ...rest);
  };
};

const stole = (page) => page.evaluate(() => window.__stole);

// Closes the page as a person closing the window does, and waits until it is gone.
async function closeWindow(page) {
  const closed = new Promise((resolve) => page.once('close', resolve));
  await page.close({ runBeforeUnload: true });
  await closed;
}

test('two windows take turns with the drawing and lose no stroke', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  const one = await openIn(context, watchSteals);
  await strokeAt(one, 200);  // A
  const two = await openIn(context, watchSteals);
  await notice(two, ELSEWHERE).waitFor();
  assert.equal(await notice(one, ELSEWHERE).count(), 1);
  assert.equal(await notice(one, ELSEWHERE).isVisible(), false);

  // The second window refuses strokes, undo and the toolbar while the first one edits.
  await strokeAt(two, 300);
  await two.keyboard.press('Control+z');
  await nextFrames(two);
  assert.equal(await inkAt(two, 300), 0);
  assert.equal(await two.evaluate(() => document.querySelector('.krv-ui').inert), true);

  await continueHere(two);
  await notice(one, ELSEWHERE).waitFor();
  await notice(two, ELSEWHERE).waitFor({ state: 'hidden' });
  await nextFrames(two);
  assert.equal(await inkAt(two, 200), 1, 'the second window read the drawing before it took over');
  // Now the first window refuses: its undo would otherwise take A away.
  await one.keyboard.press('Control+z');
  await strokeAt(one, 500);
  await nextFrames(one);
  assert.equal(await inkAt(one, 200), 1);
  assert.equal(await inkAt(one, 500), 0);

  await strokeAt(two, 300);  // B; the first window continues before its autosave has run
  await continueHere(one);
  await notice(two, ELSEWHERE).waitFor();
  await notice(one, ELSEWHERE).waitFor({ state: 'hidden' });
  await strokeAt(one, 400);  // C
  await strokeAt(one, 500);  // D
  await nextFrames(one);
  assert.equal(await inkAt(one, 200, 300, 400, 500), 4);
  assert.deepEqual([await stole(one), await stole(two)], [false, false], 'handed over, never taken');

  await closeWindow(one);
  await closeWindow(two);
  const three = await openIn(context);
  assert.equal(await notice(three, ELSEWHERE).isVisible(), false);
  assert.equal(await inkAt(three, 200, 300, 400, 500), 4);
  for (const page of [one, two, three]) assert.deepEqual(page.errors, []);
  await context.close();
});

test('a window that does not hand over has the drawing taken from it', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  // The first window never hears the request to hand over (a frozen window, as far as the others know).
  const frozen = await openIn(context, () => {
    delete window.BroadcastChannel;
  });
  await strokeAt(frozen, 200);
  await settle(frozen);
  const other = await openIn(context, watchSteals);
  await notice(other, ELSEWHERE).waitFor();
  await continueHere(other);
  assert.equal(await other.getByRole('button', { name: 'Continue here' }).isDisabled(), true);
  await notice(frozen, ELSEWHERE).waitFor();  // some seconds later
  await notice(other, ELSEWHERE).waitFor({ state: 'hidden' });
  await strokeAt(other, 300);
  await strokeAt(frozen, 400);
  await nextFrames(other);
  await nextFrames(frozen);
  assert.equal(await inkAt(other, 200, 300), 2);
  assert.equal(await inkAt(frozen, 400), 0);
  assert.equal(await stole(other), true);
  await context.close();
});

test('without Web Locks every window edits, as before', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  const init = () => {
    Object.defineProperty(Navigator.prototype, 'locks', { get: () => undefined });
  };
  const one = await openIn(context, init);
  const two = await openIn(context, init);
  await strokeAt(one, 200);
  await strokeAt(two, 300);
  await nextFrames(one);
  await nextFrames(two);
  assert.equal(await inkAt(one, 200), 1);
  assert.equal(await inkAt(two, 300), 1);
  assert.equal(await notice(two, ELSEWHERE).isVisible(), false);
  await context.close();
});
