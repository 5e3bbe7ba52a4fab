// Tracing over a photo in a real browser: a photo dropped on the window becomes the faint trace image under
// the drawing, never exported; files that are no usable image are told, by the chooser and by a drop, and
// leave the image shown before; a very large image loads without blocking the page; files of other kinds
// dropped on the window or the shape sets' zone are named as skipped.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startPageAndBrowser, openReadyPage, mouseStroke, nextFrames, pixelAt } from './support/browser.mjs';
import { btn, isActive, exportSvg, pathsOf, dropOn, notice } from './support/page_actions.mjs';
import { pngOf, pngClaiming, pngCutShort, pngDamaged } from './support/png.mjs';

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

const traceInput = (page) => page.locator('input[type=file][accept="image/*"]');
const clearButton = (page) => page.locator('.krv-trace-clear');

// Hands the page a file as its trace image: through the chooser, or dropped on the drawing.
async function giveImage(page, how, name, bytes, type = 'image/png') {
  if (how === 'chooser') {
    await traceInput(page).setInputFiles({ name, mimeType: type, buffer: bytes });
  } else {
    await dropOn(page, 'canvas.krv-canvas', [{ name, type, base64: bytes.toString('base64') }]);
  }
}

// The user dismisses the message, so the next one is seen to come.
async function dismiss(page) {
  await notice(page, 'Could not open that image').getByRole('button', { name: 'Dismiss' }).click();
  await notice(page, 'Could not open that image').waitFor({ state: 'hidden' });
}

const BAD_IMAGES = [
  { name: 'empty.png', bytes: Buffer.alloc(0), why: /empty\.png is empty/ },
  { name: 'notes.png', bytes: Buffer.from('Just some notes, named as a picture.\n'), why: /notes\.png is not a PNG/ },
  {
    name: 'drawing.png',
    bytes: Buffer.from('<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"><path d="M0 0L40 40"/></svg>'),
    why: /drawing\.png is not a PNG/,
  },
  {
    name: 'huge.png',
    bytes: pngClaiming(100000, 100000),
    why: /huge\.png is 100,000 × 100,000 pixels, more than Korvel can trace over/,
  },
  { name: 'cut.png', bytes: pngCutShort(pngOf(300, 200, { noise: true })), why: /cut\.png is damaged, or in a form/ },
  { name: 'broken.png', bytes: pngDamaged(pngOf(300, 200, { noise: true })), why: /broken\.png is damaged/ },
];

test('every file that is no usable image is told, by chooser and by drop, and the image before stays', async () => {
  const { page, context, errors } = await newPage();
  for (const how of ['chooser', 'drop']) {
    for (const bad of BAD_IMAGES) {
      await giveImage(page, how, bad.name, bad.bytes);
      const told = notice(page, 'Could not open that image');
      await told.waitFor({ timeout: 5000 });
      assert.match(await told.innerText(), bad.why, `${how}: ${bad.name}`);
      await dismiss(page);
      assert.equal(await isActive(btn(page, 'Trace')), false, `${how}: ${bad.name} switched Trace on`);
      assert.equal(await clearButton(page).isVisible(), false, `${how}: ${bad.name} became a trace image`);
      assert.equal(await page.locator('.krv-trace-progress').isVisible(), false);
    }
  }

  // With a picture traced over, each refusal leaves it where it is, and the tool chosen since.
  await giveImage(page, 'chooser', 'green.png', pngOf(400, 200, { rgb: [0, 160, 0] }));
  await clearButton(page).waitFor();
  await btn(page, 'Shapes').click();
  await nextFrames(page);
  const shown = await pixelAt(page, 640, 410);
  assert.ok(shown[1] > shown[0] + 40, `faint green ${shown}`);
  for (const how of ['chooser', 'drop']) {
    for (const bad of BAD_IMAGES) {
      await giveImage(page, how, bad.name, bad.bytes);
      const told = notice(page, 'Could not open that image');
      await told.waitFor({ timeout: 5000 });
      assert.match(await told.innerText(), bad.why, `${how}: ${bad.name}`);
      await dismiss(page);
      assert.equal(await clearButton(page).isVisible(), true, `${how}: ${bad.name}`);
      assert.equal(await isActive(btn(page, 'Shapes')), true, `${how}: ${bad.name}`);
    }
  }
  await nextFrames(page);
  assert.deepEqual(await pixelAt(page, 640, 410), shown);
  assert.deepEqual(errors, []);
  await context.close();
});

