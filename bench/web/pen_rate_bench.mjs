// `make bench-web`, every drawing tool at pen rate: the built page (dist/) in headless Chromium, a stroke of
// 2,000 pen samples at 240 Hz sent through the DevTools protocol as a pen's input reaches the page, with
// each tool alone and under Mirror "both" + Repeat 8 (32 copies). The page records every animation frame;
// each row prints the median and worst frame interval over the first and the last quarter of the stroke
// (by the samples the page has received) and the lift of the pen: the longest task from the release until
// the page is quiet, and the frame gap across it.
// Targets per row: last-quarter median <= 1.1 x the first quarter's and <= 17 ms, worst <= 34 ms; lift:
// no task over 50 ms.
// What was drawn is checked too: the page is reloaded, so the stored drawing is painted afresh by a full
// repaint with no live layer in it; its SVG export must equal the one taken before, shape for shape, and
// the view must show the same picture (pixels that differ are counted; the only ones allowed are
// anti-aliasing at the seams of pieces painted apart: a colour step of at most 1/3 of the range).
//
// Then, when the desktop build (`make shell`) and Xvfb are at hand, Splatter, Scrawl and Evolve alone and
// stacked in WebKitGTK as the desktop program runs the page (bench/web/pen_page.mjs plays the stroke from
// inside the page there; the lift's longest task is not known in that engine, its frame gap is).
//
// KORVEL_PEN_ROWS=Splatter,Scrawl+ picks rows (a "+" marks the stacked one); KORVEL_PEN_POINTS sets the
// stroke's samples (default 2000); KORVEL_PEN_DIST serves another build of the page's files than dist/
// (to set figures of two builds side by side); KORVEL_PEN_SKIP_CHROMIUM / KORVEL_PEN_SKIP_WEBKIT leave out
// either engine.
import { copyFileSync, cpSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { spawn, spawnSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, openReadyPage, serveDist } from '../../e2e/support/browser.mjs';
import { startServer } from '../../scripts/static-server.mjs';

const TOOLS = [
  'Shapes', 'Speed', 'Pressure', 'Mic', 'Pitch', 'Type', 'Ribbon', 'Stamp', 'Trace', 'Web', 'Scrawl', 'Splatter',
  'Evolve', 'X', 'Inverse', 'Median', 'Detach',
];
const POINTS = Number(process.env.KORVEL_PEN_POINTS || 2000);
const HZ = 240;
const picked = process.env.KORVEL_PEN_ROWS ? process.env.KORVEL_PEN_ROWS.split(',') : null;

const dir = mkdtempSync(join(tmpdir(), 'korvel-pen-bench-'));

// A voice that glides up and down (the sound tools follow its loudness and pitch), as a mono 16-bit WAV.
function glideWav() {
  const rate = 48000, seconds = 12, samples = new Int16Array(rate * seconds);
  let phase = 0;
  for (let i = 0; i < samples.length; i++) {
    const t = i / rate;
    const hz = 220 + 180 * Math.sin(2 * Math.PI * t / 3);
    phase += (2 * Math.PI * hz) / rate;
    samples[i] = Math.round(32767 * (0.25 + 0.2 * Math.sin(2 * Math.PI * t / 2)) * Math.sin(phase));
  }
  const data = Buffer.from(samples.buffer);
  const head = Buffer.alloc(44);
  head.write('RIFF', 0);
  head.writeUInt32LE(36 + data.length, 4);
  head.write('WAVEfmt ', 8);
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20);
  head.writeUInt16LE(1, 22);
  head.writeUInt32LE(rate, 24);
  head.writeUInt32LE(rate * 2, 28);
  head.writeUInt16LE(2, 32);
  head.writeUInt16LE(16, 34);
  head.write('data', 36);
  head.writeUInt32LE(data.length, 40);
  const path = join(dir, 'glide.wav');
  writeFileSync(path, Buffer.concat([head, data]));
  return path;
}

// The stroke: a figure that wanders over the upper left of the page (away from the toolbar), so that its
// mirrored and repeated copies fall apart; about 3.5 px between samples, 840 px/s at 240 Hz.
function strokePoints(n) {
  const pts = [];
  for (let i = 0; i < n; i++) {
    const t = i / (n - 1);
    pts.push([
      420 + 250 * Math.sin(2 * Math.PI * t * 3) + 60 * t,
      330 + 170 * Math.sin(2 * Math.PI * t * 2 + 0.6),
    ]);
  }
  return pts;
}

