// Small actions and fixtures the browser tests share: the toolbar's buttons, exporting, dropping files,
// notices, strokes across the page and a stored line.
import { readFileSync } from 'node:fs';
import { inkedCount, mouseStroke } from './browser.mjs';

export const btn = (page, label) => page.locator(`.krv-ui button[aria-label="${label}"]`);

export const isActive = async (locator) => (await locator.getAttribute('class')).split(/\s+/).includes('active');

export async function exportSvg(page) {
  const download = page.waitForEvent('download');
  await page.keyboard.press('Control+Shift+S');
  return readFileSync(await (await download).path(), 'utf8');
}

export const pathsOf = (svg) => [...svg.matchAll(/<path d="([^"]*)"/g)].map((m) => m[1]);

// Drops files (made in the page from text, bytes in base64, or as a solid-colour PNG) on the element, as a
// drag from the file manager does: dragover, then drop, both bubbling.
export async function dropOn(page, selector, files) {
  const transfer = await page.evaluateHandle(async (list) => {
    const dt = new DataTransfer();
    for (const f of list) {
      let body = f.text ?? '';
      if (f.png) {
        const c = document.createElement('canvas');
        c.width = f.png.w;
        c.height = f.png.h;
        const g = c.getContext('2d');
        g.fillStyle = f.png.color;
        g.fillRect(0, 0, c.width, c.height);
        body = await new Promise((r) => c.toBlob(r, 'image/png'));
      }
      if (f.repeat) body = f.repeat.head + 'x'.repeat(f.repeat.bytes - f.repeat.head.length);
      if (f.base64 !== undefined) body = Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0));
      dt.items.add(new File([body], f.name, { type: f.type ?? '' }));
    }
    return dt;
  }, files);
  const target = page.locator(selector).first();
  await target.dispatchEvent('dragover', { dataTransfer: transfer });
  await target.dispatchEvent('drop', { dataTransfer: transfer });
}

export const notice = (page, text) => page.locator('.krv-notice', { hasText: text });

// A horizontal stroke across the middle of the window at height y, below the toolbar.
export const strokeAt = (page, y) => mouseStroke(page, [[100, y], [600, y]]);

export const inkAt = (page, ...ys) => inkedCount(page, ys.map((y) => [350, y]));

// Waits until the autosave (400 ms after the last change) has been written.
export const settle = (page) => page.waitForTimeout(700);

export const BLACK = { r: 17, g: 17, b: 17, a: 1 };

export const line = (id, y, color = BLACK) => ({
  id,
  path: { segments: [{ t: 'M', p: { x: 100, y } }, { t: 'L', p: { x: 600, y } }] },
  style: { mode: 'stroke', color, lineWidth: 4, join: 'round', cap: 'round' },
  meta: { module: 'shapes', seq: 0, t: 0 },
});
