// The PNG export of a large drawing: painted while the page goes on working, with a notice of how far it
// has got; the file is the drawing as it was asked for; a drawing changed under it is told, not saved.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPageAndBrowser, openPageIn, waitForFirstFrame, storeRecord, mouseStroke } from './support/browser.mjs';
import { largeDrawing } from './support/large_drawing.mjs';
import { notice } from './support/page_actions.mjs';

let env, url, browser;
before(async () => ({ url, browser } = env = await startPageAndBrowser()));
after(() => env?.close());

// A window of device pixel ratio 2 (so the view holds the drawing at the export's scale) showing a stored
// drawing of `count` strokes, once it is painted in.
async function pageWithLargeDrawing(count) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 }, deviceScaleFactor: 2, acceptDownloads: true });
  const setup = await context.newPage();
  await setup.goto(url);
  await waitForFirstFrame(setup);
  await storeRecord(setup, largeDrawing(count));
  await setup.close();
  const { page, errors } = await openPageIn(context, url);
  await waitForFirstFrame(page);
  let last = '';
  for (;;) {
    await page.waitForTimeout(400);
    const now = await viewDigest(page);
    if (now === last) break;
    last = now;
  }
  return { context, page, errors };
}

const viewDigest = (page) => page.evaluate(async () => {
  const c = document.querySelector('canvas.krv-canvas');
  const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  return Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', data))).join(',');
});

// The digest of the PNG's pixels as decoded in the page, and its size.
const pngDigest = (page, bytes) => page.evaluate(async (base64) => {
  const image = await createImageBitmap(new Blob([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], { type: 'image/png' }));
  const c = document.createElement('canvas');
  c.width = image.width;
  c.height = image.height;
  const ctx = c.getContext('2d');
  ctx.drawImage(image, 0, 0);
  const data = ctx.getImageData(0, 0, c.width, c.height).data;
  return Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', data))).join(',');
}, bytes.toString('base64'));

async function downloaded(download) {
  const chunks = [];
  for await (const chunk of await (await download).createReadStream()) chunks.push(chunk);
  return Buffer.concat(chunks);
}

test('a long PNG export shows its progress, lets the page draw on, and saves the drawing as it was asked for', { timeout: 300000 }, async () => {
  const { context, page, errors } = await pageWithLargeDrawing(10000);
  try {
    const asked = await viewDigest(page);
    const download = page.waitForEvent('download', { timeout: 120000 });
    await page.keyboard.press('Control+Shift+P');
    const progress = notice(page, 'Exporting PNG');
    await progress.waitFor({ state: 'visible', timeout: 20000 });
    assert.match(await progress.textContent(), /^Exporting PNG… (\d+ %|encoding)$/);
    assert.equal(await progress.locator('[role="progressbar"]').count(), 1);
    // The page goes on working meanwhile: a stroke drawn now shows, and is left out of the file.
    await mouseStroke(page, [[200, 600], [900, 620]]);
    const png = await downloaded(download);
    assert.equal(await pngDigest(page, png), asked, 'the PNG shows the drawing as it was when asked for');
    assert.notEqual(await viewDigest(page), asked, 'the stroke drawn during the export shows');
    await progress.waitFor({ state: 'hidden' });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('an undo during a long PNG export ends it with a message and saves nothing', { timeout: 300000 }, async () => {
  const { context, page, errors } = await pageWithLargeDrawing(10000);
  try {
    let downloads = 0;
    page.on('download', () => downloads++);
    await mouseStroke(page, [[200, 600], [900, 620]]);
    await page.waitForTimeout(200);
    await page.keyboard.press('Control+Shift+P');
    await notice(page, 'Exporting PNG').waitFor({ state: 'visible', timeout: 20000 });
    await page.keyboard.press('Control+z');
    await notice(page, 'The drawing changed while its PNG was being made').waitFor({ state: 'visible', timeout: 20000 });
    await notice(page, 'Exporting PNG').waitFor({ state: 'hidden' });
    await page.waitForTimeout(1000);
    assert.equal(downloads, 0);
    // A new export after it runs to its file.
    const download = page.waitForEvent('download', { timeout: 120000 });
    await page.keyboard.press('Control+Shift+P');
    assert.ok((await downloaded(download)).length > 0);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
