// Drawing with the mouse in a real browser: where a stroke leaves ink, what a click leaves on screen and in
// the PNG export, long strokes shown while drawn as lifting the pen commits them, resizing, the pixel ratio,
// and start-up failures.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startPageAndBrowser, openPage, openReadyPage, mouseStroke, nextFrames, inkedCount, pixelAt,
} from './support/browser.mjs';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { btn } from './support/page_actions.mjs';

let env, url, browser;
before(async () => ({ url, browser } = env = await startPageAndBrowser()));
after(() => env?.close());

// Points on straight runs of a polyline (the smoothed curve passes through them exactly). Strokes start
// below the toolbar, which takes the presses at the top of the window.
const LINE = [[200, 200], [700, 200]];

const ON_LINE = [[250, 200], [400, 200], [550, 200], [650, 200]];

const ready = (options) => openReadyPage(browser, url, options);

async function pen(cdp, type, x, y, { force = 0.6, buttons = 1 } = {}) {
  await cdp.send('Input.dispatchMouseEvent', {
    type, x, y, button: type === 'mouseMoved' && buttons === 0 ? 'none' : 'left', buttons, clickCount: 1,
    pointerType: 'pen', force, tiltX: 20, tiltY: -10, twist: 45,
  });
}

async function click(page, x, y) {
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.up();
  await nextFrames(page);
}

// The PNG export's pixel at (x, y) of the drawing (the file is twice the size), as [r, g, b].
async function exportedPixel(page, dir, x, y) {
  const download = page.waitForEvent('download');
  await page.keyboard.press('Control+Shift+P');
  const file = join(dir, `export-${x}-${y}.png`);
  await (await download).saveAs(file);
  const text = execFileSync('convert', [file, '-crop', `1x1+${2 * x}+${2 * y}`, '-depth', '8', 'txt:-']).toString();
  const m = /\((\d+),(\d+),(\d+)/.exec(text.split('\n')[1]);
  return [Number(m[1]), Number(m[2]), Number(m[3])];
}

// A hand circling about the centre and drifting outward: hundreds of points, crossing its own copies.
function circling(n) {
  const out = [];
  for (let i = 0; i < n; i++) {
    const a = i * 0.05, r = 60 + i * 0.35;
    out.push([Math.round(640 + r * Math.cos(a) + 90), Math.round(430 + r * Math.sin(a) * 0.8)]);
  }
  return out;
}

// Keeps the view's pixels (in the page) under a name.
const snapshot = (page, name) => page.evaluate((key) => {
  const c = document.querySelector('canvas.krv-canvas');
  window[key] = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
}, name);

// Pixels where two snapshots differ by more than `tolerance` in some channel, and pixels inked in the
// first; the square of side 2 * `skip` about the view's centre is left out.
const compare = (page, a, b, tolerance, skip) => page.evaluate(([ka, kb, tol, gap]) => {
  const x = window[ka], y = window[kb];
  const c = document.querySelector('canvas.krv-canvas');
  let differ = 0, inked = 0;
  for (let i = 0; i < x.length; i += 4) {
    const px = (i / 4) % c.width, py = Math.floor(i / 4 / c.width);
    if (Math.abs(px - c.width / 2) < gap && Math.abs(py - c.height / 2) < gap) continue;
    if (x[i] < 128) inked++;
    if (Math.abs(x[i] - y[i]) > tol || Math.abs(x[i + 1] - y[i + 1]) > tol || Math.abs(x[i + 2] - y[i + 2]) > tol) differ++;
  }
  return { differ, inked };
}, [a, b, tolerance, skip]);

// Draws a long circling stroke with frames in between, as a hand gives them, and compares the picture
// held before the lift with the committed layer painted afresh; `skip` is half the side of the square
// about the press at the centre that is left out.
async function liveAgainstCommitted(page, skip) {
  const points = circling(500);
  await page.mouse.move(...points[0]);
  await page.mouse.down();
  for (const [i, p] of points.entries()) {
    await page.mouse.move(...p);
    if (i % 25 === 0) await nextFrames(page);
  }
  await nextFrames(page);
  await snapshot(page, '__live');
  await page.mouse.up();
  await nextFrames(page);
  // The next stroke's frame shows the committed layer, painted afresh: a press at the centre (every copy
  // of a kaleidoscope's dot falls on that spot).
  await page.mouse.move(640, 410);
  await page.mouse.down();
  await nextFrames(page);
  await snapshot(page, '__committed');
  await page.mouse.up();
  // The live picture may differ from it only in the anti-aliasing of a few pixels where pieces met.
  return compare(page, '__live', '__committed', 60, skip);
}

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

// A click without movement commits a stroke of no length: the screen and the PNG export show it as the
// SVG export does, a dot of the pen's width.
test('a click leaves a visible dot on screen and in the PNG export', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-dot-'));
  try {
    for (const tool of ['Shapes', 'Scrawl', 'Speed']) {
      const { page, context } = await openReadyPage(browser, url);
      await btn(page, tool).click();
      await click(page, 400, 500);
      assert.equal(await inkedCount(page, [[400, 500]]), 1, `${tool}: on screen`);
      const [r, g, b] = await exportedPixel(page, dir, 400, 500);
      assert.ok(r < 128 && g < 128 && b < 128, `${tool}: in the PNG export, [${r}, ${g}, ${b}]`);
      await context.close();
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('a long kaleidoscope stroke shows while drawn what lifting the pen commits', async () => {
  const { page, context, errors } = await openReadyPage(browser, url);
  await btn(page, 'Repeat').click();
  await btn(page, 'Mirror').click();
  await page.locator('.krv-param-row', { hasText: 'Mirror' }).locator('select').selectOption('both');
  await page.locator('.krv-param-row', { hasText: 'Repeat' }).locator('input[type=range]').fill('16');
  const { differ, inked } = await liveAgainstCommitted(page, 8);
  assert.ok(inked > 50000, `the stroke inked ${inked} pixels`);
  assert.ok(differ < inked / 1000, `${differ} of ${inked} inked pixels differ`);
  assert.deepEqual(errors, []);
  await context.close();
});

// A variable-width stroke is painted live in stretches of its outline; together they are the outline.
test('a long Speed stroke shows while drawn what lifting the pen commits', async () => {
  const { page, context, errors } = await openReadyPage(browser, url);
  await btn(page, 'Speed').click();
  const { differ, inked } = await liveAgainstCommitted(page, 16);  // Speed's still press: a dot 26 across
  assert.ok(inked > 10000, `the stroke inked ${inked} pixels`);
  assert.ok(differ < inked / 1000, `${differ} of ${inked} inked pixels differ`);
  assert.deepEqual(errors, []);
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