test('files that are neither drawings nor images are named as skipped, on the window and on the zone', async () => {
  const { page, context, errors } = await newPage();
  await dropOn(page, 'canvas.krv-canvas', [
    { name: 'movie.mp4', type: 'video/mp4', text: 'not really a movie' },
    { name: 'notes.txt', type: 'text/plain', text: 'notes' },
  ]);
  const told = notice(page, 'Skipped');
  await told.waitFor({ timeout: 5000 });
  assert.match(await told.innerText(), /Skipped movie\.mp4 and notes\.txt: Korvel opens SVG drawings and images/);
  assert.equal(await clearButton(page).isVisible(), false);

  await btn(page, 'About Korvel').click();
  await page.locator('.krv-ui > .krv-menu').first().getByText('Shape sets').click();
  await page.locator('.krv-lib-drop').waitFor();
  await dropOn(page, '.krv-lib-drop', [{ name: 'photo.png', type: 'image/png', png: { w: 20, h: 20, color: '#00f' } }]);
  await page.waitForFunction(() => /Skipped photo\.png: shape sets are made from SVG files/.test(
    document.querySelector('.krv-lib-toast')?.textContent ?? ''));
  assert.deepEqual(errors, []);
  await context.close();
});

// 12,000 × 9,000 pixels of noise (324 MB of pixels, a file about as large): read, decoded and made small
// enough to trace over without one task of the page taking more than 100 ms, with the progress line shown
// meanwhile. By the chooser and by a drop.
test('a very large image never blocks the page for more than 100 ms while it loads', { timeout: 240000 }, async () => {
  const dir = join(tmpdir(), `korvel-big-image-${process.pid}`);
  mkdirSync(dir, { recursive: true });
  const path = join(dir, 'big.png');
  writeFileSync(path, pngOf(12000, 9000, { noise: true }));
  try {
    const { page, context, errors } = await newPage();
    await page.evaluate(() => {
      window.longTasks = [];
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.longTasks.push({ start: e.startTime, ms: e.duration });
      }).observe({ type: 'longtask', buffered: false });
    });
    for (const how of ['chooser', 'drop']) {
      if (how === 'drop') {
        await clearButton(page).click();
        // The file as the file manager hands it: taken from a chooser of the test's own, then dropped.
        await page.evaluate(() => {
          const input = document.createElement('input');
          input.type = 'file';
          input.id = 'test-source';
          document.body.append(input);
        });
        await page.locator('#test-source').setInputFiles(path);
      }
      const since = await page.evaluate(() => performance.now());
      if (how === 'chooser') {
        await traceInput(page).setInputFiles(path);
      } else {
        await page.evaluate(() => {
          const dt = new DataTransfer();
          dt.items.add(document.querySelector('#test-source').files[0]);
          const view = document.querySelector('canvas.krv-canvas');
          view.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: dt }));
          view.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: dt }));
        });
      }
      await page.locator('.krv-trace-progress', { hasText: 'Opening big.png' }).waitFor({ timeout: 5000 });
      await clearButton(page).waitFor({ timeout: 120000 });
      await page.locator('.krv-trace-progress').waitFor({ state: 'hidden' });
      await nextFrames(page);
      const loaded = await page.evaluate(() => performance.now());
      const tasks = await page.evaluate((t) => window.longTasks.filter((e) => e.start >= t), since);
      const longest = Math.max(0, ...tasks.map((e) => e.ms));
      console.log(`# big image by ${how}: loaded in ${Math.round(loaded - since)} ms, longest task ${Math.round(longest)} ms`);
      assert.ok(longest <= 100, `${how}: a task of ${longest} ms`);
      assert.equal(await isActive(btn(page, 'Trace')), true);
      // Noise fills the view's width (4:3 in a 1280 × 820 window): no blank picture.
      const px = await Promise.all([[100, 410], [640, 410], [1180, 410]].map(([x, y]) => pixelAt(page, x, y)));
      assert.ok(px.some((p) => p[0] !== 255 || p[1] !== 255 || p[2] !== 255), `pixels ${JSON.stringify(px)}`);
    }
    // Kept with the sketch as what was decoded, not as the 300 MB file.
    const kept = await page.evaluate(() => new Promise((resolve) => {
      const open = indexedDB.open('korvel', 2);
      open.onsuccess = () => {
        const store = open.result.transaction('sessions').objectStore('sessions');
        const req = store.openCursor();
        let size = 0;
        req.onsuccess = () => {
          const c = req.result;
          if (!c) { open.result.close(); resolve(size); return; }
          if (String(c.key).startsWith('sketch-trace:')) {
            const v = c.value;
            size = Math.max(size, typeof v === 'string' ? v.length : (v?.size ?? v?.byteLength ?? JSON.stringify(v).length));
          }
          c.continue();
        };
      };
    }));
    assert.ok(kept > 0 && kept < 40e6, `kept trace image of ${kept} characters`);
    assert.deepEqual(errors, []);
    await context.close();
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

