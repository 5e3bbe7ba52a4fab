// `make bench-web`, live drawing: frames of the kaleidoscope (Shapes under Repeat 16 and Mirror "both",
// 64 copies of one stroke) as the stroke grows, in headless Chromium. The pen moves at 250 Hz against
// 60 frames a second, so every frame adds four points. Each figure is the mean over 40 frames (after 10 not counted) of the
// frame's own time and the raster it causes.
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer } from '../../scripts/static-server.mjs';
import { launchBrowser } from '../../e2e/support/browser.mjs';

const root = new URL('../../', import.meta.url).pathname;
const dir = mkdtempSync(join(tmpdir(), 'korvel-live-bench-'));
copyFileSync(join(root, 'bench/web/index.html'), join(dir, 'index.html'));
for (const f of ['korvel_web_bench.js', 'korvel_web_bench.wasm']) copyFileSync(join(root, 'build-web', f), join(dir, f));

const { server, url } = await startServer(dir);
const browser = await launchBrowser();
const page = await (await browser.newContext({ viewport: { width: 1280, height: 820 }, deviceScaleFactor: 1 })).newPage();
page.on('pageerror', (e) => console.error('page error:', e.message));
await page.goto(url);

const results = await page.evaluate(async () => {
  const { default: create } = await import('/korvel_web_bench.js');
  const M = await create();
  const now = () => performance.now();
  M._bench_init(1280, 820, 1);
  const vctx = document.querySelector('canvas.krv-canvas').getContext('2d');
  const flush = () => vctx.getImageData(0, 0, 1, 1);

  const sizes = [500, 1000, 2000, 4000];
  const rows = [];
  M._bench_kaleido_begin();
  let points = 1;
  for (let i = 0; i < 60; i++) {  // the page warms up on a short stroke first
    M._bench_kaleido_extend(points += 4);
    M._bench_frame();
    flush();
  }
  for (const n of sizes) {
    points = n;
    if (M._bench_kaleido_extend(points) < 0) throw new Error('the kaleidoscope does not show 64 copies: the figures are void');
    for (let i = 0; i < 10; i++) {  // warm-up, not counted
      M._bench_kaleido_extend(points += 4);
      M._bench_frame();
      flush();
    }
    let own = 0, raster = 0, segments = 0, plan = 0;
    const frames = 40;
    for (let i = 0; i < frames; i++) {
      points += 4;
      segments = M._bench_kaleido_extend(points);
      plan += M._bench_kaleido_plan_ms();
      const t0 = now();
      M._bench_frame();
      const t1 = now();
      flush();
      raster += now() - t1;
      own += t1 - t0;
    }
    rows.push({ n, own: own / frames, raster: raster / frames, plan: plan / frames, segments });
  }
  const committed = M._bench_kaleido_end();
  if (committed !== 64) throw new Error(`the stroke committed ${committed} shapes, not 64: the figures are void`);
  return { rows };
});

await browser.close();
server.close();
rmSync(dir, { recursive: true, force: true });

const ms = (v) => `${v.toFixed(2)} ms`;
console.log('Kaleidoscope (Shapes, Repeat 16, Mirror both: 64 copies), one frame as the stroke grows:');
for (const r of results.rows) {
  console.log(`  ${String(r.n).padStart(5)} points (${r.segments} live segments): ${ms(r.own + r.raster)} = ${ms(r.own)} own + ${ms(r.raster)} raster; deciding what to repaint ${ms(r.plan)} of the own time`);
}
const first = results.rows[0], last = results.rows.at(-1);
console.log(`  ratio (4,000-point frame / 500-point frame): ${((last.own + last.raster) / (first.own + first.raster)).toFixed(2)}   target <= 1.5`);
