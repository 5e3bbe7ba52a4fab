// Shared set-up of the browser tests: the built page served on 127.0.0.1 and Debian's Chromium driven by
// playwright-core, acting as a user would.
import { chromium } from 'playwright-core';
import { startServer } from '../../scripts/static-server.mjs';

const DIST = new URL('../../dist/', import.meta.url).pathname;
const CHROMIUM = process.env.KORVEL_CHROMIUM || '/usr/bin/chromium';
const FLAGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export async function serveDist(options) {
  return startServer(DIST, 0, options);
}

// Serves dist/ and starts Chromium for the tests of one file; close() ends both.
export async function startPageAndBrowser(extraArgs = []) {
  const { server, url } = await serveDist();
  const browser = await launchBrowser(extraArgs);
  return {
    url,
    browser,
    async close() {
      await browser.close();
      server.close();
    },
  };
}

export async function launchBrowser(extraArgs = []) {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: [...FLAGS, ...extraArgs] });
}

// Starts Chromium with a profile kept in `dir`, as a person's browser is: closing the context quits the
// browser, and the next start finds what the profile holds.
export async function launchProfile(dir, { width = 1280, height = 820 } = {}) {
  return chromium.launchPersistentContext(dir, {
    executablePath: CHROMIUM, headless: true, args: FLAGS, viewport: { width, height },
  });
}

// Opens the page in a new context and collects its errors. `init` runs in the page before any of its scripts.
export async function openPage(browser, url, { width = 1280, height = 820, deviceScaleFactor = 1, init } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor, acceptDownloads: true });
  return { context, ...(await openPageIn(context, url, { init })) };
}

// Opens the page in a context that may hold other pages of the program, and collects its errors. `init`
// (given `initArg`) runs in the page before any of its scripts.
export async function openPageIn(context, url, { init, initArg } = {}) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  if (init) await page.addInitScript(init, initArg);
  await page.goto(url);
  return { page, errors };
}

// Opens the page and waits for its first frame, as a person would before drawing.
export async function openReadyPage(browser, url, options) {
  const opened = await openPage(browser, url, options);
  await waitForFirstFrame(opened.page);
  return opened;
}

// Waits until the view has painted its first frame (an opaque pixel where the page was transparent).
export async function waitForFirstFrame(page) {
  await page.waitForFunction(() => {
    const c = document.querySelector('canvas.krv-canvas');
    if (!c || c.width < 2) return false;
    return c.getContext('2d').getImageData(1, 1, 1, 1).data[3] === 255;
  });
}

// Colour of the view's pixel under a logical position, as [r, g, b, a].
export async function pixelAt(page, x, y) {
  return page.evaluate(
    ([px, py]) => {
      const c = document.querySelector('canvas.krv-canvas');
      const s = c.width / c.getBoundingClientRect().width;
      return Array.from(c.getContext('2d').getImageData(Math.floor(px * s), Math.floor(py * s), 1, 1).data);
    },
    [x, y],
  );
}

// How many of the given logical positions carry ink (a dark pixel) on the view.
export async function inkedCount(page, points) {
  let n = 0;
  for (const [x, y] of points) {
    const [r, g, b] = await pixelAt(page, x, y);
    if (r < 128 && g < 128 && b < 128) n++;
  }
  return n;
}

export async function mouseStroke(page, points) {
  await page.mouse.move(points[0][0], points[0][1]);
  await page.mouse.down();
  for (const [x, y] of points.slice(1)) await page.mouse.move(x, y, { steps: 4 });
  await page.mouse.up();
}

// Waits for two animation frames, so whatever changed has been drawn.
export async function nextFrames(page) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

// Puts a value as the record of the sketch the page shows (the one the next start opens), as a page of this
// origin would find it.
export async function storeRecord(page, value) {
  await page.evaluate((v) => new Promise((resolve, reject) => {
    const key = `sketch:${localStorage.getItem('korvel.last-sketch') || 'first'}`;
    const open = indexedDB.open('korvel', 2);
    open.onupgradeneeded = () => {
      for (const s of ['sessions', 'library']) if (!open.result.objectStoreNames.contains(s)) open.result.createObjectStore(s);
    };
    open.onsuccess = () => {
      const tx = open.result.transaction('sessions', 'readwrite');
      tx.objectStore('sessions').put(v, key);
      tx.oncomplete = () => { open.result.close(); resolve(); };
      tx.onerror = () => reject(tx.error);
    };
    open.onerror = () => reject(open.error);
  }), value);
}

// The keys of the drawing store ("sessions"), as a page of this origin finds them.
export async function storedKeys(page) {
  return page.evaluate(() => new Promise((resolve) => {
    const open = indexedDB.open('korvel', 2);
    open.onsuccess = () => {
      const req = open.result.transaction('sessions').objectStore('sessions').getAllKeys();
      req.onsuccess = () => { open.result.close(); resolve(req.result); };
    };
  }));
}

// Starts Chromium on the profile in `dir` as its own process (the leader of a process group), driven over
// the DevTools protocol, so that a test can kill it as a crash or a power cut would: kill() sends SIGKILL
// to the browser process alone, then, once it is gone, to what is left of its group.
export async function launchKillableProfile(dir, { width = 1280, height = 820 } = {}) {
  const { spawn } = await import('node:child_process');
  const child = spawn(CHROMIUM, [
    ...FLAGS, '--headless', `--user-data-dir=${dir}`, '--remote-debugging-port=0', `--window-size=${width},${height}`,
    'about:blank',
  ], { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const endpoint = await new Promise((resolve, reject) => {
    let said = '';
    const listen = (d) => {
      said += String(d);
      const m = said.match(/DevTools listening on (ws:\/\/\S+)/);
      if (m) {
        child.stderr.off('data', listen);
        child.stderr.resume();
        resolve(m[1]);
      }
    };
    child.stderr.on('data', listen);
    child.on('exit', () => reject(new Error(`Chromium ended before it listened: ${said}`)));
  });
  const browser = await chromium.connectOverCDP(endpoint);
  const context = browser.contexts()[0];
  const page = context.pages()[0] ?? await context.newPage();
  await page.setViewportSize({ width, height });
  return {
    browser,
    page,
    kill() {
      process.kill(child.pid, 'SIGKILL');
    },
    async ended() {
      await exited;
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {
        // Nothing of the group is left.
      }
    },
    async close() {
      const cdp = await browser.newBrowserCDPSession();
      await cdp.send('Browser.close').catch(() => {});
      const done = await Promise.race([exited, new Promise((r) => setTimeout(() => r(null), 10000))]);
      if (!done) process.kill(child.pid, 'SIGKILL');
      await exited;
    },
  };
}
