// `make bench-web`, start-up: a first visit of the page in headless Chromium (a fresh profile each time,
// nothing cached), from navigation to the first frame the view paints; the median of 9. Given directories
// of built pages (default dist/), measures each in turn, alternating, so that they can be compared.
import { launchBrowser } from '../../e2e/support/browser.mjs';
import { startServer } from '../../scripts/static-server.mjs';

const dirs = process.argv.slice(2).length ? process.argv.slice(2) : [new URL('../../dist/', import.meta.url).pathname];
const servers = await Promise.all(dirs.map((d) => startServer(d, 0)));
const browser = await launchBrowser();
const times = dirs.map(() => []);
for (let round = 0; round < 9; round++) {
  for (let i = 0; i < dirs.length; i++) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
    const page = await context.newPage();
    await page.addInitScript(() => {
      const look = () => {
        const c = document.querySelector('canvas.krv-canvas');
        if (c && c.width > 2 && c.getContext('2d').getImageData(1, 1, 1, 1).data[3] === 255) window.__firstFrame = performance.now();
        else requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    });
    await page.goto(servers[i].url);
    await page.waitForFunction(() => window.__firstFrame !== undefined, null, { timeout: 60000, polling: 20 });
    times[i].push(await page.evaluate(() => window.__firstFrame));
    await context.close();
  }
}
await browser.close();
for (const s of servers) s.server.close();
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
console.log('\nStart-up, first visit (navigation → first frame), headless Chromium, median of 9:');
dirs.forEach((d, i) => console.log(`  ${d}: ${Math.round(median(times[i]))} ms (fastest ${Math.round(Math.min(...times[i]))}, slowest ${Math.round(Math.max(...times[i]))})`));
