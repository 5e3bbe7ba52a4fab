// `make bench-web`, second part: the SVG path parser on real icon path data against the npm packages
// svg-pathdata and svgpath doing parse + absolute + arcs to curves on the same text in the same page, and
// one 2,000-element SVG document imported end to end, with how its time splits. The segment counts are
// checked against svgpath's, so a fast wrong parse fails the run.
import { copyFileSync, cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer } from '../../scripts/static-server.mjs';
import { launchBrowser } from '../../e2e/support/browser.mjs';

const root = new URL('../../', import.meta.url).pathname;
const modules = join(root, 'node_modules');
const dir = mkdtempSync(join(tmpdir(), 'korvel-svg-bench-'));
copyFileSync(join(root, 'bench/web/index.html'), join(dir, 'index.html'));
for (const f of ['korvel_web_bench.js', 'korvel_web_bench.wasm']) copyFileSync(join(root, 'build-web', f), join(dir, f));
cpSync(join(modules, 'svg-pathdata/dist'), join(dir, 'svg-pathdata'), { recursive: true });

// svgpath is CommonJS: its files are wrapped into one script with a small require.
const svgpathFiles = { './lib/svgpath': 'lib/svgpath.js' };
for (const f of readdirSync(join(modules, 'svgpath/lib'))) svgpathFiles[`./${f.replace(/\.js$/, '')}`] = `lib/${f}`;
let bundle = 'const defs = {};\n';
for (const [name, file] of Object.entries(svgpathFiles)) {
  bundle += `defs[${JSON.stringify(name)}] = function (module, exports, require) {\n${readFileSync(join(modules, 'svgpath', file), 'utf8')}\n};\n`;
}
bundle += `const cache = {};
function load(name) {
  if (!cache[name]) { const module = { exports: {} }; cache[name] = module; defs[name](module, module.exports, load); }
  return cache[name].exports;
}
export default load('./lib/svgpath');
`;
writeFileSync(join(dir, 'svgpath.mjs'), bundle);

// Real icon path data: the Material Design icon set's paths, one per line, about 1.3 MB.
const icons = [...readFileSync(join(modules, '@mdi/js/mdi.js'), 'utf8').matchAll(/= "([^"]+)"/g)].map((m) => m[1]);
const chosen = [];
let bytes = 0;
for (const d of icons) {
  if (bytes >= 1.3e6) break;
  chosen.push(d);
  bytes += d.length + 1;
}
writeFileSync(join(dir, 'paths.txt'), chosen.join('\n'));

const { server, url } = await startServer(dir);
const browser = await launchBrowser();
const page = await browser.newPage();
page.on('pageerror', (e) => console.error('page error:', e.message));
await page.goto(url);

