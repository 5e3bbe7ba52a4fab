// The desktop shell in a real X server (Xvfb, started here): the window opens centred at 1280 × 820 titled
// "Korvel", the page paints in it, a stroke drawn with synthetic input (xdotool) appears, the stroke is
// still there after the shell is closed and started again on the same data, and so is a drawing of real
// size, exported as SVG before and after; files dragged from a file manager reach the page, and so do files
// opened with `korvel FILE…`, by the first start or handed by a second one to the window already open.
// A cold start paints the page's background first and keeps the bar until the user acts; the parameter
// strip's drop-downs and sliders are drawn as in Chromium; the microphone is asked for at every choice
// after a refusal and its capture ends when no chosen tool listens.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFile } from 'node:child_process';
import { mkdtemp, mkdir, readdir, readFile, rm, stat, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { promisify } from 'node:util';

import { serveDist, launchBrowser, waitForFirstFrame } from './support/browser.mjs';
import { largeDrawing, drawingSvg } from './support/large_drawing.mjs';
import { pngOf, pngClaiming } from './support/png.mjs';

const run = promisify(execFile);
const SHELL_BIN =
  process.env.KORVEL_SHELL_BIN || new URL('../build-shell/shell/korvel', import.meta.url).pathname;
const DRAG_SOURCE_BIN = process.env.KORVEL_DRAG_SOURCE_BIN ||
  new URL('../build-shell/shell/korvel_drag_source', import.meta.url).pathname;
const SCREEN = { width: 1600, height: 1000 };
const WINDOW = { width: 1280, height: 820 };

let xvfb, display, home, env;
let shell = null;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(what, probe, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    last = await probe();
    if (last) return last;
    await sleep(200);
  }
  throw new Error(`timed out waiting for ${what}`);
}

// How the test's X server ended, if it did, and the last of what it said.
let xvfbEnd = null;
let xvfbSaid = '';

function startXvfb() {
  return new Promise((resolve, reject) => {
    const screen = `${SCREEN.width}x${SCREEN.height}x24`;
    const args = ['-displayfd', '3', '-screen', '0', screen, '-nolisten', 'tcp'];
    const child = spawn('Xvfb', args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    xvfbEnd = null;
    child.stderr.on('data', (d) => { xvfbSaid = (xvfbSaid + d).slice(-2000); });
    child.on('exit', (code, signal) => { xvfbEnd = { code, signal }; });
    let text = '';
    child.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve({ child, display: `:${text.trim()}` });
    });
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
}

// The shell on the test's own X server and data folders, given `args` (files to open) from the folder
// `cwd`; the page's console goes to its output.
function startShell(args = [], { cwd, environment = env, group = false } = {}) {
  // `group`: the shell leads a process group of its own (with the web view's processes), to be killed whole.
  const child = spawn(SHELL_BIN, args, { env: environment, cwd, stdio: ['ignore', 'pipe', 'pipe'], detached: group });
  const output = [];
  child.stdout.on('data', (d) => output.push(String(d)));
  child.stderr.on('data', (d) => output.push(String(d)));
  const exited = new Promise((r) => child.on('exit', (code, signal) => r({ code, signal })));
  shell = { child, output, exited };
  return shell;
}

async function stopShell() {
  if (!shell) return null;
  const { child, exited } = shell;
  child.kill('SIGTERM');
  const result = await Promise.race([exited, sleep(15000).then(() => null)]);
  if (!result) child.kill('SIGKILL');
  shell = null;
  return result;
}

async function xdotool(...args) {
  const { stdout } = await run('xdotool', args, { env });
  return stdout.trim();
}

async function findWindow() {
  return until('the Korvel window', async () => {
    try {
      const ids = await xdotool('search', '--onlyvisible', '--name', '^Korvel$');
      return ids.split('\n').filter(Boolean)[0] || null;
    } catch {
      return null;  // xdotool exits 1 while nothing matches
    }
  });
}

async function geometry(id) {
  const out = await xdotool('getwindowgeometry', '--shell', id);
  return Object.fromEntries(out.split('\n').map((l) => l.split('=')).map(([k, v]) => [k, Number(v)]));
}

// The whole screen as raw RGB bytes.
async function screenshot() {
  const { stdout } = await run('import', ['-display', display, '-window', 'root', '-depth', '8', 'rgb:-'], {
    env,
    encoding: 'buffer',
    maxBuffer: SCREEN.width * SCREEN.height * 3 + 1024,
  });
  return (x, y) => {
    const i = (y * SCREEN.width + x) * 3;
    return [stdout[i], stdout[i + 1], stdout[i + 2]];
  };
}

const isWhite = ([r, g, b]) => r > 245 && g > 245 && b > 245;
const isInk = ([r, g, b]) => r < 128 && g < 128 && b < 128;

// Points of the test stroke, in window coordinates, and where ink must be found along it.
const STROKE_Y = 300;
const STROKE_FROM = 200;
const STROKE_TO = 700;
const ON_STROKE = [260, 340, 420, 500, 580, 640];

async function inkedCount(win, y = STROKE_Y) {
  const pixel = await screenshot();
  return ON_STROKE.filter((x) => [-1, 0, 1].some((dy) => isInk(pixel(win.X + x, win.Y + y + dy)))).length;
}

async function drawStroke(id, y) {
  await xdotool('mousemove', '--window', id, String(STROKE_FROM), String(y), 'mousedown', '1');
  for (let x = STROKE_FROM + 20; x <= STROKE_TO; x += 20) {
    await xdotool('mousemove', '--window', id, String(x), String(y));
    await sleep(15);
  }
  await xdotool('mouseup', '1');
}

// Starts the shell again and waits until its window has its size and the page has painted; returns the
// window's id and geometry.
async function restartedWindow() {
  startShell();
  const id = await findWindow();
  const win = await until('the window to take its size', async () => {
    const g = await geometry(id);
    return g.WIDTH === WINDOW.width ? g : null;
  }, 10000);
  await until('the page to paint', () => pagePainted(win));
  return { id, win };
}

// How many points of the test stroke at `y` carry ink once the stored drawing is drawn (0 if never).
async function strokeShown(win, y = STROKE_Y) {
  return until('the stored stroke to be drawn', async () => {
    const n = await inkedCount(win, y);
    return n === ON_STROKE.length ? n : null;
  }, 20000).catch(() => 0);
}

async function pagePainted(win) {
  const pixel = await screenshot();
  const probes = [[20, 20], [WINDOW.width / 2, WINDOW.height / 2], [WINDOW.width - 20, WINDOW.height - 20]];
  return probes.every(([x, y]) => isWhite(pixel(win.X + x, win.Y + y)));
}

function pageErrors() {
  return shell.output.join('').split('\n').filter((l) => /CONSOLE (JS )?ERROR|SECURITY ERROR/.test(l));
}

before(async () => {
  home = await mkdtemp(join(tmpdir(), 'korvel-smoke-'));
  for (const d of ['home', 'data', 'cache', 'config', 'runtime']) await mkdir(join(home, d), { mode: 0o700 });
  ({ child: xvfb, display } = await startXvfb());
  env = {
    PATH: process.env.PATH,
    LANG: 'C.UTF-8',
    DISPLAY: display,
    GDK_BACKEND: 'x11',
    HOME: join(home, 'home'),
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_RUNTIME_DIR: join(home, 'runtime'),
    // No session bus: the shell must not find (and hand over to) a Korvel the developer has open.
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(home, 'no-bus')}`,
    NO_AT_BRIDGE: '1',
    KORVEL_DEBUG: '1',
    KORVEL_MOCK_CAPTURE: '1',
  };
});

after(async () => {
  await stopShell();
  xvfb?.kill('SIGTERM');
  if (home) await rm(home, { recursive: true, force: true });
});

// Where the page, its bar and the active Speed button are in a 1280 × 820 window (as Chromium lays it out).
const PAGE_PROBES = [[20, 400], [640, 500], [1260, 800]];
const IN_BAR = [60, 64];  // the bar's own background, left of the brand button
const SPEED_BUTTON = [396, 39];
const isChrome = ([r, g, b]) => r < 70 && g < 70 && b < 70;
const isActiveBlue = ([r, g, b]) => b > 200 && r < 140 && g < 160;

test('a cold start shows the page\'s background from its first paint, then the bar, which stays until the user acts',
  { timeout: 90000 }, async (t) => {
    const cold = await mkdtemp(join(tmpdir(), 'korvel-cold-'));
    for (const d of ['data', 'cache', 'config']) await mkdir(join(cold, d), { mode: 0o700 });
    const environment = {
      ...env, XDG_DATA_HOME: join(cold, 'data'), XDG_CACHE_HOME: join(cold, 'cache'), XDG_CONFIG_HOME: join(cold, 'config'),
    };
    const at = { X: (SCREEN.width - WINDOW.width) / 2, Y: (SCREEN.height - WINDOW.height) / 2 };
    const started = Date.now();
    startShell([], { environment });
    try {
      // Every screen until the program's own bar shows: nothing (the window not there yet), or the page.
      const frames = [];
      await until('the bar of the program', async () => {
        const pixel = await screenshot();
        const page = PAGE_PROBES.map(([x, y]) => pixel(at.X + x, at.Y + y));
        const frame = { ms: Date.now() - started, page, bar: pixel(at.X + IN_BAR[0], at.Y + IN_BAR[1]) };
        if (page.some(([r, g, b]) => r + g + b > 0)) frames.push(frame);
        return isActiveBlue(pixel(at.X + SPEED_BUTTON[0], at.Y + SPEED_BUTTON[1]));
      }, 40000);
      assert.ok(frames.length > 0);
      for (const f of frames) assert.ok(f.page.every(isWhite), `at ${f.ms} ms the page shows ${JSON.stringify(f.page)}`);
      const barFrom = frames.find((f) => isChrome(f.bar));
      t.diagnostic(`first paint ${frames[0].ms} ms, the bar's outline from ${barFrom?.ms ?? '-'} ms, ` +
        `the program's bar at ${Date.now() - started} ms`);
      // Nothing done yet: the bar does not fade (it would after 3.2 s).
      await sleep(5000);
      const pixel = await screenshot();
      assert.ok(isActiveBlue(pixel(at.X + SPEED_BUTTON[0], at.Y + SPEED_BUTTON[1])), 'the bar is still there');
    } finally {
      await stopShell();
      await rm(cold, { recursive: true, force: true });
    }
  });

