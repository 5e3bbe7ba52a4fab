// Shape sets in a real browser, used as a person would: SVG files imported through the panel's chooser and
// by drops, the panel's messages, Use, rename, delete and capture, a Stamp stroke with an imported set in
// the export, sets kept across a reload, and the panel at a narrow window.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startPageAndBrowser, openReadyPage, mouseStroke, nextFrames } from './support/browser.mjs';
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

const svgFile = (name, text = LEAVES_SVG) => ({ name, mimeType: 'image/svg+xml', buffer: Buffer.from(text) });

const newPage = (options = {}) => openReadyPage(browser, url, options);

const panel = (page) => page.locator('.krv-lib');

const rows = (page) => page.locator('.krv-lib-set');

const toast = (page) => page.locator('.krv-lib-toast');

async function openPanel(page) {
  await btn(page, 'About Korvel').click();
  await page.locator('.krv-ui > .krv-menu').first().getByText('Shape sets').click();
  assert.equal(await panel(page).isVisible(), true);
}

// Whether a preview canvas carries any painted pixel.
const paintedPreviews = (row) => row.locator('canvas').evaluateAll((cs) => cs.map((c) => {
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  for (let i = 3; i < d.length; i += 4) if (d[i] > 0) return true;
  return false;
}));

test('SVG files come in by the chooser and by drops, and the panel says what happened', async () => {
  const { page, context, errors } = await newPage();
  await openPanel(page);
  assert.equal(await rows(page).count(), 1);
  assert.equal(await rows(page).first().locator('.krv-lib-count').innerText(), '5 shapes');
  assert.deepEqual(await paintedPreviews(rows(page).first()), [true, true, true, true, true]);
  await page.screenshot({ path: join(SHOTS, 'panel-1280x820-empty.png') });

  // Clicking the drop zone opens the file dialog; the chosen file becomes a set and the Stamp tool's.
  const chooser = page.waitForEvent('filechooser');
  await page.locator('.krv-lib-drop').click();
  await (await chooser).setFiles([svgFile('Leaves.SVG')]);
  await page.waitForFunction(() => document.querySelectorAll('.krv-lib-set').length === 2);
  assert.equal(await toast(page).innerText(), 'Imported Leaves');
  const leaves = rows(page).nth(1);
  assert.equal(await leaves.locator('.krv-lib-name-input').inputValue(), 'Leaves');
  assert.equal(await leaves.locator('.krv-lib-count').innerText(), '4 shapes');
  assert.deepEqual(await paintedPreviews(leaves), [true, true, true, true]);

  // Dropped on the zone: imported once, never a second time by the window's own drop.
  await dropOn(page, '.krv-lib-drop', [{ name: 'twigs.svg', type: 'image/svg+xml', text: LEAVES_SVG }]);
  await page.waitForFunction(() => document.querySelectorAll('.krv-lib-set').length >= 3);
  await nextFrames(page);
  assert.equal(await rows(page).count(), 3);
  assert.equal(await toast(page).innerText(), 'Imported twigs');

  // Refused files, each with its message; nothing is added.
  await dropOn(page, '.krv-lib-drop', [{ name: 'huge.svg', type: 'image/svg+xml',
    repeat: { head: '<svg xmlns="http://www.w3.org/2000/svg"><!--', bytes: 3_000_000 } }]);
  await page.waitForFunction(() => document.querySelector('.krv-lib-toast').innerText === 'huge.svg is too large');
  await dropOn(page, '.krv-lib-drop', [{ name: 'broken.svg', type: 'image/svg+xml', text: '<svg><path d="M0 0L5 5"/>' }]);
  await page.waitForFunction(() => document.querySelector('.krv-lib-toast').innerText === 'Invalid SVG');
  await dropOn(page, '.krv-lib-drop', [{ name: 'blank.svg', type: '', text: '<svg xmlns="http://www.w3.org/2000/svg"><g/></svg>' }]);
  await page.waitForFunction(() => document.querySelector('.krv-lib-toast').innerText === 'No shapes found in that SVG');
  assert.equal(await rows(page).count(), 3);

  // The toast goes after 2.6 s.
  await page.waitForFunction(() => document.querySelector('.krv-lib-toast').hidden, null, { timeout: 5000 });
  await page.screenshot({ path: join(SHOTS, 'panel-1280x820.png') });

  // Escape closes; an SVG dropped on the drawing opens the panel again and imports it.
  await page.keyboard.press('Escape');
  assert.equal(await panel(page).isVisible(), false);
  await dropOn(page, 'canvas.krv-canvas', [{ name: 'more.svg', type: 'image/svg+xml', text: LEAVES_SVG }]);
  await page.waitForFunction(() => document.querySelectorAll('.krv-lib-set').length === 4);
  assert.equal(await panel(page).isVisible(), true);
  assert.equal(await toast(page).innerText(), 'Imported more');

  // A click on the card keeps the panel; one on the dark overlay closes it.
  await page.locator('.krv-lib-title').click();
  assert.equal(await panel(page).isVisible(), true);
  await page.mouse.click(10, 10);
  assert.equal(await panel(page).isVisible(), false);
  assert.deepEqual(errors, []);
  await context.close();
});

