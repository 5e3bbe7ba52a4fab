// The microphone in a real browser, with Chromium's fake capture device playing WAV files written here:
// the Mic and Pitch pens, the Expand affect, the mic indicator, capture that ends when no chosen tool
// listens, a refused capture and no microphone at all (each told once), and Blind.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startPageAndBrowser, openReadyPage, mouseStroke, nextFrames, pixelAt } from './support/browser.mjs';
import { btn, exportSvg } from './support/page_actions.mjs';

const dir = mkdtempSync(join(tmpdir(), 'korvel-sound-'));
const envs = [];
after(async () => {
  for (const e of envs) await e.close();
  rmSync(dir, { recursive: true, force: true });
});

const RATE = 48000;

// A mono 16-bit WAV file of the given pieces: [hz, amplitude, seconds]; hz 0 is silence.
function wav(name, pieces) {
  const samples = [];
  for (const [hz, amplitude, seconds] of pieces) {
    const n = Math.round(seconds * RATE);
    for (let i = 0; i < n; i++) samples.push(hz ? amplitude * Math.sin((2 * Math.PI * hz * i) / RATE) : 0);
  }
  const data = Buffer.alloc(samples.length * 2);
  samples.forEach((v, i) => data.writeInt16LE(Math.round(Math.max(-1, Math.min(1, v)) * 32767), 2 * i));
  const head = Buffer.alloc(44);
  head.write('RIFF', 0);
  head.writeUInt32LE(36 + data.length, 4);
  head.write('WAVEfmt ', 8);
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20);  // PCM
  head.writeUInt16LE(1, 22);  // mono
  head.writeUInt32LE(RATE, 24);
  head.writeUInt32LE(RATE * 2, 28);
  head.writeUInt16LE(2, 32);
  head.writeUInt16LE(16, 34);
  head.write('data', 36);
  head.writeUInt32LE(data.length, 40);
  const path = join(dir, name);
  writeFileSync(path, Buffer.concat([head, data]));
  return path;
}

// A browser whose microphone plays the file (looped); with 'refused' a microphone is there but the
// request is refused, and with 'none' or no file the machine has no microphone to give.
async function browserHearing(file) {
  const args = file === 'none'
    ? ['--use-fake-ui-for-media-stream']
    : file === 'refused'
      ? ['--use-fake-device-for-media-stream']
      : file
      ? ['--use-fake-device-for-media-stream', `--use-file-for-fake-audio-capture=${file}`,
        '--use-fake-ui-for-media-stream', '--autoplay-policy=no-user-gesture-required']
      : [];
  const env = await startPageAndBrowser(args);
  envs.push(env);
  return env;
}

async function newPage(env) {
  const opened = await openReadyPage(env.browser, env.url);
  opened.messages = [];
  opened.page.on('console', (m) => opened.messages.push(`${m.type()}: ${m.text()}`));
  return opened;
}

const drawer = (page) => page.locator('.krv-ui > .krv-more-menu');
async function fromDrawer(page, label) {
  await btn(page, 'More tools').click();
  await drawer(page).locator(`button[aria-label="${label}"]`).click();
  await btn(page, 'More tools').click();
}

const pathsOf = (svg) => [...svg.matchAll(/<path d="([^"]*)"[^>]*>/g)].map((m) => ({ d: m[1], tag: m[0] }));
function heightOf(d) {
  const nums = (d.match(/-?\d+(?:\.\d+)?/g) || []).map(Number);
  const ys = nums.filter((_, i) => i % 2 === 1);
  return Math.max(...ys) - Math.min(...ys);
}

// A slow horizontal stroke, so that the microphone is read at many of its points.
async function slowStroke(page, y, { from = 300, to = 700, steps = 40, pauseMs = 30 } = {}) {
  await page.mouse.move(from, y);
  await page.mouse.down();
  for (let i = 1; i <= steps; i++) {
    await page.mouse.move(from + ((to - from) * i) / steps, y);
    await page.waitForTimeout(pauseMs);
  }
}

