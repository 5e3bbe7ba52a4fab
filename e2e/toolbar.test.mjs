// The chrome in a real browser, used as a person would: the bar, its popovers and drawer, the parameter
// and ink strips, auto-hide, Mirror and Repeat, every drawing tool through the bar, the pens' widths in the
// exported drawing, and the look of the chrome at a wide and a narrow window size.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startPageAndBrowser, openReadyPage, mouseStroke, nextFrames, pixelAt } from './support/browser.mjs';
import { btn, isActive, exportSvg, pathsOf } from './support/page_actions.mjs';

let env, url, browser;
before(async () => ({ url, browser } = env = await startPageAndBrowser()));
after(() => env?.close());

const rows = (page) => page.locator('.krv-lib-set');

// Screenshots are kept here for a person to look at.
const SHOTS = process.env.KORVEL_SHOTS || join(tmpdir(), 'korvel-toolbar-shots');

mkdirSync(SHOTS, { recursive: true });

// A page whose colour pickers only count their openings (a headless browser has no picker to close).
const newPage = ({ width, height } = {}) => openReadyPage(browser, url, {
  width,
  height,
  init: () => {
    window.__pickers = 0;
    HTMLInputElement.prototype.showPicker = function () { window.__pickers++; };
  },
});

const popover = (page, cls) => page.locator(`.krv-ui > .${cls}`);

const brandMenu = (page) => page.locator('.krv-ui > .krv-menu').first();

// Every coordinate pair of a path's data (end and control points alike).
function pointsOf(d) {
  const nums = (d.match(/-?\d+(?:\.\d+)?(?:e[-+]?\d+)?/gi) || []).map(Number);
  const out = [];
  for (let i = 0; i + 1 < nums.length; i += 2) out.push([nums[i], nums[i + 1]]);
  return out;
}

// Points along an outline of lines and cubic curves (M, L, C, Z), each curve at 32 places, for the
// extent the drawn shape covers (a curve's control points may lie outside it).
function alongOutline(d) {
  const out = [];
  let at = null;
  for (const [, t, args] of d.matchAll(/([MLCZ])([^MLCZ]*)/g)) {
    const v = (args.match(/-?\d+(?:\.\d+)?(?:e[-+]?\d+)?/gi) || []).map(Number);
    if (t === 'C') {
      for (let k = 1; k <= 32; k++) {
        const s = k / 32, u = 1 - s;
        const f = (i) => u * u * u * at[i] + 3 * u * u * s * v[i] + 3 * u * s * s * v[2 + i] + s * s * s * v[4 + i];
        out.push([f(0), f(1)]);
      }
      at = [v[4], v[5]];
    } else if (t !== 'Z') {
      at = [v[0], v[1]];
      out.push(at);
    }
  }
  return out;
}

function extent(points, axis) {
  const v = points.map((p) => p[axis]);
  return Math.max(...v) - Math.min(...v);
}

async function pen(cdp, type, x, y, force) {
  await cdp.send('Input.dispatchMouseEvent', {
    type, x, y, button: 'left', buttons: type === 'mouseReleased' ? 0 : 1, clickCount: 1, pointerType: 'pen', force,
  });
}

async function touch(cdp, type, x, y) {
  await cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: type === 'touchEnd' ? [] : [{ x, y, id: 3, radiusX: 2, radiusY: 2, force: 1 }],
  });
}

// Every drawing tool of the registry, how to draw one stroke with it.
const CREATE_TOOLS = [
  'Shapes', 'Speed', 'Pressure', 'Mic', 'Pitch', 'Type', 'Ribbon', 'Stamp', 'Trace', 'Web', 'Scrawl', 'Splatter',
  'Evolve', 'X', 'Inverse', 'Median', 'Detach',
];

// Colour of a screenshot's pixel; the screenshot is a PNG decoded in the page.
async function screenshotPixels(page, shot, points) {
  return page.evaluate(async ([b64, pts]) => {
    const img = new Image();
    img.src = `data:image/png;base64,${b64}`;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const ctx = c.getContext('2d');
    ctx.drawImage(img, 0, 0);
    return pts.map(([x, y]) => Array.from(ctx.getImageData(Math.round(x), Math.round(y), 1, 1).data.slice(0, 3)));
  }, [shot.toString('base64'), points]);
}