test('Use, rename, delete and capture; a Stamp stroke draws the imported glyphs; sets survive a reload', async () => {
  const { page, context, errors } = await newPage();
  await openPanel(page);
  const chooser = page.waitForEvent('filechooser');
  await page.locator('.krv-lib-drop').click();
  await (await chooser).setFiles([svgFile('leaves.svg')]);
  await page.waitForFunction(() => document.querySelectorAll('.krv-lib-set').length === 2);

  await rows(page).nth(1).getByText('Use').click();
  assert.equal(await toast(page).innerText(), 'Stamping with “leaves” — pick the Stamp tool');
  const name = rows(page).nth(1).locator('.krv-lib-name-input');
  await name.fill('   ');
  await name.press('Enter');
  await page.waitForFunction(() => document.querySelectorAll('.krv-lib-name-input')[0]?.value === 'Imported');
  await name.fill('Leaf pair');
  await name.press('Tab');
  await page.waitForFunction(() => document.querySelectorAll('.krv-lib-name-input')[0]?.value === 'Leaf pair');
  await page.keyboard.press('Escape');

  // Stamp along a 400 px stroke: one glyph every 40 px, each one of the set's four shapes.
  await btn(page, 'Stamp').click();
  assert.equal(await isActive(btn(page, 'Stamp')), true);
  assert.match(await page.locator('.krv-params select').first().inputValue(), /.+/);
  assert.equal(await page.locator('.krv-params select option:checked').first().innerText(), 'Leaf pair · 4');
  await mouseStroke(page, [[200, 500], [400, 500], [600, 500]]);
  const stamped = pathsOf(await exportSvg(page));
  assert.equal(stamped.length, 11);
  assert.ok(stamped.every((d) => d.length > 20), 'each glyph is a real outline');

  // Capture the last stroke into "My shapes"; after an undo there is nothing to capture.
  await openPanel(page);
  await page.getByText('Capture last stroke → set').click();
  assert.equal(await toast(page).innerText(), 'Captured your last stroke into a set');
  assert.equal(await rows(page).count(), 3);
  assert.equal(await rows(page).nth(2).locator('.krv-lib-count').innerText(), '11 shapes');
  await page.keyboard.press('Escape');
  await page.keyboard.press('Control+z');
  await openPanel(page);
  await page.getByText('Capture last stroke → set').click();
  assert.equal(await toast(page).innerText(), 'Draw a mark first, then capture it');

  // Delete the Stamp tool's set: the tool falls back to Basics.
  await rows(page).nth(2).getByText('Delete').click();
  assert.equal(await rows(page).count(), 2);
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('.krv-params select option:checked').first().innerText(), 'Basics · 5');

  // A reload finds the sets as they were left.
  await page.waitForTimeout(600);
  await page.reload();
  await page.waitForFunction(() => document.querySelector('canvas.krv-canvas')?.width > 2);
  await openPanel(page);
  assert.equal(await rows(page).count(), 2);
  assert.equal(await rows(page).nth(1).locator('.krv-lib-name-input').inputValue(), 'Leaf pair');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a deleted set comes back with Undo, in its place and as the Stamp tool\'s set, and stays after a reload', async () => {
  const { page, context, errors } = await newPage();
  await mouseStroke(page, [[200, 500], [400, 520], [600, 480]]);
  await openPanel(page);
  const chooser = page.waitForEvent('filechooser');
  await page.locator('.krv-lib-drop').click();
  await (await chooser).setFiles([svgFile('leaves.svg')]);
  await page.waitForFunction(() => document.querySelectorAll('.krv-lib-set').length === 2);
  await page.getByText('Capture last stroke → set').click();
  await page.waitForFunction(() => document.querySelectorAll('.krv-lib-set').length === 3);
  const names = () => rows(page).evaluateAll((rs) => rs.map((r) => r.querySelector('input')?.value ?? 'Basics'));
  assert.deepEqual(await names(), ['Basics', 'leaves', 'My shapes']);
  const undo = page.locator('.krv-lib-undo');
  assert.equal(await undo.isVisible(), false);

  // One click deletes; the panel stays open and offers the set back.
  await rows(page).nth(2).getByText('Delete').click();
  assert.equal(await panel(page).isVisible(), true);
  assert.equal(await undo.isVisible(), true);
  assert.equal(await undo.locator('.krv-lib-undo-text').innerText(), 'Set deleted');
  assert.deepEqual(await names(), ['Basics', 'leaves']);
  await rows(page).nth(1).getByText('Delete').click();
  assert.deepEqual(await names(), ['Basics']);

  await undo.getByText('Undo').click();
  assert.deepEqual(await names(), ['Basics', 'leaves']);
  await undo.getByText('Undo').click();
  assert.deepEqual(await names(), ['Basics', 'leaves', 'My shapes']);
  assert.equal(await rows(page).nth(2).locator('.krv-lib-count').innerText(), '1 shape');
  assert.equal(await undo.isVisible(), false);
  assert.equal(await panel(page).isVisible(), true);
  await page.keyboard.press('Escape');
  await btn(page, 'Stamp').click();
  assert.equal(await page.locator('.krv-params select option:checked').first().innerText(), 'My shapes · 1');

  // The offer goes after a few seconds; what was restored is stored.
  await openPanel(page);
  await rows(page).nth(1).getByText('Delete').click();
  await page.waitForFunction(() => document.querySelector('.krv-lib-undo').hidden, null, { timeout: 12000 });
  await page.waitForTimeout(600);
  await page.reload();
  await page.waitForFunction(() => document.querySelector('canvas.krv-canvas')?.width > 2);
  await openPanel(page);
  assert.deepEqual(await names(), ['Basics', 'My shapes']);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the panel at a narrow window', async () => {
  const { page, context, errors } = await newPage({ width: 500, height: 800 });
  await openPanel(page);
  const chooser = page.waitForEvent('filechooser');
  await page.locator('.krv-lib-drop').click();
  await (await chooser).setFiles([svgFile('a-rather-long-name-for-a-set-of-leaves.svg'), svgFile('b.svg')]);
  await page.waitForFunction(() => document.querySelectorAll('.krv-lib-set').length === 3);
  const card = await page.locator('.krv-lib-card').boundingBox();
  assert.ok(card.width <= 0.94 * 500 + 1 && card.x >= 0, `card ${JSON.stringify(card)}`);
  for (const row of await rows(page).all()) {
    const box = await row.boundingBox();
    assert.ok(box.x + box.width <= card.x + card.width, 'rows stay inside the card');
  }
  await page.screenshot({ path: join(SHOTS, 'panel-500x800.png') });
  assert.deepEqual(errors, []);
  await context.close();
});
