// Large stored drawings in the desktop window (`node bench/web/desktop_large_records_bench.mjs [MB…]`, after
// `make shell`, with Xvfb): for each size (30, 100 and 265 MB by default) a drawing of that record size is
// stored before the page opens its database, then one stroke is drawn and autosaved, and the window is
// started twice more. It prints, per size: the save's put (its synchronous part and until its commit), the
// page's main-thread stalls meanwhile (the shell's stall watch, KORVEL_DEBUG), the peak memory of the
// shell's processes, each start's time to show every glyph and the stroke, the read's time and size, and
// whether any value was kept as a Blob file. KORVEL_SHELL names another build (e.g. of an older commit, to
// compare stored forms); `--kill MS` kills the window MS after the stroke instead and tells what the next
// start showed. The page's script (injected through KORVEL_BENCH_SCRIPT) only times the database's puts
// and gets; the stored form is the program's own.
import { spawn, execFile } from 'node:child_process';
import { mkdtemp, mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
const run = promisify(execFile);
const SHELL_BIN = process.env.KORVEL_SHELL || new URL('../../build-shell/shell/korvel', import.meta.url).pathname;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const { existsSync } = await import('node:fs');
const { spawnSync: which } = await import('node:child_process');
if (!existsSync(SHELL_BIN) || which('which', ['Xvfb']).status !== 0) {
  console.log('Large drawings in the desktop window: skipped (needs `make shell` and Xvfb)');
  process.exit(0);
}
const args = process.argv.slice(2);
const killAt = args.indexOf('--kill');
const killAfter = killAt >= 0 ? Number(args.splice(killAt, 2)[1]) : null;
const sizes = args.length ? args.map(Number) : [30, 100, 265];
// Each size runs in a child of its own (its own X server and data folder); the parent prints the table.
if (!process.env.KORVEL_BENCH_ONE) {
  const { spawnSync } = await import('node:child_process');
  const rows = [];
  for (const mb of sizes) {
    const r = spawnSync(process.execPath, [new URL(import.meta.url).pathname, String(mb), ...(killAfter !== null ? ['--kill', String(killAfter)] : [])],
      { env: { ...process.env, KORVEL_BENCH_ONE: '1' }, encoding: 'utf8', timeout: 900000 });
    const line = (r.stdout || '').trim().split('\n').pop();
    try { rows.push(JSON.parse(line)); } catch { rows.push({ megabytes: mb, error: `no result: ${r.stderr || r.signal}` }); }
    console.log(JSON.stringify(rows.at(-1)));
  }
  console.log(`\nLarge drawings in the desktop window (WebKitGTK under Xvfb), ${SHELL_BIN}:`);
  for (const r of rows) {
    if (r.error) { console.log(`  ${r.megabytes} MB: failed: ${r.error}`); continue; }
    if (r.kill) { console.log(`  ${(r.seeded / 1e6).toFixed(1)} MB, killed ${r.kill.afterMs} ms after a stroke: drawing shown ${r.kill.drawingShown}, stroke ${r.kill.strokeShown}; read ${r.kill.get.join(', ')}`); continue; }
    const starts = r.starts.map((s) => `${(s.shownMs / 1000).toFixed(1)} s, ${s.peakMB} MB peak, stall ≤ ${s.maxStallMs} ms`).join('; ');
    console.log(`  ${(r.seeded / 1e6).toFixed(1)} MB: save ${r.save.put.replace(/^\S+ \d+ /, '')} ms, stalls ${r.save.stallSumMs} ms (longest ${r.save.maxStallMs}),` +
      ` ${r.save.memBeforeMB} → ${r.save.peakMB} MB; starts: ${starts}; Blob files ${r.blobFiles}`);
  }
  process.exit(rows.some((r) => r.error) ? 1 : 0);
}
const megabytes = sizes[0];
const SCREEN = { width: 1600, height: 1000 };

function startXvfb() {
  return new Promise((resolve, reject) => {
    const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    let text = '';
    child.stdio[3].on('data', (d) => { text += d; if (text.includes('\n')) resolve({ child, display: `:${text.trim()}` }); });
    child.on('error', reject);
  });
}
const home = await mkdtemp(join(tmpdir(), 'korvel-bigrec-'));
for (const d of ['home', 'data', 'cache', 'config', 'runtime']) await mkdir(join(home, d), { mode: 0o700 });
const { child: xvfb, display } = await startXvfb();
const env = {
  PATH: process.env.PATH, LANG: 'C.UTF-8', DISPLAY: display, GDK_BACKEND: 'x11', HOME: join(home, 'home'),
  XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache'), XDG_CONFIG_HOME: join(home, 'config'),
  XDG_RUNTIME_DIR: join(home, 'runtime'), DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(home, 'no-bus')}`,
  NO_AT_BRIDGE: '1', KORVEL_DEBUG: '1',
};
const xdotool = async (...a) => (await run('xdotool', a, { env })).stdout.trim();
async function screenshot() {
  const { stdout } = await run('import', ['-display', display, '-window', 'root', '-depth', '8', 'rgb:-'], { env, encoding: 'buffer', maxBuffer: 1600 * 1000 * 3 + 1024 });
  return (x, y) => { const i = (y * SCREEN.width + x) * 3; return [stdout[i], stdout[i + 1], stdout[i + 2]]; };
}
const isInk = ([r, g, b]) => r < 128 && g < 128 && b < 128;
async function until(what, probe, ms) {
  for (const end = Date.now() + ms; Date.now() < end; await sleep(150)) { const v = await probe(); if (v) return v; }
  throw new Error(`timed out: ${what}`);
}
async function treeMemory(root) {
  const parents = new Map(), rss = new Map();
  for (const name of await readdir('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = await readFile(`/proc/${name}/stat`, 'utf8');
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
      rss.set(Number(name), Number(/VmRSS:\s+(\d+)/.exec(await readFile(`/proc/${name}/status`, 'utf8'))?.[1] ?? 0));
    } catch {}
  }
  let kb = 0;
  for (const [pid, k] of rss) { for (let p = pid; p > 1; p = parents.get(p)) if (p === root) { kb += k; break; } }
  return Math.round(kb / 1024);
}

// Injected at document start: times the database's large puts and gets; `seed` also stores the drawing, in
// the database's upgrade, so the page's own open waits for it.
function pageScript(seed) {
  return `(function(){
  var put = IDBObjectStore.prototype.put;
  IDBObjectStore.prototype.put = function (v, k) {
    var t0 = performance.now(), tx = this.transaction;
    var size = v && (v.byteLength || v.size || v.length);
    var r = put.call(this, v, k);
    var sync = performance.now() - t0;
    if (size > 1e6) tx.addEventListener('complete', function () { console.log('bench-put ' + k + ' ' + size + ' sync ' + Math.round(sync) + ' commit ' + Math.round(performance.now() - t0)); });
    return r;
  };
  var get = IDBObjectStore.prototype.get;
  IDBObjectStore.prototype.get = function (k) {
    var t0 = performance.now(), r = get.call(this, k);
    r.addEventListener('success', function () { var v = r.result; var size = v && (v.byteLength || v.size || v.length); if (size > 1e6) console.log('bench-get ' + k + ' ' + size + ' ' + Math.round(performance.now() - t0)); });
    return r;
  };
  ${seed ? `
  var open = indexedDB.open('korvel', 2);
  open.onupgradeneeded = function () {
    var db = open.result;
    for (var s of ['sessions', 'library']) if (!db.objectStoreNames.contains(s)) db.createObjectStore(s);
    var rows = 6, perRow = 24, shapes = rows * perRow, megabytes = ${megabytes};
    var perShape = Math.floor((megabytes * 1e6) / 8 / shapes / 2) * 2, points = perShape / 2;
    var total = 16 + shapes * perShape * 8;
    var json = [], tags = 'M' + 'L'.repeat(points - 1) + 'Z', step = Math.floor(1100 / perRow);
    var heads = [];
    for (var s = 0; s < shapes; s++) heads.push(JSON.stringify({ id: 'glyph-' + s, path: { segments: { tags: tags, from: s * perShape } },
      style: { mode: 'fill', color: { r: 17, g: 17, b: 17, a: 1 }, lineWidth: 2, join: 'round', cap: 'round', fillRule: 'nonzero' }, meta: { module: 'stamp', seq: s, t: 0 } }));
    var tail = new TextEncoder().encode('{"version":1,"saveId":"large","width":1280,"height":820,"background":{"r":255,"g":255,"b":255,"a":1},"palette":[{"r":17,"g":17,"b":17,"a":1}],"activeInk":0,"shapes":[' + heads.join(',') + ']}');
    var all = new Uint8Array(total + tail.length);
    all.set([75, 82, 86, 66]);
    var view = new DataView(all.buffer);
    view.setUint32(4, 1, true); view.setUint32(8, shapes * perShape, true);
    var numbers = new Float64Array(all.buffer, 16, shapes * perShape);
    for (var s = 0; s < shapes; s++) {
      var cx = 60 + (s % perRow) * step, cy = 150 + Math.floor(s / perRow) * 100;
      for (var k = 0; k < points; k++) { var t = (k / points) * 2 * Math.PI, rr = 14 + 4 * Math.sin(37 * t);
        numbers[s * perShape + 2 * k] = cx + rr * Math.cos(t); numbers[s * perShape + 2 * k + 1] = cy + rr * Math.sin(t); }
    }
    all.set(tail, total);
    open.transaction.objectStore('sessions').put(all.buffer, 'sketch:first');
    open.transaction.oncomplete = function () { console.log('bench-seeded ' + all.length); db.close(); };
  };
  open.onsuccess = function () { open.result.close(); };` : ''}
})();`;
}

let shell = null;
function startShell(seed) {
  const scriptFile = join(home, seed ? 'seed.js' : 'plain.js');
  return writeFile(scriptFile, pageScript(seed)).then(() => {
    const child = spawn(SHELL_BIN, [], { env: { ...env, KORVEL_BENCH_SCRIPT: scriptFile }, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
    const lines = [];
    const take = (d) => { for (const l of String(d).split('\n')) if (l) lines.push({ at: Date.now(), l }); };
    child.stdout.on('data', take); child.stderr.on('data', take);
    const exited = new Promise((r) => child.on('exit', (code, signal) => r({ code, signal })));
    let peak = 0, stopWatch = false;
    (async () => { while (!stopWatch) { peak = Math.max(peak, await treeMemory(child.pid)); await sleep(100); } })();
    shell = { child, lines, exited, began: Date.now(), peak: () => peak, resetPeak: () => { peak = 0; }, stop: () => { stopWatch = true; } };
    return shell;
  });
}
async function stopShell() {
  shell.child.kill('SIGTERM');
  const r = await Promise.race([shell.exited, sleep(60000).then(() => null)]);
  if (!r) shell.child.kill('SIGKILL');
  shell.stop();
}
async function window_() {
  const id = await until('window', async () => { try { return (await xdotool('search', '--onlyvisible', '--name', '^Korvel$')).split('\n')[0]; } catch { return null; } }, 30000);
  const g = Object.fromEntries((await xdotool('getwindowgeometry', '--shell', id)).split('\n').map((l) => l.split('=')).map(([k, v]) => [k, Number(v)]));
  return { id, win: g };
}
const perRow = 24, step = Math.floor(1100 / perRow);
const inside = [];
for (let row = 0; row < 6; row++) for (const s of [row * perRow, row * perRow + perRow - 1]) inside.push([60 + (s % perRow) * step, 150 + Math.floor(s / perRow) * 100]);
const STROKE_Y = 705, ON_STROKE = [260, 340, 420, 500, 580, 640];
async function shownAll(win, withStroke) {
  const px = await screenshot();
  const a = inside.every(([x, y]) => isInk(px(win.X + x, win.Y + y)));
  const b = !withStroke || ON_STROKE.every((x) => [-1, 0, 1].some((dy) => isInk(px(win.X + x, win.Y + STROKE_Y + dy))));
  return a && b;
}
const said = (re) => shell.lines.filter((x) => re.test(x.l));
const stallsBetween = (t0, t1) => said(/korvel-stall/).filter((x) => x.at >= t0 && x.at <= t1 + 200).map((x) => Number(x.l.split(' ').pop()));
const out = { megabytes };
try {
  // First start: seeded, then one stroke and its autosave.
  await startShell(true);
  let { id, win } = await window_();
  await until('seeded', () => said(/bench-seeded/).length, 240000);
  await until('drawing shown (seeded)', () => shownAll(win, false), 240000);
  out.seeded = Number(said(/bench-seeded/)[0].l.split(' ').pop());
  await sleep(2000);
  shell.resetPeak();
  const before = await treeMemory(shell.child.pid);
  const t0 = Date.now();
  await xdotool('mousemove', '--window', id, '200', String(STROKE_Y), 'mousedown', '1');
  for (let x = 220; x <= 700; x += 20) { await xdotool('mousemove', '--window', id, String(x), String(STROKE_Y)); await sleep(15); }
  await xdotool('mouseup', '1');
  const putsBefore = said(/bench-put sketch:first/).length;
  if (killAfter !== null) {
    await sleep(killAfter);
    const committed = said(/bench-put sketch:first/).length > putsBefore;
    process.kill(-shell.child.pid, 'SIGKILL');
    await shell.exited; shell.stop();
    await startShell(false);
    ({ id, win } = await window_());
    const began = Date.now();
    let withStroke = false;
    await until('drawing shown after the kill', async () => (await shownAll(win, false)) ? true : null, 120000);
    await sleep(3000);
    withStroke = await shownAll(win, true);
    out.kill = { afterMs: killAfter, committedBeforeKill: committed, drawingShown: true, strokeShown: withStroke, get: said(/bench-get sketch:first/).map((x) => x.l.replace(/^.*bench-get /, '')), notices: said(/could not be|Korvel: bytes|rror/).map((x) => x.l).slice(0, 5) };
    await stopShell();
    throw Object.assign(new Error('done'), { done: true });
  }
  await until('autosave', () => said(/bench-put sketch:first/).length > putsBefore, 240000);
  const t1 = Date.now();
  await sleep(1500);
  const put = said(/bench-put sketch:first/).at(-1);
  const stalls = stallsBetween(t0, t1);
  out.save = { wallMs: t1 - t0, put: put.l.replace(/^.*bench-put /, ''), stallsMs: stalls, stallSumMs: stalls.reduce((a, b) => a + b, 0), maxStallMs: Math.max(0, ...stalls), memBeforeMB: before, peakMB: shell.peak() };
  await stopShell();
  const blobs = (await run('find', [join(home, 'data'), '-name', '*.blob'])).stdout.trim();
  out.blobFiles = blobs ? blobs.split('\n').length : 0;
  // Second and third starts: time to show the drawing and the stroke.
  out.starts = [];
  for (let i = 0; i < 2; i++) {
    await startShell(false);
    ({ id, win } = await window_());
    await until('drawing + stroke shown', () => shownAll(win, true), 240000);
    const shownMs = Date.now() - shell.began;
    await sleep(1500);
    const get = said(/bench-get sketch:first/).map((x) => x.l.replace(/^.*bench-get /, ''));
    const stalls = said(/korvel-stall/).map((x) => Number(x.l.split(' ').pop()));
    out.starts.push({ shownMs, get, peakMB: shell.peak(), maxStallMs: Math.max(0, ...stalls), notices: said(/could not be|Korvel: bytes|rror/).map((x) => x.l).slice(0, 5) });
    await stopShell();
  }
} catch (e) {
  if (e.done) { xvfb.kill(); console.log(JSON.stringify(out)); await run('rm', ['-rf', home]); process.exit(0); }
  out.error = String(e.message);
  out.tail = shell?.lines.slice(-30).map((x) => x.l);
  if (shell) { shell.child.kill('SIGKILL'); shell.stop(); }
} finally {
  xvfb.kill();
  console.log(JSON.stringify(out));
  await run('rm', ['-rf', home]);
  process.exit(0);
}
