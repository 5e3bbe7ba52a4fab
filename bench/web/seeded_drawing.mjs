// A stored drawing for the benchmarks of large drawings: `n - 1` random-walk strokes of 50 points in varied
// inks and a red marker stroke across the bottom of the view, written into the page's database in the
// program's own stored form, as the page keeps a drawing it has saved.

// The seeded record, in the program's own stored form ("KRVB", format 1, the count of numbers, the numbers
// as float64, then the JSON header): `n - 1` random-walk strokes of 50 points in varied inks, then the red
// marker across the bottom of the view. Made inside the page: the largest is too long to pass in. The ink is
// a green none of the drawing's strokes has, so that a stroke drawn over it can be told apart.
function seedRecord(n) {
  let state = 12345;
  const rand = () => ((state = (Math.imul(state, 1103515245) + 12345) >>> 0) / 2 ** 32);
  const numbers = new Float64Array((n - 1) * 100 + 4);
  const shapes = [];
  const tags = 'M' + 'L'.repeat(49);
  let k = 0;
  for (let i = 0; i < n - 1; i++) {
    const from = k;
    let x = 40 + rand() * 1200, y = 120 + rand() * 620;
    for (let p = 0; p < 50; p++) {
      numbers[k++] = Math.round(x * 100) / 100;
      numbers[k++] = Math.round(y * 100) / 100;
      x += (rand() - 0.5) * 12;
      y += (rand() - 0.5) * 12;
    }
    const c = `{"r":${(rand() * 200) | 0},"g":${(rand() * 200) | 0},"b":${(rand() * 200) | 0},"a":1}`;
    shapes.push(`{"id":"s${i}","path":{"segments":{"tags":"${tags}","from":${from}}},"style":{"mode":"stroke","color":${c},` +
      `"lineWidth":${(1 + rand() * 4).toFixed(1)},"join":"round","cap":"round"},"meta":{"module":"pen","seq":${i},"t":0}}`);
  }
  numbers.set([100, 790, 1180, 790], k);
  shapes.push(`{"id":"marker","path":{"segments":{"tags":"ML","from":${k}}},` +
    `"style":{"mode":"stroke","color":{"r":255,"g":0,"b":0,"a":1},"lineWidth":16,"join":"round","cap":"round"},"meta":{"module":"pen","seq":${n - 1},"t":0}}`);
  const header = new TextEncoder().encode(`{"version":1,"width":1280,"height":820,"background":{"r":255,"g":255,"b":255,"a":1},` +
    `"palette":[{"r":0,"g":255,"b":0,"a":1}],"activeInk":0,"shapes":[${shapes.join(',')}]}`);
  const prelude = new DataView(new ArrayBuffer(16));
  [75, 82, 86, 66].forEach((b, i) => prelude.setUint8(i, b));
  prelude.setUint32(4, 1, true);
  prelude.setUint32(8, numbers.length, true);
  return new Blob([prelude.buffer, numbers.buffer, header]);
}

export async function storeSeed(page, n) {
  await page.evaluate(`window.__seed = (${seedRecord.toString()})(${n}); window.__seed.size`);
  await page.evaluate(() => new Promise((resolve, reject) => {
    const open = indexedDB.open('korvel', 2);
    open.onsuccess = () => {
      const tx = open.result.transaction('sessions', 'readwrite');
      tx.objectStore('sessions').put(window.__seed, 'current');
      tx.oncomplete = () => { delete window.__seed; open.result.close(); resolve(); };
      tx.onerror = () => reject(tx.error);
    };
    open.onerror = () => reject(open.error);
  }));
}


// Runs in the page before its scripts: keeps the WebAssembly memory (window.__korvelMemory) and every long
// task (window.__longTasks), for the benchmarks that measure what a large drawing costs.
export function keepMemoryAndLongTasks() {
  const keep = (result) => {
    const instance = result.instance || result;
    for (const v of Object.values(instance.exports || {})) if (v instanceof WebAssembly.Memory) window.__korvelMemory = v;
    return result;
  };
  for (const name of ['instantiate', 'instantiateStreaming']) {
    const original = WebAssembly[name];
    WebAssembly[name] = (...args) => original.apply(WebAssembly, args).then(keep);
  }
  window.__longTasks = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.__longTasks.push({ start: e.startTime, duration: e.duration });
  }).observe({ type: 'longtask', buffered: true });
}
