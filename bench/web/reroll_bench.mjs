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
import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startServer } from '../../scripts/static-server.mjs';
import { launchBrowser } from '../../e2e/support/browser.mjs';

const root = new URL('../../', import.meta.url).pathname;
const dir = mkdtempSync(join(tmpdir(), 'korvel-reroll-bench-'));
copyFileSync(join(root, 'bench/web/index.html'), join(dir, 'index.html'));
copyFileSync(join(root, 'bench/web/reroll_page.mjs'), join(dir, 'reroll_page.mjs'));
for (const f of ['korvel_web_bench.js', 'korvel_web_bench.wasm']) copyFileSync(join(root, 'build-web', f), join(dir, f));
const { server, url } = await startServer(dir);

// Checks what was timed and prints the figures; throws when the figures are void.
function report(engine, r) {
  if (r.committed !== 32) throw new Error(`the stroke committed ${r.committed} shapes, not 32: the figures are void`);
  if (r.kept !== 2000) throw new Error(`the stroke was kept with ${r.kept} samples, not 2,000: the figures are void`);
  if (r.replayed !== 32 * 15) throw new Error('a replay did not make 32 shapes: the figures are void');
  if (r.wrong) throw new Error(`${r.wrong} re-rolls did not put 32 new shapes in place: the figures are void`);
  for (const [when, c] of [['after the re-rolls', r.rolled], ['after their undos', r.undone]]) {
    if (!c.svg) throw new Error(`${when}, the SVG export differs from a reload's: the figures are void`);
    if (c.pixels !== 0) throw new Error(`${when}, the view differs from a reload in ${c.pixels} pixels: the figures are void`);
  }
  const ms = (v) => `${v.toFixed(2)} ms`;
  console.log(`Re-roll of a 2,000-sample stroke (Shapes, Random, Mirror both, Repeat 8: 32 copies), ${engine}:`);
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
}

// The same in WebKitGTK under Xvfb, through the desktop build's page runner.
async function webkit() {
  const runner = join(root, 'build-shell/shell/korvel_page_runner');
  if (!existsSync(runner) || spawnSync('which', ['Xvfb']).status !== 0) {
    console.log('WebKitGTK: skipped (needs `make shell` and Xvfb)');
    return;
  }
  const display = `:${80 + Math.floor(Math.random() * 9)}`;
  const xvfb = spawn('Xvfb', [display, '-screen', '0', '1400x900x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  await sleep(800);
  try {
    const run = await new Promise((resolve) => {
      const child = spawn(runner, [`${url}/index.html`,
        'return JSON.stringify(await (await import("/reroll_page.mjs")).rerollRun());'],
      { env: { ...process.env, DISPLAY: display, XDG_DATA_HOME: join(dir, 'webkit-data') } });
      let stdout = '', stderr = '';
      child.stdout.on('data', (d) => { stdout += d; });
      child.stderr.on('data', (d) => { stderr += d; });
      const timer = setTimeout(() => child.kill('SIGTERM'), 240000);
      child.on('close', (status, signal) => { clearTimeout(timer); resolve({ status, signal, stdout, stderr }); });
    });
    if (run.status !== 0) throw new Error(`the WebKitGTK run failed (${run.status ?? run.signal}): ${run.stderr.trim().split('\n').at(-1)}`);
    report('WebKitGTK (the desktop program\'s engine, under Xvfb)', JSON.parse(run.stdout));
  } finally {
    xvfb.kill('SIGTERM');
  }
}

try {
  const browser = await launchBrowser();
  const page = await (await browser.newContext({ viewport: { width: 1280, height: 820 }, deviceScaleFactor: 1 })).newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  await page.goto(url);
  const r = await page.evaluate(async () => (await import('/reroll_page.mjs')).rerollRun());
  await browser.close();
  report('headless Chromium', r);
  if (!process.env.KORVEL_REROLL_SKIP_WEBKIT) await webkit();
} finally {
  server.close();
  rmSync(dir, { recursive: true, force: true });
}