const WINDOW_TEST = 'the window opens centred at 1280 × 820 titled Korvel, no smaller than 640 × 480';
test(WINDOW_TEST, { timeout: 60000 }, async () => {
  startShell();
  const id = await findWindow();
  assert.equal(await xdotool('getwindowname', id), 'Korvel');
  const win = await until('the window to take its size', async () => {
    const g = await geometry(id);
    return g.WIDTH === WINDOW.width && g.HEIGHT === WINDOW.height ? g : null;
  }, 10000);
  assert.equal(win.X, (SCREEN.width - WINDOW.width) / 2);
  assert.equal(win.Y, (SCREEN.height - WINDOW.height) / 2);
  const { stdout: hints } = await run('xprop', ['-id', id, 'WM_NORMAL_HINTS'], { env });
  assert.match(hints, /minimum size: 640 by 480/);
});

test('the page paints and a mouse stroke appears, with no page errors', { timeout: 90000 }, async () => {
  const id = await findWindow();
  const win = await geometry(id);
  await until('the page to paint', () => pagePainted(win));
  assert.equal(await inkedCount(win), 0);

  // Give the page a moment to start its frame loop; a stroke drawn before then is kept but not yet shown.
  await sleep(500);
  await drawStroke(id, STROKE_Y);
  await until('the stroke to appear', async () => (await inkedCount(win)) === ON_STROKE.length, 15000);
  assert.deepEqual(pageErrors(), []);
});

test('the stroke is still there after the shell is restarted', { timeout: 90000 }, async () => {
  // The page stores its drawing a short while after the last change.
  await sleep(2000);
  const stopped = await stopShell();
  assert.ok(stopped, 'the shell ends on a termination request');
  assert.equal(stopped.code, 0);
  // The page's database lives in the shell's own folder under the XDG data home.
  const stored = await readdir(join(env.XDG_DATA_HOME, 'korvel'), { recursive: true });
  assert.ok(stored.some((f) => f.endsWith('IndexedDB.sqlite3')), 'IndexedDB under $XDG_DATA_HOME/korvel');

  const { win } = await restartedWindow();
  assert.equal(await strokeShown(win), ON_STROKE.length, 'the stroke drawn before the restart is shown again');
});

test('key presses reach the page: Control+Z undoes the latest stroke, Control+Shift+Z redoes it', { timeout: 60000 }, async () => {
  const id = await findWindow();
  const win = await geometry(id);
  const y = STROKE_Y + 200;
  await drawStroke(id, y);
  const full = async () => (await inkedCount(win, y)) === ON_STROKE.length;
  await until('the second stroke to appear', full, 15000);
  await xdotool('key', 'ctrl+z');
  await until('the second stroke to go', async () => (await inkedCount(win, y)) === 0, 10000);
  assert.equal(await inkedCount(win), ON_STROKE.length);
  await xdotool('key', 'ctrl+shift+z');
  await until('the second stroke to come back', full, 10000);
  // Undone again: the later tests find the window with the first stroke only.
  await xdotool('key', 'ctrl+z');
  await until('the second stroke to go again', async () => (await inkedCount(win, y)) === 0, 10000);
});

// The web view's own menu (Back, Reload, Inspect Element) is a browser's, not a drawing program's: a
// right-button click on the drawing leaves its dot and opens nothing over it.
test('a right-button click on the drawing opens no menu', { timeout: 60000 }, async () => {
  const id = await findWindow();
  const win = await geometry(id);
  const [x, y] = [300, 620];
  await xdotool('mousemove', '--window', id, String(x), String(y));
  await xdotool('click', '3');
  await sleep(1000);
  const pixel = await screenshot();
  // A menu would open right below and beside the pointer, covering the white drawing there.
  const covered = [];
  for (let dx = 20; dx <= 140; dx += 20) {
    for (let dy = 15; dy <= 75; dy += 15) {
      if (!isWhite(pixel(win.X + x + dx, win.Y + y + dy))) covered.push([dx, dy]);
    }
  }
  await xdotool('key', 'Escape');
  assert.deepEqual(covered, [], 'nothing covers the drawing beside the click');
  assert.deepEqual(pageErrors(), []);
});

// The strip of Stamp (its Set drop-down, sliders) and Mirror (its Axis drop-down) as Chromium lays it out,
// and the centres of the buttons that show them.
async function stripControls() {
  const { server, url } = await serveDist();
  const browser = await launchBrowser();
  try {
    const page = await (await browser.newContext({ viewport: WINDOW })).newPage();
    await page.goto(url);
    await waitForFirstFrame(page);
    const centre = async (label) => {
      const box = await page.locator(`.krv-ui button[aria-label="${label}"]`).boundingBox();
      return [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];
    };
    const buttons = { Stamp: await centre('Stamp'), Mirror: await centre('Mirror'), Speed: await centre('Speed') };
    await page.locator('.krv-ui button[aria-label="Stamp"]').click();
    await page.locator('.krv-ui button[aria-label="Mirror"]').click();
    const boxes = (selector) => page.locator(selector).evaluateAll((els) => els.map((e) => {
      const b = e.getBoundingClientRect();
      return { x: Math.round(b.x), y: Math.round(b.y), w: Math.round(b.width), h: Math.round(b.height) };
    }));
    return { buttons, selects: await boxes('.krv-params select'), ranges: await boxes('.krv-params input[type="range"]') };
  } finally {
    await browser.close();
    server.close();
  }
}

