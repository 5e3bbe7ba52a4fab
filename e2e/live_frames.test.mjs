// Live frames in a real browser: while a long stroke is drawn, the parts that stopped changing stay
// painted between frames. What the pen shows must be what lifting it commits.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPageAndBrowser, openReadyPage, nextFrames } from './support/browser.mjs';

let env, url, browser;
before(async () => ({ url, browser } = env = await startPageAndBrowser()));
after(() => env?.close());

const btn = (page, label) => page.locator(`.krv-ui button[aria-label="${label}"]`);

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
