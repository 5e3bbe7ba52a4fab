// What the program draws reaches the canvas as it meant it: the drawing commands the C++ side records
// (render/command_buffer.h, its opcodes read from the program itself) run through the page's own replay
// loop (binding.js), and each one makes the canvas call its table says. A code that one side has and the
// other does not, or two codes swapped, fails here.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer } from '../scripts/static-server.mjs';
import { launchBrowser } from './support/browser.mjs';

const root = new URL('../', import.meta.url).pathname;
let dir, server, browser, page;
const consoleErrors = [];

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'korvel-replay-'));
  writeFileSync(join(dir, 'index.html'), '<!doctype html><meta charset="utf-8"><title>replay</title>');
  for (const f of ['korvel_web_probe.js', 'korvel_web_probe.wasm']) copyFileSync(join(root, 'build-web', f), join(dir, f));
  let url;
  ({ server, url } = await startServer(dir));
  browser = await launchBrowser();
  page = await browser.newPage();
  page.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
  await page.goto(url);
  await page.evaluate(async () => {
    // Every canvas the replay makes, and every call on their contexts, recorded instead of drawn.
    const made = [];
    const log = [];
    const createElement = document.createElement;
    document.createElement = function (tag, ...rest) {
      const el = createElement.call(this, tag, ...rest);
      if (String(tag).toLowerCase() === 'canvas') made.push(el);
      return el;
    };
    const shown = (v) => {
      if (v instanceof HTMLCanvasElement) return `canvas ${made.indexOf(v)}`;
      if (v instanceof CanvasGradient) return 'gradient';
      return v === undefined ? 'undefined' : v;
    };
    const record = (ctx, name, args) => log.push([made.indexOf(ctx.canvas), name, ...args.map(shown)]);
    const C = CanvasRenderingContext2D.prototype;
    for (const name of ['save', 'restore', 'setTransform', 'translate', 'scale', 'beginPath', 'moveTo', 'lineTo',
      'quadraticCurveTo', 'bezierCurveTo', 'closePath', 'createLinearGradient', 'stroke', 'fill', 'clip', 'clearRect',
      'fillRect', 'drawImage']) {
      const original = C[name];
      C[name] = function (...args) {
        record(this, name, args);
        return name === 'createLinearGradient' ? original.apply(this, args) : undefined;
      };
    }
    for (const name of ['globalAlpha', 'fillStyle', 'strokeStyle', 'lineWidth', 'lineJoin', 'lineCap']) {
      Object.defineProperty(C, name, { configurable: true, set(v) { record(this, `${name} =`, [v]); } });
    }
    CanvasGradient.prototype.addColorStop = function (...args) { log.push([-1, 'addColorStop', ...args]); };

    const { default: create } = await import('/korvel_web_probe.js');
    const M = await create();
    const codes = {};
    for (const line of M.UTF8ToString(M._probe_ops()).trim().split('\n')) {
      const [name, code] = line.split(' ');
      codes[name] = Number(code);
    }
    window.codes = codes;
    // Replays one batch: op names become the program's codes, numbers stay; `text` is the batch's text area.
    // Answers what the canvases were asked, and the size of each canvas made so far.
    window.replay = (batch, text = '') => {
      log.length = 0;
      const ops = batch.map((v) => (typeof v === 'string' ? codes[v] : v));
      const bytes = new TextEncoder().encode(text);
      const opsPtr = M._malloc(8 * ops.length || 8), textPtr = M._malloc(bytes.length || 1);
      new Float64Array(M.HEAPU8.buffer, opsPtr, ops.length).set(ops);
      M.HEAPU8.set(bytes, textPtr);
      M._probe_replay(opsPtr, ops.length, textPtr, bytes.length);
      M._free(opsPtr);
      M._free(textPtr);
      const sizes = made.map((c) => [c.width, c.height, c.style.width, c.style.height]);
      return { calls: log.slice(), sizes };
    };
  });
});