test('the strip\'s drop-downs show their current value and its sliders their track, whatever the GTK theme',
  { timeout: 90000 }, async () => {
    const { buttons, selects, ranges } = await stripControls();
    assert.equal(selects.length, 2, 'Stamp\'s Set and Mirror\'s Axis');
    assert.ok(ranges.length >= 3);
    const id = await findWindow();
    const win = await geometry(id);
    await click(id, buttons.Stamp);
    await click(id, buttons.Mirror);
    await sleep(500);
    const pixel = await screenshot();
    const light = ([r, g, b]) => r > 170 && g > 170 && b > 170;
    const luma = ([r, g, b]) => (r + g + b) / 3;
    try {
      // A drop-down: a dark box (not the theme's light one) with light text where its value is, left of its arrow.
      for (const box of selects) {
        let dark = 0, text = 0, all = 0;
        for (let y = box.y + 4; y < box.y + box.h - 4; y++) {
          for (let x = box.x + 4; x < box.x + box.w - 24; x++) {
            const p = pixel(win.X + x, win.Y + y);
            all++;
            if (luma(p) < 90) dark++;
            if (light(p)) text++;
          }
        }
        assert.ok(dark / all > 0.5, `the drop-down at ${JSON.stringify(box)} is ${Math.round((100 * dark) / all)}% dark`);
        assert.ok(text >= 15 && text / all < 0.4, `the drop-down at ${JSON.stringify(box)} has ${text} of ${all} text pixels`);
      }
      // A slider: its track runs lighter than the strip across the control's width, on both sides of its thumb.
      for (const box of ranges) {
        let track = 0, columns = 0;
        for (let x = box.x + 2; x < box.x + box.w - 2; x++) {
          columns++;
          const ys = [-1, 0, 1].map((dy) => pixel(win.X + x, win.Y + box.y + Math.round(box.h / 2) + dy));
          if (ys.some((p) => luma(p) > 70)) track++;
        }
        assert.ok(track / columns > 0.85, `the slider at ${JSON.stringify(box)} shows its track on ${track} of ${columns} columns`);
      }
    } finally {
      // Back to the tools the later tests draw with.
      await click(id, buttons.Mirror);
      await click(id, buttons.Speed);
    }
    assert.deepEqual(pageErrors(), []);
  });

test('a stroke drawn right before the shell ends is there after the restart', { timeout: 90000 }, async () => {
  const id = await findWindow();
  const win = await geometry(id);
  const y = STROKE_Y + 100;
  await drawStroke(id, y);
  await until('the stroke to appear', async () => (await inkedCount(win, y)) === ON_STROKE.length, 15000);
  const stopped = await stopShell();  // at once: the autosave has not run yet
  assert.equal(stopped?.code, 0);

  const { win: again } = await restartedWindow();
  assert.equal(await strokeShown(again, y), ON_STROKE.length, 'the last stroke survives the shell ending right after it');
});

// Where the toolbar's buttons (and those of its drawer) sit in a 1280 × 820 page, read from the same page in
// Chromium: the bar's layout comes from its style sheet, and a button is 42 px wide, so a few pixels of font
// difference between the two engines cannot move a click off its button.
async function buttonCentres(labels, drawerLabels = []) {
  const { server, url } = await serveDist();
  const browser = await launchBrowser();
  try {
    const page = await (await browser.newContext({ viewport: WINDOW })).newPage();
    await page.goto(url);
    await waitForFirstFrame(page);
    const out = {};
    const centre = async (selector) => {
      const box = await page.locator(selector).boundingBox();
      return [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];
    };
    for (const label of labels) out[label] = await centre(`.krv-ui button[aria-label="${label}"]`);
    // Buttons of the "More tools" drawer, measured with the drawer open.
    if (drawerLabels.length) await page.locator('.krv-ui button[aria-label="More tools"]').click();
    for (const label of drawerLabels) out[label] = await centre(`.krv-more-menu button[aria-label="${label}"]`);
    return out;
  } finally {
    await browser.close();
    server.close();
  }
}

async function click(id, [x, y]) {
  // Moving first brings the auto-hidden bar back before the press.
  await xdotool('mousemove', '--window', id, String(x), String(y));
  await sleep(150);
  await xdotool('click', '1');
  await sleep(150);
}

async function shortStroke(id, i) {
  const x0 = 80 + (i * 97) % 1000;
  const y0 = 200 + (i * 53) % 520;
  await xdotool('mousemove', '--window', id, String(x0), String(y0), 'mousedown', '1');
  for (let k = 1; k < 8; k++) {
    await xdotool('mousemove', '--window', id, String(x0 + k * 18), String(Math.round(y0 + 25 * Math.sin(k * 0.9 + i))));
    await sleep(10);
  }
  await xdotool('mouseup', '1');
}

// Exports the drawing as SVG with the page's shortcut and returns the new file's text.
async function exportSvg(id) {
  const folders = [env.HOME, join(env.HOME, 'Downloads')];
  const existing = async () => {
    const found = [];
    for (const f of folders) {
      const names = await readdir(f).catch(() => []);
      for (const n of names) if (/^korvel-.*\.svg$/.test(n)) found.push(join(f, n));
    }
    return found;
  };
  const before = new Set(await existing());
  await xdotool('windowfocus', '--sync', id);
  await xdotool('key', 'ctrl+shift+s');
  const file = await until('the SVG download', async () => (await existing()).find((f) => !before.has(f)) || null, 15000);
  // Read once the file has stopped growing.
  let size = -1;
  await until('the download to finish', async () => {
    const now = (await stat(file)).size;
    const done = now > 0 && now === size;
    size = now;
    return done;
  }, 10000);
  return readFile(file, 'utf8');
}

test('a drawing of 60 strokes of the variable-width pens, with Gradient and Mirror, exports the same SVG after a restart',
  { timeout: 240000 }, async () => {
    const at = await buttonCentres(['Speed', 'Pressure', 'Ribbon', 'Shapes', 'Gradient', 'Mirror']);
    const id = await findWindow();
    let i = 0;
    await click(id, at.Speed);
    for (let n = 0; n < 20; n++) await shortStroke(id, i++);
    await click(id, at.Gradient);
    await click(id, at.Pressure);
    for (let n = 0; n < 15; n++) await shortStroke(id, i++);
    await click(id, at.Gradient);
    await click(id, at.Ribbon);
    for (let n = 0; n < 15; n++) await shortStroke(id, i++);
    await click(id, at.Shapes);
    await click(id, at.Mirror);
    for (let n = 0; n < 10; n++) await shortStroke(id, i++);
    await click(id, at.Mirror);
    await sleep(1500);  // the autosave runs 400 ms after the last change
    const before = await exportSvg(id);
    const paths = [...before.matchAll(/<path /g)].length;
    assert.ok(paths >= 1 + 60 + 10, `${paths} paths: the earlier stroke, 60 strokes and 10 mirrored copies`);
    assert.match(before, /<linearGradient/);

    const stopped = await stopShell();
    assert.ok(stopped && stopped.code === 0, 'the shell ends on a termination request');
    const { id: again, win } = await restartedWindow();
    await until('the stored drawing to be drawn', async () => (await inkedCount(win)) === ON_STROKE.length, 20000);
    const afterRestart = await exportSvg(again);
    assert.deepEqual(afterRestart.split('\n'), before.split('\n'));
    assert.deepEqual(pageErrors(), []);
  });

const faintRed = ([r, g, b]) => r > 245 && Math.abs(g - 153) < 10 && Math.abs(b - 153) < 10;

// Drags the files from a stand-in file manager at the screen's top left onto the window at (x, y).
async function dragFromFileManager(paths, id, [x, y]) {
  const win = await geometry(id);
  const source = spawn(DRAG_SOURCE_BIN, paths, { env, stdio: 'ignore' });
  try {
    await until('the drag source', async () => {
      try {
        return await xdotool('search', '--onlyvisible', '--name', '^Korvel drag source$');
      } catch {
        return null;
      }
    });
    // Press on the source, move across to the drawing in small steps, release.
    await xdotool('mousemove', '60', '40');
    await xdotool('mousedown', '1');
    const [toX, toY] = [win.X + x, win.Y + y];
    for (let s = 1; s <= 30; s++) {
      await xdotool('mousemove', String(Math.round(60 + ((toX - 60) * s) / 30)), String(Math.round(40 + ((toY - 40) * s) / 30)));
      await sleep(20);
    }
    await sleep(300);
    await xdotool('mouseup', '1');
    await sleep(300);
  } finally {
    source.kill('SIGTERM');
  }
}