// Installed before the page's scripts: every animation frame's time, how many pen samples had arrived by
// then, and the tasks over 50 ms.
function recorder() {
  const rec = { frames: [], samples: 0, longTasks: [], upAt: -1, measuring: false };
  window.__penBench = rec;
  addEventListener('pointermove', (e) => {
    if (rec.measuring) rec.samples += Math.max(1, e.getCoalescedEvents ? e.getCoalescedEvents().length : 1);
  }, true);
  addEventListener('pointerup', () => { if (rec.measuring) rec.upAt = performance.now(); }, true);
  const tick = (t) => {
    if (rec.measuring) rec.frames.push([t, rec.samples]);
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) rec.longTasks.push([e.startTime, e.duration]);
  }).observe({ entryTypes: ['longtask'] });
}

const btn = (page, label) => page.locator(`.krv-ui button[aria-label="${label}"]`);

async function chooseTool(page, name) {
  if (await btn(page, name).isVisible()) {
    await btn(page, name).click();
    return;
  }
  await btn(page, 'More tools').click();
  await page.locator(`.krv-ui > .krv-more-menu button[aria-label="${name}"]`).click();
  await btn(page, 'More tools').click();  // out of the way of the stroke
}

async function stack(page) {
  await btn(page, 'Mirror').click();
  await btn(page, 'Repeat').click();
  await page.locator('.krv-param-row', { hasText: 'Mirror' }).locator('select').selectOption('both');
  await page.locator('.krv-param-row', { hasText: 'Repeat' }).locator('input[type=range]').fill('8');
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Sends the stroke as a pen at 240 Hz: each sample at its time, never waiting for the page, so that a busy
// page receives them late and coalesced as it would from a real pen.
async function penStroke(cdp, pts, hover) {
  // A tool drawn by hovering (Inverse) is drawn with a mouse: a pen's hover is not a move here.
  const send = (type, [x, y], extra = {}) => cdp.send('Input.dispatchMouseEvent', {
    type, x, y, pointerType: hover ? 'mouse' : 'pen', force: 0.5, button: hover && type === 'mouseMoved' ? 'none' : 'left',
    buttons: hover && type === 'mouseMoved' ? 0 : 1, clickCount: 1, ...extra,
  });
  const sent = [];
  if (!hover) sent.push(send('mousePressed', pts[0]));
  const t0 = performance.now();
  for (let i = 1; i < pts.length; i++) {
    const due = t0 + (i * 1000) / HZ;
    const wait = due - performance.now();
    if (wait > 1) await sleep(wait - 1);
    while (performance.now() < due);
    sent.push(send('mouseMoved', pts[i]));
  }
  if (hover) sent.push(send('mousePressed', pts.at(-1)));
  sent.push(send('mouseReleased', pts.at(-1), { buttons: 0 }));
  await Promise.all(sent);
}

const median = (v) => {
  if (!v.length) return NaN;
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// Frame intervals whose ending frame saw between `lo` and `hi` of the samples.
function quarter(frames, lo, hi) {
  const out = [];
  for (let i = 1; i < frames.length; i++) {
    const n = frames[i][1];
    if (n >= lo && n < hi) out.push(frames[i][0] - frames[i - 1][0]);
  }
  return out;
}

async function viewPixels(page) {
  return page.evaluate(() => {
    const c = document.querySelector('canvas.krv-canvas');
    return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
  });
}

async function exportSvg(page) {
  const download = page.waitForEvent('download');
  await page.keyboard.press('Control+Shift+S');
  return readFileSync(await (await download).path(), 'utf8');
}

// The exported picture without the record the file carries (its time stamps differ from export to export).
const picture = (svg) => svg.replace(/<metadata[\s\S]*<\/metadata>/, '');

async function quiet(page) {
  await page.evaluate(() => new Promise((r) => setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(r)), 1200)));
}

