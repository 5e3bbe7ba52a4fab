// Exporting in a real browser: the SVG export is exact, carries the drawing's record, and renders like the
// PNG export.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startPageAndBrowser, openReadyPage, waitForFirstFrame, storeRecord } from './support/browser.mjs';
import { BLACK, line } from './support/page_actions.mjs';

let env, url, browser;
before(async () => ({ url, browser } = env = await startPageAndBrowser()));
after(() => env?.close());

const newPage = (options) => openReadyPage(browser, url, options);

// CRC-32 as zlib and PNG compute it.
function crc32(bytes) {
  let c = ~0;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; ++k) c = (c >>> 1) ^ (0xEDB88320 & -(c & 1));
  }
  return ~c >>> 0;
}

function pngSize(bytes) {
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

test('SVG export is exact, carries the drawing, and renders like the PNG export, which is twice the size', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-export-'));
  const { page, context } = await newPage();
  const fill = {
    id: 'f',
    path: { segments: [{ t: 'M', p: { x: 700, y: 100 } }, { t: 'L', p: { x: 1000, y: 100 } }, { t: 'L', p: { x: 850.125, y: 400.5 } }, { t: 'Z' }] },
    style: { mode: 'fill', color: { r: 0, g: 180, b: 200, a: 1 }, lineWidth: 2, join: 'round', cap: 'round' },
    gradient: { from: { x: 700, y: 100 }, to: { x: 1000, y: 400 }, stops: [{ offset: 0, color: { r: 214, g: 40, b: 120, a: 1 } }, { offset: 1, color: { r: 240, g: 170, b: 40, a: 1 } }] },
    meta: { module: 'shapes', seq: 1, t: 0 },
  };
  await storeRecord(page, JSON.stringify({
    version: 1, width: 1280, height: 820, background: { r: 255, g: 255, b: 255, a: 1 },
    palette: [BLACK], activeInk: 0, shapes: [line('a', 100), fill],
  }));
  await page.reload();
  await waitForFirstFrame(page);

  const svgDownload = page.waitForEvent('download');
  await page.keyboard.press('Control+Shift+S');
  const svg = await svgDownload;
  const svgPath = join(dir, 'drawing.svg');
  await svg.saveAs(svgPath);
  const text = readFileSync(svgPath, 'utf8');

  // After the root's start tag, the drawing's record: its stored form in base64 lines of 76 characters,
  // with its length and CRC-32. It holds the drawing unrounded (850.125, where the path says 850.13).
  const recordAt = text.indexOf('\n') + 1;
  const found = /^<metadata><korvel:drawing xmlns:korvel="https:\/\/korvel\.app\/ns\/drawing" format="1" bytes="(\d+)" crc32="([0-9a-f]{8})">\n((?:[A-Za-z0-9+/]{76}\n)*[A-Za-z0-9+/=]{4,76}\n)<\/korvel:drawing><\/metadata>\n/
    .exec(text.slice(recordAt));
  assert.ok(found, text.slice(recordAt, recordAt + 300));
  const record = Buffer.from(found[3].replaceAll('\n', ''), 'base64');
  assert.equal(record.length, Number(found[1]));
  assert.equal(crc32(record).toString(16).padStart(8, '0'), found[2]);
  assert.equal(record.subarray(0, 4).toString('latin1'), 'KRVB');
  const numbers = record.readUInt32LE(8);
  const header = JSON.parse(record.subarray(16 + 8 * numbers).toString('utf8'));
  assert.deepEqual([header.version, header.width, header.height, header.palette, header.activeInk],
    [1, 1280, 820, [BLACK], 0]);
  assert.deepEqual(header.shapes.map((s) => s.id), ['a', 'f']);
  const from = header.shapes[1].path.segments.from;
  const points = [...Array(6).keys()].map((i) => record.readDoubleLE(16 + 8 * (from + i)));
  assert.deepEqual(points, [700, 100, 1000, 100, 850.125, 400.5]);
  assert.deepEqual(header.shapes[1].gradient.stops, fill.gradient.stops);

  // Around it, the document's lines exactly as ever.
  const expected = [
    '<svg xmlns="http://www.w3.org/2000/svg" width="1280" height="820" viewBox="0 0 1280 820">',
    '<defs><linearGradient id="krv-grad-1" gradientUnits="userSpaceOnUse" x1="700" y1="100" x2="1000" y2="400">'
      + '<stop offset="0" stop-color="rgba(214, 40, 120, 1)"/><stop offset="1" stop-color="rgba(240, 170, 40, 1)"/>'
      + '</linearGradient></defs>',
    '<rect width="100%" height="100%" fill="rgba(255, 255, 255, 1)"/>',
    '<path d="M100 100 L600 100" fill="none" stroke="rgba(17, 17, 17, 1)" stroke-width="4" stroke-linejoin="round" stroke-linecap="round"/>',
    '<path d="M700 100 L1000 100 L850.13 400.5 Z" fill="url(#krv-grad-1)"/>',
    '</svg>',
  ].join('\n');
  assert.equal(text.slice(0, recordAt) + text.slice(recordAt + found[0].length), expected);
  assert.match(svg.suggestedFilename(), /^korvel-\d{8}-\d{6}\.svg$/);

  const pngDownload = page.waitForEvent('download');
  await page.keyboard.press('Meta+Shift+P');
  const png = await pngDownload;
  assert.match(png.suggestedFilename(), /^korvel-\d{8}-\d{6}\.png$/);
  const pngPath = join(dir, 'drawing.png');
  await png.saveAs(pngPath);
  assert.deepEqual(pngSize(readFileSync(pngPath)), [2560, 1640]);

  // The SVG drawn by a real SVG renderer matches the PNG export.
  const rendered = join(dir, 'rendered.png');
  execFileSync('rsvg-convert', ['-w', '2560', '-h', '1640', '-o', rendered, svgPath]);
  let metric;
  try {
    metric = execFileSync('compare', ['-metric', 'RMSE', pngPath, rendered, 'null:'], { stdio: 'pipe' }).toString();
  } catch (e) {
    metric = e.stderr.toString();  // compare exits 1 when the images differ at all
  }
  const normalised = Number(/\(([\d.e-]+)\)/.exec(metric)[1]);
  assert.ok(normalised < 0.02, `RMSE ${metric}`);
  await context.close();
  rmSync(dir, { recursive: true, force: true });
});