after(async () => {
  await browser?.close();
  server?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

const replay = (batch, text) => page.evaluate(([b, t]) => window.replay(b, t), [batch, text]);

test('every drawing command of the program makes the canvas call its table says', async () => {
  const codes = await page.evaluate(() => window.codes);
  // Each case draws on a canvas of its own (surface handle h, the h-th canvas made), after any setup.
  const cases = [
    ['Save', [], [['save']]],
    ['Restore', [], [['restore']]],
    ['SetTransform', [1, 2, 3, 4, 5, 6], [['setTransform', 1, 2, 3, 4, 5, 6]]],
    ['Translate', [3, 4], [['translate', 3, 4]]],
    ['Scale', [2, 3], [['scale', 2, 3]]],
    ['GlobalAlpha', [0.5], [['globalAlpha =', 0.5]]],
    ['BeginPath', [], [['beginPath']]],
    ['MoveTo', [1, 2], [['moveTo', 1, 2]]],
    ['LineTo', [3, 4], [['lineTo', 3, 4]]],
    ['QuadTo', [1, 2, 3, 4], [['quadraticCurveTo', 1, 2, 3, 4]]],
    ['BezierTo', [1, 2, 3, 4, 5, 6], [['bezierCurveTo', 1, 2, 3, 4, 5, 6]]],
    ['ClosePath', [], [['closePath']]],
    ['FillStyle', [0], [['fillStyle =', '#123456']]],
    ['StrokeStyle', [1], [['strokeStyle =', 'red']]],
    ['FillGradient', [0, 1, 10, 11, 2, 0.25, 0, 0.75, 1],
      [['createLinearGradient', 0, 1, 10, 11], 'addColorStop 0.25 #123456', 'addColorStop 0.75 red',
        ['fillStyle =', 'gradient']]],
    ['StrokeGradient', [5, 6, 7, 8, 1, 0.5, 1],
      [['createLinearGradient', 5, 6, 7, 8], 'addColorStop 0.5 red', ['strokeStyle =', 'gradient']]],
    ['LineWidth', [3], [['lineWidth =', 3]]],
    ['LineJoin', [0], [['lineJoin =', 'round']]],
    ['LineJoin', [1], [['lineJoin =', 'bevel']]],
    ['LineJoin', [2], [['lineJoin =', 'miter']]],
    ['LineCap', [0], [['lineCap =', 'butt']]],
    ['LineCap', [1], [['lineCap =', 'round']]],
    ['LineCap', [2], [['lineCap =', 'square']]],
    ['Stroke', [], [['stroke']]],
    ['Fill', [0], [['fill', 'nonzero']]],
    ['Fill', [1], [['fill', 'evenodd']]],
    ['Clip', [], [['clip']]],
    ['ClearRect', [1, 2, 3, 4], [['clearRect', 1, 2, 3, 4]]],
    ['FillRect', [5, 6, 7, 8], [['fillRect', 5, 6, 7, 8]]],
    // No image is decoded here: the image table has nothing under the handle.
    ['DrawImage', [0, 1, 2, 3, 4], [['drawImage', 'undefined', 1, 2, 3, 4]]],
  ];
  // The colour texts the cases use: ids 0 and 1 of the first batch, kept for the later ones.
  const TEXT = '#123456red';
  const first = await replay(['DefineText', 0, 0, 7, 'DefineText', 1, 7, 3, 'NewSurface', 0], TEXT);
  assert.deepEqual(first.calls, []);
  let h = 0;
  const covered = new Set(['DefineText', 'NewSurface']);
  for (const [name, args, expected] of cases) {
    h += 1;
    const { calls } = await replay(['NewSurface', h, 'Select', h, name, ...args]);
    const want = expected.map((e) => (typeof e === 'string' ? [-1, ...e.split(' ').map((v, i) => (i === 1 ? Number(v) : v))]
      : [h, ...e]));
    assert.deepEqual(calls, want, name);
    covered.add(name).add('Select');
  }

  // Sizes; a surface drawn on another; a released one is gone; and the text ids start over after a reset.
  const sized = await replay(['NewSurface', 100, 'Select', 100, 'SetSize', 40, 30, 'SetDisplaySize', 20, 15]);
  assert.deepEqual(sized.sizes.at(-1), [40, 30, '20px', '15px']);
  const onto = await replay(['NewSurface', 101, 'Select', 100, 'DrawSurface', 101, 5, 6]);
  assert.deepEqual(onto.calls, [[h + 1, 'drawImage', `canvas ${h + 2}`, 5, 6]]);
  const released = await replay(['ReleaseSurface', 101, 'Select', 100, 'DrawSurface', 101, 0, 0]);
  assert.deepEqual(released.calls, [[h + 1, 'drawImage', null, 0, 0]]);
  const kept = await replay(['Select', 100, 'FillStyle', 1]);
  assert.deepEqual(kept.calls, [[h + 1, 'fillStyle =', 'red']], 'text ids hold across batches');
  const reset = await replay(['ResetTexts', 'Select', 100, 'FillStyle', 1]);
  assert.deepEqual(reset.calls, [[h + 1, 'fillStyle =', 'undefined']]);
  for (const name of ['SetSize', 'SetDisplaySize', 'DrawSurface', 'ReleaseSurface', 'ResetTexts']) covered.add(name);

  // Every code the program has was run, and the replay knows no code past the last.
  assert.deepEqual([...covered].sort(), Object.keys(codes).sort());
  assert.deepEqual(Object.values(codes).sort((a, b) => a - b), Object.keys(codes).map((_, i) => i + 1));
  consoleErrors.length = 0;
  const beyond = Object.keys(codes).length + 1;
  await replay([beyond]);
  assert.deepEqual(consoleErrors, [`Korvel: unknown drawing command ${beyond}`]);
});