const LEAF_SVG = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M4 20C4 10 10 4 20 4C20 14 14 20 4 20Z"/></svg>';
const isCard = ([r, g, b]) => r === 27 && g === 27 && b === 31;

// The top edge of the shape sets panel's card in window coordinates, or null while it is not shown.
async function cardTop(win) {
  const pixel = await screenshot();
  for (let y = 0; y < WINDOW.height; y++) if (isCard(pixel(win.X + WINDOW.width / 2, win.Y + y))) return y;
  return null;
}

test('files dragged from the file manager reach the page: a photo to trace over and an SVG to stamp',
  { timeout: 90000 }, async () => {
    const at = await buttonCentres(['Clear']);
    const id = await findWindow();
    const win = await geometry(id);
    // An empty drawing, so that the picture under it shows everywhere.
    await click(id, at.Clear);
    await until('the drawing to be cleared', async () => isWhite((await screenshot())(win.X + 900, win.Y + 650)), 10000);
    const photo = join(home, 'photo.png');
    const icon = join(home, 'Leaf.svg');
    await writeFile(photo, pngOf(400, 200, { rgb: [255, 0, 0] }));
    await writeFile(icon, LEAF_SVG);
    await dragFromFileManager([photo, icon], id, [900, 650]);

    // The SVG opened the shape sets panel (its card in the middle) and was imported into it.
    await until('the shape sets panel', () => cardTop(win), 15000);
    await xdotool('key', 'Escape');
    // The photo lies faintly under the drawing, fitted into the window, with the Clear button showing.
    await until('the trace image', async () => faintRed((await screenshot())(win.X + 900, win.Y + 650)), 15000);
    await xdotool('mousemove', '--window', id, String(WINDOW.width - 70), String(WINDOW.height - 28));
    await xdotool('click', '1');
    await until('the trace image to go', async () => isWhite((await screenshot())(win.X + 900, win.Y + 650)), 10000);
    assert.deepEqual(pageErrors(), []);
  });

test("the panel's drop zone opens the desktop's file dialog, and the file chosen there is imported",
  { timeout: 90000 }, async () => {
    const id = await findWindow();
    const win = await geometry(id);
    const icon = join(home, 'Second leaf.svg');
    await writeFile(icon, LEAF_SVG);
    await dragFromFileManager([icon], id, [640, 600]);
    await until('the shape sets panel', () => cardTop(win), 15000);
    // Measured once the dropped file's own row is in the list.
    await sleep(1500);
    const top = await cardTop(win);
    // The drop zone sits under the card's title: padding 18, header 30, margin 14, then the zone.
    await xdotool('mousemove', '--window', id, String(WINDOW.width / 2), String(top + 18 + 30 + 14 + 20));
    await xdotool('click', '1');
    const dialog = await until('the file dialog', async () => {
      try {
        const ids = (await xdotool('search', '--onlyvisible', '--name', '.')).split('\n').filter(Boolean);
        for (const w of ids) {
          const name = await xdotool('getwindowname', w);
          if (!/^Korvel/.test(name) && name.trim()) return w;
        }
      } catch {
        // nothing yet
      }
      return null;
    }, 15000);
    await xdotool('windowfocus', '--sync', dialog);
    // The dialog's location field takes a typed path.
    await xdotool('key', 'ctrl+l');
    await sleep(300);
    await xdotool('type', '--delay', '20', join(home, 'Leaf.svg'));
    await sleep(300);
    await xdotool('key', 'Return');
    // One more row: the card, centred, grows upwards by half a row.
    await until('the chosen file to be imported', async () => {
      const now = await cardTop(win);
      return now !== null && now < top - 20;
    }, 15000);
    assert.deepEqual(pageErrors(), []);
  });

test('the Mic pen draws with the microphone once the user allows it', { timeout: 360000 }, async (t) => {
  const at = await buttonCentres(['Clear', 'Shapes', 'More tools'], ['Mic']);
  const id = await findWindow();
  const win = await geometry(id);
  const shellWindows = async () => {
    try {
      return (await xdotool('search', '--onlyvisible', '--pid', String(shell.child.pid))).split('\n').filter((w) => w);
    } catch {
      return [];
    }
  };
  const crashed = (from) => shell.output.slice(from).join('').includes("korvel: the page's process ended");
  await click(id, at.Clear);
  // WebKit's page process sometimes ends soon after its stand-in microphone starts (seen under Xvfb in
  // stretches, from none in twenty starts to three starts in a row, as before these tests were regrouped);
  // the shell then reloads the page. Such a start is tried again, up to twelve times, and said in the
  // test's output; every other failure fails at once.
  let thickest = 0;
  const y = 560;
  for (let attempt = 1; attempt <= 12; attempt++) {
    const from = shell.output.length;
    await click(id, at['More tools']);
    // A window the shell lists already is not the question: the file dialog of the test before may still
    // be listed, and answering it instead would leave the question holding the pointer through the stroke.
    const before = new Set(await shellWindows());
    await click(id, at.Mic);
    // The shell asks first; "Allow" (Alt+A) grants the microphone (WebKit's stand-in plays a tone). The
    // question is a window of the shell's own (it has no name) that appears when Mic is chosen; a page
    // reloaded after a crash may be granted without asking again.
    const dialog = await until('the question about the microphone', async () => {
      return (await shellWindows()).find((w) => w !== id && !before.has(w)) || null;
    }, attempt === 1 ? 15000 : 5000).catch((e) => {
      if (attempt === 1) throw e;
      return null;
    });
    if (dialog) {
      // The answer goes to the question once it has the focus; a press that went nowhere is pressed again.
      const questionOpen = async () => (await shellWindows()).includes(dialog);
      for (let press = 0; press < 3 && (await questionOpen()); press++) {
        await xdotool('windowfocus', '--sync', dialog);
        await xdotool('key', 'alt+a');
        await until('the question to close', async () => !(await questionOpen()), 5000).catch(() => {});
      }
      assert.ok(!(await questionOpen()), 'the question about the microphone is still open');
    }
    await click(id, at['More tools']);
    await sleep(1000);  // the loudness settles over a few frames
    if (crashed(from)) {
      t.diagnostic(`attempt ${attempt}: the page's process ended as the microphone started; the page reloads`);
      await until('the reloaded page', () => pagePainted(win), 20000);
      await sleep(1000);
      continue;
    }
    // A slow stroke: where the tone is loud the line is many pixels thick (in silence it is 1).
    await xdotool('mousemove', '--window', id, '200', String(y), 'mousedown', '1');
    for (let x = 220; x <= 1000; x += 10) {
      await xdotool('mousemove', '--window', id, String(x), String(y));
      await sleep(25);
    }
    await xdotool('mouseup', '1');
    await sleep(500);
    const pixel = await screenshot();
    thickest = 0;
    for (let x = 240; x <= 980; x += 20) {
      let n = 0;
      for (let dy = -45; dy <= 45; dy++) if (isInk(pixel(win.X + x, win.Y + y + dy))) n++;
      thickest = Math.max(thickest, n);
    }
    if (!crashed(from)) break;
    t.diagnostic(`attempt ${attempt}: the page's process ended during the stroke; the page reloads`);
    await until('the reloaded page', () => pagePainted(win), 20000);
    await sleep(1000);
    thickest = 0;
  }
  assert.ok(thickest >= 6, `the thickest point of the stroke is ${thickest} px`);
  assert.equal(lastCapture(), 'active');
  assert.equal(await micLive(win), true, 'the "mic live" mark shows');

  // A tool that does not listen: the capture track ends and the mark goes with it.
  await click(id, at.Shapes);
  await until('the capture to end', async () => lastCapture() === 'none', 10000);
  assert.equal(await micLive(win), false, 'the "mic live" mark is gone');
  // Mic chosen again: listening again, without a second question (the Allow holds for the run).
  const before = new Set(await shellWindows());
  await click(id, at['More tools']);
  await click(id, at.Mic);
  await click(id, at['More tools']);
  await until('the capture to start again', async () => lastCapture() === 'active', 10000);
  assert.deepEqual((await shellWindows()).filter((w) => w !== id && !before.has(w)), [], 'no question');
  assert.equal(await micLive(win), true);
  await click(id, at.Shapes);
  await until('the capture to end again', async () => lastCapture() === 'none', 10000);
  assert.deepEqual(pageErrors(), []);
});

