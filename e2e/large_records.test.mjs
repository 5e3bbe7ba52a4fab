// Stored drawings of more than 250 MB in a real browser: read a window at a time from the stored Blob,
// they open whole at every start; one whose reads fail is told, left as it is, and waits for the user's
// choice while what is drawn meanwhile is kept.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  startPageAndBrowser, launchProfile, waitForFirstFrame, inkedCount, mouseStroke, storeLargeRecord, storedSizes,
} from './support/browser.mjs';

let env, url, browser;
before(async () => ({ url, browser } = env = await startPageAndBrowser()));
after(() => env?.close());

const RECORD_KEY = 'sketch:first';
// Below the glyphs and above the notices.
const STROKE_Y = 705;

// Waits until every point carries ink or a notice says the stored drawing could not be read or opened
// (not the reminder of copies kept at earlier starts); says which.
async function opened(page, points) {
  const told = async () => (await page.locator('.krv-notice:visible', {
    hasText: /saved earlier could not be (read|opened)/,
  }).count()) > 0;
  for (const until = Date.now() + 120000; Date.now() < until; await page.waitForTimeout(150)) {
    if (await told()) return { shown: await inkedCount(page, points), told: true };
    const shown = await inkedCount(page, points);
    if (shown === points.length) return { shown, told: false };
  }
  return { shown: await inkedCount(page, points), told: await told() };
}

// Each start is a start of the browser over the same profile, as a person's is.
test('a stored drawing of 256 MB opens whole at 20 starts in a row', async () => {
  const profile = mkdtempSync(join(tmpdir(), 'korvel-large-'));
  try {
    let context = await launchProfile(profile);
    let page = context.pages()[0] ?? await context.newPage();
    await page.goto(url);
    await waitForFirstFrame(page);
    const { size, inside } = await storeLargeRecord(page, { megabytes: 256 });
    assert.ok(size >= 250e6, `the record holds ${size} bytes`);
    await context.close();

    const times = [];
    for (let start = 0; start < 20; start++) {
      context = await launchProfile(profile);
      try {
        page = context.pages()[0] ?? await context.newPage();
        const errors = [];
        page.on('pageerror', (e) => errors.push(e.message));
        page.on('console', (m) => {
          if (m.type() === 'error' || m.text().startsWith('Korvel: bytes')) errors.push(m.text());
        });
        const began = Date.now();
        await page.goto(url);
        await waitForFirstFrame(page);
        const { shown, told } = await opened(page, inside);
        times.push(Date.now() - began);
        assert.equal(told, false, `start ${start}: no notice of a drawing that could not be read`);
        assert.equal(shown, inside.length, `start ${start}: every stroke is shown`);
        assert.deepEqual(errors, [], `start ${start}`);
        const sizes = await storedSizes(page);
        assert.equal(sizes[RECORD_KEY], size, `start ${start}: the record is as it was`);
        assert.deepEqual(Object.keys(sizes).filter((k) => k.startsWith('current-unreadable-')), [],
          `start ${start}: nothing was kept aside`);
      } finally {
        await context.close();
      }
    }
    console.log(`# opening 256 MB took ${Math.min(...times)}–${Math.max(...times)} ms per start`);
  } finally {
    rmSync(profile, { recursive: true, force: true });
  }
});

// Every read of a large window fails while the page's `korvelReadsFail` is set, as when the browser cannot
// read the stored Blob.
function failingReads() {
  window.korvelReadsFail = true;
  const read = Blob.prototype.arrayBuffer;
  Blob.prototype.arrayBuffer = function () {
    if (window.korvelReadsFail && this.size >= 1 << 20) {
      return Promise.reject(new DOMException('The requested file could not be read', 'NotReadableError'));
    }
    return read.call(this);
  };
  const stream = Blob.prototype.stream;
  Blob.prototype.stream = function () {
    if (window.korvelReadsFail && this.size >= 1 << 20) {
      return new ReadableStream({
        start(controller) { controller.error(new DOMException('The requested file could not be read', 'NotReadableError')); },
      });
    }
    return stream.call(this);
  };
}

