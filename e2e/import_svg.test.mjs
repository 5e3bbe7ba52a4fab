// The SVG importer as the page runs it: WebAssembly over the browser's own XML parser, whose limits and
// stack are not the native build's. Every hostile file is imported within the importer's limits or refused
// with its exact message; nothing hangs, nothing crashes, nothing that is not a finite number reaches a path.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer } from '../scripts/static-server.mjs';
import { launchBrowser } from './support/browser.mjs';

const root = new URL('../', import.meta.url).pathname;
let dir, server, browser, page;

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'korvel-probe-'));
  writeFileSync(join(dir, 'index.html'), '<!doctype html><meta charset="utf-8"><title>probe</title>');
  for (const f of ['korvel_web_probe.js', 'korvel_web_probe.wasm']) copyFileSync(join(root, 'build-web', f), join(dir, f));
  let url;
  ({ server, url } = await startServer(dir));
  browser = await launchBrowser();
  page = await browser.newPage();
  await page.goto(url);
  await page.evaluate(async () => {
    const { default: create } = await import('/korvel_web_probe.js');
    const M = await create();
    // Runs one entry over the text (as UTF-8, or as the bytes given) and returns its answer line.
    window.probe = (entry, text) => {
      const bytes = typeof text === 'string' ? new TextEncoder().encode(text) : new Uint8Array(text);
      const ptr = M._malloc(bytes.length || 1);
      M.HEAPU8.set(bytes, ptr);
      const answer = M.UTF8ToString(M['_probe_' + entry](ptr, bytes.length));
      M._free(ptr);
      return answer;
    };
  });
});

after(async () => {
  await browser?.close();
  server?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

const probe = (entry, text) => page.evaluate(([e, t]) => window.probe(e, t), [entry, text]);

const svg = (body) => `<svg xmlns="http://www.w3.org/2000/svg">${body}</svg>`;
const path = (d) => svg(`<path d="${d}"/>`);
const INVALID_NUMBER = 'error Invalid SVG path number';
const TOO_COMPLEX = 'error SVG path too complex';
const INVALID_SVG = 'error Invalid SVG';

test('path data: hostile numbers, arcs and lengths', async () => {
  const long = 'M0 0' + 'L1 1'.repeat(3999);
  const cases = [
    ['1e39', 'M1e39 0 L1 1', 'segments 2'],
    ['1e-400', 'M1e-400 0 L1 1', 'segments 2'],
    ['1e999999999', 'M0 0 L1e999999999 0', INVALID_NUMBER],
    ['a 400-digit integer', `M${'9'.repeat(400)} 0`, INVALID_NUMBER],
    ['NaN', 'MNaN 0', INVALID_NUMBER],
    ['Infinity', 'M0 0 LInfinity 0', INVALID_NUMBER],
    ['.5.5', 'M.5.5', 'segments 1'],
    ['1e', 'M1e 2', INVALID_NUMBER],
    ['rx 1e-30', 'M0 0 A1e-30 1e-30 0 0 1 5 5', 'segments 2'],
    ['radii 5.7e2857', 'M0 0 A5.7e2857 5.7e2857 0 0 1 10 10', INVALID_NUMBER],
    ['end points ±1e30', 'M-1e30 -1e30 A10 10 0 0 1 1e30 1e30', null],
    ['4,000 segments', long, 'segments 4000'],
    ['4,001 segments', `${long}L2 2`, TOO_COMPLEX],
  ];
  for (const [name, d, expected] of cases) {
    const got = await probe('path', d);
    assert.doesNotMatch(got, /non-finite/, name);
    if (expected) assert.equal(got, expected, name);
    else assert.match(got, /^segments \d+$/, name);
  }
});

test('documents: every limit holds in the browser, every hostile file is imported within it or refused', async () => {
  const paths = (n) => svg('<path d="M0 0 L1 1"/>'.repeat(n));
  const nested = (depth) => `<svg>${'<g>'.repeat(depth - 1)}<path d="M0 0 L1 1"/>${'</g>'.repeat(depth - 1)}</svg>`;
  const elements = (n) => `<svg>${'<g/>'.repeat(n - 2)}<path d="M0 0 L1 1"/></svg>`;
  const laughs = '<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY a "aaaaaaaaaa">' +
    [...'bcdefghijk'].map((c, i) => `<!ENTITY ${c} "${`&${'abcdefghij'[i]};`.repeat(10)}">`).join('') +
    ']><svg xmlns="http://www.w3.org/2000/svg"><path d="M0 0 L1 1" id="&k;"/></svg>';
  const external = '<!DOCTYPE svg [<!ENTITY x SYSTEM "file:///etc/passwd">]>' +
    '<svg xmlns="http://www.w3.org/2000/svg"><path d="M0 0 L1 1"/><text>&x;</text></svg>';
  // Each case: the answers a conforming browser may give. The browser's parser may refuse nesting far
  // beyond the importer's depth, or an entity expansion it finds too large, as not well-formed, or expand
  // it only in part.
  const cases = [
    ['400 glyphs', paths(400), ['glyphs 400']],
    ['401 glyphs', paths(401), ['glyphs 400']],
    ['depth 800', nested(800), ['glyphs 1']],
    ['depth 801', nested(801), ['glyphs 0']],
    ['depth 100,000', nested(100000), ['glyphs 0', INVALID_SVG]],
    ['50,000 elements', elements(50000), ['glyphs 1']],
    ['50,001 elements', elements(50001), ['glyphs 1']],
    ['50,002 elements', elements(50002), ['glyphs 0']],
    ['a number too large', path('M0 0 L1e999 0'), [INVALID_NUMBER]],
    ['a transform beyond range', svg('<path transform="scale(1e300)" d="M0 0 L1e300 1"/>'), [INVALID_NUMBER]],
    ['billion laughs', laughs, [INVALID_SVG]],
    ['an external entity', external, ['glyphs 1', INVALID_SVG]],
    ['an empty file', '', [INVALID_SVG]],
    ['not XML', 'this is not a drawing', [INVALID_SVG]],
    ['an invisible box beside a stroke', svg('<path fill="none" stroke="none" d="M0 0h24v24H0z"/><path fill="none" stroke="#000" d="M5 12h14"/>'), ['glyphs 1']],
  ];
  for (const [name, text, allowed] of cases) {
    const started = Date.now();
    const got = await probe('import', text);
    assert.ok(allowed.includes(got), `${name}: ${got}`);
    assert.ok(Date.now() - started < 30000, `${name} took ${Date.now() - started} ms`);
  }
  // Invalid UTF-8 reads as a file read as text does: the bad bytes become replacement characters.
  const bytes = [...new TextEncoder().encode('<svg xmlns="http://www.w3.org/2000/svg"><path id="'), 0xff, 0xfe,
    ...new TextEncoder().encode('" d="M0 0 L1 1"/></svg>')];
  assert.equal(await probe('import', bytes), 'glyphs 1');
});
