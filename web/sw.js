// The service worker: keeps every file of the page so the game installs to
// the home screen and starts offline. A new build has a new cache name (the
// build writes it below), so an update replaces the whole set at once.
const CACHE = "skyballoon-@BUILD@";
const FILES = [
  "./",
  "index.html",
  "page.css",
  "app.js",
  "skyballoon.js",
  "skyballoon.wasm",
  "skyballoon.data",
  "manifest.webmanifest",
  "icon.svg",
  "icon-192.png",
  "icon-512.png",
  "icon-maskable-512.png",
];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) => Promise.all(names.filter((n) => n.startsWith("skyballoon-") && n !== CACHE).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()),
  );
});

// The page's own files come from the cache (the network only for what it
// lacks); anything else goes to the network as usual.
self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  event.respondWith(
    caches.open(CACHE).then((cache) =>
      cache.match(request, { ignoreSearch: url.pathname.endsWith("/") || url.pathname.endsWith("index.html") }).then(
        (hit) => hit || fetch(request),
      ),
    ),
  );
});