const r = await page.evaluate(async () => {
  const { default: create } = await import('/korvel_web_bench.js');
  const { SVGPathData } = await import('/svg-pathdata/index.js');
  const { default: svgpath } = await import('/svgpath.mjs');
  const M = await create();
  const text = await (await fetch('/paths.txt')).text();
  const paths = text.split('\n');
  const now = () => performance.now();
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const encoder = new TextEncoder();
  const room = M._malloc(text.length * 3 + 1);
  // Ours: the text copied into the program's memory as UTF-8 and parsed there, one crossing.
  const ours = () => {
    const { written } = encoder.encodeInto(text, M.HEAPU8.subarray(room, room + text.length * 3));
    return M._bench_parse_paths(room, written);
  };
  const pathdata = () => {
    let n = 0;
    for (const d of paths) n += new SVGPathData(d).toAbs().aToC().commands.length;
    return n;
  };
  const svgpathRun = () => {
    let n = 0;
    for (const d of paths) n += svgpath(d).abs().unarc().segments.length;
    return n;
  };
  // Runs for a second first (at least five), so the compiled code has reached its optimised tier and the
  // browser has settled after the page's start before the timed ones.
  const time = (fn, runs) => {
    let result;
    const settled = now() + 1000;
    for (let i = 0; i < 5 || now() < settled; i++) result = fn();
    const times = [];
    for (let i = 0; i < runs; i++) {
      const t0 = now();
      result = fn();
      times.push(now() - t0);
    }
    return { ms: median(times), result };
  };
  const out = { bytes: encoder.encode(text).length, paths: paths.length };
  out.ours = time(ours, 31);
  out.copy = time(() => encoder.encodeInto(text, M.HEAPU8.subarray(room, room + text.length * 3)).written, 15);
  out.pathdata = time(pathdata, 7);
  out.svgpath = time(svgpathRun, 7);

  // A 2,000-element document: 400 icons, each in four nested groups with transforms.
  let svg = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">';
  for (let i = 0; i < 400; i++) {
    svg += `<g transform="translate(${i % 20 * 30} ${Math.floor(i / 20) * 30})"><g transform="rotate(${i % 90} 12 12)">` +
      `<g transform="scale(1.5)"><g fill="none" stroke="#000"><path d="${paths[i % paths.length]}"/></g></g></g></g>`;
  }
  svg += '</svg>';
  const svgRoom = M._malloc(svg.length * 3 + 1);
  const run = (stage) => {
    const { written } = encoder.encodeInto(svg, M.HEAPU8.subarray(svgRoom, svgRoom + svg.length * 3));
    return M._bench_import_svg(svgRoom, written, stage);
  };
  out.domParser = time(() => new DOMParser().parseFromString(svg, 'image/svg+xml').documentElement.childElementCount, 15);
  out.xml = time(() => run(0), 15);
  out.walk = time(() => run(1), 15);
  out.whole = time(() => run(2), 15);
  return out;
});
await browser.close();
server.close();
rmSync(dir, { recursive: true, force: true });

const ms = (v) => `${v.toFixed(2)} ms`;
const mbs = (t) => `${(r.bytes / 1e6 / (t / 1000)).toFixed(0)} MB/s`;
console.log('');
console.log(`SVG path data: ${r.paths} real icon paths, ${(r.bytes / 1e6).toFixed(2)} MB (parse + absolute + arcs to curves):`);
console.log(`  ours:         ${ms(r.ours.ms)} = ${mbs(r.ours.ms)}, ${r.ours.result} segments (of which ${ms(r.copy.ms)} copying the text into the program)`);
console.log(`  svg-pathdata: ${ms(r.pathdata.ms)} = ${mbs(r.pathdata.ms)}, ${r.pathdata.result} commands`);
console.log(`  svgpath:      ${ms(r.svgpath.ms)} = ${mbs(r.svgpath.ms)}, ${r.svgpath.result} segments`);
const faster = Math.min(r.pathdata.ms, r.svgpath.ms);
console.log(`  speed-up over the faster package: ${(faster / r.ours.ms).toFixed(2)}x   target >= 5, and >= 100 MB/s`);
console.log('');
console.log('Import of a 2,000-element SVG document (400 icons in nested transformed groups), end to end:');
console.log(`  whole import: ${ms(r.whole.ms)}, ${r.whole.result} glyphs`);
console.log(`  of which: the browser's parse ${ms(r.domParser.ms)}; listing and reading the elements ${ms(r.xml.ms - r.domParser.ms)}; ` +
  `the walk with transforms and paths ${ms(r.walk.ms - r.xml.ms)}; normalising ${ms(r.whole.ms - r.walk.ms)}`);

let failed = false;
if (r.ours.result !== r.svgpath.result) {
  console.error(`FAILED: our parse made ${r.ours.result} segments, svgpath ${r.svgpath.result}`);
  failed = true;
}
if (r.xml.result !== 2001 || r.walk.result !== 400 || r.whole.result !== 400) {
  console.error(`FAILED: the document read as ${r.xml.result} elements and ${r.walk.result}/${r.whole.result} glyphs`);
  failed = true;
}
if (failed) process.exit(1);