// The view's microphone capture as the shell last reported it (KORVEL_DEBUG): "active", "none" or null.
function lastCapture() {
  const said = [...shell.output.join('').matchAll(/korvel: microphone capture (\w+)/g)];
  return said.length ? said[said.length - 1][1] : null;
}

// Whether the "mic live" mark's red dot shows below the bar (it pulses, so a few looks over a pulse).
async function micLive(win) {
  for (let look = 0; look < 6; look++) {
    const pixel = await screenshot();
    let red = 0;
    for (let y = 100; y < 260; y += 2) {
      for (let x = 300; x < 980; x += 2) {
        const [r, g, b] = pixel(win.X + x, win.Y + y);
        if (r > 200 && g > 60 && g < 130 && b > 60 && b < 130) red++;
      }
    }
    if (red >= 3) return true;
    await sleep(250);
  }
  return false;
}

// After "Don't Allow" the window goes on asking at each choice of a sound tool (the web view alone would
// refuse every later request of the page without a question), and an Allow then starts the capture.
test('after "Don\'t Allow", choosing Mic again asks again', { timeout: 180000 }, async () => {
  const at = await buttonCentres(['Shapes', 'More tools'], ['Mic']);
  await stopShell();
  const { id, win } = await restartedWindow();
  await sleep(500);
  const others = async () => {
    try {
      return (await xdotool('search', '--onlyvisible', '--pid', String(shell.child.pid))).split('\n')
        .filter((w) => w && w !== id);
    } catch {
      return [];
    }
  };
  const answer = async (key) => {
    const before = new Set(await others());
    await click(id, at['More tools']);
    await click(id, at.Mic);
    const dialog = await until('the question about the microphone', async () => {
      return (await others()).find((w) => !before.has(w)) || null;
    }, 15000);
    for (let press = 0; press < 3 && (await others()).includes(dialog); press++) {
      await xdotool('windowfocus', '--sync', dialog);
      await xdotool('key', key);
      await until('the question to close', async () => !(await others()).includes(dialog), 5000).catch(() => {});
    }
    assert.ok(!(await others()).includes(dialog), 'the question is still open');
    await click(id, at['More tools']);
  };
  await answer('alt+d');
  await sleep(1500);
  assert.notEqual(lastCapture(), 'active', 'refused: no capture');
  assert.equal(await micLive(win), false);
  await answer('alt+a');  // asked again, with Mic still the tool in use
  await until('the capture to start', async () => lastCapture() === 'active', 15000);
  await click(id, at.Shapes);
  await until('the capture to end', async () => lastCapture() === 'none', 10000);
  assert.deepEqual(pageErrors(), []);
});

// With no microphone at all (the test machine has none without WebKit's stand-in) nothing is asked: the
// page says so in its notice at the bottom of the window, and Mic draws as in silence.
test('with no microphone, choosing Mic asks nothing and a notice says so', { timeout: 120000 }, async () => {
  const at = await buttonCentres(['Shapes', 'More tools'], ['Mic']);
  await stopShell();
  const environment = { ...env };
  delete environment.KORVEL_MOCK_CAPTURE;
  const { id, win } = await startedWindow([], { environment });
  await until('the page to paint', () => pagePainted(win));
  await sleep(500);
  const NOTICE = [600, 771];  // the notice's own dark background, where the page is white without it
  assert.ok(isWhite((await screenshot())(win.X + NOTICE[0], win.Y + NOTICE[1])), 'no notice yet');
  await click(id, at['More tools']);
  await click(id, at.Mic);
  await click(id, at['More tools']);
  await until('the notice', async () => isInk((await screenshot())(win.X + NOTICE[0], win.Y + NOTICE[1])), 10000);
  assert.deepEqual(await otherShellWindows(id), [], 'no question');
  assert.notEqual(lastCapture(), 'active');
  await click(id, at.Shapes);
  assert.deepEqual(pageErrors(), []);
});

// ---- killed: the journal of the last change is on disk before the kill can take it ----

// What a start that failed to show the drawing left to see, for the error: the page's console, the window
// as a picture (saved under the test's folder, path given), the journals the shell keeps and the stored
// records (by database, store and key, with their sizes), and a copy of the data folder to start again on
// (kept in a folder of its own, which outlives the test's).
async function whatTheStartShowed(environment, label) {
  const said = [];
  const data = environment.XDG_DATA_HOME;
  const seen = await mkdtemp(join(tmpdir(), 'korvel-smoke-seen-'));
  const picture = join(seen, `${label}.png`);
  try {
    await run('import', ['-display', display, '-window', 'root', picture], { env });
    said.push(`the screen: ${picture}`);
  } catch (e) {
    said.push(`no screenshot: ${e.message}`);
  }
  said.push(`the shell said:\n${shell ? shell.output.join('').slice(-6000) : '(no shell)'}`);
  const journals = join(data, 'korvel', 'journals');
  for (const name of await readdir(journals).catch(() => [])) {
    const bytes = await readFile(join(journals, name)).catch(() => Buffer.alloc(0));
    const text = String(bytes);
    const marks = [...text.matchAll(/"kind":"?(\w+)"?[^}]*?"token":"([^"]*)"/g)].map((m) => `${m[1]} ${m[2]}`);
    said.push(`journal ${Buffer.from(name.replace(/\..*$/, ''), 'hex')}: ${bytes.length} bytes, ` +
      `${(await stat(join(journals, name))).mtime.toISOString()}; ${text.slice(0, 160)}… marks ${marks.join(', ')}`);
  }
  const databases = await run('find', [join(data, 'korvel'), '-name', '*.sqlite3'], { env }).catch(() => ({ stdout: '' }));
  for (const file of databases.stdout.split('\n').filter(Boolean)) {
    // Keys are the engine's own encoding: their printable letters are enough to tell them apart.
    const query = 'SELECT s.name, hex(r.key), length(r.value) FROM Records r JOIN ObjectStoreInfo s ON s.id = r.objectStoreID;';
    const rows = await run('sqlite3', ['-readonly', file, query], { env }).then((r) => r.stdout, (e) => `(${e.message})`);
    const readable = rows.split('\n').filter(Boolean).map((row) => {
      const [store, key, size] = row.split('|');
      return `${store}/${String(Buffer.from(key, 'hex')).replace(/[^ -~]/g, '')} ${size} bytes`;
    });
    said.push(`${file.slice(data.length)}: ${readable.join('; ') || rows}`);
    // Values kept as Blobs name files beside the database: a record naming a missing file is unreadable.
    const named = await run('sqlite3', ['-readonly', file, 'SELECT fileName FROM BlobFiles;'], { env })
      .then((r) => r.stdout.split('\n').filter(Boolean), () => []);
    for (const name of named) {
      const there = await stat(join(file, '..', name)).then((s) => `${s.size} bytes`, () => 'missing');
      said.push(`  its Blob file ${name}: ${there}`);
    }
  }
  const kept = join(seen, `${label}-data`);
  await run('cp', ['-a', data, kept]).then(() => said.push(`the data folder, copied: ${kept}`), () => {});
  return said.join('\n');
}

// Runs the wait; when it times out, the error tells what the window showed.
async function waitTelling(environment, label, wait) {
  try {
    return await wait();
  } catch (e) {
    e.message += `\n${await whatTheStartShowed(environment, label)}`;
    throw e;
  }
}

// The shell and every process of its web view killed at once (SIGKILL to the process group) 50 to 1,000 ms
// after a stroke on a drawing of 6,000 strokes, 20 times: after each restart every stroke is there, the last
// one among them.
const KILL_DELAYS_MS = Array.from({ length: 20 }, (_, i) => 50 + 50 * i);
const killRowY = (i) => 420 + 20 * i;
const ON_DRAWING = [200, 600, 1000];  // where the large drawing has ink at y 250

