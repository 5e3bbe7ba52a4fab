// The re-roll benchmark's part inside the page (bench/web/reroll_bench.mjs runs it in Chromium and in
// WebKitGTK through the desktop build's page runner): the figures, and what they were checked against.
export async function rerollRun() {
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
}
