// `make bench-web`, re-roll: a stroke of 2,000 samples through Random, Mirror "both" and Repeat 8 (32
// copies) is drawn again with a new seed. A re-roll must take no longer than one frame of that stroke at its
// end, so that pressing R never holds the page up longer than drawing does. The key press replays the
// stroke, swaps the rolls and tells the store (which journals the change at once, as the page's does once
// it has read the stored drawing); the committed layer is then repainted where the rolls are, a slice a
// frame. Each frame after a press is timed until the layer is up to date, with the raster of the view and
// the layer; so is each frame at the stroke's end, the reference.
// Medians over the runs, and the longest of the frames after the presses. Each re-roll is checked to have
// put 32 new shapes in place, and the drawing after the re-rolls and after the undos to export as SVG and
// show, pixel for pixel, what a reload of it does.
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
    const until = async (done) => {
      for (let i = 0; !done(); i++) {
        if (i > 2000) throw new Error('the page never settled');
        await new Promise((r) => setTimeout(r, 5));
      }
    };
    const median = (v) => {
      const s = [...v].sort((a, b) => a - b);
      return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
    };
    M._bench_init(1280, 820, 1);
    M._bench_open_db();
    await until(() => M._bench_db_ready());
    // As a page opens: the stored drawing (none) is read, and from then on every change is journaled.
    M._bench_restore_drawing();
    await until(() => M._bench_restored());
    const vctx = document.querySelector('canvas.krv-canvas').getContext('2d');
    const flush = () => vctx.getImageData(0, 0, 1, 1);  // makes the canvas raster what it was told

    const N = 2000, FRAMES = 40, ROLLS = 15;
    M._bench_reroll_begin();
    // The pen moves at 250 Hz against 60 frames a second: four samples a frame.
    let samples = 1;
    for (; samples < N - 4 * FRAMES; samples += 4) {
      M._bench_reroll_extend(samples + 4);
      M._bench_frame();
    }
    flush();
    const frames = [];
    for (let i = 0; i < FRAMES; i++) {
      samples += 4;
      M._bench_reroll_extend(Math.min(samples, N - 1));  // the pen's lift is the last sample
      const t0 = now();
      M._bench_frame();
      flush();
      frames.push(now() - t0);
    }
    const c0 = now();
    const committed = M._bench_reroll_end();
    const commitOwn = now() - c0;
    const kept = M._bench_reroll_samples();

    // Frames until the layer is up to date, each with the raster of the view and the layer.
    const framesAfter = () => {
      const times = [];
      do {
        const t0 = now();
        M._bench_frame();
        flush();
        M._bench_flush_layer();
        times.push(now() - t0);
        if (times.length > 500) throw new Error('the layer never caught up');
      } while (M._bench_layer_behind());
      return times;
    };
    // The autosave after each change, as its timer writes it before the next press of a hand.
    const saved = async () => {
      M._bench_flush_save();
      await until(() => M._bench_saved());
    };
    const reloadSame = async () => {
      M._bench_frame();  // the view shows the layer alone
      M._bench_reload();
      await until(() => M._bench_restored());
      return { svg: M._bench_reload_same() === 1, pixels: M._bench_reload_pixels_differ() };
    };
    const commitFrames = framesAfter();
    await saved();

    const replay = [];
    let replayed = 0;
    for (let i = 0; i < ROLLS; i++) {
      const t0 = now();
      replayed += M._bench_reroll_replay(1000 + i);
      replay.push(now() - t0);
    }

    const press = [], after = [], afterCount = [], afterTotal = [];
    let wrong = 0;
    for (let i = 0; i < ROLLS; i++) {
      M._bench_reroll_keep();
      const t0 = now();
      const acted = M._bench_reroll();
      press.push(now() - t0);
      const times = framesAfter();
      if (!acted || !M._bench_reroll_check()) wrong++;
      after.push(...times);
      afterCount.push(times.length);
      afterTotal.push(times.reduce((a, b) => a + b, 0));
      await saved();
    }
    // The affects off, so that the view shows no guides over the layer.
    M._bench_reroll_finish();
    const rolled = await reloadSame();
    // Undoing a roll is the re-roll without its replay: the swap and the store told.
    const undo = [], undoAfter = [];
    for (let i = 0; i < ROLLS; i++) {
      const t0 = now();
      M._bench_reroll_undo();
      undo.push(now() - t0);
      undoAfter.push(...framesAfter());
      await saved();
    }
    const undone = await reloadSame();
    return {
      committed, kept, wrong, replayed, rolled, undone, commitOwn,
      commitFrames: commitFrames.reduce((a, b) => a + b, 0),
      frame: median(frames), frameLongest: Math.max(...frames),
      press: median(press), pressLongest: Math.max(...press),
      replay: median(replay), undo: median(undo),
      after: median(after), afterLongest: Math.max(...after), afterCount: median(afterCount),
      afterTotal: median(afterTotal), undoAfterLongest: Math.max(...undoAfter),
    };
  });
  await browser.close();
  if (r.committed !== 32) throw new Error(`the stroke committed ${r.committed} shapes, not 32: the figures are void`);
  if (r.kept !== 2000) throw new Error(`the stroke was kept with ${r.kept} samples, not 2,000: the figures are void`);
  if (r.replayed !== 32 * 15) throw new Error('a replay did not make 32 shapes: the figures are void');
  if (r.wrong) throw new Error(`${r.wrong} re-rolls did not put 32 new shapes in place: the figures are void`);
  for (const [when, c] of [['after the re-rolls', r.rolled], ['after their undos', r.undone]]) {
    if (!c.svg) throw new Error(`${when}, the SVG export differs from a reload's: the figures are void`);
    if (c.pixels !== 0) throw new Error(`${when}, the view differs from a reload in ${c.pixels} pixels: the figures are void`);
  }
  const ms = (v) => `${v.toFixed(2)} ms`;
  console.log('Re-roll of a 2,000-sample stroke (Shapes, Random, Mirror both, Repeat 8: 32 copies), headless Chromium:');
  console.log(`  one frame at the stroke's end, with its raster: ${ms(r.frame)} median, ${ms(r.frameLongest)} longest`);
  console.log(`  the re-roll's key press (replay, swap, the store told and journaled): ${ms(r.press)} median, ${ms(r.pressLongest)} longest`);
  console.log(`  the replay alone (the stroke's input through the modules, nothing shown): ${ms(r.replay)}`);
  console.log(`  undoing a roll (the swap and the store told): ${ms(r.undo)}`);
  console.log(`  the frames after a re-roll until the layer shows it: ${r.afterCount} frames, ${ms(r.after)} median, ` +
    `${ms(r.afterLongest)} longest, ${ms(r.afterTotal)} in all (after an undo: ${ms(r.undoAfterLongest)} longest)`);
  console.log(`  the pen's lift that committed the stroke: ${ms(r.commitOwn)}, and its frames ${ms(r.commitFrames)}`);
  console.log('  checked: the SVG export and the view after the re-rolls and after their undos are a reload\'s');
  console.log(`  ratio (re-roll's key press / frame, medians): ${(r.press / r.frame).toFixed(2)}   target <= 1`);
  console.log(`  ratio (replay / frame): ${(r.replay / r.frame).toFixed(2)}`);
  console.log(`  ratio (longest frame after a re-roll / frame): ${(r.afterLongest / r.frame).toFixed(2)}`);
} finally {
  server.close();
  rmSync(dir, { recursive: true, force: true });
}
