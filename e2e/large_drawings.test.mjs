// Large drawings in a real browser: a stroke on a drawing of 6,000 strokes survives quitting the browser
// right after it, and a stored drawing too large to open is told and left as it is.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  startPageAndBrowser, openPageIn, waitForFirstFrame, mouseStroke, nextFrames, inkedCount, storeRecord, launchProfile,
  launchKillableProfile,
} from './support/browser.mjs';
import { largeDrawing } from './support/large_drawing.mjs';

let env, url, browser;
before(async () => ({ url, browser } = env = await startPageAndBrowser()));
after(() => env?.close());

async function contextWithLargeDrawing(count) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  const setup = await context.newPage();
  await setup.goto(url);
  await waitForFirstFrame(setup);
  const record = largeDrawing(count);
  await storeRecord(setup, record);
  await setup.close();
  return { context, record };
}

const rowY = (i) => 420 + 24 * i;

// Caps the program's memory (WebAssembly memory cannot grow past `bytes`), as on a machine that cannot
// give it more.
function capMemory(bytes) {
  const grow = WebAssembly.Memory.prototype.grow;
  WebAssembly.Memory.prototype.grow = function (pages) {
    if (this.buffer.byteLength + pages * 65536 > bytes) throw new RangeError('no more memory here');
    return grow.call(this, pages);
  };
}

async function storedCurrent(page) {
  return page.evaluate(() => new Promise((resolve) => {
    const open = indexedDB.open('korvel', 2);
    open.onsuccess = () => {
      const key = `sketch:${localStorage.getItem('korvel.last-sketch')}`;
      const req = open.result.transaction('sessions').objectStore('sessions').get(key);
      req.onsuccess = () => { open.result.close(); resolve(String(req.result)); };
    };
  }));
}

// The browser quits 0 to 98 ms after each stroke: the page's database write of the whole drawing cannot
// finish (the browser may not even tell the page it goes), and what the page keeps must still hold the
// stroke. Each start shows every stroke drawn before.
test('quitting the browser right after a stroke keeps it, on a drawing of 6,000 strokes', async () => {
  const profile = mkdtempSync(join(tmpdir(), 'korvel-profile-'));
  try {
    const setup = await launchProfile(profile);
    const first = setup.pages()[0] ?? await setup.newPage();
    await first.goto(url);
    await waitForFirstFrame(first);
    await storeRecord(first, largeDrawing(6000));
    await setup.close();

    const quits = 15;
    for (let i = 0; i <= quits; i++) {
      const browserNow = await launchProfile(profile);
      const page = browserNow.pages()[0] ?? await browserNow.newPage();
      try {
        const errors = [];
        page.on('pageerror', (e) => errors.push(e.message));
        await page.goto(url);
        await waitForFirstFrame(page);
        // A drawing this large appears a part at a time, the newest strokes last.
        const rows = Array.from({ length: i }, (_, k) => [350, rowY(k)]);
        let shown = await inkedCount(page, rows);
        for (const until = Date.now() + 10000; shown < i && Date.now() < until; shown = await inkedCount(page, rows)) {
          await page.waitForTimeout(100);
        }
        assert.equal(shown, i, `start ${i}: every stroke drawn before is there`);
        assert.ok(await inkedCount(page, [[200, 250], [600, 250], [1000, 250]]) > 0, 'the stored drawing is there');
        assert.deepEqual(errors, []);
        if (i < quits) {
          await mouseStroke(page, [[100, rowY(i)], [600, rowY(i)]]);
          await page.waitForTimeout(i * 7);
        }
      } finally {
        await browserNow.close();
      }
    }
  } finally {
    rmSync(profile, { recursive: true, force: true });
  }
});

test('a stored drawing too large to open is told, and left as it is', async () => {
  // 20,000 strokes of JSON (about 45 MB) do not open within 48 MB; 12,000 do.
  const { context, record } = await contextWithLargeDrawing(20000);
  const { page } = await openPageIn(context, url, { init: capMemory, initArg: 48 << 20 });
  await waitForFirstFrame(page);
  const told = page.locator('.krv-notice', { hasText: 'too large to open' });
  await told.waitFor({ state: 'visible' });
  await mouseStroke(page, [[100, 500], [600, 500]]);
  await nextFrames(page);
  assert.equal(await inkedCount(page, [[350, 500]]), 1, 'the page works on');
  await page.waitForTimeout(800);
  assert.equal(await page.locator('.krv-notice', { hasText: 'storage is full' }).isVisible(), false);
  assert.ok(await storedCurrent(page) === record, 'the stored drawing is as it was');
  await page.close({ runBeforeUnload: true });

  const roomy = await context.newPage();
  await roomy.goto(url);
  await waitForFirstFrame(roomy);
  assert.equal(await inkedCount(roomy, [[350, 500]]), 0, 'the stroke drawn meanwhile was not saved, as told');
  assert.equal(await inkedCount(roomy, [[200, 250], [600, 250], [1000, 250]]) > 0, true, 'the drawing opens');
  await context.close();
});

