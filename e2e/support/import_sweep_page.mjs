// The import sweep as a page runs it on itself, for WebKitGTK as the desktop program runs the page (that
// engine cannot be driven from outside): each file is fetched, put in the shape sets panel's chooser as a
// person's choice would put it (a File through a DataTransfer, then `change`), and the toast it brings is
// waited for and timed. Strokes are drawn with pointer events on the canvas, and checked by their pixels.
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(ready, what, ms = 30000) {
  const end = performance.now() + ms;
  while (!ready()) {
    if (performance.now() > end) throw new Error(`the page never showed ${what}`);
    await sleep(20);
  }
}

const canvas = () => document.querySelector('canvas.krv-canvas');
const shown = (el) => el != null && !el.hidden && el.getClientRects().length > 0;
const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));

function firstFrame() {
  const c = canvas();
  return c && c.width > 1 && c.getContext('2d').getImageData(1, 1, 1, 1).data[3] === 255;
}

// How many of the logical positions carry ink (a dark pixel).
function inked(points) {
  const c = canvas();
  const s = c.width / c.getBoundingClientRect().width;
  const ctx = c.getContext('2d');
  return points.filter(([x, y]) => {
    const [r, g, b] = ctx.getImageData(Math.floor(x * s), Math.floor(y * s), 1, 1).data;
    return r < 128 && g < 128 && b < 128;
  }).length;
}

// A horizontal mouse stroke from x 100 to 600 at `y`; answers how many of three points on it are inked.
async function drawsAt(y) {
  const c = canvas();
  const rect = c.getBoundingClientRect();
  const send = (type, x, buttons) => c.dispatchEvent(new PointerEvent(type, {
    pointerId: 1, pointerType: 'mouse', isPrimary: true, clientX: rect.left + x, clientY: rect.top + y,
    pressure: buttons ? 0.5 : 0, buttons, button: type === 'pointermove' ? -1 : 0, bubbles: true, cancelable: true,
  }));
  send('pointerdown', 100, 1);
  for (let x = 110; x <= 600; x += 10) {
    send('pointermove', x, 1);
    if (x % 50 === 0) await sleep(16);
  }
  send('pointerup', 600, 0);
  await frames();
  await sleep(100);
  return inked([[200, y], [350, y], [500, y]]);
}

async function openPanel() {
  document.querySelector('.krv-ui button[aria-label="About Korvel"]').click();
  await until(() => document.querySelector('.krv-ui > .krv-menu'), 'the menu');
  const item = [...document.querySelectorAll('.krv-ui > .krv-menu *')]
    .find((el) => el.children.length === 0 && el.textContent.trim() === 'Shape sets');
  item.click();
  await until(() => shown(document.querySelector('.krv-lib')), 'the shape sets panel');
}

// One file through the chooser: the toast it brought (null if none came within `waitMs`) and the time.
async function importOne(input, toast, file, waitMs) {
  toast.textContent = '';
  const transfer = new DataTransfer();
  transfer.items.add(file);
  const started = performance.now();
  input.files = transfer.files;
  input.dispatchEvent(new Event('change', { bubbles: true }));
  while (toast.textContent === '' && performance.now() - started < waitMs) await sleep(5);
  const ms = performance.now() - started;
  return { toast: toast.textContent === '' ? null : toast.textContent, ms: Math.round(ms) };
}

// files: [{ name, url }], each fetched from the page's server. `strokeY`: where the stroke before and the
// one after go. Answers the drawing before and after, and every file's toast and time, in order.
export async function importSweep({ files, strokeY = 300, waitMs = 10000 }) {
  await until(firstFrame, 'its first frame');
  await sleep(300);
  const before = await drawsAt(strokeY);
  await openPanel();
  const input = document.querySelector('.krv-lib-file');
  const toast = document.querySelector('.krv-lib-toast');
  const answers = [];
  for (const { name, url } of files) {
    const bytes = await (await fetch(url)).arrayBuffer();
    const file = new File([bytes], name, { type: 'image/svg+xml' });
    console.log(`korvel-sweep: ${name}`);  // so that a run that stops shows the file it stopped at
    answers.push({ name, ...(await importOne(input, toast, file, waitMs)) });
  }
  document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  await until(() => !shown(document.querySelector('.krv-lib')), 'the panel closed', 5000);
  await frames();
  const after = await drawsAt(strokeY + 120);
  await sleep(300);
  const kept = inked([[200, strokeY], [350, strokeY], [500, strokeY]]);
  return { before, after, kept, answers };
}
