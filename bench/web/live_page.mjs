// The kaleidoscope benchmark as the page runs it, in whichever browser engine loads it (headless Chromium,
// or WebKitGTK as the desktop program uses it): Shapes under Repeat 16 and Mirror "both", 64 copies of one
// stroke, measured as the stroke grows. The pen moves at 250 Hz against 60 frames a second, so every
// frame adds four points. Each figure is the median over 5 blocks of 8 frames (after 10 not counted) of the
// frame's own time and the raster it causes: a frame of a few milliseconds on a shared machine is often
// held up by something else, and a median leaves those blocks out where a mean takes them in.
// The stroke is drawn `repeats` times; each stroke's ratio (its 4,000-point frame over its own 500-point
// frame, both measured in the same stroke a few seconds apart) is one sample, and the median of those is
// the figure, so that a machine that is busy for part of the run moves it less.
export async function runLiveBench({ repeats = 5 } = {}) {
  const { default: create } = await import('/korvel_web_bench.js');
  const M = await create();
  const now = () => performance.now();
  M._bench_init(1280, 820, 1);
  const vctx = document.querySelector('canvas.krv-canvas').getContext('2d');
  const flush = () => vctx.getImageData(0, 0, 1, 1);  // makes the canvas raster what it was told
  const median = (v) => {
    const s = [...v].sort((a, b) => a - b);
    return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
  };

  const strokes = [];
  for (let r = 0; r < repeats; r++) {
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
      // Timed in blocks of 8 frames (each 4 points on): one engine's clock counts whole milliseconds only.
      const own = [], raster = [], total = [];
      for (let b = 0; b < 5; b++) {
        let o = 0, ra = 0;
        for (let i = 0; i < 8; i++) {
          M._bench_kaleido_move(points += 4);
          const t0 = now();
          M._bench_frame();
          const t1 = now();
          flush();
          o += t1 - t0;
          ra += now() - t1;
        }
        own.push(o / 8);
        raster.push(ra / 8);
        total.push((o + ra) / 8);
      }
      const segments = M._bench_kaleido_extend(points);
      const plan = [M._bench_kaleido_plan_ms()];
      rows.push({ n, total: median(total), own: median(own), raster: median(raster), plan: median(plan), segments });
    }
    const committed = M._bench_kaleido_end();
    if (committed !== 64) throw new Error(`the stroke committed ${committed} shapes, not 64: the figures are void`);
    strokes.push(rows);
  }
  // Each row over the strokes, by median; and each stroke's own ratio.
  const rows = strokes[0].map((row, k) => ({
    n: row.n,
    segments: row.segments,
    total: median(strokes.map((s) => s[k].total)),
    own: median(strokes.map((s) => s[k].own)),
    raster: median(strokes.map((s) => s[k].raster)),
    plan: median(strokes.map((s) => s[k].plan)),
  }));
  const ratios = strokes.map((s) => s.at(-1).total / s[0].total);
  return { rows, ratios, ratio: median(ratios) };
}
