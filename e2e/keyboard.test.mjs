// The keyboard in a real browser: which shortcuts are taken from the browser, who owns the keys after a
// press on the drawing, and the bar used from the keyboard and by assistive technology.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPageAndBrowser, openReadyPage, mouseStroke, nextFrames, inkedCount } from './support/browser.mjs';
import { btn } from './support/page_actions.mjs';

let env, url, browser;
before(async () => ({ url, browser } = env = await startPageAndBrowser()));
after(() => env?.close());

const newPage = (options) => openReadyPage(browser, url, options);

test('only the shortcuts with Shift are taken from the browser', async () => {
  const { page, context } = await newPage();
  const prevented = await page.evaluate(() => ['p', 's', 'S'].map((key) => {
    const shiftKey = key === 'S';
    return !window.dispatchEvent(new KeyboardEvent('keydown', { key, ctrlKey: true, shiftKey, cancelable: true }));
  }));
  assert.deepEqual(prevented, [false, false, true]);
  await context.close();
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
  await page.mouse.click(640, 600);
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
