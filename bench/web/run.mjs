// `make bench-web`: measures the program's frame, commit, autosave and export paths in headless Chromium
// against minimal JavaScript references doing the same canvas or storage work in the same page, and
// prints the figures. Times are medians or means of many runs; ratios compare ours with the reference.
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer } from '../../scripts/static-server.mjs';
import { launchBrowser } from '../../e2e/support/browser.mjs';

const root = new URL('../../', import.meta.url).pathname;
const dir = mkdtempSync(join(tmpdir(), 'korvel-bench-'));
copyFileSync(join(root, 'bench/web/index.html'), join(dir, 'index.html'));
for (const f of ['korvel_web_bench.js', 'korvel_web_bench.wasm']) copyFileSync(join(root, 'build-web', f), join(dir, f));

const { server, url } = await startServer(dir);
const browser = await launchBrowser();
const page = await (await browser.newContext({ viewport: { width: 1280, height: 820 }, deviceScaleFactor: 1 })).newPage();
page.on('pageerror', (e) => console.error('page error:', e.message));
page.on('console', (m) => { if (m.text().startsWith('TASKS')) console.error(m.text()); });
await page.goto(url);

const results = await page.evaluate(async () => {
  // Times every timer callback and database event handler while `counted.on` (installed before the
  // program exists, so that its own timers and handlers are among them).
  const counted = { on: false, ms: 0, tasks: 0 };
  const timedHandler = (fn) => function (...args) {
    if (!counted.on) return fn.apply(this, args);
    const t = performance.now();
    try {
      return fn.apply(this, args);
    } finally {
      counted.ms += performance.now() - t;
      counted.tasks++;
      if (window.__taskLog) window.__taskLog.push(Math.round((performance.now() - t) * 10) / 10);
    }
  };
  const originalTimeout = window.setTimeout;
  window.setTimeout = (fn, ...rest) => originalTimeout(typeof fn === 'function' ? timedHandler(fn) : fn, ...rest);
  for (const proto of [IDBRequest.prototype, IDBOpenDBRequest.prototype, IDBTransaction.prototype]) {
    for (const name of ['onsuccess', 'onerror', 'oncomplete', 'onabort', 'onupgradeneeded', 'onblocked']) {
      const d = Object.getOwnPropertyDescriptor(proto, name);
      if (!d || !d.set) continue;
      Object.defineProperty(proto, name, {
        configurable: true,
        get() { return d.get.call(this); },
        set(h) { d.set.call(this, typeof h === 'function' ? timedHandler(h) : h); },
      });
    }
  }
  const { default: create } = await import('/korvel_web_bench.js');
  const M = await create();
  const now = () => performance.now();
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const W = 1280, H = 820;
  M._bench_init(W, H, 1);
  const view = document.querySelector('canvas.krv-canvas');
  const vctx = view.getContext('2d');
  const flush = () => vctx.getImageData(0, 0, 1, 1);  // makes the canvas raster what it was told

  // Runs fn `n` times after a warm-up; returns mean own time and mean raster time in ms.
  function timed(fn, n, warm = 20) {
    for (let i = 0; i < warm; i++) { fn(i); flush(); }
    let own = 0, raster = 0;
    for (let i = 0; i < n; i++) {
      const t0 = now();
      fn(i);
      const t1 = now();
      flush();
      raster += now() - t1;
      own += t1 - t0;
    }
    return { own: own / n, raster: raster / n };
  }

  const out = {};

  // ---- commit onto an (almost) empty drawing ----
  const layerRef = document.createElement('canvas');
  layerRef.width = view.width;
  layerRef.height = view.height;
  const lctx = layerRef.getContext('2d');
  lctx.fillStyle = 'rgba(255, 255, 255, 1)';
  lctx.fillRect(0, 0, W, H);
  // Commits against the reference in alternating blocks, each block timed as a whole (the page's clock
  // is coarse), so that both meet the same state of the machine. Per commit: its own time, and the
  // next frame with its raster; per copy: the copy with its raster. Means in ms.
  function commitAgainstCopy(rounds, per) {
    let first = 0;
    const block = () => {
      let own = 0, drawing = 0;
      const t0 = now();
      for (let i = 0; i < per; i++) {
        const t = now();
        M._bench_begin_commit_stroke(first + i);  // the stroke's input and its live frame, not part of the commit
        M._bench_frame();
        flush();
        const t1 = now();
        M._bench_commit_stroke();
        const t2 = now();
        M._bench_frame();  // the frame after the commit, and the raster of both
        flush();
        M._bench_flush_layer();
        drawing += t1 - t;
        own += t2 - t1;
      }
      first += per;
      return { own, drawing, total: now() - t0 - drawing };
    };
    const copies = () => {
      const t0 = now();
      for (let i = 0; i < per; i++) {
        vctx.setTransform(1, 0, 0, 1, 0, 0);
        vctx.drawImage(layerRef, 0, 0);
        flush();
      }
      return now() - t0;
    };
    block();  // warm-up
    copies();
    let own = 0, total = 0, copy = 0, drawing = 0;
    for (let r = 0; r < rounds; r++) {
      const b = block();
      own += b.own;
      drawing += b.drawing;
      total += b.total;
      copy += copies();
    }
    const n = rounds * per;
    return { own: own / n, frameWithRaster: (total - own) / n, copy: copy / n, drawing: drawing / n };
  }
  out.commitEmpty = commitAgainstCopy(2, 20);

  // ---- commit onto a drawing of 5,000 strokes ----
  M._bench_fill_drawing(5000);
  out.commitFull = commitAgainstCopy(5, 20);

  // ---- one frame with a live 5,000-point Speed stroke ----
  M._bench_live_stroke(5000);
  const geometry = M.HEAPF64.slice(M._bench_geometry() >> 3, (M._bench_geometry() >> 3) + M._bench_geometry_length());
  // The bare loop issuing the same canvas calls as our frame: the committed layer, then every live shape.
  const referenceFrame = (g) => {
    vctx.save();
    vctx.setTransform(1, 0, 0, 1, 0, 0);
    vctx.clearRect(0, 0, view.width, view.height);
    vctx.drawImage(layerRef, 0, 0);
    vctx.restore();
    vctx.save();
    vctx.setTransform(1, 0, 0, 1, 0, 0);
    vctx.beginPath();
    for (let i = 0; i < g.length;) {
      switch (g[i]) {
        case 0: vctx.moveTo(g[i + 1], g[i + 2]); i += 3; break;
        case 1: vctx.lineTo(g[i + 1], g[i + 2]); i += 3; break;
        case 2: vctx.bezierCurveTo(g[i + 1], g[i + 2], g[i + 3], g[i + 4], g[i + 5], g[i + 6]); i += 7; break;
        case 3: vctx.closePath(); i += 1; break;
        default:
          vctx.fillStyle = 'rgba(17, 17, 17, 1)';
          vctx.fill(g[i + 1] ? 'evenodd' : 'nonzero');
          vctx.beginPath();
          i += 2;
      }
    }
    vctx.restore();
  };
  // Each frame of ours follows a new point of the pen (a frame of a stroke that did not move would have
  // nothing new to paint); the reference replays the 5,000-point outline.
  const liveFrame = () => { M._bench_live_step(); M._bench_frame(); };
  out.frame = timed(liveFrame, 200);
  out.frameReference = timed(() => referenceFrame(geometry), 200);
  out.pathCalls = geometry.length / 3;
  // The parts of our frame, measured under the same conditions (a raster after every frame): building the
  // live shapes, recording and replaying, means in ms over n frames.
  const parts = M._malloc(24);
  const frameParts = (n) => {
    const sums = [0, 0, 0];
    for (let i = 0; i < n; i++) {
      M._bench_frame_parts(1, parts);
      flush();
      for (let k = 0; k < 3; k++) sums[k] += M.HEAPF64[(parts >> 3) + k];
    }
    return sums.map((v) => v / n);
  };
  out.parts = frameParts(200);
  M._bench_end_stroke();

  // ---- one frame of a live Stamp stroke: 500 glyphs of a 200-segment icon ----
  const glyphs = M._bench_stamp_stroke(500, 200);
  if (glyphs !== 500) throw new Error(`the Stamp stroke holds ${glyphs} glyphs, not 500 of the icon: the figure is void`);
  const stampGeometry = M.HEAPF64.slice(M._bench_geometry() >> 3, (M._bench_geometry() >> 3) + M._bench_geometry_length());
  out.stamp = timed(liveFrame, 40, 5);
  out.stampReference = timed(() => referenceFrame(stampGeometry), 40, 5);
  out.stampParts = frameParts(40);
  M._bench_end_stamp_stroke();

  // ---- autosave of 5,000 shapes × 200 points ----
  const SHAPES = 5000, POINTS = 200;
  M._bench_big_drawing(SHAPES, POINTS);
  M._bench_open_db();
  while (!M._bench_db_ready()) await new Promise((r) => setTimeout(r, 10));
  // Every piece of main-thread work one save does, from the call to the end of its write: the call, each
  // later slice (a timer task) and each database answer (an event handler), summed.
  const saves = [], saveTasks = [], saveSpans = [];
  for (let i = 0; i < 9; i++) {
    counted.ms = 0;
    counted.tasks = 0;
    counted.on = true;
    const t = now();
    M._bench_save_big();
    counted.ms += now() - t;
    counted.tasks++;
    // Looked at by a timer of its own, which is not counted.
    while (!M._bench_saved()) await new Promise((r) => originalTimeout(r, 0));
    counted.on = false;
    saves.push(counted.ms);
    saveTasks.push(counted.tasks);
    saveSpans.push(now() - t);
    await new Promise((r) => setTimeout(r, 200));
  }
  out.save = median(saves);
  window.__taskLog = [];
  counted.on = true;
  M._bench_save_big();
  while (!M._bench_saved()) await new Promise((r) => setTimeout(r, 0));
  counted.on = false;
  console.log('TASKS ' + window.__taskLog.join(' '));
  out.saveTasks = median(saveTasks);
  out.saveSpan = median(saveSpans);
  // The figure counts only if what was saved reads back as the drawing that was saved; reading it is the
  // restore at start-up, timed from the request to the decoded drawing being handed over (the check of it
  // and the look for its outcome are not part of it).
  const restores = [];
  for (let i = 0; i < 3; i++) {
    const t = now();
    M._bench_restore_big();
    while (!M._bench_restored()) await new Promise((r) => setTimeout(r, 0));
    restores.push(M._bench_restored_at() - t);
    if (M._bench_restored() !== 1) throw new Error('the saved drawing did not read back equal: the autosave figure is void');
  }
  out.restore = median(restores);
  out.encode = median([M._bench_encode_big(), M._bench_encode_big(), M._bench_encode_big()]);
  out.recordBytes = M._bench_record_size();

  const shapes = [];
  const palette = ['rgba(17, 17, 17, 1)', 'rgba(214, 40, 120, 1)', 'rgba(0, 180, 200, 1)', 'rgba(240, 170, 40, 1)', 'rgba(255, 255, 255, 1)'];
  for (let i = 0; i < SHAPES; i++) {
    const p = M.HEAPF64.slice(M._bench_big_points(i) >> 3, (M._bench_big_points(i) >> 3) + 2 * POINTS);
    shapes.push(p);
  }
  const graph = {
    version: 1, width: W, height: H, background: { r: 255, g: 255, b: 255, a: 1 }, palette: [], activeInk: 0,
    shapes: shapes.map((p, i) => {
      const points = Array.from({ length: POINTS }, (_, k) => ({ x: p[2 * k], y: p[2 * k + 1] }));
      const shape = {
        id: M.UTF8ToString(M._bench_shape_id(i)),
        path: { segments: points.map((pt, k) => ({ t: k ? 'L' : 'M', p: pt })) },
        style: { mode: i % 2 ? 'fill' : 'stroke', color: { r: 17, g: 17, b: 17, a: 1 }, lineWidth: 2 + (i % 7), join: 'round', cap: 'round' },
        meta: { module: 'shapes', seq: i, t: 1765000000000 + i },
      };
      if (i % 2) shape.variableWidth = { spine: points.map((pt) => ({ x: pt.x, y: pt.y })), width: new Array(POINTS).fill(0.8 + (i % 13)) };
      return shape;
    }),
  };
  const refDb = await new Promise((resolve, reject) => {
    const open = indexedDB.open('korvel-bench-reference', 1);
    open.onupgradeneeded = () => open.result.createObjectStore('sessions');
    open.onsuccess = () => resolve(open.result);
    open.onerror = () => reject(open.error);
  });
  const puts = [];
  for (let i = 0; i < 3; i++) {
    const t = now();
    refDb.transaction('sessions', 'readwrite').objectStore('sessions').put(graph, 'current');
    puts.push(now() - t);
    await new Promise((r) => setTimeout(r, 300));
  }
  out.saveReference = median(puts);
  await new Promise((r) => setTimeout(r, 1000));  // the last put has completed
  const gets = [];
  for (let i = 0; i < 3; i++) {
    const t = now();
    await new Promise((resolve, reject) => {
      const request = refDb.transaction('sessions').objectStore('sessions').get('current');
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    gets.push(now() - t);
  }
  out.restoreReference = median(gets);

  // ---- SVG export of the same drawing ----
  const exports = [];
  for (let i = 0; i < 5; i++) {
    const t = now();
    M._bench_export_svg();
    exports.push(now() - t);
  }
  out.svg = median(exports);
  // Digests of what the program writes, to compare builds: they must not change with its speed or size.
  const digest = async (at, length) =>
    Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', M.HEAPU8.slice(at, at + length))))
      .map((b) => b.toString(16).padStart(2, '0')).join('').slice(0, 16);
  const svgLength = M._bench_export_svg();
  out.svgDigest = await digest(M._bench_svg_text(), svgLength);
  const recordLength = M._bench_record_size();
  out.recordDigest = await digest(M._bench_record_bytes(), recordLength);
  const writes = [];
  for (let r = 0; r < 5; r++) {
    const t = now();
    const lines = ['<svg xmlns="http://www.w3.org/2000/svg" width="1280" height="820" viewBox="0 0 1280 820">'];
    // The drawing's record, as ours carries it: its numbers as 8-byte doubles in base64 lines of 76.
    const numbers = new Float64Array(SHAPES * POINTS * 2);
    for (let i = 0; i < SHAPES; i++) numbers.set(shapes[i], i * POINTS * 2);
    const bytes = new Uint8Array(numbers.buffer);
    lines.push('<metadata><korvel:drawing xmlns:korvel="https://korvel.app/ns/drawing" format="1">');
    for (let at = 0; at < bytes.length; at += 57) {
      lines.push(btoa(String.fromCharCode.apply(null, bytes.subarray(at, at + 57))));
    }
    lines.push('</korvel:drawing></metadata>');
    lines.push('<rect width="100%" height="100%" fill="rgba(255, 255, 255, 1)"/>');
    for (let i = 0; i < SHAPES; i++) {
      const p = shapes[i];
      let d = 'M' + p[0].toFixed(2) + ' ' + p[1].toFixed(2);
      for (let k = 1; k < POINTS; k++) d += ' L' + p[2 * k].toFixed(2) + ' ' + p[2 * k + 1].toFixed(2);
      lines.push('<path d="' + d + '" fill="none" stroke="' + palette[i % 5] + '" stroke-width="' + (2 + (i % 7))
        + '" stroke-linejoin="round" stroke-linecap="round"/>');
    }
    lines.push('</svg>');
    const text = lines.join('\n');
    writes.push(now() - t);
    if (text.length < 10) throw new Error('unreachable');
  }
  out.svgReference = median(writes);
  return out;
});

await browser.close();
server.close();
rmSync(dir, { recursive: true, force: true });

const ms = (v) => `${v.toFixed(3)} ms`;
const r = results;
console.log('In-browser benchmarks (headless Chromium, 1280 × 820 view, pixel ratio 1)');
console.log('');
console.log(`Live 5,000-point Speed stroke, one frame (${Math.round(r.pathCalls)} path calls):`);
console.log(`  ours:      ${ms(r.frame.own)} own + ${ms(r.frame.raster)} raster`);
console.log(`  reference: ${ms(r.frameReference.own)} own + ${ms(r.frameReference.raster)} raster (JS loop over a prebuilt typed array)`);
console.log(`  ratio (own time): ${(r.frame.own / r.frameReference.own).toFixed(2)}   target <= 1.25`);
console.log(`  our own time in parts: ${ms(r.parts[0])} building the outline, ${ms(r.parts[1])} recording, ${ms(r.parts[2])} replaying`);
console.log('');
console.log('Live Stamp stroke, one frame (500 glyphs of a 200-segment icon):');
console.log(`  ours:      ${ms(r.stamp.own)} own + ${ms(r.stamp.raster)} raster`);
console.log(`  reference: ${ms(r.stampReference.own)} own + ${ms(r.stampReference.raster)} raster (JS loop over the same glyphs, prebuilt)`);
console.log(`  ratio (own time): ${(r.stamp.own / r.stampReference.own).toFixed(2)}   target <= 1.25`);
console.log(`  our own time in parts: ${ms(r.stampParts[0])} placing the glyphs, ${ms(r.stampParts[1])} recording, ${ms(r.stampParts[2])} replaying`);
console.log('');
console.log('Commit of a new stroke:');
console.log(`  onto 5,000 strokes: ${ms(r.commitFull.own)} own; next frame with raster ${ms(r.commitFull.frameWithRaster)}`);
console.log(`  onto an empty drawing: ${ms(r.commitEmpty.own)} own; next frame with raster ${ms(r.commitEmpty.frameWithRaster)}`);
console.log(`  reference, one copy of the layer onto the view with its raster: ${ms(r.commitFull.copy)} (timed in blocks alternating with the commits)`);
console.log(`  ratio (own + raster, commit onto 5,000 / one copy): ${((r.commitFull.own + r.commitFull.frameWithRaster) / r.commitFull.copy).toFixed(2)}   target <= 1.25`);
console.log(`  growth with the drawing (5,000 strokes / empty): ${(r.commitFull.own / r.commitEmpty.own).toFixed(2)}`);
console.log(`  before it, the stroke's 40 points and one live frame with raster (the frame keeps a copy of the layer for the commit's undo): ${ms(r.commitFull.drawing)}`);
console.log('');
console.log('Autosave of 5,000 shapes × 200 points (main-thread time of one save):');
console.log(`  ours:      ${ms(r.save)} in ${r.saveTasks} tasks over ${ms(r.saveSpan)} (every piece counted: the call, each slice, the put, the journal and each database answer; ${ms(r.encode)} to build the ${(r.recordBytes / 1e6).toFixed(1)} MB record at once)`);
console.log(`  reference: ${ms(r.saveReference)} (the same drawing put as a plain object graph)`);
console.log(`  ratio: ${(r.save / r.saveReference).toFixed(3)}   target <= 0.1`);
console.log('');
console.log('Restore of the same drawing (request to decoded drawing; it read back equal to what was saved):');
console.log(`  ours:      ${ms(r.restore)}`);
console.log(`  reference: ${ms(r.restoreReference)} (reading the plain object graph back)`);
console.log(`  ratio: ${(r.restore / r.restoreReference).toFixed(3)}   target <= 0.1`);
console.log('');
console.log('SVG export of the same drawing:');
console.log(`  ours:      ${ms(r.svg)}`);
console.log(`  reference: ${ms(r.svgReference)} (JavaScript writer with toFixed(2), the numbers' record by btoa)`);
console.log(`  speed-up: ${(r.svgReference / r.svg).toFixed(2)}x   target >= 3`);
console.log(`  what was written, SHA-256: SVG ${r.svgDigest}, the drawing's record ${r.recordDigest}`);
