// A large drawing as a stored record and as a Korvel SVG file that carries it, for the tests of large
// drawings in a browser and in the desktop window.
import { crc32 } from 'node:zlib';

// A stored drawing of `count` strokes of 50 points in plain form (6,000 make about 8 MB of text), all
// between y 120 and 380, so the rows below stay free.
export function largeDrawing(count) {
  const shapes = [];
  for (let i = 0; i < count; i++) {
    const segments = [];
    const x0 = 40 + (i * 37) % 1100;
    const y0 = 130 + (i * 53) % 240;
    for (let k = 0; k < 50; k++) {
      const p = { x: +(x0 + k * 2.5).toFixed(2), y: +(y0 + 8 * Math.sin(k / 4 + i)).toFixed(2) };
      segments.push({ t: k ? 'L' : 'M', p });
    }
    shapes.push({
      id: `stored-${i}`,
      path: { segments },
      style: { mode: 'stroke', color: { r: 17, g: 17, b: 17, a: 1 }, lineWidth: 2, join: 'round', cap: 'round' },
      meta: { module: 'shapes', seq: i, t: 0 },
    });
  }
  return JSON.stringify({
    version: 1, width: 1280, height: 820, background: { r: 255, g: 255, b: 255, a: 1 },
    palette: [{ r: 17, g: 17, b: 17, a: 1 }], activeInk: 0, shapes,
  });
}

// An SVG document carrying the record as Korvel writes it (no picture: opening it needs only the record).
export function drawingSvg(record) {
  const bytes = Buffer.from(record, 'utf8');
  const crc = crc32(bytes).toString(16).padStart(8, '0');
  const base64 = bytes.toString('base64').replace(/.{76}/g, '$&\n');
  return '<svg xmlns="http://www.w3.org/2000/svg" width="1280" height="820" viewBox="0 0 1280 820">' +
    `<metadata><korvel:drawing xmlns:korvel="https://korvel.app/ns/drawing" format="1" bytes="${bytes.length}" ` +
    `crc32="${crc}">\n${base64}\n</korvel:drawing></metadata></svg>\n`;
}
