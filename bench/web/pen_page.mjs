// The pen-rate stroke as a page can play it on itself, for engines that cannot be driven from outside
// (WebKitGTK, as the desktop program runs the page): the tool is chosen through the toolbar's buttons, and
// the stroke is played as pen pointer events on the canvas at their times (each timer dispatches the
// samples that are due, so a busy page gets them late, as from a pen). Answers every animation frame's
// time with the samples dispatched by then, and the time of the release.
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(ready, what) {
  for (let i = 0; i < 600; i++) {
    if (ready()) return;
    await sleep(50);
  }
  throw new Error(`the page never showed ${what}`);
}

const button = (label) => document.querySelector(`.krv-ui button[aria-label="${label}"]`);

function setField(el, value) {
  el.value = value;
  el.dispatchEvent(new Event('input', { bubbles: true }));
  el.dispatchEvent(new Event('change', { bubbles: true }));
}

function row(name) {
  return [...document.querySelectorAll('.krv-param-row')].find((r) => r.textContent.includes(name));
}

export async function penStroke({ tool, stacked, points }) {
  await until(() => document.querySelector('canvas.krv-canvas') && button('Clear'), 'its toolbar');
  await sleep(500);
  if (button(tool) && button(tool).offsetParent !== null) {
    button(tool).click();
  } else {
    button('More tools').click();
    await sleep(100);
    document.querySelector(`.krv-ui > .krv-more-menu button[aria-label="${tool}"]`).click();
    button('More tools').click();
  }
  if (stacked) {
    button('Mirror').click();
    button('Repeat').click();
    await sleep(100);
    setField(row('Mirror').querySelector('select'), 'both');
    setField(row('Repeat').querySelector('input[type=range]'), '8');
  }
  await sleep(500);

  const canvas = document.querySelector('canvas.krv-canvas');
  const rect = canvas.getBoundingClientRect();
  const send = (type, [x, y], buttons) => canvas.dispatchEvent(new PointerEvent(type, {
    pointerId: 7, pointerType: 'pen', isPrimary: true, clientX: rect.left + x, clientY: rect.top + y,
    pressure: buttons ? 0.5 : 0, buttons, button: type === 'pointermove' ? -1 : 0, bubbles: true, cancelable: true,
  }));
  const frames = [];
  let sent = 0, measuring = true;
  const tick = (t) => {
    frames.push([t, sent]);
    if (measuring) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  send('pointerdown', points[0], 1);
  const t0 = performance.now();
  let next = 1;
  while (next < points.length) {
    const now = performance.now();
    while (next < points.length && t0 + (next * 1000) / 240 <= now) {
      send('pointermove', points[next++], 1);
      sent = next;
    }
    await sleep(1);
  }
  send('pointerup', points.at(-1), 0);
  const upAt = performance.now();
  await sleep(1500);
  measuring = false;
  return { frames, samples: sent, upAt };
}
