// The installable web build's offline worker in Chromium: stale-while-revalidate over the cache
// "korvel-v1", what it never stores, how a new version clears older caches, and that the page registers
// no worker inside the desktop shell.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { startServer } from '../scripts/static-server.mjs';
import { launchBrowser, waitForFirstFrame, mouseStroke, nextFrames, inkedCount } from './support/browser.mjs';

const DIST = process.env.KORVEL_DIST_DIR || new URL('../dist/', import.meta.url).pathname;

const LIMIT = { timeout: 60000 };
let browser;
const open = [];  // servers and contexts to close at the end

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  for (const thing of open.reverse()) await thing.close().catch(() => {});
  await browser?.close();
});

async function serve(root, onRequest) {
  const { server, url } = await startServer(root, 0, { onRequest });
  const handle = {
    url,
    close: () => new Promise((resolve) => {
      server.close(() => resolve());
      server.closeAllConnections();
    }),
  };
  open.push(handle);
  return handle;
}

async function newContext() {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  open.push(context);
  return context;
}

// Opens the page and waits until the worker has taken control of it.
async function visitControlled(context, url) {
  const page = await context.newPage();
  await page.goto(url);
  await waitForFirstFrame(page);
  await page.evaluate(async () => {
    const workers = navigator.serviceWorker;
    await workers.ready;
    if (workers.controller) return;
    await new Promise((r) => workers.addEventListener('controllerchange', r, { once: true }));
  });
  return page;
}

// Paths stored in a cache of the page's origin (full URLs for other origins).
function cachedPaths(page, name = 'korvel-v1') {
  return page.evaluate(async (cacheName) => {
    if (!(await caches.has(cacheName))) return [];
    const keys = await (await caches.open(cacheName)).keys();
    const local = (u) => (u.origin === location.origin ? u.pathname : u.href);
    return keys.map((r) => local(new URL(r.url))).sort();
  }, name);
}