const close = (actual, expected, tol = 3) => actual.every((v, i) => Math.abs(v - expected[i]) <= tol);

test('the main bar holds all 26 buttons of the tools, affects and actions', async () => {
  const { page, context, errors } = await newPage();
  const labels = await page.locator('.krv-toolbar .krv-group .krv-btn')
    .evaluateAll((els) => els.map((e) => e.getAttribute('aria-label')));
  assert.equal(labels.length, 26, labels.join(', '));
  for (const name of ['Stamp', 'Trace', 'More tools', 'Undo', 'Redo', 'Re-roll the last stroke (R)']) assert.ok(labels.includes(name), name);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the drawer keeps a tool in use in sight through the "More tools" button', async () => {
  const { page, context, errors } = await newPage();
  const more = btn(page, 'More tools');
  const drawer = popover(page, 'krv-more-menu');
  assert.equal(await isActive(btn(page, 'Shapes')), true);
  await more.click();
  assert.equal(await drawer.isVisible(), true);
  // Chosen inside the drawer: the drawer stays open and both the tool and "More tools" light up.
  await drawer.locator('button[aria-label="Inverse"]').click();
  assert.equal(await drawer.isVisible(), true);
  assert.equal(await isActive(drawer.locator('button[aria-label="Inverse"]')), true);
  assert.equal(await isActive(more), true);
  assert.equal(await isActive(btn(page, 'Shapes')), false);
  // Escape closes it, as its opener does, and the highlight stays while it is closed.
  await page.keyboard.press('Escape');
  assert.equal(await drawer.isVisible(), false);
  await more.click();
  assert.equal(await drawer.isVisible(), true);
  await more.click();
  assert.equal(await drawer.isVisible(), false);
  assert.equal(await isActive(more), true);
  await btn(page, 'Speed').click();
  assert.equal(await isActive(more), false);
  assert.deepEqual(errors, []);
  await context.close();
});

test('one popover at a time; a press outside closes it, and a press on the canvas also draws', async () => {
  const { page, context, errors } = await newPage();
  const brand = brandMenu(page);
  const download = popover(page, 'krv-export-menu');
  await btn(page, 'About Korvel').click();
  assert.equal(await brand.isVisible(), true);
  assert.match(await brand.innerText(), /There is no wrong mark\./);
  await btn(page, 'Download…').click();
  assert.equal(await brand.isVisible(), false);
  assert.equal(await download.isVisible(), true);
  await btn(page, 'Download…').click();
  assert.equal(await download.isVisible(), false);

  // A press inside the popover keeps it open.
  await btn(page, 'Download…').click();
  await download.locator('.krv-menu-sub').click();
  assert.equal(await download.isVisible(), true);
  await mouseStroke(page, [[150, 560], [450, 600]]);
  assert.equal(await download.isVisible(), false);
  assert.equal(pathsOf(await exportSvg(page)).length, 1, 'the press that closed the popover drew a stroke');

  // The popover's own buttons export and close it.
  await btn(page, 'Download…').click();
  const saved = page.waitForEvent('download');
  await download.getByText('SVG — vector').click();
  assert.match((await saved).suggestedFilename(), /^korvel-\d{8}-\d{6}\.svg$/);
  assert.equal(await download.isVisible(), false);
  await btn(page, 'Download…').click();
  const png = page.waitForEvent('download');
  await download.getByText('PNG — image').click();
  assert.match((await png).suggestedFilename(), /^korvel-\d{8}-\d{6}\.png$/);
  assert.equal(await download.isVisible(), false);

  // The project page opens in a new window with no referrer and no way back to this one; the menu stays.
  await context.route('https://korvel.app/**', (route) => route.fulfill({ contentType: 'text/html', body: '<p>Korvel</p>' }));
  await btn(page, 'About Korvel').click();
  const popup = context.waitForEvent('page');
  await brand.getByText('Project page ↗').click();
  const opened = await popup;
  await opened.waitForLoadState();
  assert.equal(opened.url(), 'https://korvel.app/');
  assert.deepEqual(await opened.evaluate(() => [window.opener, document.referrer]), [null, '']);
  assert.equal(await brand.isVisible(), true);
  assert.deepEqual(errors, []);
  await context.close();
});