// Earlier versions kept a trace image as the file's own bytes, however many pixels it had. Such an image,
// put in the store in place of the one kept now, opens with its sketch decoded away from the page, fitted
// as before.
test('a full-size trace image kept by an earlier version opens again without blocking the page', { timeout: 120000 },
  async () => {
    const { page, context, errors } = await newPage();
    await mouseStroke(page, [[300, 200], [500, 220]]);
    await traceInput(page).setInputFiles({ name: 'small.png', mimeType: 'image/png', buffer: pngOf(40, 30) });
    await clearButton(page).waitFor();
    const old = `data:image/png;base64,${pngOf(12000, 9000, { rgb: [0, 0, 255] }).toString('base64')}`;
    const replaced = await page.waitForFunction((url) => new Promise((resolve) => {
      const open = indexedDB.open('korvel', 2);
      open.onsuccess = () => {
        const store = open.result.transaction('sessions', 'readwrite').objectStore('sessions');
        const req = store.openCursor();
        let done = false;
        req.onsuccess = () => {
          const c = req.result;
          if (!c) { open.result.close(); resolve(done); return; }
          if (String(c.key).startsWith('sketch-trace:')) {
            // Of the form the store holds now: text, bytes or a blob of the text.
            const v = c.value;
            const bytes = new TextEncoder().encode(url);
            c.update(typeof v === 'string' ? url : v instanceof Blob ? new Blob([bytes]) : ArrayBuffer.isView(v) ? bytes : bytes.buffer);
            done = true;
          }
          c.continue();
        };
      };
    }), old, { timeout: 10000, polling: 200 });
    assert.ok(await replaced.jsonValue());

    await page.addInitScript(() => {
      window.longTasks = [];
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.longTasks.push({ start: e.startTime, ms: e.duration });
      }).observe({ type: 'longtask', buffered: true });
    });
    await page.reload();
    await page.waitForFunction(() => document.querySelector('.krv-trace-clear')?.hidden === false, null,
      { timeout: 60000 });
    // Fitted to the view's height as the full-size picture was: faint blue from x 94 to 1186.
    await page.waitForFunction(() => {
      const c = document.querySelector('canvas.krv-canvas');
      if (!c) return false;
      const [r, g, b] = c.getContext('2d').getImageData(640, 600, 1, 1).data;
      return b === 255 && r < 200 && r === g;
    }, null, { timeout: 60000, polling: 100 });
    await nextFrames(page);
    assert.deepEqual(await pixelAt(page, 80, 600), [255, 255, 255, 255], 'left of the picture');
    assert.ok((await pixelAt(page, 110, 600))[0] < 255, 'the picture begins where it did');
    const started = await page.evaluate(() => performance.getEntriesByType('navigation')[0]?.domContentLoadedEventEnd ?? 0);
    const tasks = await page.evaluate(() => window.longTasks);
    const after = tasks.filter((t) => t.start >= started);
    const longest = Math.max(0, ...after.map((t) => t.ms));
    console.log(`# a 12,000 × 9,000 trace image kept whole, opened again: longest task after start ${Math.round(longest)} ms` +
      ` (${tasks.map((t) => Math.round(t.ms)).join(', ')})`);
    assert.ok(longest <= 100, `a task of ${longest} ms`);
    assert.deepEqual(errors, []);
    await context.close();
  });

// The desktop shell hands the page only files it can use, and names the others (shell/dropped_files.h):
// with its bridge in the page, those names ride on the drop and the page says what it did not take, with
// the same words as for a browser's drop, never reading what it was not handed.
test('files the desktop shell did not hand over are named by the page as it names them in a browser', async () => {
  const header = readFileSync(new URL('../shell/app_config.h', import.meta.url), 'utf8');
  const bridge = header.match(/kBridgeScript\[\] = R"js\(([\s\S]*?)\)js"/)[1];
  const { page, context, errors } = await newPage({ init: bridge });
  const warnings = [];
  page.on('console', (m) => { if (m.type() === 'warning') warnings.push(m.text()); });
  await page.evaluate(() => window.korvelShell.deliverDrop(640, 400, [], [
    { name: 'movie.mp4', type: 'video/mp4', size: 629145600 },
    { name: 'huge.png', type: 'image/png', size: 734003200 },
  ]));
  await notice(page, 'Could not open that image: huge.png is too large to open (700 MB)').waitFor({ timeout: 5000 });
  assert.deepEqual(warnings, [
    'Korvel: Skipped movie.mp4: Korvel opens SVG drawings and images',
    'Korvel: Could not open that image: huge.png is too large to open (700 MB)',
  ]);
  assert.equal(await clearButton(page).isVisible(), false);
  assert.deepEqual(errors, []);
  await context.close();
});