test('a stroke survives the window being killed right after it, on a drawing of 6,000 strokes',
  { timeout: 600000 }, async () => {
    await stopShell();
    const started = Date.now();
    const environment = await freshData('data-killed');
    // The drawing comes as a Korvel file opened with the first start, which stores it as the sketch shown
    // last; the shell is closed as usual once it has been saved.
    const file = join(home, 'large drawing.svg');
    await writeFile(file, drawingSvg(largeDrawing(6000)));
    const drawingShown = async (win) => {
      const pixel = await screenshot();
      return ON_DRAWING.every((x) => isInk(pixel(win.X + x, win.Y + 250)));
    };
    {
      const { win } = await startedWindow([file], { environment });
      await until('the large drawing', () => drawingShown(win), 30000);
      await sleep(3000);
      assert.ok(await stopShell(), 'the shell ends on a termination request');
      // The drawing is in the database's own records: WebKit keeps a Blob value in a file that it moves
      // into place only after the record naming it is committed, so a kill in between lost the drawing.
      const found = await run('find', [join(environment.XDG_DATA_HOME, 'korvel'), '-name', '*.blob'], { env });
      assert.equal(found.stdout, '', 'no stored value is kept in a file beside the database');
    }
    const rows = [];
    const opened = [];
    for (const [i, delay] of KILL_DELAYS_MS.entries()) {
      const startedAt = Date.now();
      const { id, win } = await startedWindow([], { environment, group: true });
      await waitTelling(environment, `killed-${i}`, async () => {
        await until('the page to paint', () => pagePainted(win));
        await until('the large drawing after the kill', () => drawingShown(win), 30000);
        for (const y of rows) {
          await until(`the stroke at ${y} after the kill`, async () => (await inkedCount(win, y)) === ON_STROKE.length, 20000);
        }
      });
      opened.push(Date.now() - startedAt);
      await sleep(500);
      const y = killRowY(i);
      await drawStroke(id, y);
      await sleep(delay);
      process.kill(-shell.child.pid, 'SIGKILL');
      await shell.exited;
      shell = null;
      rows.push(y);
    }
    const { win } = await startedWindow([], { environment });
    await waitTelling(environment, 'killed-last', async () => {
      await until('the page to paint', () => pagePainted(win));
      await until('the large drawing', () => drawingShown(win), 30000);
      for (const y of rows) {
        await until(`the stroke at ${y}`, async () => (await inkedCount(win, y)) === ON_STROKE.length, 20000);
      }
    });
    assert.deepEqual(pageErrors(), []);
    const mean = opened.reduce((a, b) => a + b, 0) / opened.length;
    console.log(`killed ${rows.length} times 50-1000 ms after a stroke on 6,000 strokes: every stroke kept; ` +
      `a start showed the drawing and its strokes in ${(mean / 1000).toFixed(1)} s on average; ` +
      `${((Date.now() - started) / 1000).toFixed(0)} s in all`);
  });

// ---- files opened with Korvel: `korvel FILE…`, as the file manager runs it through the desktop entry ----

const PLAIN_SVG = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 40"><rect x="2" y="2" width="30" height="30"/>' +
  '<circle cx="52" cy="17" r="15"/><path d="M72 32L86 2L98 32Z"/></svg>';

// The test's environment with a data folder of its own, as on a first start.
async function freshData(name, extra = {}) {
  const data = join(home, name);
  await mkdir(data, { mode: 0o700 });
  return { ...env, XDG_DATA_HOME: data, ...extra };
}

// The shape sets panel's card once it has settled (its notice of the import gone): where it is and its
// pixels, to compare one start with another.
async function settledCard(win) {
  await until('the shape sets panel', () => cardTop(win), 20000);
  await sleep(3500);  // the notice of the import shows for 2.6 s
  // Nothing hovered: the pointer rests outside the card.
  await xdotool('mousemove', String(win.X + 30), String(win.Y + WINDOW.height - 30));
  await sleep(300);
  const pixel = await screenshot();
  const x = win.X + WINDOW.width / 2;
  let top = 0;
  while (top < WINDOW.height && !isCard(pixel(x, win.Y + top))) top++;
  let bottom = top;
  while (bottom < WINDOW.height && isCard(pixel(x, win.Y + bottom))) bottom++;
  const pixels = [];
  for (let y = top; y < bottom; y++) {
    for (let dx = -250; dx < 250; dx++) pixels.push(pixel(x + dx, win.Y + y).join(','));
  }
  return { top, bottom, pixels };
}

// The X server is not Korvel's: if it has ended (it has, rarely, between two starts of the shell here), the
// test says so and starts another, so that what follows tests the shell and not the server.
async function ensureDisplay() {
  if (!xvfbEnd) return;
  console.error(`the test's X server ended (${JSON.stringify(xvfbEnd)}); it said: ${xvfbSaid}; starting another`);
  ({ child: xvfb, display } = await startXvfb());
  env.DISPLAY = display;
}

async function startedWindow(args, options = {}) {
  await ensureDisplay();
  if (options.environment) options.environment.DISPLAY = display;
  const started = startShell(args, options);
  const id = await findWindow().catch(async (e) => {
    // Other X servers on the machine (other test runs) share the socket folder: a socket of this display
    // that is gone leaves this server running but out of reach.
    const socket = `/tmp/.X11-unix/X${display.slice(1)}`;
    const reach = await stat(socket).then(() => '', () => `; the X server runs, but its socket ${socket} is gone`);
    const said = xvfbSaid ? `; the X server said: ${xvfbSaid}` : '';
    const server = xvfbEnd ? `; the X server ended (${JSON.stringify(xvfbEnd)}): ${xvfbSaid}` : reach + said;
    throw new Error(`${e.message}; the shell said: ${started.output.join('').slice(-2000)}${server}`);
  });
  const win = await until('the window to take its size', async () => {
    const g = await geometry(id);
    return g.WIDTH === WINDOW.width ? g : null;
  }, 10000);
  return { id, win };
}

// Windows of the shell's process other than the main one: its message dialogs.
async function otherShellWindows(id) {
  try {
    const all = await xdotool('search', '--onlyvisible', '--pid', String(shell.child.pid));
    return all.split('\n').filter((w) => w && w !== id);
  } catch {
    return [];
  }
}

async function closeDialog(dialog, id) {
  await xdotool('windowfocus', '--sync', dialog);
  await xdotool('key', 'Escape');
  await until('the message to close', async () => !(await otherShellWindows(id)).includes(dialog), 5000);
}

test('korvel plain.svg opens the window with the file imported as a shape set, as a drop of it does',
  { timeout: 120000 }, async () => {
    await stopShell();
    const folder = join(home, 'drawings');
    await mkdir(folder);
    await writeFile(join(folder, 'plain.svg'), PLAIN_SVG);

    // As it is today: the file dropped on the drawing of a first start.
    const dropped = await startedWindow([], { environment: await freshData('data-dropped') });
    await until('the page to paint', () => pagePainted(dropped.win));
    await dragFromFileManager([join(folder, 'plain.svg')], dropped.id, [WINDOW.width / 2, WINDOW.height / 2]);
    const asDropped = await settledCard(dropped.win);
    await stopShell();

    // Named on the command line, relative to the folder it runs in, on a first start: the file arrives
    // while the page is still starting.
    const opened = await startedWindow(['plain.svg'], { cwd: folder, environment: await freshData('data-opened') });
    const asOpened = await settledCard(opened.win);
    assert.deepEqual([asOpened.top, asOpened.bottom], [asDropped.top, asDropped.bottom],
      'the panel holds as many sets as after the drop');
    const differ = asOpened.pixels.filter((p, i) => p !== asDropped.pixels[i]).length;
    assert.equal(differ, 0, 'the panel shows what it shows after the drop');
    assert.deepEqual(await otherShellWindows(opened.id), [], 'no message');
    assert.deepEqual(pageErrors(), []);
  });