test('"New sketch" starts an empty sketch with its own history and keeps the one before', async () => {
  const { page, context } = await newPage();
  const newSketch = async () => {
    await btn(page, 'About Korvel').click();
    await page.locator('.krv-menu-btn', { hasText: 'New sketch' }).click();
    await page.waitForTimeout(300);
  };
  await newSketch();
  assert.equal(await brandMenu(page).isVisible(), false);
  assert.equal(await btn(page, 'Undo').isDisabled(), true);

  await mouseStroke(page, [[200, 500], [600, 500]]);
  await newSketch();
  assert.equal(pathsOf(await exportSvg(page)).length, 0);
  assert.equal(await btn(page, 'Undo').isDisabled(), true, 'the new sketch has nothing to undo');
  await page.keyboard.press('Control+Shift+O');
  await page.waitForFunction(() => document.querySelectorAll('.krv-sb-sketch').length === 2);
  await context.close();
});

test('the chrome fades 3.2 s after the last pointer activity once the user has pressed, never while the pointer rests on it', async () => {
  const { page, context } = await newPage();
  const idle = () => page.evaluate(() => document.querySelector('.krv-ui').classList.contains('idle'));
  // Before the first press the bar stays, however the pointer moves.
  await page.mouse.move(600, 600);
  await page.waitForTimeout(4000);
  assert.equal(await idle(), false, 'a new user finds the bar');
  await page.mouse.click(600, 600);
  await page.waitForTimeout(2500);
  assert.equal(await idle(), false);
  await page.waitForTimeout(1200);
  assert.equal(await idle(), true);
  await page.waitForTimeout(600);
  assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('.krv-ui')).opacity), '0');
  // Faded controls still take presses, and the press brings the chrome back.
  await btn(page, 'Ribbon').click();
  assert.equal(await idle(), false);
  assert.equal(await isActive(btn(page, 'Ribbon')), true);

  await btn(page, 'Clear').hover();
  await page.waitForTimeout(4500);
  assert.equal(await idle(), false, 'resting on the bar');
  await page.mouse.move(600, 650);
  await page.waitForTimeout(3700);
  assert.equal(await idle(), true);
  await page.mouse.move(610, 650);
  assert.equal(await idle(), false);
  await context.close();
});

