// SVG files that have stopped or misled importers, with what the page must answer for each: entity
// expansions of every kind, a polygon of 220,000 corners, files past the glyph, depth and element limits,
// and compressed files: plain, under an .svg name, damaged, and one that unpacks to 200 MB. Used by the browser tests and the desktop window's smoke test alike.
import { gzipSync } from 'node:zlib';

const SVG_NS = 'http://www.w3.org/2000/svg';
const svg = (body, head = '') => `${head}<svg xmlns="${SVG_NS}">${body}</svg>`;
const doctype = (subset) => `<?xml version="1.0"?><!DOCTYPE svg [${subset}]>`;

// `levels` entities of ten references to the one before: 10^levels characters from one reference.
export function laughs(levels, { hidden = false } = {}) {
  let subset = '<!ENTITY a0 "aaaaaaaaaa">';
  const ref = (i) => (hidden ? `&#38;a${i};` : `&a${i};`);
  for (let i = 1; i < levels; i++) subset += `<!ENTITY a${i} "${ref(i - 1).repeat(10)}">`;
  return svg(`<path d="M0 0 L1 1"/><text>&a${levels - 1};</text>`, doctype(subset));
}

// A polygon of `corners` corners on a wobbly circle (220,000 make 1.95 MB).
export function heavyPolygon(corners = 220000) {
  const points = [];
  for (let i = 0; i < corners; i++) {
    const a = (i / corners) * 2 * Math.PI;
    const r = 400 + (i % 7);
    points.push(`${Math.round(r * Math.cos(a) * 1.2)},${Math.round(r * Math.sin(a))}`);
  }
  return svg(`<polygon points="${points.join(' ')}"/>`);
}

const INVALID = 'Invalid SVG';
const TOO_COMPLEX = 'That SVG is too complex to import';
const UNPACK = 'Could not read that compressed SVG: it is damaged or unpacks to more than 2 MB';

// Each: a file name, its bytes, and the toast the page must show (a text, or a pattern where conforming
// browsers may differ).
export function hostileSvgs() {
  const paths = (n) => '<path d="M0 0h5v5z"/>'.repeat(n);
  const nested = (depth) => `${'<g>'.repeat(depth - 1)}<path d="M0 0h5v5z"/>${'</g>'.repeat(depth - 1)}`;
  const files = [
    ['laughs-1e10.svg', laughs(10), INVALID],
    ['laughs-1e11.svg', laughs(11), INVALID],
    ['laughs-hidden.svg', laughs(10, { hidden: true }), INVALID],
    ['quadratic.svg', svg(`<path d="M0 0 L1 1"/>${'<text>&big;</text>'.repeat(20000)}`,
      doctype(`<!ENTITY big "${'x'.repeat(50000)}">`)), INVALID],
    ['parameter-laughs.svg', svg('<path d="M0 0 L1 1"/><text>&x;</text>', doctype(
      '<!ENTITY % p0 "aaaaaaaaaa">' +
      Array.from({ length: 9 }, (_, i) => `<!ENTITY % p${i + 1} "${`%p${i};`.repeat(10)}">`).join('') +
      '<!ENTITY x "%p9;">')), INVALID],
    ['design-tool.svg', '<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" ' +
      '"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd" [\n\t<!ENTITY ns_svg "http://www.w3.org/2000/svg">\n' +
      '\t<!ENTITY ns_xlink "http://www.w3.org/1999/xlink">\n\t<!ENTITY st0 "fill:#2A6;stroke:none;">\n]>\n' +
      '<svg version="1.1" xmlns="&ns_svg;" xmlns:xlink="&ns_xlink;" viewBox="0 0 40 20">' +
      '<path style="&st0;" d="M2 18C2 8 8 2 18 2C18 12 12 18 2 18Z"/><circle style="&st0;" cx="30" cy="10" r="8"/></svg>',
    'Imported design-tool'],
    ['external-entity.svg', svg('<path d="M0 0 L1 1"/><text>&x;</text>',
      doctype('<!ENTITY x SYSTEM "file:///etc/passwd">')), /^(Imported external-entity|Invalid SVG)$/],
    ['heavy-polygon.svg', heavyPolygon(), 'SVG path too complex'],
    ['many.svg', svg(paths(401)), 'Imported the first 400 shapes'],
    ['deep.svg', svg(nested(801)), TOO_COMPLEX],
    ['deeper.svg', svg(nested(100000)), /^(That SVG is too complex to import|Invalid SVG)$/],
    ['wide.svg', svg(`${'<g/>'.repeat(50000)}${paths(1)}`), TOO_COMPLEX],
    ['map.svgz', gzipSync(Buffer.from(svg(paths(3)))), 'Imported map'],
    ['packed.svg', gzipSync(Buffer.from(svg(paths(2)))), 'Imported packed'],
    ['bomb.svgz', gzipSync(Buffer.from(svg(`<!--${' '.repeat(200e6)}-->`))), UNPACK],
    ['damaged.svgz', (() => {
      const whole = gzipSync(Buffer.from(heavyPolygon(2000)));
      return whole.subarray(0, whole.length >> 1);  // cut off in the middle
    })(), UNPACK],
  ];
  return files.map(([name, body, toast]) => ({ name, bytes: Buffer.from(body), toast }));
}
