// Offline cache of the installable web build: one named cache, filled as files are requested and answered
// stale-while-revalidate. The page registers this worker only outside the desktop shell.
const CACHE = 'korvel-v1';

self.addEventListener('install', () => {
  // Nothing is fetched ahead of time; take over without waiting for older pages to close.
  self.skipWaiting();
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) => Promise.all(names.filter((name) => name !== CACHE).map((name) => caches.delete(name))))
      .then(() => self.clients.claim()),
  );
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  // Other methods and other origins are left to the browser.
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(respond(event, request));
});

async function respond(event, request) {
  let cache = null;
  let stored;
  try {
    cache = await caches.open(CACHE);
    stored = await cache.match(request);
  } catch {
    // No cache: the network alone answers.
  }
  const network = fetch(request).then((response) => {
    if (cache && response.status === 200 && response.type === 'basic') {
      // Not awaited: the answer does not wait for the store, but the worker stays alive until it is done.
      event.waitUntil(cache.put(request, response.clone()).catch(() => {}));
    }
    return response;
  });
  if (stored) {
    // Answer at once; the fetch only refreshes the cache for next time.
    event.waitUntil(network.catch(() => {}));
    return stored;
  }
  return network;
}
