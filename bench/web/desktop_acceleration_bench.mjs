// `make bench-web`, the desktop window's compositing: the page in WebKitGTK (the desktop program's engine,
// through korvel_page_runner under Xvfb, which has no GPU) with each hardware-acceleration policy the
// program could set. For each: a stroke of 2,000 points at 240 Hz with the first tool, and with Splatter;
// the animation-frame intervals by quarter of the stroke (median / worst) and the CPU the engine's processes
// and the X server use meanwhile. Each stroke must commit one mark per tool, or the figures are void.
// Needs `make shell` and Xvfb; skipped without them.
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { spawn, spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { serveDist } from '../../e2e/support/browser.mjs';

const root = new URL('../../', import.meta.url).pathname;
const runner = join(root, 'build-shell/shell/korvel_page_runner');
if (!existsSync(runner) || spawnSync('which', ['Xvfb']).status !== 0) {
  console.log('Desktop window compositing: skipped (needs `make shell` and Xvfb)');
  process.exit(0);
}

// Runs in the page (the body of an async function): waits for the first frame, then for each tool draws
// a stroke of synthetic pointer events at 240 Hz across the view and keeps every frame's time.
const script = `
  const view = await new Promise((resolve) => {
    const look = () => {
      const c = document.querySelector('canvas.krv-canvas');
      if (c && c.width > 2 && c.getContext('2d').getImageData(1, 1, 1, 1).data[3] === 255) resolve(c);
      else setTimeout(look, 50);
    };
    look();
  });
  await new Promise((r) => setTimeout(r, 1500));
  const results = {};
  for (const tool of ['first', 'Splatter']) {
    if (tool !== 'first') {
      const more = document.querySelector('.krv-ui button[aria-label="More tools"]');
      if (more) more.click();
      const button = document.querySelector('.krv-ui button[aria-label="' + tool + '"]');
      if (!button) throw new Error('no ' + tool + ' button');
      button.click();
      await new Promise((r) => setTimeout(r, 300));
    }
    const rect = view.getBoundingClientRect();
    const at = (i) => ({ x: rect.left + 100 + (i % 500) * 2.1, y: rect.top + 150 + 250 * Math.sin(i / 90) + (i / 500 | 0) * 40 });
    const send = (type, i, buttons) => {
      const p = at(i);
      view.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, pointerId: 1, pointerType: 'mouse', isPrimary: true,
        clientX: p.x, clientY: p.y, buttons, button: 0, pressure: buttons ? 0.5 : 0 }));
    };
    const frames = [];
    let running = true;
    const tick = (t) => { frames.push(t); if (running) requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
    await new Promise((r) => setTimeout(r, 200));
    const startedWall = Date.now();
    const started = performance.now();
    send('pointerdown', 0, 1);
    const N = 2000;
    await new Promise((resolve) => {
      let sent = 1;
      const pump = () => {
        // As many samples as 240 Hz has made by now: timers here fire no faster than every few ms.
        const due = Math.min(N, Math.floor((performance.now() - started) * 0.24));
        for (; sent < due; sent++) send('pointermove', sent, 1);
        if (sent >= N) resolve(); else setTimeout(pump, 4);
      };
      pump();
    });
    send('pointerup', N, 0);
    const ended = performance.now();
    const endedWall = Date.now();
    await new Promise((r) => setTimeout(r, 500));
    running = false;
    const during = frames.filter((t) => t >= started && t <= ended);
    const intervals = during.slice(1).map((t, i) => t - during[i]);
    const q = Math.floor(intervals.length / 4);
    const quarters = [0, 1, 2, 3].map((k) => intervals.slice(k * q, (k + 1) * q).sort((a, b) => a - b));
    results[tool] = {
      seconds: (ended - started) / 1000,
      startedWall,
      endedWall,
      frames: during.length,
      quarters: quarters.map((v) => ({ median: v[Math.floor(v.length / 2)] ?? 0, worst: v.at(-1) ?? 0 })),
    };
  }
  return JSON.stringify(results);
`;

// CPU seconds so far of a process and all its descendants (utime + stime).
function cpuSeconds(rootPid) {
  const tick = 100;  // USER_HZ
  const children = new Map();
  const times = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const ppid = Number(fields[1]);
      times.set(Number(name), (Number(fields[11]) + Number(fields[12])) / tick);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  let total = 0;
  const stack = [rootPid];
  while (stack.length) {
    const pid = stack.pop();
    total += times.get(pid) ?? 0;
    stack.push(...(children.get(pid) ?? []));
  }
  return total;
}

async function run(policy, url, display, xvfbPid) {
  return new Promise((resolve, reject) => {
    const child = spawn(runner, [url, script], { env: { ...process.env, DISPLAY: display, KORVEL_ACCELERATION: policy } });
    let stdout = '', stderr = '';
    // The CPU used so far, every 100 ms, by the wall clock the page reads too.
    const samples = [];
    const sampler = setInterval(() => samples.push({ at: Date.now(), cpu: cpuSeconds(child.pid), x: cpuSeconds(xvfbPid) }), 100);
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    const timer = setTimeout(() => child.kill('SIGTERM'), 300000);
    const near = (t) => samples.reduce((best, s) => (Math.abs(s.at - t) < Math.abs(best.at - t) ? s : best));
    child.on('close', (status) => {
      clearTimeout(timer);
      clearInterval(sampler);
      const line = stdout.split('\n').find((l) => l.startsWith('{'));
      if (status !== 0 || !line) return reject(new Error(`${policy}: the run failed (${status}): ${stderr.slice(-2000)}`));
      const results = JSON.parse(line);
      for (const r of Object.values(results)) {
        const start = near(r.startedWall), end = near(r.endedWall);
        const wall = (end.at - start.at) / 1000;
        r.cpu = (end.cpu - start.cpu) / wall;
        r.xCpu = (end.x - start.x) / wall;
      }
      resolve(results);
    });
  });
}

const { server, url } = await serveDist();
const display = `:${80 + Math.floor(Math.random() * 9)}`;
const xvfb = spawn('Xvfb', [display, '-screen', '0', '1400x900x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
await new Promise((r) => setTimeout(r, 800));
const rows = [];
try {
  const rounds = Number(process.env.KORVEL_ACCEL_ROUNDS || 2);
  for (let round = 0; round < rounds; round++) {
    for (const policy of ['always', 'never']) rows.push({ policy, round, results: await run(policy, url, display, xvfb.pid) });
  }
} finally {
  xvfb.kill('SIGTERM');
  server.close();
}
const f = (v) => v.toFixed(1);
console.log('\nDesktop window (WebKitGTK under Xvfb, no GPU): a 2,000-point stroke at 240 Hz, by hardware-acceleration policy');
console.log('| policy | tool | frames | frame interval by quarter, median / worst (ms) | CPU of the engine | CPU of the X server |');
console.log('|---|---|---|---|---|---|');
for (const { policy, results } of rows) {
  for (const [tool, r] of Object.entries(results)) {
    console.log(`| ${policy} | ${tool === 'first' ? 'first tool' : tool} | ${r.frames} in ${r.seconds.toFixed(1)} s | ` +
      `${r.quarters.map((q) => `${f(q.median)} / ${f(q.worst)}`).join(' · ')} | ${Math.round(r.cpu * 100)} % | ${Math.round(r.xCpu * 100)} % |`);
  }
}
console.log('(CPU in percent of one core over the stroke; the engine: the runner and its web and network processes)');