// Korvel's own file: a drawing exported from the window opens again as a sketch of its own, named on the
// command line or dropped on the window; the sketch shown before is kept.
test('korvel drawing.svg opens the drawing as a sketch, and so does a drop of it', { timeout: 150000 }, async () => {
  await stopShell();
  const folder = join(home, 'korvel-files');
  await mkdir(folder);
  const made = await startedWindow([], { environment: await freshData('data-made') });
  await until('the page to paint', () => pagePainted(made.win));
  await sleep(500);  // the frame loop starts (see the first stroke's test)
  await drawStroke(made.id, STROKE_Y);
  await until('the stroke to appear', async () => (await inkedCount(made.win)) === ON_STROKE.length, 15000);
  await sleep(800);
  const svg = await exportSvg(made.id);
  assert.match(svg, /<korvel:drawing /, 'the export carries the drawing');
  await writeFile(join(folder, 'drawing.svg'), svg);
  await stopShell();

  const opened = await startedWindow(['drawing.svg'], { cwd: folder, environment: await freshData('data-open') });
  await until('the drawing to open', async () => (await inkedCount(opened.win)) === ON_STROKE.length, 20000);
  assert.equal(await cardTop(opened.win), null, 'a drawing, not a shape set');
  await stopShell();

  const dropped = await startedWindow([], { environment: await freshData('data-drop') });
  await until('the page to paint', () => pagePainted(dropped.win));
  await sleep(500);
  const y = STROKE_Y + 300;
  await drawStroke(dropped.id, y);
  await until('the stroke to appear', async () => (await inkedCount(dropped.win, y)) === ON_STROKE.length, 15000);
  await dragFromFileManager([join(folder, 'drawing.svg')], dropped.id, [WINDOW.width / 2, WINDOW.height / 2]);
  await until('the dropped drawing to open', async () => (await inkedCount(dropped.win)) === ON_STROKE.length, 20000);
  assert.equal(await inkedCount(dropped.win, y), 0, 'in a sketch of its own');
  assert.equal(await cardTop(dropped.win), null, 'a drawing, not a shape set');
  assert.deepEqual(pageErrors(), []);
});

test('a file that does not exist is named in a message, and the window starts all the same', { timeout: 90000 },
  async () => {
    await stopShell();
    const missing = join(home, 'drawings', 'not there.svg');
    const { id, win } = await startedWindow([missing, join(home, 'drawings')]);
    const dialog = await until('the message', async () => (await otherShellWindows(id))[0] || null, 15000);
    const said = shell.output.join('');
    assert.match(said, /korvel: 2 files could not be opened: /);
    assert.ok(said.includes(`${missing}: does not exist`), said);
    assert.ok(said.includes(`${join(home, 'drawings')}: is a folder`), said);
    await closeDialog(dialog, id);

    // The drawing works as after any start, and nothing was imported.
    await until('the page to paint', () => pagePainted(win));
    await sleep(500);
    const y = STROKE_Y + 300;
    await drawStroke(id, y);
    await until('the stroke to appear', async () => (await inkedCount(win, y)) === ON_STROKE.length, 15000);
    assert.equal(await cardTop(win), null, 'no shape sets panel');
    assert.deepEqual(pageErrors(), []);
  });

// A session bus of the test's own, so that the second start finds the first and no Korvel of the developer.
function startBus() {
  return new Promise((resolve, reject) => {
    const child = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1',
      `--address=unix:path=${join(home, 'bus')}`], { stdio: ['ignore', 'pipe', 'ignore'] });
    let text = '';
    child.stdout.on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve({ child, address: text.trim() });
    });
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`dbus-daemon exited with ${code}`)));
  });
}

test('a second korvel FILE hands its files to the window already open', { timeout: 90000 }, async () => {
  await stopShell();
  const bus = await startBus();
  try {
    const environment = await freshData('data-second', { DBUS_SESSION_BUS_ADDRESS: bus.address });
    const { id, win } = await startedWindow([], { environment });
    await until('the page to paint', () => pagePainted(win));
    const folder = join(home, 'drawings');
    await writeFile(join(folder, 'Other leaf.svg'), LEAF_SVG);

    // One file by its address, one by a path relative to the folder the second start runs in.
    const address = pathToFileURL(join(folder, 'Other leaf.svg')).href;
    const second = await run(SHELL_BIN, [address, 'gone.svg'], { env: environment, cwd: folder, timeout: 15000 });
    assert.equal(second.stderr, '', 'the second start says nothing itself: the running one does');
    // The running window took the file, and said what it could not open.
    await until('the shape sets panel', () => cardTop(win), 15000);
    const dialog = await until('the message', async () => (await otherShellWindows(id))[0] || null, 15000);
    assert.ok(shell.output.join('').includes(`korvel: A file could not be opened: ${join(folder, 'gone.svg')}: does not exist`));
    await closeDialog(dialog, id);
    const windows = (await xdotool('search', '--onlyvisible', '--name', '^Korvel$')).split('\n').filter(Boolean);
    assert.deepEqual(windows, [id], 'one Korvel window');
    assert.deepEqual(pageErrors(), []);
  } finally {
    await stopShell();
    bus.child.kill('SIGTERM');
  }
});

// The path of the export that lies along the line at `y` (every point within 40 px of it), as its points.
function pathAlong(svg, y) {
  const found = [];
  for (const [, d] of svg.matchAll(/<path [^>]*\bd="([^"]+)"/g)) {
    const numbers = (d.match(/-?\d+(?:\.\d+)?(?:e-?\d+)?/g) || []).map(Number);
    const points = [];
    for (let i = 0; i + 1 < numbers.length; i += 2) points.push([numbers[i], numbers[i + 1]]);
    if (points.length > 4 && points.every(([, py]) => Math.abs(py - y) < 40)) found.push(points);
  }
  return found;
}

// The outline's width across the line at each of `xs`: the spread of the points where its edges (taken as
// straight between the points) cross the vertical at that x.
function widthsAt(points, xs) {
  return xs.map((x) => {
    const ys = [];
    for (let i = 0; i < points.length; i++) {
      const [ax, ay] = points[i];
      const [bx, by] = points[(i + 1) % points.length];
      if ((ax - x) * (bx - x) > 0 || ax === bx) continue;
      ys.push(ay + ((x - ax) / (bx - ax)) * (by - ay));
    }
    return ys.length ? Math.max(...ys) - Math.min(...ys) : NaN;
  });
}

// These machines have no tablet: the shell plays a recording of a pen's axes (KORVEL_FAKE_PEN) as if a pen
// made the mouse stroke that follows, through the same reading, conversion and bridge as a real pen's
// samples, each sent ahead of the view's own pointer event at the same point.
test('a pen stroke draws with the tablet\'s pressure, and the mouse without samples draws as a mouse',
  { timeout: 120000 }, async () => {
    await stopShell();
    const recording = join(home, 'pen-axes.txt');
    const environment = await freshData('data-pen', { KORVEL_FAKE_PEN: recording });
    const { id, win } = await startedWindow([], { environment });
    await until('the page to paint', () => pagePainted(win));
    const at = await buttonCentres(['Pressure']);
    await click(id, at.Pressure);

    // The press at STROKE_FROM, a motion every 20 px and the release at STROKE_TO, as drawStroke makes
    // them; pressure rises to 0.9 in the middle and falls to 0.1 at either end, with some tilt.
    const pressureAt = (x) => 0.1 + 0.8 * (1 - Math.abs(x - 450) / 250);
    const xs = [STROKE_FROM];
    for (let x = STROKE_FROM + 20; x <= STROKE_TO; x += 20) xs.push(x);
    xs.push(STROKE_TO);
    await writeFile(recording, `# pressure xtilt ytilt\n${xs.map((x) => `${pressureAt(x).toFixed(4)} 0.25 -0.1`).join('\n')}\n`);
    const penY = STROKE_Y;
    await drawStroke(id, penY);
    await until('the pen stroke to appear', async () => (await inkedCount(win, penY)) === ON_STROKE.length, 15000);
    await assert.rejects(stat(recording), 'the shell took the recording');

    const mouseY = STROKE_Y + 200;
    await drawStroke(id, mouseY);
    await until('the mouse stroke to appear', async () => (await inkedCount(win, mouseY)) === ON_STROKE.length, 15000);

    const svg = await exportSvg(id);
    const probe = [260, 330, 400, 450, 500, 570, 640];
    const pen = pathAlong(svg, penY);
    const mouse = pathAlong(svg, mouseY);
    assert.equal(pen.length, 1, 'one path along the pen stroke');
    assert.equal(mouse.length, 1, 'one path along the mouse stroke');
    const penWidths = widthsAt(pen[0], probe);
    const mouseWidths = widthsAt(mouse[0], probe);
    console.log('pen widths', penWidths.map((w) => w.toFixed(1)).join(' '), 'pressures',
      probe.map((x) => pressureAt(x).toFixed(2)).join(' '));
    console.log('mouse widths', mouseWidths.map((w) => w.toFixed(1)).join(' '));

    // The pen's width follows its pressure: the Pressure pen spans 1 to 30 px.
    probe.forEach((x, i) => {
      const expected = 1 + 29 * pressureAt(x);
      assert.ok(Math.abs(penWidths[i] - expected) < 2, `pen width at x ${x}: ${penWidths[i]}, for ${expected}`);
    });
    // The mouse, moving evenly, keeps an even width from its speed.
    const inner = mouseWidths.slice(1, -1);
    assert.ok(Math.max(...inner) < 1.6 * Math.min(...inner), `mouse widths ${mouseWidths}`);
    assert.deepEqual(pageErrors(), []);
    await stopShell();
  });

