// The desktop shell's bridge (kBridgeScript in shell/app_config.h) in a page of its own: files opened with
// Korvel wait for the page's view and are then dropped on it, at its centre, each fetched once, in the
// order they were opened; a drop from the desktop goes to the element under its point. The shell serves
// the files from /dropped/<token>; here a test server does, slower for some of them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer } from '../scripts/static-server.mjs';
import { launchBrowser } from './support/browser.mjs';

const header = readFileSync(new URL('../shell/app_config.h', import.meta.url), 'utf8');
const BRIDGE = header.match(/kBridgeScript\[\] = R"js\(([\s\S]*?)\)js"/)[1];

const FILES = {
  first: { body: '<svg xmlns="http://www.w3.org/2000/svg"><rect width="4" height="4"/></svg>', delay: 2500 },
  second: { body: 'PNG stand-in', delay: 0 },
  third: { body: 'third', delay: 0 },
  dropped: { body: 'dropped', delay: 0 },
};
const requests = {};
let dir, server, url, browser;

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'korvel-bridge-'));
  writeFileSync(join(dir, 'index.html'), '<!doctype html><meta charset="utf-8"><title>bridge</title><body style="margin:0">');
  ({ server, url } = await startServer(dir, 0, {
    onRequest(req, res) {
      const m = /^\/dropped\/(.*)$/.exec(req.url);
      if (!m) return false;
      const token = decodeURIComponent(m[1]);
      requests[token] = (requests[token] || 0) + 1;
      const file = FILES[token];
      if (!file) {
        res.writeHead(404).end();
        return true;
      }
      setTimeout(() => res.writeHead(200, { 'content-type': 'application/octet-stream' }).end(file.body), file.delay);
      return true;
    },
  }));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

// What a listener on the view, installed in the same task that makes the view, sees; and the same for
// the page as a whole.
function recorder() {
  window.seen = [];
  window.record = (where) => (e) => {
    window.seen.push({
      where, type: e.type, target: e.target.id || e.target.tagName, x: e.clientX, y: e.clientY,
      files: [...e.dataTransfer.files], cancelable: e.cancelable, bubbles: e.bubbles,
    });
  };
  window.makeView = () => {
    // The view, and over its centre something else, as the page's panels lie over it.
    const canvas = document.createElement('canvas');
    canvas.id = 'view';
    canvas.className = 'krv-canvas';
    canvas.style.cssText = 'position:absolute;left:100px;top:50px;width:400px;height:200px';
    document.body.append(canvas);
    const cover = document.createElement('div');
    cover.id = 'cover';
    cover.style.cssText = 'position:absolute;left:0;top:0;width:800px;height:600px';
    document.body.append(cover);
    for (const type of ['dragenter', 'dragover', 'drop']) canvas.addEventListener(type, window.record('view'));
  };
}

async function seen(page) {
  return page.evaluate(async () => Promise.all(window.seen.map(async (s) => ({
    ...s, files: await Promise.all(s.files.map(async (f) => `${f.name} ${f.type} ${await f.text()}`)),
  }))));
}

const dropAt = (target, x, y, files) => ['dragenter', 'dragover', 'drop'].map((type) => ({
  where: 'view', type, target, x, y, files, cancelable: true, bubbles: true,
}));

test('opened files wait for the view, then are dropped on it at its centre in the order opened, each fetched once',
  async () => {
    const page = await (await browser.newContext({ viewport: { width: 800, height: 600 } })).newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.addInitScript(BRIDGE);
    await page.addInitScript(recorder);
    await page.goto(url);

    await page.evaluate(() => {
      window.korvelShell.openFiles([{ token: 'first', name: 'Leaf "one".svg', type: 'image/svg+xml' }]);
      window.korvelShell.openFiles([
        { token: 'second', name: 'photo.png', type: 'image/png' },
        { token: 'gone', name: 'gone.svg', type: 'image/svg+xml' },
      ]);
    });
    // However long the page takes to make its view, nothing is dropped before it exists.
    await page.waitForTimeout(1500);
    assert.deepEqual(await seen(page), []);
    assert.deepEqual(requests, { first: 1, second: 1, gone: 1 }, 'the files are fetched at once, each once');

    // Made after a short wait in another task, with other elements around it, as the page's start-up does.
    await page.evaluate(() => {
      const other = document.createElement('div');
      document.body.append(other);
      setTimeout(() => window.makeView(), 50);
    });
    await page.waitForFunction(() => window.seen.length >= 6);
    await page.evaluate(() => window.korvelShell.openFiles([{ token: 'third', name: 'third.txt', type: '' }]));
    await page.waitForFunction(() => window.seen.length >= 9);
    await page.waitForTimeout(300);

    assert.deepEqual(await seen(page), [
      // The slower first file still comes first; the file that could not be fetched is left out.
      ...dropAt('view', 300, 150, ['Leaf "one".svg image/svg+xml <svg xmlns="http://www.w3.org/2000/svg"><rect width="4" height="4"/></svg>']),
      ...dropAt('view', 300, 150, ['photo.png image/png PNG stand-in']),
      // Once the view exists, at once.
      ...dropAt('view', 300, 150, ['third.txt  third']),
    ]);
    assert.deepEqual(requests, { first: 1, second: 1, gone: 1, third: 1 });
    assert.deepEqual(errors, []);
    await page.context().close();
  });

test('a drop from the desktop goes to the element under its point',
  async () => {
    const page = await (await browser.newContext({ viewport: { width: 800, height: 600 } })).newPage();
    await page.addInitScript(BRIDGE);
    await page.addInitScript(recorder);
    await page.goto(url);
    await page.evaluate(() => {
      window.makeView();
      for (const type of ['dragenter', 'dragover', 'drop']) document.addEventListener(type, window.record('page'));
      window.korvelShell.deliverDrop(20, 30, [{ token: 'dropped', name: 'a.svg', type: 'image/svg+xml' }]);
    });
    await page.waitForFunction(() => window.seen.length >= 3);
    assert.deepEqual(await seen(page), dropAt('cover', 20, 30, ['a.svg image/svg+xml dropped'])
      .map((e) => ({ ...e, where: 'page' })));
    await page.context().close();
  });

test("the tablet's samples go to the receiver the page set, and nowhere before there is one", async () => {
  const page = await (await browser.newContext({ viewport: { width: 800, height: 600 } })).newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.addInitScript(BRIDGE);
  await page.goto(url);
  const received = await page.evaluate(() => {
    const got = [];
    window.korvelShell.tabletSample(1, 2, 0.5, 0, 0, false, 10);  // no receiver yet
    window.korvelShell.onTablet((...values) => got.push(values));
    window.korvelShell.tabletSample(320.25, 200.5, 0.42188, 45, -22.5, false, 4294967295);
    window.korvelShell.tabletSample(321, 201, 0.5, 0, 0, true, 4294967296);
    window.korvelShell.onTablet(null);
    window.korvelShell.tabletSample(3, 4, 0.5, 0, 0, false, 20);  // the receiver is gone
    return got;
  });
  assert.deepEqual(received, [
    [320.25, 200.5, 0.42188, 45, -22.5, false, 4294967295],
    [321, 201, 0.5, 0, 0, true, 4294967296],
  ]);
  assert.deepEqual(errors, []);
  await page.context().close();
});
