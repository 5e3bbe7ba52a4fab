// Tracing over a photo in a real browser: a photo dropped on the window becomes the faint trace image under
// the drawing, never exported.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startPageAndBrowser, openReadyPage, mouseStroke, nextFrames, pixelAt } from './support/browser.mjs';
import { btn, isActive, exportSvg, pathsOf, dropOn } from './support/page_actions.mjs';

let env, url, browser;
before(async () => ({ url, browser } = env = await startPageAndBrowser()));
after(() => env?.close());

const SHOTS = process.env.KORVEL_SHOTS || join(tmpdir(), 'korvel-library-shots');

mkdirSync(SHOTS, { recursive: true });

// A small icon as drawing programs write them: groups with transforms, a circle, open and closed paths,
// an invisible 24 × 24 box and an even-odd ring.
const LEAVES_SVG = `<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="96" height="48" viewBox="0 0 96 48">
  <title>Leaves</title>
  <rect width="24" height="24" fill="none" stroke="none"/>
  <g transform="translate(4 4)" fill="#2a6">
    <path d="M10 40C10 20 20 8 40 4C36 24 26 36 10 40Z"/>
    <circle cx="30" cy="34" r="6"/>
  </g>
  <g transform="translate(52 0) rotate(10 20 24)">
    <path fill-rule="evenodd" d="M20 4a20 20 0 1 0 0.1 0ZM20 14a10 10 0 1 1-0.1 0Z"/>
    <path d="M4 44 L36 44" stroke="#000" stroke-width="2" fill="none"/>
  </g>
</svg>`;

const newPage = (options = {}) => openReadyPage(browser, url, options);

test('a photo dropped on the window becomes the faint trace image under the drawing, never exported', async () => {
  const { page, context, errors } = await newPage();
  const clear = page.locator('.krv-trace-clear');
  assert.equal(await clear.isVisible(), false);
  await mouseStroke(page, [[300, 200], [500, 220]]);
  const before = pathsOf(await exportSvg(page));

  // A red photo with an SVG file in the same drop: the photo is traced over, the SVG imported.
  await dropOn(page, 'canvas.krv-canvas', [
    { name: 'photo.png', type: 'image/png', png: { w: 400, h: 200, color: '#ff0000' } },
    { name: 'leaves.svg', type: 'image/svg+xml', text: LEAVES_SVG },
  ]);
  await page.waitForFunction(() => document.querySelectorAll('.krv-lib-set').length === 2);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.querySelector('.krv-trace-clear').hidden);
  assert.equal(await isActive(btn(page, 'Trace')), true);
  await page.waitForTimeout(200);
  await nextFrames(page);
  // Centred and fitted: a 2:1 picture in a 1280 × 820 window spans the width and 640 px of the height.
  const [r, g, b] = await pixelAt(page, 640, 600);
  assert.ok(r === 255 && Math.abs(g - 153) <= 3 && Math.abs(b - 153) <= 3, `faint red ${[r, g, b]}`);
  assert.deepEqual(await pixelAt(page, 640, 40), [255, 255, 255, 255], 'outside the picture');
  assert.ok((await pixelAt(page, 400, 210))[0] < 128, 'the drawing lies over the picture');
  const withImage = await exportSvg(page);
  assert.deepEqual(pathsOf(withImage), before);
  assert.doesNotMatch(withImage, /<image|data:image/);
  await page.screenshot({ path: join(SHOTS, 'trace-image.png') });

  await clear.click();
  assert.equal(await clear.isVisible(), false);
  await nextFrames(page);
  assert.deepEqual(await pixelAt(page, 640, 600), [255, 255, 255, 255]);

  // Choosing Trace with no image loaded opens the image chooser.
  await btn(page, 'Shapes').click();
  const chooser = page.waitForEvent('filechooser');
  await btn(page, 'Trace').click();
  const dialog = await chooser;
  assert.equal(dialog.isMultiple(), false);
  assert.deepEqual(errors, []);
  await context.close();
});
