// The first frame that shows a stroke after the pen went down, for the benchmarks of large drawings.
// Installed in the page before its scripts: every animation-frame callback is followed by a look at one
// pixel of the view while a probe is armed, so the frame that first shows the ink is known exactly (not a
// frame later, as a look in a callback of its own could be). The pen's time is its event's own time stamp:
// when it was sent, however long the page then took to take it in.
export function watchFirstInk() {
  const request = window.requestAnimationFrame.bind(window);
  const starts = [];
  window.__frameStarts = starts;
  let last = -1;
  window.requestAnimationFrame = (callback) => request((t) => {
    if (t !== last) {
      last = t;
      starts.push(t);
      if (starts.length > 4000) starts.splice(0, 2000);
    }
    callback(t);
    const probe = window.__inkProbe;
    if (!probe || probe.downAt === undefined || probe.shownAt !== undefined) return;
    const c = document.querySelector('canvas.krv-canvas');
    const s = c.width / c.getBoundingClientRect().width;
    const [r, g, b] = c.getContext('2d').getImageData(Math.floor(probe.x * s), Math.floor(probe.y * s), 1, 1).data;
    if (g > 200 && r < 100 && b < 100) {
      probe.shownAt = performance.now();
      probe.frameAt = t;
    }
  });
}

// Arms the probe at (x, y) in the view, puts the pen down at `from` and moves it through `path`, the events
// sent back to back through the browser's input protocol as a pen sends them (the page's own mouse helper
// waits for each event to be taken in before it sends the next, which would hold the stroke back by
// itself), and answers when the probe has seen the ink: the time from the pen's first move (the first
// event with a stroke to show) to the end of the frame that shows it, how many frames began in between
// (1: the first frame after the pen moved), and the median frame interval meanwhile.
export async function penToInk(page, at, from, path) {
  await page.mouse.move(from[0], from[1]);
  await page.evaluate(([x, y]) => {
    window.__inkProbe = { x, y };
    addEventListener('pointermove', (e) => { window.__inkProbe.downAt = e.timeStamp; }, { once: true, capture: true });
  }, at);
  const cdp = await page.context().newCDPSession(page);
  const mouse = (type, [x, y]) => cdp.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', buttons: 1, clickCount: 1 });
  await Promise.all([mouse('mousePressed', from), ...path.map((p) => mouse('mouseMoved', p))]);
  await page.waitForFunction(() => window.__inkProbe.shownAt !== undefined, null, { polling: 20 });
  // A few more frames, for the interval around the stroke's first frame.
  await page.evaluate(() => new Promise((r) => { let k = 0; const on = () => (++k < 10 ? requestAnimationFrame(on) : r()); requestAnimationFrame(on); }));
  await mouse('mouseReleased', path[path.length - 1]);
  await cdp.detach();
  return page.evaluate(() => {
    const p = window.__inkProbe;
    const starts = window.__frameStarts.filter((t) => t > p.downAt - 500);
    const gaps = starts.slice(1).map((t, i) => t - starts[i]).sort((a, b) => a - b);
    return {
      after: p.shownAt - p.downAt,
      frames: starts.filter((t) => t > p.downAt && t <= p.frameAt).length,
      interval: gaps.length ? gaps[Math.floor(gaps.length / 2)] : NaN,
    };
  });
}