async function eventually(what, probe, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

const fetchText = (page, path, init) =>
  page.evaluate(
    ([p, i]) => fetch(p, i).then((r) => r.text().then((t) => `${r.status} ${t}`), (e) => `failed ${e.name}`),
    [path, init],
  );

test('a visit with the server down starts from what an earlier visit cached', LIMIT, async () => {
  const site = await serve(DIST);
  const context = await newContext();
  const first = await visitControlled(context, site.url);
  // The first visit's files were fetched before the worker existed; the next visit goes through it.
  await first.reload();
  await waitForFirstFrame(first);
  const html = await readFile(join(DIST, 'index.html'), 'utf8');
  const files = ['/', ...[...html.matchAll(/(?:src|href)="(\/assets\/[^"]+)"/g)].map((m) => m[1])];
  await eventually('the page and its files to be cached', async () => {
    const cached = await cachedPaths(first);
    return files.every((f) => cached.includes(f));
  });
  const wasm = (await cachedPaths(first)).find((p) => p.endsWith('.wasm'));
  assert.ok(wasm, 'the program itself is cached');

  await site.close();
  // The first visit ends before the next: a page open meanwhile would leave the drawing to it.
  await first.close();
  const offline = await context.newPage();
  const errors = [];
  offline.on('pageerror', (e) => errors.push(e.message));
  await offline.goto(site.url);
  await waitForFirstFrame(offline);
  await mouseStroke(offline, [[200, 300], [700, 300]]);
  await nextFrames(offline);
  assert.equal(await inkedCount(offline, [[300, 300], [500, 300], [650, 300]]), 3);
  assert.deepEqual(errors, []);
});

test('only complete same-origin answers are stored: never a 404', LIMIT, async () => {
  const site = await serve(DIST);
  const context = await newContext();
  const page = await visitControlled(context, site.url);
  assert.match(await fetchText(page, '/missing.txt'), /^404 /);
  assert.match(await fetchText(page, '/icon.svg'), /^200 <svg/);
  await eventually('the icon to be cached', async () => (await cachedPaths(page)).includes('/icon.svg'));
  assert.ok(!(await cachedPaths(page)).includes('/missing.txt'));

  await site.close();
  assert.match(await fetchText(page, '/icon.svg'), /^200 <svg/);
  assert.match(await fetchText(page, '/missing.txt'), /^failed /);
});

test('cross-origin and non-GET requests never touch the cache', LIMIT, async () => {
  const other = await serve(DIST, (req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/plain', 'Access-Control-Allow-Origin': '*' });
    res.end('from the other origin');
    return true;
  });
  const site = await serve(DIST, (req, res) => {
    if (req.method === 'GET') return false;
    res.writeHead(200, { 'Content-Type': 'text/plain' });
    res.end(`${req.method} answered by the server`);
    return true;
  });
  const context = await newContext();
  const page = await visitControlled(context, site.url);
  assert.match(await fetchText(page, '/icon.svg'), /^200 <svg/);
  await eventually('the icon to be cached', async () => (await cachedPaths(page)).includes('/icon.svg'));

  const crossUrl = `${other.url}data.txt`;
  for (const method of ['POST', 'PUT', 'DELETE']) {
    const answer = await fetchText(page, '/icon.svg', { method, body: 'x' });
    assert.equal(answer, `200 ${method} answered by the server`);
  }
  assert.equal(await fetchText(page, crossUrl), '200 from the other origin');
  await new Promise((r) => setTimeout(r, 300));  // any store the worker started would have landed
  const cached = await cachedPaths(page);
  assert.ok(cached.every((p) => p.startsWith('/')), `only same-origin entries: ${cached}`);
  assert.match(
    await page.evaluate(async () => (await (await caches.open('korvel-v1')).match('/icon.svg')).text()),
    /^<svg/,
  );

  // With both servers gone, the cache answers the GET it holds and nothing else.
  await site.close();
  await other.close();
  assert.match(await fetchText(page, '/icon.svg'), /^200 <svg/);
  assert.match(await fetchText(page, '/icon.svg', { method: 'POST', body: 'x' }), /^failed /);
  assert.match(await fetchText(page, crossUrl), /^failed /);
});

test('a worker with a new cache name deletes the older caches', LIMIT, async () => {
  const source = await readFile(join(DIST, 'sw.js'), 'utf8');
  assert.match(source, /'korvel-v1'/);
  let served = source;
  const site = await serve(DIST, (req, res) => {
    if (new URL(req.url, 'http://x').pathname !== '/sw.js') return false;
    res.writeHead(200, { 'Content-Type': 'text/javascript', 'Cache-Control': 'no-cache' });
    res.end(served);
    return true;
  });
  const context = await newContext();
  const page = await visitControlled(context, site.url);
  await fetchText(page, '/icon.svg');
  await eventually('the icon to be cached', async () => (await cachedPaths(page)).includes('/icon.svg'));
  await page.evaluate(() => caches.open('korvel-v0'));
  const names = () => page.evaluate(() => caches.keys().then((k) => k.sort()));
  assert.deepEqual(await names(), ['korvel-v0', 'korvel-v1']);

  served = source.replace("'korvel-v1'", "'korvel-v2'");
  await page.evaluate(async () => {
    const workers = navigator.serviceWorker;
    const changed = new Promise((r) => workers.addEventListener('controllerchange', r, { once: true }));
    await (await workers.getRegistration()).update();
    await changed;
  });
  await eventually('the older caches to be deleted', async () =>
    page.evaluate(() => caches.keys().then((k) => !k.includes('korvel-v1') && !k.includes('korvel-v0'))),
  );
  await fetchText(page, '/icon.svg');
  await eventually('the new cache to fill', async () =>
    (await cachedPaths(page, 'korvel-v2')).includes('/icon.svg'),
  );
  assert.deepEqual(await names(), ['korvel-v2']);
});

test('inside the desktop shell the page registers no worker; in a browser it does', LIMIT, async () => {
  const requested = [];
  const site = await serve(DIST, (req) => {
    requested.push(new URL(req.url, 'http://x').pathname);
    return false;
  });
  const registrations = async (context) => {
    const page = await context.newPage();
    await page.goto(site.url);
    await waitForFirstFrame(page);
    // Registration would follow the load event; give it time to happen.
    await page.waitForLoadState('load');
    await new Promise((r) => setTimeout(r, 1000));
    return page.evaluate(() => navigator.serviceWorker.getRegistrations().then((list) => list.length));
  };

  const inShell = await newContext();
  await inShell.addInitScript(() => {
    Object.defineProperty(window, 'korvelShell', { value: Object.freeze({ version: '0.1.0' }) });
  });
  assert.equal(await registrations(inShell), 0);
  assert.ok(!requested.includes('/sw.js'), 'the worker script is never fetched');

  assert.equal(await registrations(await newContext()), 1);
  assert.ok(requested.includes('/sw.js'));
});
