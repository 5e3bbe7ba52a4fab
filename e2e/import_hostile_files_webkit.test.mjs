// The hostile SVG files and the fixtures of Debian's librsvg2-tests through the page's real import in
// WebKitGTK, the desktop program's engine (its XML parser, limits and canvas are not Chromium's): the
// desktop build's page runner loads the built page under Xvfb and the page imports each file through the
// shape sets panel's chooser on itself (e2e/support/import_sweep_page.mjs). Every file must be answered
// with a message within 2 s, the engine's memory (the resident size of the runner and its web process,
// sampled from /proc) must stay bounded, and the page must still draw afterwards.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, normalize, sep } from 'node:path';
import { serveDist } from './support/browser.mjs';
import { hostileSvgs } from './support/hostile_svgs.mjs';

const ROOT = new URL('../', import.meta.url).pathname;
const RUNNER = join(ROOT, 'build-shell/shell/korvel_page_runner');
const FIXTURES = '/usr/libexec/installed-tests/RSVG/fixtures';
const ANSWER_MS = 2000;
// The resident memory of the runner and its web process together, at its largest during a run.
const MEMORY_BOUND = 1536 * 1024 * 1024;
// Fixtures per page load, as the Chromium sweep opens a fresh page every 100 files (KORVEL_SWEEP_BATCH sets
// another, to see how the memory grows over a longer run of one page).
const BATCH = Number(process.env.KORVEL_SWEEP_BATCH || 100);

const missing = !existsSync(RUNNER) ? 'needs the desktop build (`make shell`)'
  : spawnSync('which', ['Xvfb']).status !== 0 ? 'needs Xvfb' : null;

let served, xvfb, display, dir;
const hostile = new Map(hostileSvgs().map((f) => [f.name, f]));

// What the page asks for besides the built page: the sweep's script, the hostile files and the fixtures.
function extraRoutes(req, res) {
  const path = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
  let body;
  if (path === '/import-sweep/page.mjs') {
    body = readFile(join(ROOT, 'e2e/support/import_sweep_page.mjs'));
  } else if (path.startsWith('/import-sweep/hostile/')) {
    const file = hostile.get(path.slice('/import-sweep/hostile/'.length));
    if (!file) return false;
    body = Promise.resolve(file.bytes);
  } else if (path.startsWith('/import-sweep/fixtures/')) {
    const file = normalize(join(FIXTURES, path.slice('/import-sweep/fixtures/'.length)));
    if (!file.startsWith(FIXTURES + sep)) return false;
    body = readFile(file);
  } else {
    return false;
  }
  body.then((b) => {
    res.writeHead(200, {
      'Content-Type': path.endsWith('.mjs') ? 'text/javascript' : 'application/octet-stream',
      'Cache-Control': 'no-cache',
    });
    res.end(b);
  }, () => res.writeHead(404).end());
  return true;
}