async function runRow(browser, url, tool, stacked) {
  const { page, context, errors } = await openReadyPage(browser, url, { init: recorder });
  await context.grantPermissions(['microphone']).catch(() => {});
  await chooseTool(page, tool);
  if (stacked) await stack(page);
  await page.mouse.move(1, 1);
  await quiet(page);
  const cdp = await context.newCDPSession(page);
  await page.evaluate(() => { window.__penBench.measuring = true; });
  await penStroke(cdp, strokePoints(POINTS), tool === 'Inverse');
  await quiet(page);
  await page.mouse.move(1, 1);  // a hover mark, if the tool shows one, goes
  await quiet(page);
  const rec = await page.evaluate(() => {
    const r = window.__penBench;
    r.measuring = false;
    return { frames: r.frames, samples: r.samples, longTasks: r.longTasks, upAt: r.upAt };
  });
  const fig = figures(rec);
  const liftTasks = rec.longTasks.filter(([t, d]) => t + d >= rec.upAt - 1).map(([, d]) => d);

  // What was drawn, against the same drawing painted afresh after a reload (the transforms off first, so
  // that their guides are not in the picture).
  if (stacked) {
    await btn(page, 'Mirror').click();
    await btn(page, 'Repeat').click();
    await quiet(page);
  }
  const svg = await exportSvg(page);
  const shown = await viewPixels(page);
  await page.reload();
  await quiet(page);
  const svgAgain = await exportSvg(page);
  const fresh = await viewPixels(page);
  let differ = 0, worstStep = 0;
  for (let i = 0; i < shown.length; i += 4) {
    let step = 0;
    for (let k = 0; k < 4; k++) step = Math.max(step, Math.abs(shown[i + k] - fresh[i + k]));
    if (step > 0) differ++;
    worstStep = Math.max(worstStep, step);
  }
  const paths = (svg.match(/<path /g) || []).length;
  await context.close();
  return {
    ...fig,
    liftLongest: Math.max(0, ...liftTasks),
    paths,
    sameSvg: picture(svg) === picture(svgAgain) && paths > 0,
    differ,
    worstStep,
    errors,
  };
}

const f = (v) => (Number.isFinite(v) ? v.toFixed(1).padStart(6) : '     -');

// The figures of a row from the frames a page recorded ([time, samples by then]) and the release's time.
function figures({ frames, samples: n, upAt }) {
  const upFrames = frames.filter(([t]) => t < upAt).length;
  const strokeFrames = frames.slice(0, upFrames);
  const first = quarter(strokeFrames, 1, n / 4);
  const last = quarter(strokeFrames, (3 * n) / 4, n + 1);
  let liftGap = 0;
  for (let i = Math.max(1, upFrames); i < frames.length && frames[i - 1][0] < upAt + 1500; i++) {
    liftGap = Math.max(liftGap, frames[i][0] - frames[i - 1][0]);
  }
  return {
    first: { median: median(first), worst: Math.max(...first) },
    last: { median: median(last), worst: Math.max(...last) },
    worst: Math.max(...quarter(strokeFrames, 1, n + 1)),
    liftGap,
  };
}

