// The keyboard in a real browser: which shortcuts are taken from the browser, who owns the keys after a
// press on the drawing, keys typed into fields, the tools' keys, Escape, the keys as the platform writes
// them, and the bar used from the keyboard and by assistive technology.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPageAndBrowser, openReadyPage, mouseStroke, nextFrames, inkedCount } from './support/browser.mjs';
import { btn, inkAt, strokeAt } from './support/page_actions.mjs';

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

  // Each module's description is its button's accessible description (and in its tooltip).
  const cdp = await context.newCDPSession(page);
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  const web = nodes.find((n) => n.role?.value === 'button' && n.name?.value === 'Web');
  assert.ok(web?.description?.value?.length > 10, JSON.stringify(web?.description));
  assert.equal(await btn(page, 'Web').getAttribute('aria-keyshortcuts'), 'W');

  // A swatch is removed from the keyboard.
  const swatches = page.locator('.krv-swatch');
  const before = await swatches.count();
  await swatches.nth(1).focus();
  await page.keyboard.press('Delete');
  assert.equal(await swatches.count(), before - 1);
  await context.close();
});

// Every tool and affect of the bar and the drawer with the key its button announces.
// (Affects are the group ending in "More tools" and the drawer's second row.)
const moduleKeys = (page) => page.locator('.krv-ui button.krv-btn[aria-keyshortcuts]').evaluateAll((els) => els.map((e) => ({
  name: e.getAttribute('aria-label'),
  key: e.getAttribute('aria-keyshortcuts'),
  affect: !!e.closest('.krv-group')?.querySelector('[aria-label="More tools"]')
    || e.closest('.krv-more-row') === document.querySelectorAll('.krv-more-row')[1],
})));

const pressed = (page, name) => btn(page, name).getAttribute('aria-pressed');

test('Control+Z in the Type text and in a set\'s name undoes the typing and keeps every stroke', async () => {
  const { page, context, errors } = await openReadyPage(browser, url);
  await strokeAt(page, 300);
  await strokeAt(page, 400);
  await btn(page, 'Type').click();
  const text = page.locator('.krv-text-input');
  await text.click();
  await page.keyboard.press('End');
  await page.keyboard.type(' sun');
  assert.equal(await text.inputValue(), 'korvel sun');
  for (const key of ['Control+Z', 'Control+Shift+Z', 'Control+Z', 'Control+Y', 'Control+Z']) await page.keyboard.press(key);
  await nextFrames(page);
  assert.equal(await text.inputValue(), 'korvel', 'the typing is undone');
  assert.equal(await inkAt(page, 300, 400), 2, 'both strokes are kept');
  // Outside the field the same key undoes the last stroke.
  await strokeAt(page, 500);
  await page.keyboard.press('Control+Z');
  await nextFrames(page);
  assert.equal(await inkAt(page, 300, 400, 500), 2);

  // A set captured from the last stroke, renamed in the shape sets panel.
  await btn(page, 'Shapes').click();
  await strokeAt(page, 500);
  await btn(page, 'About Korvel').click();
  await page.getByRole('button', { name: 'Shape sets' }).click();
  await page.getByRole('button', { name: 'Capture last stroke → set' }).click();
  const name = page.locator('.krv-lib-name-input').first();
  await name.click();
  const before = await name.inputValue();
  await page.keyboard.press('End');
  await page.keyboard.type('xyz');
  await page.keyboard.press('Control+Z');
  assert.equal(await name.inputValue(), before, 'the typing is undone');
  await page.keyboard.press('Escape');
  await page.locator('.krv-lib').waitFor({ state: 'hidden' });
  await nextFrames(page);
  assert.equal(await inkAt(page, 300, 400, 500), 3, 'every stroke is kept');
  assert.deepEqual(errors, []);
  await context.close();
});