test('swatches: add, edit, remove, and a long press with touch or pen', async () => {
  const { page, context, errors } = await newPage();
  const swatches = page.locator('.krv-swatch');
  const pickers = () => page.evaluate(() => window.__pickers);
  // What the platform picker does when the user moves through colours.
  const report = (hex, type = 'input') => page.evaluate(([v, t]) => {
    const input = document.querySelector('.krv-color-input');
    input.value = v;
    input.dispatchEvent(new Event(t, { bubbles: true }));
  }, [hex, type]);
  const colours = () => swatches.evaluateAll((els) => els.map((e) => getComputedStyle(e).backgroundColor));
  const pickerValue = () => page.evaluate(() => document.querySelector('.krv-color-input').value);
  assert.equal(await swatches.count(), 5);

  // Opening the picker and closing it without a colour adds nothing.
  await page.locator('.krv-swatch-add').click();
  assert.equal(await pickers(), 1);
  assert.equal(await pickerValue(), '#5a78ff');
  assert.equal(await swatches.count(), 5);
  // The first colour adds one swatch; further colours from the same opening edit it.
  await report('#102030');
  await report('#405060');
  await report('#405060', 'change');
  assert.equal(await swatches.count(), 6);
  assert.equal((await colours())[5], 'rgb(64, 80, 96)');
  assert.equal(await isActive(swatches.nth(5)), true);
  await mouseStroke(page, [[200, 500], [600, 500]]);
  assert.match(await exportSvg(page), /stroke="rgba\(64, 80, 96, 1\)"/, 'the new swatch is the ink');

  // Double-click edits a swatch.
  await swatches.nth(1).dblclick();
  assert.equal(await pickerValue(), '#d62878');
  await report('#00ff00');
  assert.equal((await colours())[1], 'rgb(0, 255, 0)');

  // The remove mark removes without activating; with one colour left there are none.
  assert.equal(await isActive(swatches.nth(1)), true);
  await swatches.nth(3).hover();
  await swatches.nth(3).locator('.krv-swatch-x').click();
  assert.equal(await swatches.count(), 5);
  assert.equal(await isActive(swatches.nth(1)), true);
  while (await swatches.count() > 1) {
    await swatches.last().hover();
    await swatches.last().locator('.krv-swatch-x').click();
  }
  assert.equal(await page.locator('.krv-swatch-x').count(), 0);
  await page.locator('.krv-swatch-add').click();
  await report('#ff0000');
  assert.equal(await swatches.count(), 2);

  // Long press: 450 ms of touch or pen opens the editor on that swatch; a short touch or a mouse does not.
  const cdp = await context.newCDPSession(page);
  // Away from the remove mark at the top right, which a touch near the centre may reach.
  const box = await swatches.nth(0).boundingBox();
  const [x, y] = [box.x + 8, box.y + box.height - 8];
  const before = await pickers();
  await touch(cdp, 'touchStart', x, y);
  await page.waitForTimeout(250);
  await touch(cdp, 'touchEnd', x, y);
  await page.waitForTimeout(400);
  assert.equal(await pickers(), before, 'a short touch');
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.waitForTimeout(700);
  await page.mouse.up();
  assert.equal(await pickers(), before, 'a held mouse');
  await touch(cdp, 'touchStart', x, y);
  await page.waitForTimeout(650);
  assert.equal(await pickers(), before + 1, 'a long touch');
  await touch(cdp, 'touchEnd', x, y);
  assert.equal(await pickerValue(), '#111111', 'seeded with the pressed swatch');
  await pen(cdp, 'mousePressed', x, y, 0.5);
  await page.waitForTimeout(650);
  await pen(cdp, 'mouseReleased', x, y, 0);
  assert.equal(await pickers(), before + 2, 'a long pen press');
  await report('#0000ff');
  assert.equal((await colours())[0], 'rgb(0, 0, 255)');
  // A finger held on the remove mark edits the swatch; lifting it does not remove the swatch.
  const mark = await swatches.nth(0).locator('.krv-swatch-x').boundingBox();
  await touch(cdp, 'touchStart', mark.x + 8, mark.y + 8);
  await page.waitForTimeout(650);
  await touch(cdp, 'touchEnd', mark.x + 8, mark.y + 8);
  assert.equal(await pickers(), before + 3);
  assert.equal(await swatches.count(), 2);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a focused text field of the strip survives change notifications until it loses focus', async () => {
  const { page, context } = await newPage();
  await btn(page, 'Type').click();
  await mouseStroke(page, [[200, 500], [700, 500]]);
  const field = page.locator('.krv-params .krv-text-input');
  await field.click();
  await page.keyboard.press('Control+a');
  await page.keyboard.type('abc');
  await page.keyboard.press('Home');
  await page.keyboard.press('ArrowRight');
  await field.evaluate((el) => { el.__mark = true; });
  // Undo by a click that takes no focus (keys typed here are the field's): a change notification.
  await btn(page, 'Undo').dispatchEvent('click');
  const state = await page.evaluate(() => {
    const el = document.activeElement;
    return [el.__mark === true, el.value, el.selectionStart];
  });
  assert.deepEqual(state, [true, 'abc', 1]);
  await page.keyboard.type('X');
  assert.equal(await field.inputValue(), 'aXbc');
  // The next notification after the field lost focus catches the strip up.
  await page.locator('.krv-swatch').nth(2).click();
  assert.equal(await field.evaluate((el) => el.__mark === true), false);
  assert.equal(await field.inputValue(), 'aXbc');
  assert.equal(pathsOf(await exportSvg(page)).length, 0, 'the undo happened');
  await context.close();
});

