// What Type draws of text with accents and signs its font lacks, and how the ends of the width-following
// pens look in the exported SVG: one smooth ring whose caps are circles met along their tangents.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPageAndBrowser, openReadyPage, mouseStroke, nextFrames } from './support/browser.mjs';
import { btn, exportSvg, pathsOf } from './support/page_actions.mjs';

let env, url, browser;
before(async () => ({ url, browser } = env = await startPageAndBrowser()));
after(() => env?.close());

const TYPED = 'Éé àü ñ ß øå ç — “quotes” 你好';
const FOLDED = 'EE AU N SS OA C - "QUOTES"   ';  // the two ideographs leave a gap each
const WAVE = Array.from({ length: 13 }, (_, i) => [120 + i * 85, 420 + 120 * Math.sin(i * 0.6)]);

async function typeAlong(page, text) {
  const field = page.locator('.krv-params .krv-text-input');
  await field.fill(text);
  await field.blur();
  await mouseStroke(page, WAVE);
  await nextFrames(page);
  return pathsOf(await exportSvg(page));
}

test('Type draws accented letters as their base letters, typographic marks in ASCII and gaps for what it lacks', async () => {
  const { page, context, errors } = await openReadyPage(browser, url);
  await btn(page, 'Type').click();
  await page.locator('.krv-param-row', { hasText: 'Size' }).locator('input[type=range]').fill('16');
  const typed = await typeAlong(page, TYPED);
  await page.keyboard.press('Control+z');
  const folded = await typeAlong(page, FOLDED);
  assert.ok(typed.length > 30, `the text goes round at least once (${typed.length} glyphs)`);
  assert.deepEqual(typed, folded, 'the same glyphs in the same places as the folded text');

  await page.keyboard.press('Control+z');
  const plain = await typeAlong(page, 'HELLO');
  await page.keyboard.press('Control+z');
  const spaced = await typeAlong(page, 'HELLO ');
  assert.deepEqual(plain, spaced, 'repeats are a space apart, as if the text ended with one');
  assert.deepEqual(errors, []);
  await context.close();
});

// ---- the outline in the SVG, read as lines and curves (numbers in hundredths of a pixel) ----

function parsePath(d) {
  const tokens = d.match(/[MLCZ]|-?\d*\.?\d+(?:e[-+]?\d+)?/g);
  const segs = [];
  for (let i = 0; i < tokens.length;) {
    const t = tokens[i++];
    const n = { M: 2, L: 2, C: 6, Z: 0 }[t];
    const v = tokens.slice(i, i + n).map(Number);
    i += n;
    if (t === 'C') segs.push({ t, c1: [v[0], v[1]], c2: [v[2], v[3]], p: [v[4], v[5]] });
    else if (t !== 'Z') segs.push({ t, p: v });
  }
  return segs;
}

const sub = (a, b) => [a[0] - b[0], a[1] - b[1]];
const len = (v) => Math.hypot(v[0], v[1]);
const unit = (v) => { const l = len(v); return l > 0 ? [v[0] / l, v[1] / l] : [0, 0]; };
const dot = (a, b) => a[0] * b[0] + a[1] * b[1];
const cubic = (a, s, t) => {
  const u = 1 - t;
  return [0, 1].map((k) => u * u * u * a[k] + 3 * u * u * t * s.c1[k] + 3 * u * t * t * s.c2[k] + t * t * t * s.p[k]);
};

function ring(segs) {
  const out = [];
  let at = null;
  const add = (p) => { if (!out.length || len(sub(out.at(-1), p)) > 1e-6) out.push(p); };
  for (const s of segs) {
    if (s.t === 'C') for (let k = 1; k <= 12; k++) add(cubic(at, s, k / 12));
    else add(s.p);
    at = s.p;
  }
  while (out.length > 1 && len(sub(out[0], out.at(-1))) <= 1e-6) out.pop();
  return out;
}