// Chromium killed (SIGKILL of the browser process, as a crash ends it) 0 to 1,000 ms after a stroke on a
// drawing of 6,000 strokes, 20 times. The browser keeps local storage in memory for a while, so the page
// also keeps the journal of each change in a database transaction committed at once, which the browser has
// on disk some 10 ms after the button is released; a kill before the browser has taken it takes the stroke.
// The figures are printed (the delays count from when the release has reached the page); every kill from
// KILL_KEEPS_FROM_MS on must keep its stroke, and those before it are told.
const KILL_DELAYS_MS = [0, 10, 20, 30, 40, 50, 100, 150, 200, 250, 300, 350, 400, 450, 500, 600, 700, 800, 900, 1000];
const KILL_KEEPS_FROM_MS = 50;
test('a stroke survives Chromium being killed right after it, on a drawing of 6,000 strokes', { timeout: 600000 }, async () => {
  const profile = mkdtempSync(join(tmpdir(), 'korvel-profile-'));
  const killRowY = (i) => 400 + 20 * i;
  const kept = [];  // the rows whose stroke survived its kill
  const outcomes = [];
  const started = Date.now();
  let chromiumNow = null;
  try {
    const setup = await launchProfile(profile);
    const first = setup.pages()[0] ?? await setup.newPage();
    await first.goto(url);
    await waitForFirstFrame(first);
    await storeRecord(first, largeDrawing(6000));
    await setup.close();

    for (let i = 0; i <= KILL_DELAYS_MS.length; i++) {
      chromiumNow = await launchKillableProfile(profile);
      const { page } = chromiumNow;
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await page.goto(url);
      await waitForFirstFrame(page);
      // A drawing this large appears a part at a time, the newest strokes last: the strokes that survived
      // earlier kills must all come, and the one of the latest kill is looked for as long.
      const expected = [...kept, ...(i > 0 ? [killRowY(i - 1)] : [])].map((y) => [350, y]);
      let shown = await inkedCount(page, expected);
      for (const until = Date.now() + 10000; shown < expected.length && Date.now() < until; shown = await inkedCount(page, expected)) {
        await page.waitForTimeout(100);
      }
      assert.ok(await inkedCount(page, [[200, 250], [600, 250], [1000, 250]]) > 0, 'the stored drawing is there');
      assert.equal(await inkedCount(page, kept.map((y) => [350, y])), kept.length, `start ${i}: every stroke that survived is there`);
      if (i > 0) {
        const survived = (await inkedCount(page, [[350, killRowY(i - 1)]])) === 1;
        outcomes.push({ delay: KILL_DELAYS_MS[i - 1], survived });
        if (survived) kept.push(killRowY(i - 1));
      }
      assert.deepEqual(errors, []);
      if (i === KILL_DELAYS_MS.length) break;
      await mouseStroke(page, [[100, killRowY(i)], [600, killRowY(i)]]);
      await new Promise((r) => setTimeout(r, KILL_DELAYS_MS[i]));
      chromiumNow.kill();
      await chromiumNow.ended();
      chromiumNow = null;
    }
    await chromiumNow.close();
    chromiumNow = null;
  } finally {
    if (chromiumNow) {
      chromiumNow.kill();
      await chromiumNow.ended();
    }
    rmSync(profile, { recursive: true, force: true });
  }
  const early = outcomes.filter((o) => o.delay <= 50);
  const lost = outcomes.filter((o) => !o.survived).map((o) => `${o.delay} ms`);
  console.log(`killed ${outcomes.length} times 0-1000 ms after a stroke: ${kept.length} of ${outcomes.length} strokes ` +
    `survived; within 0-50 ms: ${early.filter((o) => o.survived).length} of ${early.length}; ` +
    `lost at: ${lost.join(', ') || 'none'} (${((Date.now() - started) / 1000).toFixed(0)} s)`);
  for (const o of outcomes) {
    if (o.delay >= KILL_KEEPS_FROM_MS) assert.ok(o.survived, `the stroke killed ${o.delay} ms after it survived`);
  }
});

// A digest of every pixel the view shows.
const viewDigest = (page) => page.evaluate(async () => {
  const c = document.querySelector('canvas.krv-canvas');
  const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  return Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', data))).join(',');
});

// The view once it has stopped changing: a large drawing paints in over some frames.
async function settledDigest(page) {
  let last = await viewDigest(page);
  for (let same = 0; same < 3;) {
    await page.waitForTimeout(250);
    const now = await viewDigest(page);
    same = now === last ? same + 1 : 0;
    last = now;
  }
  return last;
}

// Undo on a large drawing repaints only where the undone strokes were, from the picture of the drawing as it
// was opened: the view must then show exactly, pixel for pixel, what a complete repaint of the same drawing
// shows (the page opened again from what it stored).
test('undos and redos on a large drawing show exactly what a complete repaint shows', async () => {
  const { context } = await contextWithLargeDrawing(3000);
  const { page, errors } = await openPageIn(context, url);
  await waitForFirstFrame(page);
  await settledDigest(page);
  const strokes = [
    [[150, 140], [500, 360], [900, 200]],
    [[120, 300], [700, 420], [1100, 420]],
    [[600, 120], [640, 390], [700, 150]],
    [[300, 250], [320, 260]],
  ];
  for (const s of strokes) await mouseStroke(page, s);
  await nextFrames(page);
  // Three undos (the first shows the picture kept from before the last stroke, the others are repaired)
  // and a redo.
  for (const key of ['Control+z', 'Control+z', 'Control+z', 'Control+Shift+z']) {
    await page.keyboard.press(key);
    await nextFrames(page);
  }
  const repaired = await viewDigest(page);
  assert.equal(await inkedCount(page, [[900, 420]]), 0, 'the second stroke was undone');
  await page.waitForTimeout(800);  // the autosave
  await page.close({ runBeforeUnload: true });

  const { page: again, errors: againErrors } = await openPageIn(context, url);
  await waitForFirstFrame(again);
  assert.equal(await settledDigest(again), repaired, 'the same pixels as the drawing painted afresh');
  assert.deepEqual([...errors, ...againErrors], []);
  await context.close();
});