test('Mirror "both" with six Repeat copies draws 24 shapes; guides show only while Mirror is on', async () => {
  const { page, context } = await newPage();
  const names = () => page.locator('.krv-param-name').allTextContents();
  await btn(page, 'Repeat').click();
  await btn(page, 'Mirror').click();
  assert.deepEqual(await names(), ['Shapes', 'Mirror', 'Repeat'], 'rows in registry order');
  await page.locator('.krv-param-row', { hasText: 'Mirror' }).locator('select').selectOption('both');
  await nextFrames(page);
  // The vertical guide through the centre, away from any stroke: a faint blue over white.
  const [r, g, b] = await pixelAt(page, 640, 790);
  assert.ok(b === 255 && r < 245 && r < g, `guide pixel ${[r, g, b]}`);
  await mouseStroke(page, [[300, 560], [420, 640]]);
  assert.equal(pathsOf(await exportSvg(page)).length, 24);
  await btn(page, 'Mirror').click();
  await nextFrames(page);
  assert.deepEqual(await pixelAt(page, 640, 790), [255, 255, 255, 255]);
  assert.deepEqual(await names(), ['Shapes', 'Repeat']);
  await context.close();
});

test('every drawing tool can be chosen from the bar or the drawer and draws a stroke into the export', async () => {
  const { page, context, errors } = await newPage();
  const offered = await page.locator('.krv-toolbar .krv-group').first().locator('.krv-btn')
    .evaluateAll((els) => els.map((e) => e.getAttribute('aria-label')));
  const inDrawer = await popover(page, 'krv-more-menu').locator('.krv-more-row').first().locator('.krv-btn')
    .evaluateAll((els) => els.map((e) => e.getAttribute('aria-label')));
  assert.deepEqual([...offered, ...inDrawer].sort(), [...CREATE_TOOLS].sort(), 'the table covers the registry');
  for (const name of CREATE_TOOLS) {
    await btn(page, 'Clear').click();
    if (inDrawer.includes(name)) {
      await btn(page, 'More tools').click();
      await popover(page, 'krv-more-menu').locator(`button[aria-label="${name}"]`).click();
      await btn(page, 'More tools').click();  // out of the way of the stroke
    } else {
      await btn(page, name).click();
    }
    assert.equal(await isActive(btn(page, name)), true, name);
    const stroke = [[150, 520], [300, 600], [450, 540], [600, 640], [750, 560]];
    if (name === 'Inverse') {
      // Drawn by moving with no button held; the click sets it.
      for (const [x, y] of stroke) await page.mouse.move(x, y, { steps: 6 });
      await page.mouse.down();
      await page.mouse.up();
    } else {
      await mouseStroke(page, stroke);
    }
    const paths = pathsOf(await exportSvg(page));
    assert.ok(paths.length >= 1 && paths.every((d) => d.length > 0), `${name}: ${paths.length} paths`);
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test('Speed, Pressure and Ribbon draw the widths they are made for', async () => {
  const { page, context } = await newPage();
  const cdp = await context.newCDPSession(page);
  const lastPath = async () => pointsOf(pathsOf(await exportSvg(page)).at(-1));
  const near = (actual, expected, tol, what) => assert.ok(Math.abs(actual - expected) <= tol, `${what}: ${actual} vs ${expected}`);

  // Ribbon: a 22 wide nib at 45 degrees gives a horizontal stroke 22 × sin 45° of height.
  await btn(page, 'Ribbon').click();
  await mouseStroke(page, [[200, 500], [700, 500]]);
  let pts = await lastPath();
  near(extent(pts, 1), 22 * Math.SQRT1_2, 0.05, 'ribbon height');
  near(extent(pts, 0), 500 + 22 * Math.SQRT1_2, 0.05, 'ribbon length');

  // Pressure with a pen: width = Min + pressure × (Max − Min), defaults 1 and 30.
  await btn(page, 'Pressure').click();
  for (const force of [0.2, 0.8]) {
    await pen(cdp, 'mousePressed', 200, 600, force);
    for (let x = 220; x <= 700; x += 20) await pen(cdp, 'mouseMoved', x, 600, force);
    await pen(cdp, 'mouseReleased', 700, 600, 0);
    pts = await lastPath();
    near(extent(pts, 1), 1 + force * 29, 0.05, `pressure ${force}`);
  }

  // Speed: the first sample is still, so the stroke starts at the full Max (26); fast moves thin it to the
  // floor of 0.8 (2.2 px/ms or faster).
  await btn(page, 'Speed').click();
  await page.mouse.move(200, 700);
  await page.mouse.down();
  for (let x = 400; x <= 1000; x += 200) await page.mouse.move(x, 700);
  await page.mouse.up();
  const speedOutline = pathsOf(await exportSvg(page)).at(-1);
  pts = pointsOf(speedOutline);
  near(extent(alongOutline(speedOutline), 1), 26, 0.05, 'speed: start at Max');
  const tail = pts.filter(([x]) => x >= 990);
  assert.ok(tail.length > 0 && extent(tail, 1) <= 0.81, `speed: fast end ${extent(tail, 1)}`);
  // Slow moves stay close to Max.
  await page.mouse.move(200, 760);
  await page.mouse.down();
  for (let x = 203; x <= 260; x += 3) {
    await page.waitForTimeout(30);
    await page.mouse.move(x, 760);
  }
  await page.mouse.up();
  pts = await lastPath();
  const middle = pts.filter(([x]) => x >= 225 && x <= 235);
  assert.ok(extent(middle, 1) > 23 && extent(middle, 1) <= 26, `speed: slow ${extent(middle, 1)}`);
  await context.close();
});

test('the chrome looks as designed at 1280 × 820 and at 500 × 800', async () => {
  for (const [width, height] of [[1280, 820], [500, 800]]) {
    const { page, context } = await newPage({ width, height });
    await page.mouse.move(width / 2, height - 40);
    await btn(page, 'Mirror').click();
    await page.mouse.move(width / 2, height - 40);
    await page.waitForTimeout(400);  // hover and press transitions settle
    const shot = await page.screenshot({ path: join(SHOTS, `chrome-${width}x${height}.png`) });
    const bar = await page.locator('.krv-toolbar').boundingBox();
    const shapes = await btn(page, 'Shapes').boundingBox();
    const [barPixel, activePixel] = await screenshotPixels(page, shot, [
      [bar.x + 3, bar.y + bar.height / 2],
      [shapes.x + shapes.width / 2, shapes.y + 3],
    ]);
    // rgba(20, 20, 22, 0.92) over the white canvas, and the solid active colour #5a78ff.
    assert.ok(close(barPixel, [39, 39, 41]), `bar ${barPixel}`);
    assert.ok(close(activePixel, [90, 120, 255]), `active ${activePixel}`);
    const radius = await page.locator('.krv-toolbar').evaluate((el) => getComputedStyle(el).borderRadius);
    assert.equal(radius, '16px');

    const sizes = await page.locator('.krv-toolbar .krv-btn').evaluateAll((els) => els.map((e) => {
      const r = e.getBoundingClientRect();
      return [r.width, r.height];
    }));
    const side = width <= 540 ? 42 : 38;
    assert.ok(sizes.length > 20 && sizes.every(([w, h]) => w === side && h === side), JSON.stringify(sizes));

    // The drawer's labelled buttons keep the drawer's width.
    await btn(page, 'More tools').click();
    const drawer = await popover(page, 'krv-more-menu').boundingBox();
    const entry = await popover(page, 'krv-more-menu').locator('.krv-more-btn').first().boundingBox();
    assert.equal(drawer.width, Math.min(0.92 * width, 320));
    assert.equal(entry.width, drawer.width - 32);
    await page.screenshot({ path: join(SHOTS, `drawer-${width}x${height}.png`) });
    await context.close();
  }
});
