// `make bench-web`, third part: one update of the microphone analysis (volume and pitch of a 2,048-sample
// block) against the npm packages pitchy (autocorrelation through an FFT) and pitchfinder's ACF2+ (the
// same plain autocorrelation) on the same blocks in the same page. Every detector must find the pitch of
// each test block, so a fast wrong answer fails the run.
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer } from '../../scripts/static-server.mjs';
import { launchBrowser } from '../../e2e/support/browser.mjs';

const root = new URL('../../', import.meta.url).pathname;
const modules = join(root, 'node_modules');
const dir = mkdtempSync(join(tmpdir(), 'korvel-audio-bench-'));
copyFileSync(join(root, 'bench/web/index.html'), join(dir, 'index.html'));
for (const f of ['korvel_web_bench.js', 'korvel_web_bench.wasm']) copyFileSync(join(root, 'build-web', f), join(dir, f));

// Both packages as page modules: fft.js and ACF2+ are CommonJS, wrapped; pitchy imports fft.js by name.
const wrap = (file) => `(function () { const module = { exports: {} }; const exports = module.exports;\n${readFileSync(file, 'utf8')}\nreturn module.exports; })()`;
writeFileSync(join(dir, 'fft.mjs'), `export default ${wrap(join(modules, 'fft.js/lib/fft.js'))};\n`);
writeFileSync(join(dir, 'pitchy.mjs'), readFileSync(join(modules, 'pitchy/index.js'), 'utf8').replace(/from\s+["']fft\.js["']/, 'from "./fft.mjs"'));
writeFileSync(join(dir, 'acf2plus.mjs'), `export default ${wrap(join(modules, 'pitchfinder/lib/detectors/acf2plus.js'))}.ACF2PLUS;\n`);

const { server, url } = await startServer(dir);
const browser = await launchBrowser();
const page = await browser.newPage();
page.on('pageerror', (e) => console.error('page error:', e.message));
await page.goto(url);

const results = await page.evaluate(async () => {
  const { default: create } = await import('/korvel_web_bench.js');
  const { PitchDetector } = await import('/pitchy.mjs');
  const { default: ACF2PLUS } = await import('/acf2plus.mjs');
  const M = await create();
  const N = 2048;
  const now = () => performance.now();
  // A sung-like note: the fundamental and two weaker overtones; and a plain tone.
  const blocks = [
    { what: '440 Hz tone at 48 kHz', hz: 440, rate: 48000, harmonics: [1] },
    { what: '196 Hz voice-like note at 44.1 kHz', hz: 196, rate: 44100, harmonics: [1, 0.5, 0.25] },
    { what: '660 Hz voice-like note at 48 kHz', hz: 660, rate: 48000, harmonics: [1, 0.4, 0.2] },
  ].map((b) => {
    const x = new Float32Array(N);
    for (let i = 0; i < N; i++) {
      let v = 0;
      b.harmonics.forEach((a, k) => { v += a * Math.sin((2 * Math.PI * b.hz * (k + 1) * i) / b.rate); });
      x[i] = 0.3 * v;
    }
    return { ...b, x };
  });
  const input = M._malloc(N * 4);
  const out = [];
  for (const b of blocks) {
    M.HEAPF32.set(b.x, input >> 2);
    M._bench_audio_block(input, N, b.rate);
    const pitchy = PitchDetector.forFloat32Array(N);
    const acf = ACF2PLUS({ sampleRate: b.rate });
    const found = {
      ours: M._bench_audio_update(1),
      pitchy: pitchy.findPitch(b.x, b.rate)[0],
      acf2plus: acf(b.x),
    };
    for (const [who, hz] of Object.entries(found)) {
      if (!(Math.abs(hz - b.hz) <= b.hz * 0.02)) throw new Error(`${who} reads ${hz} Hz for ${b.what}: the figures are void`);
    }
    // Many runs in blocks (the page's clock is coarse), alternating so all three meet the same machine.
    const time = (fn, reps) => { const t = now(); fn(reps); return (now() - t) / reps; };
    const ours = [], py = [], acfs = [];
    for (let round = 0; round < 5; round++) {
      ours.push(time((n) => M._bench_audio_update(n), 200));
      py.push(time((n) => { for (let i = 0; i < n; i++) pitchy.findPitch(b.x, b.rate); }, 200));
      acfs.push(time((n) => { for (let i = 0; i < n; i++) acf(b.x); }, 20));
    }
    const median = (xs) => [...xs].sort((p, q) => p - q)[Math.floor(xs.length / 2)];
    out.push({ what: b.what, found, ours: median(ours), pitchy: median(py), acf2plus: median(acfs) });
  }
  return out;
});

await browser.close();
server.close();
rmSync(dir, { recursive: true, force: true });

console.log('');
console.log('Microphone analysis, one update (volume and pitch of 2,048 samples), headless Chromium:');
for (const r of results) {
  console.log(`  ${r.what}: ours ${r.ours.toFixed(4)} ms (${r.found.ours.toFixed(2)} Hz), pitchy ${r.pitchy.toFixed(4)} ms `
    + `(${r.found.pitchy.toFixed(2)} Hz), ACF2+ ${r.acf2plus.toFixed(4)} ms (${r.found.acf2plus.toFixed(2)} Hz)`);
  console.log(`    ratio ours / pitchy ${(r.ours / r.pitchy).toFixed(2)}, ours / ACF2+ ${(r.ours / r.acf2plus).toFixed(3)}   `
    + 'target: below 1 for both, and at most 0.25 ms');
}
