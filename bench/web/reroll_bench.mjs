// `make bench-web`, re-roll: a stroke of 2,000 samples through Random, Mirror "both" and Repeat 8 (32
// copies) is drawn again with a new seed. A re-roll must take no longer than one frame of that stroke at its
// end, so that pressing R never holds the page up longer than drawing does. The key press replays the
// stroke and swaps the rolls; the store hears of it, and the committed layer is repainted where the rolls
// are, with the next frame. The re-roll is counted alone and with the frame after it and the raster of
// both; the frame, with its raster.
// Means over 20 re-rolls and 40 frames; each re-roll is checked to have put 32 new shapes in place.
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer } from '../../scripts/static-server.mjs';
import { launchBrowser } from '../../e2e/support/browser.mjs';

const root = new URL('../../', import.meta.url).pathname;
const dir = mkdtempSync(join(tmpdir(), 'korvel-reroll-bench-'));
copyFileSync(join(root, 'bench/web/index.html'), join(dir, 'index.html'));
for (const f of ['korvel_web_bench.js', 'korvel_web_bench.wasm']) copyFileSync(join(root, 'build-web', f), join(dir, f));
const { server, url } = await startServer(dir);

try {
  const browser = await launchBrowser();
  const page = await (await browser.newContext({ viewport: { width: 1280, height: 820 }, deviceScaleFactor: 1 })).newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  await page.goto(url);
  const r = await page.evaluate(async () => {
    const { default: create } = await import('/korvel_web_bench.js');
    const M = await create();
    const now = () => performance.now();
    M._bench_init(1280, 820, 1);
    const vctx = document.querySelector('canvas.krv-canvas').getContext('2d');
    const flush = () => vctx.getImageData(0, 0, 1, 1);  // makes the canvas raster what it was told

    const N = 2000, FRAMES = 40, ROLLS = 20;
    M._bench_reroll_begin();
    // The pen moves at 250 Hz against 60 frames a second: four samples a frame.
    let samples = 1;
    for (; samples < N - 4 * FRAMES; samples += 4) {
      M._bench_reroll_extend(samples + 4);
      M._bench_frame();
    }
    flush();
    let frameOwn = 0, frameRaster = 0;
    for (let i = 0; i < FRAMES; i++) {
      samples += 4;
      M._bench_reroll_extend(Math.min(samples, N - 1));  // the pen's lift is the last sample
      const t0 = now();
      M._bench_frame();
      const t1 = now();
      flush();
      frameRaster += now() - t1;
      frameOwn += t1 - t0;
    }
    const c0 = now();
    const committed = M._bench_reroll_end();
    const c1 = now();
    M._bench_frame();
    flush();
    M._bench_flush_layer();
    const commitOwn = c1 - c0, commitTotal = now() - c0;
    const kept = M._bench_reroll_samples();

    let replay = 0, replayed = 0;
    for (let i = 0; i < ROLLS; i++) {
      const t0 = now();
      replayed += M._bench_reroll_replay(1000 + i);
      replay += now() - t0;
    }

    let rollOwn = 0, rollTotal = 0, wrong = 0;
    for (let i = 0; i < ROLLS; i++) {
      M._bench_reroll_keep();
      const t0 = now();
      const acted = M._bench_reroll();
      const t1 = now();
      M._bench_frame();
      flush();
      M._bench_flush_layer();
      const t2 = now();
      if (!acted || !M._bench_reroll_check()) wrong++;
      rollOwn += t1 - t0;
      rollTotal += t2 - t0;
    }
    // Undoing a roll is the re-roll without its replay: the swap and the store told (the layer is repainted
    // by the next frame).
    let undo = 0;
    for (let i = 0; i < ROLLS; i++) {
      const t0 = now();
      M._bench_reroll_undo();
      undo += now() - t0;
      M._bench_frame();
      flush();
      M._bench_flush_layer();
    }
    M._bench_reroll_finish();
    return {
      committed, kept, wrong, replayed, replay: replay / ROLLS, undo: undo / ROLLS, commitOwn, commitTotal,
      frame: (frameOwn + frameRaster) / FRAMES, frameOwn: frameOwn / FRAMES,
      roll: rollTotal / ROLLS, rollOwn: rollOwn / ROLLS,
    };
  });
  await browser.close();
  if (r.committed !== 32) throw new Error(`the stroke committed ${r.committed} shapes, not 32: the figures are void`);
  if (r.kept !== 2000) throw new Error(`the stroke was kept with ${r.kept} samples, not 2,000: the figures are void`);
  if (r.replayed !== 32 * 20) throw new Error('a replay did not make 32 shapes: the figures are void');
  if (r.wrong) throw new Error(`${r.wrong} re-rolls did not put 32 new shapes in place: the figures are void`);
  const ms = (v) => `${v.toFixed(2)} ms`;
  console.log('Re-roll of a 2,000-sample stroke (Shapes, Random, Mirror both, Repeat 8: 32 copies), headless Chromium:');
  console.log(`  one frame at the stroke's end: ${ms(r.frame)} (${ms(r.frameOwn)} own)`);
  console.log(`  one re-roll with the frame after it: ${ms(r.roll)} (the re-roll itself ${ms(r.rollOwn)})`);
  console.log(`  the replay alone (the stroke's input through the modules, nothing shown): ${ms(r.replay)}`);
  console.log(`  undoing a roll (the swap and the store told; the layer is repainted by the next frame): ${ms(r.undo)}`);
  console.log(`  the pen's lift that committed the stroke, with the frame after it: ${ms(r.commitTotal)} (${ms(r.commitOwn)} own)`);
  console.log(`  ratio (re-roll's own time / frame): ${(r.rollOwn / r.frame).toFixed(2)}   target <= 1`);
  console.log(`  ratio (replay / frame): ${(r.replay / r.frame).toFixed(2)}`);
  console.log(`  ratio (re-roll with the frame after it / the lift with the frame after it): ${(r.roll / r.commitTotal).toFixed(2)}`);
} finally {
  server.close();
  rmSync(dir, { recursive: true, force: true });
}
