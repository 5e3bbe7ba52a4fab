// Drawing on the page in a real browser: mouse, pen and touch strokes, palm rejection, cancel, resize,
// pixel ratio, undo and start-up failures.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startPageAndBrowser, openPage, openReadyPage, waitForFirstFrame, mouseStroke, nextFrames, inkedCount, pixelAt,
} from './support/browser.mjs';

let env, url, browser;
before(async () => ({ url, browser } = env = await startPageAndBrowser()));
after(() => env?.close());

// Points on straight runs of a polyline (the smoothed curve passes through them exactly). Strokes start
// below the toolbar, which takes the presses at the top of the window.
const LINE = [[200, 200], [700, 200]];
const ON_LINE = [[250, 200], [400, 200], [550, 200], [650, 200]];

const ready = (options) => openReadyPage(browser, url, options);

test('a mouse stroke leaves ink along its path and nowhere else', async () => {
  const { page, context, errors } = await ready();
  assert.equal(await inkedCount(page, ON_LINE), 0);
  await mouseStroke(page, LINE);
  await nextFrames(page);
  assert.equal(await inkedCount(page, ON_LINE), ON_LINE.length);
  assert.deepEqual(await pixelAt(page, 400, 260), [255, 255, 255, 255]);
  assert.deepEqual(errors, []);
  await context.close();
});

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

test('resizing the window keeps shapes where they were', async () => {
  const { page, context } = await ready();
  await mouseStroke(page, [[100, 350], [500, 350]]);
  await nextFrames(page);
  await page.setViewportSize({ width: 700, height: 500 });
  await nextFrames(page);
  const size = await page.evaluate(() => {
    const c = document.querySelector('canvas');
    return [c.width, c.height, c.style.width, c.style.height];
  });
  assert.deepEqual(size, [700, 500, '700px', '500px']);
  assert.equal(await inkedCount(page, [[200, 350], [400, 350]]), 2);
  await context.close();
});

test('a device pixel ratio of 3 renders at 2.5', async () => {
  const { page, context } = await ready({ width: 800, height: 600, deviceScaleFactor: 3 });
  const size = await page.evaluate(() => {
    const c = document.querySelector('canvas');
    return [c.width, c.height, c.style.width];
  });
  assert.deepEqual(size, [2000, 1500, '800px']);
  await mouseStroke(page, [[100, 400], [500, 400]]);
  await nextFrames(page);
  assert.equal(await inkedCount(page, [[300, 400]]), 1);
  await context.close();
});

test('start-up stops with a clear message when the page has no container', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.route('**/index.html', async (route) => {
    const response = await route.fetch();
    const body = (await response.text()).replace('<div id="app"></div>', '');
    await route.fulfill({ response, body });
  });
  await page.goto(url + 'index.html');
  await page.waitForFunction(() => document.readyState === 'complete');
  await page.waitForTimeout(500);
  assert.ok(errors.some((m) => m.includes('#app not found')), errors.join('\n'));
  await context.close();
});

test('start-up stops with a clear message when the browser gives no 2D context', async () => {
  const { page, context, errors } = await openPage(browser, url, {
    init: () => {
      HTMLCanvasElement.prototype.getContext = () => null;
    },
  });
  await page.waitForTimeout(500);
  assert.ok(errors.some((m) => m.includes('2D context unavailable')), errors.join('\n'));
  await context.close();
});
