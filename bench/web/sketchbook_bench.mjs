// `make bench-web`: the sketchbook at the size of long use, in headless Chromium with the built page (dist/):
// 500 sketches of 1,000 strokes each and one of 10,000. Prints the start against a sketchbook of one sketch,
// the time until the sketchbook view shows its first screen of thumbnails, the longest frame while it is
// scrolled, the time until a 10,000-stroke sketch opened from it is drawn, and what a sketch costs in the
// store. Every figure is checked against what the page shows before it is printed.
import { launchBrowser, serveDist, waitForFirstFrame } from '../../e2e/support/browser.mjs';

const SKETCHES = 500;
const STROKES = 1000;
const BIG = 10000;
const RUNS = 5;

const { server, url } = await serveDist();
const browser = await launchBrowser();
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
let failed = false;
const check = (ok, what) => {
  if (!ok) {
    console.error(`sketchbook bench: ${what}`);
    failed = true;
  }
};

// Fills the store of a fresh context: `count` sketches of STROKES strokes (their thumbnails alike), and,
// when `big`, one of BIG strokes. The sketch "s0" is the one a start opens.
async function contextWith(count, big) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  const page = await context.newPage();
  await page.goto(`${url}bench-loader`);
  await page.evaluate(async ({ count, big, strokes, bigStrokes }) => {
    const line = (i, n) => {
      const y = 150 + (i * 7) % 600;
      const x = 80 + (i * 13) % 900;
      const segments = [{ t: 'M', p: { x, y } }];
      for (let k = 1; k < 4; k++) segments.push({ t: 'L', p: { x: x + k * 40, y: y + ((i + k) % 5) * 6 } });
      return { id: `${n}-${i}`, path: { segments }, style: { mode: 'stroke', color: { r: 17, g: 17, b: 17, a: 1 }, lineWidth: 2, join: 'round', cap: 'round' }, meta: { module: 'shapes', seq: i, t: 0 } };
    };
    const record = (n, shapes) => JSON.stringify({
      version: 1, width: 1280, height: 820, background: { r: 255, g: 255, b: 255, a: 1 },
      palette: [{ r: 17, g: 17, b: 17, a: 1 }], activeInk: 0,
      shapes: Array.from({ length: shapes }, (_, i) => line(i, n)),
    });
    const c = document.createElement('canvas');
    c.width = 320;
    c.height = 205;
    const g = c.getContext('2d');
    g.fillStyle = '#fff';
    g.fillRect(0, 0, 320, 205);
    for (let i = 0; i < strokes; i++) {
      g.beginPath();
      g.moveTo((80 + (i * 13) % 900) / 4, (150 + (i * 7) % 600) / 4);
      g.lineTo((200 + (i * 13) % 900) / 4, (160 + (i * 7) % 600) / 4);
      g.stroke();
    }
    const thumb = c.toDataURL('image/jpeg', 0.8);
    const db = await new Promise((resolve, reject) => {
      const open = indexedDB.open('korvel', 2);
      open.onupgradeneeded = () => { for (const s of ['sessions', 'library']) open.result.createObjectStore(s); };
      open.onsuccess = () => resolve(open.result);
      open.onerror = () => reject(open.error);
    });
    const put = (entries) => new Promise((resolve, reject) => {
      const tx = db.transaction('sessions', 'readwrite');
      for (const [k, v] of entries) tx.objectStore('sessions').put(v, k);
      tx.oncomplete = resolve;
      tx.onerror = () => reject(tx.error);
    });
    const now = Date.now();
    const common = record('s', strokes);
    for (let n = 0; n < count; n++) {
      const id = `s${n}`;
      await put([
        [`sketch:${id}`, common],
        [`sketch-info:${id}`, JSON.stringify({ sketch: 1, id, name: `Sketch ${n}`, created: now - n * 1000, modified: now - n * 1000 })],
        [`sketch-thumb:${id}`, thumb],
      ]);
    }
    if (big) {
      await put([
        ['sketch:big', record('big', bigStrokes)],
        ['sketch-info:big', JSON.stringify({ sketch: 1, id: 'big', name: 'Big', created: now - 1e7, modified: now - 1e7 })],
      ]);
    }
    db.close();
    localStorage.setItem('korvel.last-sketch', 's0');
  }, { count, big, strokes: STROKES, bigStrokes: BIG });
  return { context, page };
}

// Milliseconds from the start of the page's load until its view shows the open sketch's strokes.
async function startTime(page) {
  await page.goto(url);
  await page.waitForFunction(() => {
    const c = document.querySelector('canvas.krv-canvas');
    if (!c || c.width < 2) return false;
    const [r] = c.getContext('2d').getImageData(80 + 20, 150, 1, 1).data;
    return r < 128;
  }, null, { polling: 'raf', timeout: 60000 });
  return page.evaluate(() => performance.now());
}

const one = await contextWith(1, false);
const many = await contextWith(SKETCHES, true);
const startsOne = [];
const startsMany = [];
for (let i = 0; i < RUNS; i++) {
  startsOne.push(await startTime(one.page));
  startsMany.push(await startTime(many.page));
}
const page = many.page;
await waitForFirstFrame(page);
await page.waitForTimeout(1000);

