// The desktop shell in a real X server (Xvfb, started here): the window opens centred at 1280 × 820 titled
// "Korvel", the page paints in it, a stroke drawn with synthetic input (xdotool) appears, and the stroke is
// still there after the shell is closed and started again on the same data.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFile } from 'node:child_process';
import { mkdtemp, mkdir, readdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);
const SHELL_BIN =
  process.env.KORVEL_SHELL_BIN || new URL('../build-shell/shell/korvel', import.meta.url).pathname;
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

function startXvfb() {
  return new Promise((resolve, reject) => {
    const screen = `${SCREEN.width}x${SCREEN.height}x24`;
    const args = ['-displayfd', '3', '-screen', '0', screen, '-nolisten', 'tcp'];
    const child = spawn('Xvfb', args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    let text = '';
    child.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve({ child, display: `:${text.trim()}` });
    });
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
}

// The shell on the test's own X server and data folders; the page's console goes to its output.
function startShell() {
  const child = spawn(SHELL_BIN, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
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
  };
});

after(async () => {
  await stopShell();
  xvfb?.kill('SIGTERM');
  if (home) await rm(home, { recursive: true, force: true });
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

  startShell();
  const id = await findWindow();
  const win = await until('the window to take its size', async () => {
    const g = await geometry(id);
    return g.WIDTH === WINDOW.width ? g : null;
  }, 10000);
  await until('the page to paint', () => pagePainted(win));
  const seen = await until('the stored stroke to be drawn', async () => {
    const n = await inkedCount(win);
    return n === ON_STROKE.length ? n : null;
  }, 20000).catch(() => 0);
  assert.equal(seen, ON_STROKE.length, 'the stroke drawn before the restart is shown again');
});

test('key presses reach the page: Control+Z undoes the latest stroke', { timeout: 60000 }, async () => {
  const id = await findWindow();
  const win = await geometry(id);
  const y = STROKE_Y + 200;
  await drawStroke(id, y);
  const full = async () => (await inkedCount(win, y)) === ON_STROKE.length;
  await until('the second stroke to appear', full, 15000);
  await xdotool('key', 'ctrl+z');
  await until('the second stroke to go', async () => (await inkedCount(win, y)) === 0, 10000);
  assert.equal(await inkedCount(win), ON_STROKE.length);
});
