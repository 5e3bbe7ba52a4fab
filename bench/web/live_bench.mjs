// `make bench-web`, live drawing: the kaleidoscope benchmark (bench/web/live_page.mjs) in headless
// Chromium, and in WebKitGTK as the desktop program runs its page when the desktop build and an X server
// (Xvfb) are at hand.
import { copyFileSync, existsSync, mkdtempSync, rmSync } from 'node:fs';
import { spawn, spawnSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer } from '../../scripts/static-server.mjs';
import { launchBrowser } from '../../e2e/support/browser.mjs';

const root = new URL('../../', import.meta.url).pathname;
const dir = mkdtempSync(join(tmpdir(), 'korvel-live-bench-'));
copyFileSync(join(root, 'bench/web/index.html'), join(dir, 'index.html'));
copyFileSync(join(root, 'bench/web/live_page.mjs'), join(dir, 'live_page.mjs'));
for (const f of ['korvel_web_bench.js', 'korvel_web_bench.wasm']) copyFileSync(join(root, 'build-web', f), join(dir, f));
const { server, url } = await startServer(dir);

const ms = (v) => `${v.toFixed(2)} ms`;
function report(engine, { rows, ratios, ratio }) {
  console.log(`Kaleidoscope (Shapes, Repeat 16, Mirror both: 64 copies), one frame as the stroke grows, ${engine}`);
  console.log(`  (medians over 5 blocks of 8 frames, then over ${ratios.length} strokes):`);
  for (const r of rows) {
    console.log(`  ${String(r.n).padStart(5)} points (${r.segments} live segments): ${ms(r.total)} (own ${ms(r.own)},`
      + ` raster ${ms(r.raster)}); deciding what to repaint ${ms(r.plan)} of the own time`);
  }
  console.log(`  ratio (4,000-point frame / 500-point frame of the same stroke): ${ratio.toFixed(2)}`
    + ` (strokes: ${ratios.map((v) => v.toFixed(2)).join(', ')})   target <= 1.25`);
}

try {
  const browser = await launchBrowser();
  const page = await (await browser.newContext({ viewport: { width: 1280, height: 820 }, deviceScaleFactor: 1 })).newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  await page.goto(url);
  report('headless Chromium', await page.evaluate(async () => (await import('/live_page.mjs')).runLiveBench()));
  await browser.close();

  const runner = join(root, 'build-shell/shell/korvel_page_runner');
  if (!existsSync(runner) || spawnSync('which', ['Xvfb']).status !== 0) {
    console.log('WebKitGTK: skipped (needs `make shell` and Xvfb)');
  } else {
    const display = `:${90 + Math.floor(Math.random() * 9)}`;
    const xvfb = spawn('Xvfb', [display, '-screen', '0', '1400x900x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
    await new Promise((r) => setTimeout(r, 800));
    try {
      // Run without blocking: the page's files are served from this process.
      const run = await new Promise((resolve) => {
        const child = spawn(runner, [url, 'return JSON.stringify(await (await import("/live_page.mjs")).runLiveBench());'],
          { env: { ...process.env, DISPLAY: display } });
        let stdout = '', stderr = '';
        child.stdout.on('data', (d) => { stdout += d; });
        child.stderr.on('data', (d) => { stderr += d; });
        const timer = setTimeout(() => child.kill('SIGTERM'), 300000);
        child.on('close', (status, signal) => { clearTimeout(timer); resolve({ status, signal, stdout, stderr }); });
      });
      if (run.status !== 0) throw new Error(`the WebKitGTK run failed (${run.status ?? run.signal}): ${run.stderr}`);
      report('WebKitGTK (the desktop program\'s engine, under Xvfb)', JSON.parse(run.stdout));
    } finally {
      xvfb.kill('SIGTERM');
    }
  }
} finally {
  server.close();
  rmSync(dir, { recursive: true, force: true });
}