before(async () => {
  if (missing) return;
  dir = mkdtempSync(join(tmpdir(), 'korvel-webkit-sweep-'));
  served = await serveDist({ onRequest: extraRoutes });
  display = `:${110 + Math.floor(Math.random() * 40)}`;
  xvfb = spawn('Xvfb', [display, '-screen', '0', '1400x900x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  await new Promise((r) => setTimeout(r, 800));
});

after(() => {
  xvfb?.kill('SIGTERM');
  served?.server.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

// The process and all its descendants, by the parent of each process in /proc.
function tree(pid) {
  const parents = new Map();
  for (const p of readdirSync('/proc')) {
    if (!/^\d+$/.test(p)) continue;
    try {
      const stat = readFileSync(`/proc/${p}/stat`, 'utf8');
      parents.set(Number(p), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { /* gone meanwhile */ }
  }
  const all = [pid];
  for (let i = 0; i < all.length; i++) {
    for (const [p, parent] of parents) if (parent === all[i]) all.push(p);
  }
  return all;
}

function residentBytes(pids) {
  let kb = 0;
  for (const p of pids) {
    try {
      kb += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${p}/status`, 'utf8'))?.[1] ?? 0);
    } catch { /* gone meanwhile */ }
  }
  return kb * 1024;
}

// One page load in WebKitGTK sweeping `files`; answers the page's result, the largest resident memory seen
// and the last file the page began (the one it stopped at, if it never answered).
async function sweep(name, files, strokeY) {
  const script = 'return JSON.stringify(await (await import("/import-sweep/page.mjs"))' +
    `.importSweep(${JSON.stringify({ files, strokeY })}));`;
  const child = spawn(RUNNER, [`${served.url}index.html`, script], {
    env: { ...process.env, DISPLAY: display, KORVEL_DEBUG: '1', XDG_DATA_HOME: join(dir, name),
      XDG_CACHE_HOME: join(dir, `${name}-cache`) },
  });
  let stdout = '', stderr = '', peak = 0;
  child.stdout.on('data', (d) => { stdout += d; });
  child.stderr.on('data', (d) => { stderr += d; });
  const sampler = setInterval(() => { peak = Math.max(peak, residentBytes(tree(child.pid))); }, 50);
  const timer = setTimeout(() => child.kill('SIGTERM'), 30000 + files.length * 3000);
  const { status, signal } = await new Promise((r) => child.on('close', (s, g) => r({ status: s, signal: g })));
  clearInterval(sampler);
  clearTimeout(timer);
  const began = [...stdout.matchAll(/korvel-sweep: (.*)/g)].map((m) => m[1]);
  const answer = stdout.split('\n').filter((l) => l.startsWith('{"before"')).at(-1);
  assert.ok(status === 0 && answer, `${name}: the WebKitGTK run ended (${status ?? signal}) without an answer ` +
    `after beginning ${began.at(-1) ?? 'no file'}: ${stderr.trim().split('\n').slice(-3).join(' | ')}`);
  return { ...JSON.parse(answer), peak };
}

const mb = (bytes) => `${Math.round(bytes / 1048576)} MB`;

// What is wrong with a run's drawing or memory, as messages.
function drawingFaults(name, r) {
  const faults = [];
  if (r.before !== 3) faults.push(`${name}: the page drew ${r.before} of 3 points before the imports`);
  if (r.after !== 3) faults.push(`${name}: the page drew ${r.after} of 3 points after the imports`);
  if (r.kept !== 3) faults.push(`${name}: ${r.kept} of 3 points of the stroke drawn before are still shown`);
  if (r.peak >= MEMORY_BOUND) faults.push(`${name}: the engine's resident memory reached ${mb(r.peak)}`);
  return faults;
}

test('WebKitGTK: each hostile file is answered within 2 s with what happened, and the page draws after',
  { skip: missing ?? false, timeout: 180000 }, async () => {
    const files = [...hostile.keys()].map((n) => ({ name: n, url: `/import-sweep/hostile/${n}` }));
    const r = await sweep('hostile', files, 300);
    const lines = [];
    for (const { name, toast, ms } of r.answers) {
      lines.push(`${name}: ${toast} in ${ms} ms`);
      const want = hostile.get(name).toast;
      assert.notEqual(toast, null, `${name}: no answer within ${ms} ms`);
      if (typeof want === 'string') assert.equal(toast, want, name);
      else assert.match(toast, want, name);
      assert.ok(ms < ANSWER_MS, `${name} answered in ${ms} ms`);
    }
    console.log(`${lines.join('\n')}\nresident memory at its largest: ${mb(r.peak)}`);
    assert.deepEqual(drawingFaults('hostile', r), []);
  });

test("WebKitGTK: librsvg2-tests' fixtures: every file answered within 2 s, the page drawing afterwards",
  { skip: missing ?? (existsSync(FIXTURES) ? false : 'librsvg2-tests is not installed'), timeout: 600000 },
  async () => {
    const files = readdirSync(FIXTURES, { recursive: true })
      .filter((f) => /\.svgz?$/.test(f) && statSync(join(FIXTURES, f)).isFile()).sort();
    assert.ok(files.length > 800, `${files.length} fixtures`);
    let slowest = { ms: 0 };
    const peaks = [];
    const told = new Map(), failures = [], thirds = [[], [], []];
    for (let i = 0; i < files.length; i += BATCH) {
      const batch = files.slice(i, i + BATCH).map((f) => ({
        name: f.split('/').pop(), url: `/import-sweep/fixtures/${f.split('/').map(encodeURIComponent).join('/')}`,
        path: f,
      }));
      const r = await sweep(`fixtures-${i}`, batch.map(({ name, url }) => ({ name, url })), 300);
      failures.push(...drawingFaults(`fixtures ${i}–${i + batch.length - 1}`, r));
      peaks.push(r.peak);
      r.answers.forEach(({ toast, ms }, k) => {
        const path = batch[k].path;
        if (toast === null || toast.trim() === '') failures.push(`${path}: no answer within ${ms} ms`);
        else if (ms >= ANSWER_MS) failures.push(`${path}: "${toast}" in ${ms} ms`);
        if (ms > slowest.ms) slowest = { file: path, ms };
        thirds[Math.floor((3 * k) / batch.length)].push(ms);
        const kind = toast === null ? '(no answer)'
          : toast.startsWith('Imported ') && !toast.startsWith('Imported the') ? 'Imported' : toast;
        told.set(kind, (told.get(kind) ?? 0) + 1);
      });
    }
    console.log(`${files.length} fixtures; slowest: ${slowest.file} in ${slowest.ms} ms; ` +
      `resident memory at its largest, per page load: ${peaks.map(mb).join(', ')}`);
    const mean = (v) => (v.reduce((a, b) => a + b, 0) / v.length).toFixed(1);
    console.log(`mean answer over each third of a page load's files: ${thirds.map(mean).join(' / ')} ms`);
    console.log([...told].sort((a, b) => b[1] - a[1]).map(([k, n]) => `${n} × ${k}`).join('\n'));
    assert.deepEqual(failures, []);
  });