// ---- files the page cannot use, dropped on the window ----

// The resident memory of the process and all its descendants (the web view's processes), in MB.
async function treeMemory(root) {
  const parents = new Map();
  const rss = new Map();
  for (const name of await readdir('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = await readFile(`/proc/${name}/stat`, 'utf8');
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
      const status = await readFile(`/proc/${name}/status`, 'utf8');
      rss.set(Number(name), Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0));
    } catch {
      // gone meanwhile
    }
  }
  const within = (pid) => {
    for (let p = pid; p > 1; p = parents.get(p)) if (p === root) return true;
    return false;
  };
  let kb = 0;
  for (const [pid, k] of rss) if (within(pid)) kb += k;
  return Math.round(kb / 1024);
}

// A text named as a picture and a picture claiming 100,000 × 100,000 pixels are told and never traced over;
// a 600 MB movie is named as skipped and never read: the window's processes grow by far less than it.
test('a bad picture dropped on the window is told, and a large movie is skipped unread', { timeout: 180000 },
  async () => {
    await stopShell();
    const { truncate } = await import('node:fs/promises');
        const folder = join(home, 'unusable');
    await mkdir(folder);
    const notes = join(folder, 'notes.png');
    const huge = join(folder, 'huge.png');
    const movie = join(folder, 'movie.mp4');
    await writeFile(notes, 'Just some notes, named as a picture.\n');
    await writeFile(huge, pngClaiming(100000, 100000));
    await writeFile(movie, '');
    await truncate(movie, 600 * 2 ** 20);
    const { id, win } = await startedWindow([], { environment: await freshData('data-unusable') });
    await until('the page to paint', () => pagePainted(win));
    const said = (text) => shell.output.join('').includes(text);

    await dragFromFileManager([notes], id, [900, 650]);
    await until('the text named as a picture to be told',
      () => said('Could not open that image: notes.png is not a PNG, JPEG, GIF, WebP, BMP or AVIF image'), 15000);
    await dragFromFileManager([huge], id, [900, 650]);
    await until('the picture of absurd size to be told',
      () => said('Could not open that image: huge.png is 100,000 \u00d7 100,000 pixels'), 15000);
    assert.ok(isWhite((await screenshot())(win.X + 900, win.Y + 650)), 'nothing is traced over');

    const before = await treeMemory(shell.child.pid);
    await dragFromFileManager([movie], id, [900, 650]);
    await until('the movie to be named as skipped',
      () => said('Skipped movie.mp4: Korvel opens SVG drawings and images'), 15000);
    await sleep(2000);
    const afterDrop = await treeMemory(shell.child.pid);
    console.log(`# a 600 MB movie dropped on the window: its processes ${before} MB before, ${afterDrop} MB after`);
    assert.ok(afterDrop - before < 150, `the window's processes grew from ${before} to ${afterDrop} MB`);

    // A very large picture (12,000 × 9,000 of noise) is decoded away from the page and shown.
    const big = join(folder, 'big.png');
    await writeFile(big, pngOf(12000, 9000, { noise: true }));
    const dropped = Date.now();
    const heard = shell.output.join('').length;
    await dragFromFileManager([big], id, [900, 650]);
    await until('the large picture to be shown', async () => !isWhite((await screenshot())(win.X + 900, win.Y + 650)), 120000);
    const shown = Date.now() - dropped;
    // The page's thread, as the shell's stall watch (KORVEL_DEBUG) heard it while the picture loaded.
    const stalls = [...shell.output.join('').slice(heard).matchAll(/korvel-stall (\d+)/g)].map((m) => Number(m[1]));
    const longest = Math.max(0, ...stalls);
    console.log(`# a 12,000 × 9,000 picture dropped on the window: shown after ${shown} ms (the drag itself ~3 s),` +
      ` the page held at most ${longest} ms, its processes ${await treeMemory(shell.child.pid)} MB`);
    // The figure is printed against its 100 ms target; what fails the test is a hold of the kind a read of
    // the whole file on the page's thread makes (2.8 to 9.4 s here), not a timer late on a loaded machine.
    assert.ok(longest < 1000, `the page was held for ${longest} ms`);
    assert.deepEqual(pageErrors(), []);
    await stopShell();
  });

// The window's web view expands nested entities without a limit of its own: files that ask for billions of
// characters, a polygon of 220,000 corners, a file of the entities design tools write, and compressed files
// (one unpacking to 200 MB), each dropped on the window. Each is answered (a stroke drawn after it shows) within 2 s of the stroke's own input, the
// web view's memory stays bounded, and the drawing is all there after a restart.
test('hostile SVG files dropped on the window are each answered within 2 s, and the drawing is kept',
  { timeout: 300000 }, async () => {
    const { hostileSvgs } = await import('./support/hostile_svgs.mjs');
    await stopShell();
    const environment = await freshData('data-hostile');
    const { id, win } = await startedWindow([], { environment });
    await until('the page to paint', () => pagePainted(win));
    await sleep(500);
    await drawStroke(id, STROKE_Y);
    await until('the first stroke', async () => (await inkedCount(win)) === ON_STROKE.length, 15000);
    const folder = join(home, 'hostile');
    await mkdir(folder);
    const files = hostileSvgs().filter((f) => /laughs|quadratic|design-tool|heavy-polygon|map|bomb/.test(f.name));
    const ys = [];
    let largest = 0;
    for (const [i, file] of files.entries()) {
      const path = join(folder, file.name);
      await writeFile(path, file.bytes);
      await dragFromFileManager([path], id, [900, 650]);
      const dropped = Date.now();
      // The drop opens the shape sets panel before the file is read; Escape closes it once the page is free.
      await until(`the shape sets panel for ${file.name}`, () => cardTop(win), 15000);
      await xdotool('key', 'Escape');
      const y = STROKE_Y + 60 + 50 * i;
      const input = Date.now();
      await drawStroke(id, y);
      const inputMs = Date.now() - input;
      const drawn = await until(`a stroke after ${file.name}`,
        async () => (await inkedCount(win, y)) === ON_STROKE.length, 30000).catch(() => false);
      const ms = Date.now() - dropped - inputMs;
      const bytes = (await treeMemory(shell.child.pid)) * 2 ** 20;
      largest = Math.max(largest, bytes);
      console.log(`${file.name}: answered ${ms} ms after the drop (the stroke's input took ${inputMs} ms),` +
        ` web view ${(bytes / 1e6).toFixed(0)} MB`);
      assert.ok(drawn, `the page draws after ${file.name}`);
      assert.ok(ms < 2000, `${file.name} answered in ${ms} ms`);
      assert.ok(bytes < 1.5e9, `${file.name}: the window at ${bytes} bytes`);
      ys.push(y);
    }
    assert.deepEqual(pageErrors(), []);
    await sleep(2000);  // the drawing is stored a short while after the last change
    await stopShell();
    const again = await startedWindow([], { environment });
    await until('the page to paint again', async () => (await inkedCount(again.win)) === ON_STROKE.length, 20000);
    for (const y of ys) assert.equal(await strokeShown(again.win, y), ON_STROKE.length, `the stroke at ${y} is kept`);
    console.log(`largest the window reached (its web view processes and the shell): ${(largest / 1e6).toFixed(0)} MB`);
    await stopShell();
  });
