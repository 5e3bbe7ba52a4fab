// Drawing with a pen and with a finger in a real browser: pressure, tilt and twist, palm rejection, and
// cancelled touches.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPageAndBrowser, openReadyPage, mouseStroke, nextFrames, inkedCount } from './support/browser.mjs';

let env, url, browser;
before(async () => ({ url, browser } = env = await startPageAndBrowser()));
after(() => env?.close());

const ready = (options) => openReadyPage(browser, url, options);

async function pen(cdp, type, x, y, { force = 0.6, buttons = 1 } = {}) {
  await cdp.send('Input.dispatchMouseEvent', {
    type, x, y, button: type === 'mouseMoved' && buttons === 0 ? 'none' : 'left', buttons, clickCount: 1,
    pointerType: 'pen', force, tiltX: 20, tiltY: -10, twist: 45,
  });
}

async function touch(cdp, type, points) {
  await cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: points.map(([x, y]) => ({ x, y, id: 7, radiusX: 4, radiusY: 4, force: 1 })),
  });
}

test('a pen stroke with pressure, tilt and twist draws', async () => {
  const { page, context } = await ready();
  const cdp = await context.newCDPSession(page);
  const seen = page.evaluate(() => new Promise((resolve) => {
    document.querySelector('canvas').addEventListener('pointermove', (e) => {
      resolve({ type: e.pointerType, pressure: e.pressure, tiltX: e.tiltX, twist: e.twist });
    }, { once: true });
  }));
  await pen(cdp, 'mousePressed', 200, 300);
  for (let x = 220; x <= 700; x += 20) await pen(cdp, 'mouseMoved', x, 300, { force: 0.3 + x / 2000 });
  await pen(cdp, 'mouseReleased', 700, 300, { buttons: 0, force: 0 });
  const event = await seen;
  assert.equal(event.type, 'pen');
  assert.ok(event.pressure > 0.3 && event.pressure < 1);
  assert.equal(event.tiltX, 20);
  assert.equal(event.twist, 45);
  await nextFrames(page);
  assert.equal(await inkedCount(page, [[300, 300], [500, 300], [650, 300]]), 3);
  await context.close();
});

test('a touch while the pen is down or just lifted is taken for the palm', async () => {
  const { page, context } = await ready();
  const cdp = await context.newCDPSession(page);
  await pen(cdp, 'mousePressed', 200, 250);
  await touch(cdp, 'touchStart', [[200, 500]]);
  await touch(cdp, 'touchMove', [[400, 500]]);
  await touch(cdp, 'touchMove', [[600, 500]]);
  await touch(cdp, 'touchEnd', []);
  await pen(cdp, 'mouseMoved', 600, 250);
  await pen(cdp, 'mouseReleased', 600, 250, { buttons: 0, force: 0 });
  // Straight after the pen left the surface: still the palm.
  await touch(cdp, 'touchStart', [[200, 650]]);
  await touch(cdp, 'touchMove', [[600, 650]]);
  await touch(cdp, 'touchEnd', []);
  await nextFrames(page);
  assert.equal(await inkedCount(page, [[400, 250]]), 1, 'the pen drew');
  assert.equal(await inkedCount(page, [[300, 500], [500, 500], [400, 650]]), 0, 'the palm did not');
  await context.close();
});

test('a touch stroke draws, and a cancelled one is kept', async () => {
  const { page, context } = await ready();
  const cdp = await context.newCDPSession(page);
  await touch(cdp, 'touchStart', [[200, 300]]);
  for (let x = 250; x <= 700; x += 50) await touch(cdp, 'touchMove', [[x, 300]]);
  await touch(cdp, 'touchCancel', []);
  await nextFrames(page);
  assert.equal(await inkedCount(page, [[300, 300], [500, 300], [650, 300]]), 3);
  // A new stroke starts normally after the cancel.
  await mouseStroke(page, [[200, 500], [700, 500]]);
  await nextFrames(page);
  assert.equal(await inkedCount(page, [[400, 500]]), 1);
  await context.close();
});
