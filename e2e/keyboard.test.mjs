// The program in the hand: what a click leaves, who owns the pointer and the keys, and the bar from the
// keyboard. Acting as a user in headless Chromium.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startPageAndBrowser, openReadyPage, nextFrames, inkedCount, mouseStroke } from './support/browser.mjs';

let env, url, browser;
before(async () => ({ url, browser } = env = await startPageAndBrowser()));
after(() => env?.close());

const btn = (page, label) => page.locator(`.krv-ui button[aria-label="${label}"]`);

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

// A press on the drawing takes the keys from the chrome: Space no longer repeats the last button clicked.
test('the canvas owns the pointer and the keys', async () => {
  const { page, context, errors } = await openReadyPage(browser, url);
  await btn(page, 'Clear').click();
  await mouseStroke(page, [[100, 300], [600, 300]]);
  await mouseStroke(page, [[100, 400], [600, 400]]);
  await page.keyboard.press('Space');
  await nextFrames(page);
  assert.equal(await inkedCount(page, [[350, 300], [350, 400]]), 2, 'Space after drawing does not clear again');

  await btn(page, 'Mirror').click();
  assert.equal(await btn(page, 'Mirror').getAttribute('aria-pressed'), 'true');
  await mouseStroke(page, [[100, 500], [300, 500]]);
  await page.keyboard.press('Space');
  assert.equal(await btn(page, 'Mirror').getAttribute('aria-pressed'), 'true', 'Space does not switch Mirror off');

  // A right-button drag draws and opens no menu over the drawing.
  await page.evaluate(() => {
    window.__menus = [];
    window.addEventListener('contextmenu', (e) => window.__menus.push(e.defaultPrevented));
  });
  await page.mouse.move(100, 650);
  await page.mouse.down({ button: 'right' });
  await page.mouse.move(400, 650, { steps: 6 });
  await page.mouse.up({ button: 'right' });
  await nextFrames(page);
  assert.equal(await inkedCount(page, [[250, 650]]), 1, 'the right button draws');
  assert.deepEqual(await page.evaluate(() => window.__menus), [true], 'the menu over the drawing is refused');
  assert.deepEqual(errors, []);
  await context.close();
});

test('the bar works from the keyboard and tells assistive technology what each button is and does', async () => {
  const { page, context } = await openReadyPage(browser, url);
  const ui = page.locator('.krv-ui');
  // Faded after a while without activity, the bar comes back when the focus enters it.
  await page.mouse.move(640, 600);
  await page.waitForFunction(() => document.querySelector('.krv-ui').classList.contains('idle'), null, { timeout: 10000 });
  await page.keyboard.press('Tab');
  assert.equal(await ui.evaluate((e) => e.classList.contains('idle')), false, 'a Tab brings the bar back');
  assert.ok(await page.evaluate(() => document.querySelector('.krv-ui').contains(document.activeElement)));

  // A toolbar with a name, the active tool and affects pressed.
  await btn(page, 'Mirror').click();
  const tree = await page.locator('.krv-toolbar').ariaSnapshot();
  assert.match(tree, /toolbar "Korvel tools"/);
  assert.match(tree, /button "Shapes" \[pressed\]/);
  assert.match(tree, /button "Mirror" \[pressed\]/);
  assert.doesNotMatch(tree, /button "Speed" \[pressed\]/);

  // Each module's description is its button's accessible description; the tooltip stays its name.
  const cdp = await context.newCDPSession(page);
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  const web = nodes.find((n) => n.role?.value === 'button' && n.name?.value === 'Web');
  assert.ok(web?.description?.value?.length > 10, JSON.stringify(web?.description));
  assert.equal(await btn(page, 'Web').getAttribute('title'), 'Web');

  // A swatch is removed from the keyboard.
  const swatches = page.locator('.krv-swatch');
  const before = await swatches.count();
  await swatches.nth(1).focus();
  await page.keyboard.press('Delete');
  assert.equal(await swatches.count(), before - 1);
  await context.close();
});
