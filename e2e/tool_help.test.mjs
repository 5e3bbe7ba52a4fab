// What the page tells a person about its tools, in a real browser: the tooltip of every tool and affect
// (name, key, what it does) on hover and on keyboard focus, inside the window at a wide and a narrow size;
// the hint on the canvas for a tool that draws without a drag; the value of each slider. Screenshots are
// kept for a person to look at.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startPageAndBrowser, openReadyPage, nextFrames, inkedCount } from './support/browser.mjs';
import { btn, strokeAt } from './support/page_actions.mjs';

let env, url, browser;
before(async () => ({ url, browser } = env = await startPageAndBrowser()));
after(() => env?.close());

const SHOTS = process.env.KORVEL_SHOTS || join(tmpdir(), 'korvel-help-shots');
mkdirSync(SHOTS, { recursive: true });

const tipOf = (page, name) => btn(page, name).locator('.krv-tip');

test('every tool and affect says its name, key and what it does when hovered, inside the window', async () => {
  for (const [width, height] of [[1280, 820], [500, 800]]) {
    const { page, context, errors } = await openReadyPage(browser, url, { width, height });
    const names = await page.locator('.krv-ui button.krv-btn[aria-keyshortcuts]')
      .evaluateAll((els) => els.map((e) => e.getAttribute('aria-label')));
    assert.equal(names.length, 28);
    for (const name of names) {
      if (!(await btn(page, name).isVisible())) await btn(page, 'More tools').click();
      await btn(page, name).hover();
      const tip = tipOf(page, name);
      await page.waitForFunction((el) => getComputedStyle(el).opacity === '1', await tip.elementHandle());
      const text = await tip.innerText();
      const description = await btn(page, name).getAttribute('aria-description');
      assert.ok(description.length > 10, name);
      assert.ok(text.startsWith(name), `${name}: ${text}`);
      assert.ok(text.includes(await btn(page, name).getAttribute('aria-keyshortcuts')), `${name}: ${text}`);
      assert.ok(text.includes(description), `${name}: ${text}`);
      const box = await tip.boundingBox();
      assert.ok(box.x >= 0 && box.x + box.width <= width && box.y + box.height <= height, `${name} ${JSON.stringify(box)}`);
      if (['Web', 'Mirror', 'Inverse', 'Shapes'].includes(name)) {
        await page.screenshot({ path: join(SHOTS, `tip-${name}-${width}.png`) });
      }
    }
    // A click puts the tooltip away, off the strip the choice brings, until the pointer leaves.
    const web = btn(page, 'Web');
    if (!(await web.isVisible())) await page.keyboard.press('Escape');
    await web.click();
    await page.waitForTimeout(600);
    assert.equal(await tipOf(page, 'Web').evaluate((e) => getComputedStyle(e).visibility), 'hidden');
    // Only the hovered button's tooltip shows; none shows before the pointer rests a moment.
    await page.mouse.move(width / 2, height - 20);
    await page.waitForTimeout(200);
    const visible = await page.locator('.krv-tip').evaluateAll((els) => els.filter((e) => getComputedStyle(e).visibility === 'visible').length);
    assert.equal(visible, 0);
    assert.deepEqual(errors.filter((e) => !/microphone|getUserMedia|NotFoundError|Requested device/i.test(e)), []);
    await context.close();
  }
});

test('a tooltip shows while its button has the keyboard focus', async () => {
  const { page, context } = await openReadyPage(browser, url);
  await page.mouse.move(640, 700);
  await btn(page, 'Speed').focus();
  await page.keyboard.press('Tab');
  await page.keyboard.press('Shift+Tab');
  const tip = tipOf(page, 'Speed');
  assert.equal(await tip.evaluate((e) => getComputedStyle(e).visibility), 'visible');
  assert.match(await tip.innerText(), /Speed\s*D\s*Line weight follows your speed/);
  await context.close();
});

test('Inverse says on the canvas how it draws, until its first mark is set', async () => {
  const { page, context, errors } = await openReadyPage(browser, url);
  const hint = page.locator('.krv-tool-hint');
  assert.equal(await hint.isVisible(), false);
  await page.mouse.move(640, 700);
  await page.keyboard.press('i');
  await hint.waitFor();
  assert.match(await hint.innerText(), /move the mouse without pressing to draw, then click/);
  // A drag draws nothing with Inverse; the hint stays where the person looks.
  await strokeAt(page, 400);
  await nextFrames(page);
  assert.equal(await inkedCount(page, [[350, 400]]), 0);
  assert.equal(await hint.isVisible(), true);
  await page.screenshot({ path: join(SHOTS, 'hint-inverse.png') });
  const box = await hint.boundingBox();
  assert.ok(box.y > 700 && box.x > 0 && box.x + box.width < 1280, JSON.stringify(box));
  // Hovering draws, the click sets the mark, and the hint has done its work.
  for (let x = 200; x <= 600; x += 20) await page.mouse.move(x, 500);
  await page.mouse.down();
  await page.mouse.up();
  await nextFrames(page);
  assert.equal(await inkedCount(page, [[400, 500]]), 1);
  assert.equal(await hint.isVisible(), false);
  // It comes back the next times the tool is chosen, three times in all.
  for (const expected of [true, true, false]) {
    await page.keyboard.press('s');
    await page.keyboard.press('i');
    assert.equal(await hint.isVisible(), expected);
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test('each slider shows its value beside it, and follows it while it moves', async () => {
  const { page, context } = await openReadyPage(browser, url);
  const row = page.locator('.krv-param-row', { hasText: 'Shapes' });
  const slider = row.locator('input[type=range]');
  const value = row.locator('.krv-param-value');
  assert.equal(await value.innerText(), '2.0');
  // Dragged by its thumb: the readout changes at every step of the drag.
  const box = await slider.boundingBox();
  await page.mouse.move(box.x + 8, box.y + box.height / 2);
  await page.mouse.down();
  const seen = [];
  for (const f of [0.25, 0.5, 0.75, 1]) {
    await page.mouse.move(box.x + box.width * f, box.y + box.height / 2);
    seen.push(await value.innerText());
  }
  await page.screenshot({ path: join(SHOTS, 'slider-moving.png'), clip: { x: box.x - 120, y: box.y - 20, width: 300, height: 60 } });
  await page.mouse.up();
  assert.equal(new Set(seen).size, 4, seen.join(' '));
  assert.equal(seen.at(-1), '24.0');
  assert.equal(await slider.inputValue(), '24');
  // Every slider of every row shows a value of its step's form.
  await page.keyboard.press('a');
  await page.keyboard.press('Shift+M');
  await page.keyboard.press('Shift+E');
  const readouts = await page.locator('.krv-param').evaluateAll((els) => els
    .filter((e) => e.querySelector('input[type=range]'))
    .map((e) => [e.querySelector('input').value, e.querySelector('.krv-param-value')?.textContent]));
  assert.ok(readouts.length >= 5, JSON.stringify(readouts));
  for (const [v, shown] of readouts) assert.equal(Number(shown), Number(v), JSON.stringify(readouts));
  await page.screenshot({ path: join(SHOTS, 'sliders.png') });
  await context.close();
});