test('Mic: the indicator shows, and a loud tone draws a wider stroke than silence', async () => {
  const widths = {};
  for (const [name, amplitude] of [['loud', 0.5], ['silent', 0]]) {
    const env = await browserHearing(wav(`${name}.wav`, [[440, amplitude, 3]]));
    const { page, context, errors } = await newPage(env);
    assert.equal(await page.locator('.krv-mic').isVisible(), false);
    await fromDrawer(page, 'Mic');
    await page.waitForFunction(() => !document.querySelector('.krv-mic').hidden, null, { timeout: 10000 });
    await page.waitForTimeout(500);  // the volume settles over a few frames
    await slowStroke(page, 400);
    await page.mouse.up();
    const paths = pathsOf(await exportSvg(page));
    assert.equal(paths.length, 1);
    widths[name] = heightOf(paths[0].d);
    assert.deepEqual(errors, []);
    await context.close();
  }
  // Silence draws at the Min width (1); the loud tone (RMS 0.35, full volume) at up to the Max (48).
  assert.ok(widths.silent < 3, `silent width ${widths.silent}`);
  assert.ok(widths.loud > 30, `loud width ${widths.loud}`);
});

test('Pitch: a voice that jumps from 220 Hz to 440 Hz draws pieces of two colours', async () => {
  const env = await browserHearing(wav('jump.wav', [[220, 0.4, 1.2], [440, 0.4, 1.2]]));
  const { page, context, errors } = await newPage(env);
  await fromDrawer(page, 'Pitch');
  await page.waitForFunction(() => !document.querySelector('.krv-mic').hidden, null, { timeout: 10000 });
  await slowStroke(page, 400, { from: 100, to: 1100, steps: 100, pauseMs: 30 });
  await page.mouse.up();
  const paths = pathsOf(await exportSvg(page));
  const colours = new Set(paths.map((p) => p.tag.match(/stroke="([^"]+)"/)[1]));
  assert.ok(paths.length >= 2, `${paths.length} pieces`);
  assert.ok(colours.size >= 2, [...colours].join(' '));
  assert.deepEqual(errors, []);
  await context.close();
});

test('Expand swells the live mark while the tone plays, and freezes the swell at the lift', async () => {
  const env = await browserHearing(wav('tone.wav', [[330, 0.5, 3]]));
  const { page, context, errors } = await newPage(env);
  await fromDrawer(page, 'Expand');
  await page.waitForFunction(() => !document.querySelector('.krv-mic').hidden, null, { timeout: 10000 });
  await page.waitForTimeout(500);
  // A 100 px stroke; at full volume the mark grows 2.6 times about its centre (x 600).
  await slowStroke(page, 400, { from: 550, to: 650, steps: 10 });
  await nextFrames(page);
  const [r] = await pixelAt(page, 700, 400);
  assert.ok(r < 128, 'the live mark reaches beyond the stroke');
  await page.mouse.up();
  const [path] = pathsOf(await exportSvg(page));
  const xs = (path.d.match(/-?\d+(?:\.\d+)?/g) || []).map(Number).filter((_, i) => i % 2 === 0);
  assert.ok(Math.max(...xs) - Math.min(...xs) > 200, `committed width ${Math.max(...xs) - Math.min(...xs)}`);
  assert.deepEqual(errors, []);
  await context.close();
});

// Every capture track the page obtains, so a test can see whether it was ended.
const keepTracks = () => {
  window.__tracks = [];
  const get = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
  navigator.mediaDevices.getUserMedia = (c) => get(c).then((s) => {
    window.__tracks.push(...s.getTracks());
    return s;
  });
};
const trackStates = (page) => page.evaluate(() => window.__tracks.map((t) => t.readyState));
const micShown = (page) => page.evaluate(() => !document.querySelector('.krv-mic').hidden);

test('capture ends when no chosen tool or affect listens, and starts again when one is chosen', async () => {
  const env = await browserHearing(wav('hum.wav', [[300, 0.4, 3]]));
  const { page, context, errors } = await openReadyPage(env.browser, env.url, { init: keepTracks });
  await fromDrawer(page, 'Mic');
  await page.waitForFunction(() => !document.querySelector('.krv-mic').hidden, null, { timeout: 10000 });
  assert.deepEqual(await trackStates(page), ['live']);

  // Expand listens too: leaving Mic for Speed keeps the one capture; leaving Expand ends it.
  await fromDrawer(page, 'Expand');
  await btn(page, 'Speed').click();
  assert.equal(await micShown(page), true);
  assert.deepEqual(await trackStates(page), ['live']);
  await fromDrawer(page, 'Expand');
  assert.equal(await micShown(page), false, 'the indicator goes with the capture');
  assert.deepEqual(await trackStates(page), ['ended']);

  // Chosen again: a new capture, and the pen hears it.
  await fromDrawer(page, 'Mic');
  await page.waitForFunction(() => !document.querySelector('.krv-mic').hidden, null, { timeout: 10000 });
  assert.deepEqual(await trackStates(page), ['ended', 'live']);
  await page.waitForTimeout(500);
  await slowStroke(page, 400, { steps: 20 });
  await page.mouse.up();
  const [path] = pathsOf(await exportSvg(page));
  assert.ok(heightOf(path.d) > 20, `width ${heightOf(path.d)}`);
  assert.equal(await page.locator('.krv-notice:not([hidden])').count(), 0, 'nothing to tell');
  assert.deepEqual(errors, []);
  await context.close();
});

// Without a microphone (refused, or none there) the sound tools say so once, in a notice, and draw as in
// silence; nothing is logged and no indicator shows.
for (const [what, file, text] of [
  ['a refused microphone', 'refused',
    "Microphone not allowed — Mic draws as in silence. Allow it in the browser's settings for this site, then choose Mic again."],
  ['no microphone at all', 'none', 'No microphone found — Mic draws as in silence'],
]) {
  test(`${what} is told once, shows no indicator, logs nothing, and the pens draw as in silence`, async () => {
    const env = await browserHearing(file);
    const { page, context, errors, messages } = await newPage(env);
    const notices = page.locator('.krv-notice:not([hidden])');
    await fromDrawer(page, 'Mic');
    await page.waitForFunction(() => document.querySelector('.krv-notice:not([hidden])'), null, { timeout: 10000 });
    assert.equal(await notices.count(), 1);
    assert.equal(await notices.locator('.krv-notice-text').innerText(), text);
    assert.equal(await page.locator('.krv-mic').isVisible(), false);
    await slowStroke(page, 400, { steps: 10 });
    await page.mouse.up();
    const [path] = pathsOf(await exportSvg(page));
    assert.ok(heightOf(path.d) < 3, `width ${heightOf(path.d)}`);

    // Dismissed, it does not come back for the other sound tools (they ask, and are answered the same).
    await notices.getByText('Dismiss').click();
    await fromDrawer(page, 'Pitch');
    await fromDrawer(page, 'Expand');
    await page.waitForTimeout(1000);
    assert.equal(await notices.count(), 0);
    assert.deepEqual(errors, []);
    assert.deepEqual(messages, []);
    await context.close();
  });
}

test('Blind hides the drawing while a stroke is drawn and shows it with the new mark after', async () => {
  const env = envs[0] ?? await browserHearing(null);
  const { page, context, errors } = await newPage(env);
  await mouseStroke(page, [[200, 300], [600, 300]]);
  await nextFrames(page);
  assert.ok((await pixelAt(page, 400, 300))[0] < 128);
  await fromDrawer(page, 'Blind');
  assert.equal(await page.locator('.krv-blind-hint').isVisible(), true);
  await page.mouse.move(200, 500);
  await page.mouse.down();
  await page.mouse.move(600, 500, { steps: 5 });
  await nextFrames(page);
  assert.deepEqual(await pixelAt(page, 400, 300), [255, 255, 255, 255], 'the old stroke is hidden');
  assert.deepEqual(await pixelAt(page, 400, 500), [255, 255, 255, 255], 'and so is the new one');
  await page.mouse.up();
  await nextFrames(page);
  assert.ok((await pixelAt(page, 400, 300))[0] < 128, 'shown again after the lift');
  assert.ok((await pixelAt(page, 400, 500))[0] < 128, 'with the new mark');

  // Inverse draws while hovering: the canvas stays visible then, and blanks only while the button is held.
  await btn(page, 'More tools').click();
  await drawer(page).locator('button[aria-label="Inverse"]').click();
  await btn(page, 'More tools').click();
  await page.mouse.move(300, 650);
  await page.mouse.move(500, 680, { steps: 6 });
  await nextFrames(page);
  assert.ok((await pixelAt(page, 400, 300))[0] < 128, 'visible while hovering');
  await page.mouse.down();
  await nextFrames(page);
  assert.deepEqual(await pixelAt(page, 400, 300), [255, 255, 255, 255], 'blank while the button is held');
  await page.mouse.up();
  assert.deepEqual(errors, []);
  await context.close();
});