function crossings(pts) {
  const side = (a, b, c) => (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
  const n = pts.length;
  let found = 0;
  for (let i = 0; i < n; i++) {
    const a = pts[i], b = pts[(i + 1) % n];
    for (let j = i + 2; j < n; j++) {
      if (i === 0 && j === n - 1) continue;
      const c = pts[j], d = pts[(j + 1) % n];
      const s1 = side(a, b, c), s2 = side(a, b, d), s3 = side(c, d, a), s4 = side(c, d, b);
      // A margin for the hundredths: near-touching chords of the rounded numbers do not count.
      const eps = 1e-3;
      if (((s1 > eps && s2 < -eps) || (s1 < -eps && s2 > eps)) && ((s3 > eps && s4 < -eps) || (s3 < -eps && s4 > eps))) found++;
    }
  }
  return found;
}

// Each run of curves: the circle through its ends and its first curve's middle, how far its curves stray
// from it, and how the lines before and after it (past repeated points) meet it.
function caps(segs) {
  const n = segs.length;
  const from = (k) => segs[(k + n - 1) % n].p;
  const curve = (k) => segs[((k % n) + n) % n].t === 'C' && (k % n) !== 0;
  const empty = (k) => { const s = segs[k % n]; return len(sub(from(k % n), s.p)) < 1e-6 && s.t !== 'C'; };
  const out = [];
  for (let i = 1; i < n; i++) {
    if (!curve(i) || curve(i - 1)) continue;
    let last = i;
    while (last + 1 < n && curve(last + 1)) last++;
    const a = from(i), b = segs[last].p, m = cubic(a, segs[i], 0.5);
    const D = 2 * (a[0] * (m[1] - b[1]) + m[0] * (b[1] - a[1]) + b[0] * (a[1] - m[1]));
    const sq = (p) => p[0] * p[0] + p[1] * p[1];
    const c = [(sq(a) * (m[1] - b[1]) + sq(m) * (b[1] - a[1]) + sq(b) * (a[1] - m[1])) / D,
      (sq(a) * (b[0] - m[0]) + sq(m) * (a[0] - b[0]) + sq(b) * (m[0] - a[0])) / D];
    const r = len(sub(a, c));
    let stray = 0, at = a;
    for (let k = i; k <= last; k++) {
      for (let t = 0; t <= 1; t += 0.125) stray = Math.max(stray, Math.abs(len(sub(cubic(at, segs[k], t), c)) - r));
      at = segs[k].p;
    }
    let before = i - 1 + n, after = last + 1;
    while (empty(before)) before--;
    while (empty(after)) after++;
    const inDir = unit(sub(segs[before % n].p, from(before % n)));
    const onDir = unit(sub(segs[after % n].p, from(after % n)));
    const offRadius = Math.max(Math.abs(dot(inDir, unit(sub(a, c)))), Math.abs(dot(onDir, unit(sub(b, c)))));
    out.push({ c, r, stray, offRadius });
  }
  return out;
}

// Moves the mouse (or, given pressures, a pen) through the points, `ms` apart, as a hand would.
async function drawTimed(page, points, ms, pressures) {
  const cdp = pressures ? await page.context().newCDPSession(page) : null;
  const send = (type, [x, y], force) => cdp.send('Input.dispatchMouseEvent', {
    type, x, y, button: 'left', buttons: type === 'mouseReleased' ? 0 : 1, clickCount: 1, pointerType: 'pen', force,
  });
  if (cdp) await send('mousePressed', points[0], pressures[0]);
  else {
    await page.mouse.move(...points[0]);
    await page.mouse.down();
  }
  for (let i = 1; i < points.length; i++) {
    await page.waitForTimeout(ms);
    if (cdp) await send('mouseMoved', points[i], pressures[i]);
    else await page.mouse.move(...points[i]);
  }
  if (cdp) await send('mouseReleased', points.at(-1), 0);
  else await page.mouse.up();
  await nextFrames(page);
}

const curve = (n, step, y) => Array.from({ length: n }, (_, i) => [150 + i * step, y + 30 * Math.sin((i * step) / 90)]);

test('the starts of Speed and Pressure strokes are smooth bulbs: circles met along their tangents, no crossing', async () => {
  const { page, context, errors } = await openReadyPage(browser, url);
  const n = 40;
  const cases = [
    { what: 'Speed, slow', tool: 'Speed', points: curve(n, 3, 200), ms: 30, startRadius: 13 },
    { what: 'Speed, fast', tool: 'Speed', points: curve(n, 25, 320), ms: 8, startRadius: 13 },
    { what: 'Pressure, pen light', tool: 'Pressure', points: curve(n, 4, 440), ms: 8,
      pressures: Array.from({ length: n }, (_, i) => Math.min(0.8, 0.02 + 0.08 * i)) },
    { what: 'Pressure, pen heavy', tool: 'Pressure', points: curve(n, 4, 560), ms: 8,
      pressures: Array.from({ length: n }, (_, i) => Math.max(0.15, 1 - 0.15 * i)), startRadius: 15 },
  ];
  let drawn = 0;
  for (const c of cases) {
    await btn(page, c.tool).click();
    await drawTimed(page, c.points, c.ms, c.pressures);
    const paths = pathsOf(await exportSvg(page));
    assert.equal(paths.length, ++drawn, c.what);
    const segs = parsePath(paths.at(-1));
    assert.equal(crossings(ring(segs)), 0, `${c.what}: the outline never crosses itself`);
    const found = caps(segs);
    assert.equal(found.length, 2, `${c.what}: a round cap at each end`);
    for (const cap of found) {
      assert.ok(cap.stray < 0.05, `${c.what}: a cap is a circle (strays ${cap.stray})`);
      assert.ok(cap.offRadius < 0.02, `${c.what}: the edges meet a cap along its tangent (cos ${cap.offRadius})`);
    }
    const start = found[1];
    const first = c.points[0];
    if (c.startRadius) {
      assert.ok(Math.abs(start.r - c.startRadius) < 0.02, `${c.what}: the start keeps its width (radius ${start.r})`);
      assert.ok(len(sub(start.c, first)) < 0.02, `${c.what}: the start cap is centred where the stroke began`);
    }
  }
  assert.deepEqual(errors, []);
  await context.close();
});
