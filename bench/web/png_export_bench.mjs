// `make bench-web`, PNG export of large drawings (10,000 and 100,000 strokes of 50 points) in headless
// Chromium: the longest task from the shortcut to the download, whether the progress notice showed, and the
// page's memory after the export against before it (the renderer process's resident memory, the JavaScript
// heap after a collection, the WebAssembly memory). The window has a device pixel ratio of 2, so the view
// holds the drawing at the export's scale: the PNG must decode to exactly the view's pixels, or the figures
// are void. KORVEL_PNG_SIZES=10000 picks the sizes.
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, serveDist, waitForFirstFrame } from '../../e2e/support/browser.mjs';
import { keepMemoryAndLongTasks, storeSeed } from './seeded_drawing.mjs';

const sizes = (process.env.KORVEL_PNG_SIZES || '10000,100000').split(',').map(Number);
const dir = mkdtempSync(join(tmpdir(), 'korvel-png-'));
const { server, url } = await serveDist();
const browser = await launchBrowser(['--js-flags=--max-old-space-size=4096']);
const browserSession = await browser.newBrowserCDPSession();

// The red marker stroke is painted last: once the view shows it, the whole drawing is on the view.
const markerShown = () => {
  const c = document.querySelector('canvas.krv-canvas');
  if (!c || c.width < 2) return false;
  const s = c.width / c.getBoundingClientRect().width;
  const [r, g, b] = c.getContext('2d').getImageData(Math.floor(640 * s), Math.floor(790 * s), 1, 1).data;
  return r > 200 && g < 60 && b < 60;
};

// The resident memory of the page's renderer processes, in bytes (read from /proc: the browser runs here).
async function rendererMemory() {
  const { processInfo } = await browserSession.send('SystemInfo.getProcessInfo');
  let total = 0;
  for (const p of processInfo.filter((q) => q.type === 'renderer')) {
    try {
      const status = readFileSync(`/proc/${p.id}/status`, 'utf8');
      total += Number(/VmRSS:\s+(\d+) kB/.exec(status)[1]) * 1024;
    } catch {
      // a renderer that has gone meanwhile
    }
  }
  return total;
}

async function memory(page, session) {
  await session.send('HeapProfiler.collectGarbage');
  await page.waitForTimeout(500);
  await session.send('HeapProfiler.collectGarbage');
  const { metrics } = await session.send('Performance.getMetrics');
  const heap = metrics.find((m) => m.name === 'JSHeapUsedSize').value;
  const wasm = await page.evaluate(() => window.__korvelMemory?.buffer.byteLength ?? 0);
  return { rss: await rendererMemory(), heap, wasm };
}

// How many pixels of the PNG differ from the view's (and whether the sizes match).
async function differingPixels(page, png) {
  return page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const image = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const view = document.querySelector('canvas.krv-canvas');
    if (image.width !== view.width || image.height !== view.height) return `size ${image.width}×${image.height} against ${view.width}×${view.height}`;
    const c = document.createElement('canvas');
    c.width = image.width;
    c.height = image.height;
    const ctx = c.getContext('2d', { willReadFrequently: true });
    ctx.drawImage(image, 0, 0);
    const a = ctx.getImageData(0, 0, c.width, c.height).data;
    const b = view.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let differ = 0;
    for (let i = 0; i < a.length; i += 4) {
      if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2] || a[i + 3] !== b[i + 3]) differ++;
    }
    c.width = c.height = 0;
    return differ;
  }, png.toString('base64'));
}

const timeout = 10 * 60 * 1000;
const rows = [];
for (const n of sizes) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 }, deviceScaleFactor: 2, acceptDownloads: true });
  const page = await context.newPage();
  const session = await context.newCDPSession(page);
  await session.send('Performance.enable');
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('crash', () => errors.push('the page crashed'));
  page.setDefaultTimeout(timeout);
  await page.addInitScript(keepMemoryAndLongTasks);
  await page.goto(url);
  await waitForFirstFrame(page);
  await storeSeed(page, n);
  await page.reload();
  await page.waitForFunction(markerShown, null, { timeout, polling: 100 });
  await page.waitForTimeout(1000);
  const before = await memory(page, session);

  // The notice's text while the export runs, looked at every frame.
  await page.evaluate(() => {
    window.__progress = [];
    const look = () => {
      for (const el of document.querySelectorAll('.krv-notice')) {
        if (!el.hidden && /PNG/.test(el.textContent) && !window.__progress.includes(el.textContent)) window.__progress.push(el.textContent);
      }
      if (!window.__stopLooking) requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  });
  const from = await page.evaluate(() => performance.now());
  const download = page.waitForEvent('download', { timeout });
  await page.keyboard.press('Control+Shift+P');
  const file = await download;
  const downloadedAt = await page.evaluate(() => performance.now());
  const path = join(dir, `${n}.png`);
  await file.saveAs(path);
  const png = readFileSync(path);
  rmSync(path);
  await page.waitForTimeout(1500);
  const tasks = await page.evaluate((t) => window.__longTasks.filter((e) => e.start >= t).map((e) => e.duration), from);
  const progress = await page.evaluate(() => { window.__stopLooking = true; return window.__progress; });
  const after = await memory(page, session);
  const differ = await differingPixels(page, png);
  if (differ !== 0) throw new Error(`${n} strokes: the PNG differs from the view (${differ} pixels): the figures are void`);
  if (errors.length) throw new Error(`${n} strokes: page errors: ${errors.join('; ')}`);
  rows.push({
    n, seconds: (downloadedAt - from) / 1000, longest: Math.max(0, ...tasks), longTasks: tasks.length, progress,
    before, after, bytes: png.length, sha: createHash('sha256').update(png).digest('hex').slice(0, 12),
  });
  await context.close();
}
await browser.close();
server.close();
rmSync(dir, { recursive: true, force: true });

const mb = (v) => `${(v / 2 ** 20).toFixed(0)} MB`;
console.log('\nPNG export (2560 × 1640) of drawings of short strokes, headless Chromium');
console.log('| strokes | shortcut → download | longest task (target ≤ 100 ms) | tasks over 50 ms | progress shown | renderer memory before → after (ratio, target ≤ 1.10) | JS heap | WebAssembly memory | PNG |');
console.log('|---|---|---|---|---|---|---|---|---|');
for (const r of rows) {
  console.log(`| ${r.n.toLocaleString('en')} | ${r.seconds.toFixed(2)} s | ${Math.round(r.longest)} ms | ${r.longTasks} | ${r.progress.length ? r.progress.at(-1) : 'no'} | ` +
    `${mb(r.before.rss)} → ${mb(r.after.rss)} (${(r.after.rss / r.before.rss).toFixed(2)}) | ${mb(r.before.heap)} → ${mb(r.after.heap)} | ` +
    `${mb(r.before.wasm)} → ${mb(r.after.wasm)} (${(r.after.wasm / r.before.wasm).toFixed(2)}) | ${(r.bytes / 2 ** 20).toFixed(2)} MB, sha256 ${r.sha}… |`);
}
console.log('(long tasks under 50 ms are not reported by the browser and show as 0; every PNG checked pixel for pixel against the view at the same scale)');