// Splatter, Scrawl and Evolve in WebKitGTK under Xvfb, through the desktop build's page runner.
async function webkitRows(root) {
  const runner = join(root, 'build-shell/shell/korvel_page_runner');
  if (!existsSync(runner) || spawnSync('which', ['Xvfb']).status !== 0) {
    console.log('WebKitGTK: skipped (needs `make shell` and Xvfb)');
    return;
  }
  const site = join(dir, 'site');
  cpSync(process.env.KORVEL_PEN_DIST || join(root, 'dist'), site, { recursive: true });
  copyFileSync(join(root, 'bench/web/pen_page.mjs'), join(site, 'pen_page.mjs'));
  const served = await startServer(site);
  const display = `:${70 + Math.floor(Math.random() * 9)}`;
  const xvfb = spawn('Xvfb', [display, '-screen', '0', '1400x900x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  await sleep(800);
  console.log(`WebKitGTK (the desktop program's engine, under Xvfb), ${POINTS} samples at ${HZ} Hz played from inside the page:`);
  console.log('  row                first ¼ med/worst   last ¼ med/worst  last/first  stroke worst | lift frame gap');
  try {
    for (const tool of ['Splatter', 'Scrawl', 'Evolve']) {
      for (const stacked of [false, true]) {
        if (picked && !picked.includes(`${tool}${stacked ? '+' : ''}`)) continue;
        const arg = JSON.stringify({ tool, stacked, points: strokePoints(POINTS) });
        const run = await new Promise((resolve) => {
          const child = spawn(runner, [served.url + '/index.html',
            `return JSON.stringify(await (await import("/pen_page.mjs")).penStroke(${arg}));`],
          { env: { ...process.env, DISPLAY: display, XDG_DATA_HOME: join(dir, `data-${tool}-${stacked}`) } });
          let stdout = '', stderr = '';
          child.stdout.on('data', (d) => { stdout += d; });
          child.stderr.on('data', (d) => { stderr += d; });
          const timer = setTimeout(() => child.kill('SIGTERM'), 120000);
          child.on('close', (status, signal) => { clearTimeout(timer); resolve({ status, signal, stdout, stderr }); });
        });
        const name = `${tool}${stacked ? ' + stack' : ''}`;
        if (run.status !== 0) {
          console.log(`  ${name.padEnd(18)} the run failed (${run.status ?? run.signal}): ${run.stderr.trim().split('\n').at(-1)}`);
          continue;
        }
        const r = figures(JSON.parse(run.stdout));
        const ratio = r.last.median / r.first.median;
        const pass = ratio <= 1.1 && r.last.median <= 17 && r.worst <= 34;
        console.log(`  ${name.padEnd(18)} ${f(r.first.median)} /${f(r.first.worst)}   ${f(r.last.median)} /${f(r.last.worst)}   ${ratio.toFixed(2).padStart(5)}   ${f(r.worst)}      | ${f(r.liftGap)}  ${pass ? 'ok' : 'MISSED'}`);
      }
    }
  } finally {
    xvfb.kill('SIGTERM');
    served.server.close();
  }
}

const { server, url } = process.env.KORVEL_PEN_DIST ? await startServer(process.env.KORVEL_PEN_DIST) : await serveDist();
let failed = 0, broken = 0;
try {
  const browser = await launchBrowser([
    '--use-fake-device-for-media-stream', `--use-file-for-fake-audio-capture=${glideWav()}`,
    '--use-fake-ui-for-media-stream', '--autoplay-policy=no-user-gesture-required',
  ]);
  console.log(`Every tool at pen rate (${POINTS} samples at ${HZ} Hz, headless Chromium): animation-frame intervals in ms`);
  console.log('  (stack: Mirror "both" + Repeat 8)');
  console.log('  row                first ¼ med/worst   last ¼ med/worst  last/first  stroke worst | lift: longest task, frame gap | drawn');
  for (const tool of process.env.KORVEL_PEN_SKIP_CHROMIUM ? [] : TOOLS) {
    for (const stacked of [false, true]) {
      const name = `${tool}${stacked ? ' + stack' : ''}`;
      if (picked && !picked.includes(`${tool}${stacked ? '+' : ''}`)) continue;
      const r = await runRow(browser, url, tool, stacked);
      const ratio = r.last.median / r.first.median;
      const pass = ratio <= 1.1 && r.last.median <= 17 && r.worst <= 34 && r.liftLongest <= 50;
      const drawn = r.sameSvg && r.worstStep <= 85 && r.errors.length === 0;
      if (!pass) failed++;
      if (!drawn) broken++;
      console.log(`  ${name.padEnd(18)} ${f(r.first.median)} /${f(r.first.worst)}   ${f(r.last.median)} /${f(r.last.worst)}   ${ratio.toFixed(2).padStart(5)}   ${f(r.worst)}      |`
        + ` ${r.liftLongest > 0 ? f(r.liftLongest) : '  none'} ${f(r.liftGap)}  | ${r.paths} paths, ${r.sameSvg ? 'same SVG' : 'SVG DIFFERS'},`
        + ` ${r.differ} px differ (step ${r.worstStep})${r.errors.length ? ` errors: ${r.errors.join('; ')}` : ''}  ${pass ? 'ok' : 'MISSED'}`);
    }
  }
  console.log(`  ${failed} rows miss a target (last ¼ median <= 1.1 x first and <= 17 ms, worst <= 34 ms, no lift task over 50 ms);`
    + ` ${broken} rows drew something other than the fresh repaint`);
  await browser.close();
  if (!process.env.KORVEL_PEN_SKIP_WEBKIT) await webkitRows(new URL('../../', import.meta.url).pathname);
} finally {
  server.close();
  rmSync(dir, { recursive: true, force: true });
}
if (broken) process.exitCode = 1;