test('every tool\'s and affect\'s key chooses it, and none acts while typing', async () => {
  const { page, context } = await openReadyPage(browser, url);
  const modules = await moduleKeys(page);
  assert.equal(modules.length, 28, JSON.stringify(modules));
  assert.equal(new Set(modules.map((m) => m.key)).size, 28, 'each key is one module\'s');
  for (const m of modules) assert.match(m.key, m.affect ? /^Shift\+[A-QS-Z]$/ : /^[A-QS-Z]$/, m.name);
  // Trace asks for an image when chosen without one; the chooser is waved away.
  page.on('filechooser', () => {});
  // A letter as typed (lower case), and Shift with one.
  const press = (m) => (m.affect ? m.key : m.key.toLowerCase());
  for (const m of modules.filter((x) => !x.affect)) {
    await page.keyboard.press(press(m));
    assert.equal(await pressed(page, m.name), 'true', `${m.key} chooses ${m.name}`);
  }
  for (const m of modules.filter((x) => x.affect)) {
    await page.keyboard.press(press(m));
    assert.equal(await pressed(page, m.name), 'true', `${m.key} switches ${m.name} on`);
    await page.keyboard.press(press(m));
    assert.equal(await pressed(page, m.name), 'false', `${m.key} switches ${m.name} off`);
  }

  // In the Type text every key is typed, and nothing else changes.
  await page.keyboard.press('t');
  const text = page.locator('.krv-text-input');
  await text.fill('');
  await text.focus();
  for (const m of modules) await page.keyboard.press(press(m));
  const typed = modules.map((m) => (m.affect ? m.key.slice('Shift+'.length) : m.key.toLowerCase())).join('');
  assert.equal(await text.inputValue(), typed);
  assert.equal(await pressed(page, 'Type'), 'true');
  for (const m of modules.filter((x) => x.affect)) assert.equal(await pressed(page, m.name), 'false', m.name);

  // A drop-down list with the focus picks its entries by letter: the letter is the list's.
  await page.keyboard.press('Escape');
  await page.mouse.click(700, 700);
  await page.keyboard.press('Shift+M');
  const axis = page.locator('.krv-param-row', { hasText: 'Mirror' }).locator('select');
  await axis.focus();
  await page.keyboard.press('h');
  assert.equal(await axis.inputValue(), 'horizontal', 'the list took the letter');
  assert.equal(await pressed(page, 'Type'), 'true', 'and no tool was chosen');
  await context.close();
});

test('Escape closes each popover and panel, and a stroke drawn through it is kept', async () => {
  const { page, context, errors } = await openReadyPage(browser, url);
  const shown = {
    'About Korvel': page.locator('.krv-ui > .krv-menu').first(),
    'Download…': page.locator('.krv-ui > .krv-export-menu'),
    'More tools': page.locator('.krv-ui > .krv-more-menu'),
  };
  for (const [opener, panel] of Object.entries(shown)) {
    await btn(page, opener).click();
    assert.equal(await panel.isVisible(), true, opener);
    await page.keyboard.press('Escape');
    assert.equal(await panel.isVisible(), false, `Escape closes ${opener}`);
    assert.equal(await btn(page, opener).getAttribute('aria-expanded'), 'false');
  }
  await btn(page, 'About Korvel').click();
  await page.getByRole('button', { name: 'Shape sets' }).click();
  await page.locator('.krv-lib').waitFor();
  await page.keyboard.press('Escape');
  await page.locator('.krv-lib').waitFor({ state: 'hidden' });
  await page.keyboard.press('Control+Shift+O');
  await page.locator('.krv-sb').waitFor();
  await page.keyboard.press('Escape');
  await page.locator('.krv-sb').waitFor({ state: 'hidden' });

  // Escape in the middle of a stroke neither ends nor drops it: the stroke goes on and is kept.
  await page.mouse.move(100, 600);
  await page.mouse.down();
  await page.mouse.move(300, 600, { steps: 4 });
  await page.keyboard.press('Escape');
  await page.mouse.move(600, 600, { steps: 4 });
  await page.mouse.up();
  await nextFrames(page);
  assert.equal(await inkAt(page, 600), 1, 'the stroke is there');
  assert.equal(await inkedCount(page, [[500, 600]]), 1, 'drawn on past the Escape');
  await page.keyboard.press('Control+Z');
  await nextFrames(page);
  assert.equal(await inkedCount(page, [[200, 600], [500, 600]]), 0, 'one stroke, one undo');
  assert.deepEqual(errors, []);
  await context.close();
});

test('the keys are written as the platform writes them: Ctrl on Linux and Windows, the symbols on macOS', async () => {
  for (const [platform, undo, keys] of [
    ['Linux x86_64', 'Undo (Ctrl+Z)', /^Ctrl\+Z Undo\s+Ctrl\+Shift\+Z Redo/],
    ['Win32', 'Undo (Ctrl+Z)', /^Ctrl\+Z Undo/],
    ['MacIntel', 'Undo (⌘Z)', /^⌘Z Undo\s+⌘⇧Z Redo/],
  ]) {
    const { page, context } = await openReadyPage(browser, url, {
      init: `Object.defineProperty(Navigator.prototype, 'platform', { get: () => ${JSON.stringify(platform)} });
             Object.defineProperty(Navigator.prototype, 'userAgentData', { get: () => undefined });`,
    });
    assert.equal(await btn(page, 'Undo').getAttribute('title'), undo, platform);
    await btn(page, 'About Korvel').click();
    assert.match(await page.locator('.krv-menu-keys').innerText(), keys, platform);
    const mirror = await btn(page, 'Mirror').locator('.krv-tip-key').textContent();
    assert.equal(mirror, platform === 'MacIntel' ? '⇧M' : 'Shift+M', platform);
    await context.close();
  }
});