// The view is asked for as a key press would; the first screen of thumbnails is in when every tile that
// lies in sight shows its picture.
const shown = await page.evaluate(() => new Promise((resolve) => {
  const t0 = performance.now();
  window.dispatchEvent(new KeyboardEvent('keydown', { key: 'O', ctrlKey: true, shiftKey: true, bubbles: true }));
  let listed = 0;
  const poll = () => {
    const tiles = [...document.querySelectorAll('.krv-sb-sketch')];
    if (!listed && tiles.length) listed = performance.now() - t0;
    const inSight = tiles.filter((t) => {
      const r = t.getBoundingClientRect();
      return r.bottom > 0 && r.top < innerHeight && r.height > 0;
    });
    const pictured = inSight.filter((t) => {
      const img = t.querySelector('.krv-sb-img');
      return img && img.complete && img.naturalWidth > 0;
    });
    if (inSight.length > 0 && pictured.length === inSight.length) {
      resolve({ ms: performance.now() - t0, listed, tiles: tiles.length, inSight: inSight.length });
    } else {
      requestAnimationFrame(poll);
    }
  };
  requestAnimationFrame(poll);
}));
// The rest of the list follows a batch a task.
await page.waitForFunction((n) => document.querySelectorAll('.krv-sb-sketch').length === n, SKETCHES + 1, { timeout: 10000 })
  .catch(() => check(false, `the view does not list all ${SKETCHES + 1} sketches`));

// Scrolled a step each frame from top to bottom; the longest frame is reported.
const scroll = await page.evaluate(() => new Promise((resolve) => {
  const tile = document.querySelector('.krv-sb-sketch');
  let box = tile.parentElement;
  while (box && box.scrollHeight <= box.clientHeight + 1) box = box.parentElement;
  const frames = [];
  let last = performance.now();
  const step = () => {
    const now = performance.now();
    frames.push(now - last);
    last = now;
    const before = box.scrollTop;
    box.scrollTop += 90;
    if (box.scrollTop === before || frames.length > 600) {
      resolve({ worst: Math.max(...frames.slice(1)), median: [...frames].sort((a, b) => a - b)[frames.length >> 1], frames: frames.length, end: box.scrollTop });
    } else {
      requestAnimationFrame(step);
    }
  };
  requestAnimationFrame(step);
}));
check(scroll.frames > 20 && scroll.end > 0, `the view did not scroll (${JSON.stringify(scroll)})`);

// The 10,000-stroke sketch opened from the view: drawn when its last stroke's row shows ink.
const opened = await page.evaluate(() => new Promise((resolve) => {
  const tile = [...document.querySelectorAll('.krv-sb-sketch')].find((t) => (t.getAttribute('aria-label') || '').startsWith('Big,'));
  const t0 = performance.now();
  tile.click();
  const c = document.querySelector('canvas.krv-canvas');
  const g = c.getContext('2d');
  // Stroke 9,999 starts at x = 80 + (9999 * 13) % 900, y = 150 + (9999 * 7) % 600.
  const x = 80 + (9999 * 13) % 900 + 20;
  const y = 150 + (9999 * 7) % 600 + 1;
  const poll = () => {
    const [r] = g.getImageData(x, y, 1, 1).data;
    if (r < 128) resolve(performance.now() - t0);
    else requestAnimationFrame(poll);
  };
  requestAnimationFrame(poll);
}));

// What a sketch costs: its record and the thumbnail the page made for it after a save.
await page.mouse.move(700, 700);
await page.mouse.down();
await page.mouse.move(760, 720, { steps: 4 });
await page.mouse.up();
await page.waitForTimeout(5000);  // the save, then the thumbnail THUMBNAIL_DELAY_MS after it
const sizes = await page.evaluate(() => new Promise((resolve) => {
  const open = indexedDB.open('korvel', 2);
  open.onsuccess = () => {
    const os = open.result.transaction('sessions').objectStore('sessions');
    const record = os.get('sketch:big');
    const thumb = os.get('sketch-thumb:big');
    thumb.onsuccess = async () => {
      const r = record.result;
      const bytes = r instanceof Blob ? r.size : r.length;
      const t = thumb.result;
      const thumbBytes = !t ? 0 : t instanceof Blob ? t.size : typeof t === 'string' ? t.length : t.byteLength;
      resolve({ record: bytes, thumb: thumbBytes });
    };
  };
}));
check(sizes.thumb > 0, 'the page made no thumbnail for the opened sketch');

const startOne = median(startsOne);
const startMany = median(startsMany);
console.log('sketchbook (headless Chromium, dist/):');
console.log(`  start, ${SKETCHES} sketches of ${STROKES} strokes vs one: ${startMany.toFixed(0)} / ${startOne.toFixed(0)} ms = ${(startMany / startOne).toFixed(2)}x (target <= 1.1)`);
console.log(`  sketchbook view, first screen of thumbnails (${shown.inSight} tiles): ${shown.ms.toFixed(0)} ms, the list shown at ${shown.listed.toFixed(0)} ms (target <= 300)`);
console.log(`  scrolling the view: worst frame ${scroll.worst.toFixed(1)} ms, median ${scroll.median.toFixed(1)} ms over ${scroll.frames} frames (target: none over 50)`);
console.log(`  opening a ${BIG}-stroke sketch from the view until it is drawn: ${opened.toFixed(0)} ms (target <= 1000)`);
console.log(`  stored per sketch: record ${(sizes.record / 1024).toFixed(0)} KB + thumbnail ${(sizes.thumb / 1024).toFixed(1)} KB (target: thumbnail <= 30 KB)`);
await browser.close();
server.close();
if (failed) process.exit(1);