for (const choice of ['Try again', 'Start over']) {
  test(`a stored drawing that cannot be read waits for the user's choice: ${choice}`, async () => {
    const profile = mkdtempSync(join(tmpdir(), 'korvel-unreadable-'));
    let context;
    try {
      context = await launchProfile(profile);
      let page = context.pages()[0] ?? await context.newPage();
      await page.goto(url);
      await waitForFirstFrame(page);
      const { size, inside } = await storeLargeRecord(page, { megabytes: 40, perRow: 4 });
      await context.close();

      context = await launchProfile(profile);
      page = context.pages()[0] ?? await context.newPage();
      const warnings = [];
      page.on('console', (m) => { if (m.type() === 'warning') warnings.push(m.text()); });
      await page.addInitScript(failingReads);
      await page.goto(url);
      await waitForFirstFrame(page);
      const notice = page.locator('.krv-notice', { hasText: 'could not be read' });
      await notice.waitFor({ state: 'visible', timeout: 30000 });
      assert.ok(warnings.some((w) => w.includes('NotReadableError')), 'the browser\'s reason is on the console');
      assert.equal(await inkedCount(page, inside), 0);
      // Drawing goes on; nothing is saved over the stored drawing, and nothing is copied unasked.
      await mouseStroke(page, [[100, STROKE_Y], [600, STROKE_Y]]);
      await page.waitForTimeout(1500);
      assert.equal(await inkedCount(page, [[350, STROKE_Y]]), 1);
      assert.deepEqual(Object.keys(await storedSizes(page)).sort(), ['sketch-info:first', RECORD_KEY]);
      assert.equal((await storedSizes(page))[RECORD_KEY], size);
      assert.equal(await page.locator('.krv-notice', { hasText: 'storage is full' }).isVisible(), false);

      await page.evaluate(() => { window.korvelReadsFail = false; });
      await notice.getByRole('button', { name: choice }).click();
      if (choice === 'Try again') {
        const { shown } = await opened(page, inside);
        assert.equal(shown, inside.length, 'the stored drawing opens');
      } else {
        await page.locator('.krv-notice', { hasText: 'It has been kept aside' }).waitFor({ state: 'visible' });
        assert.equal(await inkedCount(page, inside), 0, 'the page goes on without it');
      }
      assert.equal(await notice.isVisible(), false);
      assert.equal(await inkedCount(page, [[350, STROKE_Y]]), 1, 'the stroke drawn meanwhile is there');
      await page.waitForTimeout(1500);
      const sizes = await storedSizes(page);
      const copies = Object.keys(sizes).filter((k) => k.startsWith('current-unreadable-'));
      assert.deepEqual(copies.map((k) => sizes[k]), choice === 'Start over' ? [size] : []);
      await context.close();

      // The next start shows what the page showed: the stroke saved with the drawing, or in its place.
      context = await launchProfile(profile);
      page = context.pages()[0] ?? await context.newPage();
      await page.goto(url);
      await waitForFirstFrame(page);
      const expected = choice === 'Try again' ? [...inside, [350, STROKE_Y]] : [[350, STROKE_Y]];
      const { shown, told } = await opened(page, expected);
      assert.equal(told, false);
      assert.equal(shown, expected.length);
      if (choice === 'Start over') assert.equal(await inkedCount(page, inside), 0);
    } finally {
      await context?.close();
      rmSync(profile, { recursive: true, force: true });
    }
  });
}

test('what is drawn while the stored drawing cannot be read joins it at the next start', async () => {
  const profile = mkdtempSync(join(tmpdir(), 'korvel-unreadable-'));
  let context;
  try {
    context = await launchProfile(profile);
    let page = context.pages()[0] ?? await context.newPage();
    await page.goto(url);
    await waitForFirstFrame(page);
    const { size, inside } = await storeLargeRecord(page, { megabytes: 40, perRow: 4 });
    await context.close();

    context = await launchProfile(profile);
    page = context.pages()[0] ?? await context.newPage();
    await page.addInitScript(failingReads);
    await page.goto(url);
    await waitForFirstFrame(page);
    await page.locator('.krv-notice', { hasText: 'could not be read' }).waitFor({ state: 'visible', timeout: 30000 });
    await mouseStroke(page, [[100, STROKE_Y], [600, STROKE_Y]]);
    await page.waitForTimeout(300);
    await context.close();  // the browser quits, the choice not made

    context = await launchProfile(profile);
    page = context.pages()[0] ?? await context.newPage();
    await page.goto(url);
    await waitForFirstFrame(page);
    const { shown, told } = await opened(page, [...inside, [350, STROKE_Y]]);
    assert.equal(told, false);
    assert.equal(shown, inside.length + 1, 'the stored drawing with the stroke on top');
    assert.equal((await storedSizes(page))[RECORD_KEY] >= size, true);
  } finally {
    await context?.close();
    rmSync(profile, { recursive: true, force: true });
  }
});
