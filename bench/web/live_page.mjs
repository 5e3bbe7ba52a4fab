// The kaleidoscope benchmark as the page runs it, in whichever browser engine loads it (headless Chromium,
// or WebKitGTK as the desktop program uses it): Shapes under Repeat 16 and Mirror "both", 64 copies of one
// stroke, measured as the stroke grows. The pen moves at 250 Hz against 60 frames a second, so every
// frame adds four points. Each figure is the mean over 40 frames (after 10 not counted) of the frame's
// own time and the raster it causes.
export async function runLiveBench() {
  const { default: create } = await import('/korvel_web_bench.js');
  const M = await create();
  const now = () => performance.now();
  M._bench_init(1280, 820, 1);
  const vctx = document.querySelector('canvas.krv-canvas').getContext('2d');
  const flush = () => vctx.getImageData(0, 0, 1, 1);  // makes the canvas raster what it was told

  const rows = [];
  M._bench_kaleido_begin();
  let points = 1;
  const frame = () => {
    M._bench_kaleido_extend(points += 4);
    M._bench_frame();
    flush();
  };
  for (let i = 0; i < 60; i++) frame();  // the page warms up on a short stroke first
  for (const n of [500, 1000, 2000, 4000]) {
    points = n;
    if (M._bench_kaleido_extend(points) < 0) throw new Error('the kaleidoscope does not show 64 copies: the figures are void');
    for (let i = 0; i < 10; i++) frame();
    let own = 0, raster = 0, segments = 0, plan = 0;
    const frames = 40;
    for (let i = 0; i < frames; i++) {
      segments = M._bench_kaleido_extend(points += 4);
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
}
