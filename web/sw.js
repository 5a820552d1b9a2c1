// The service worker of the browser build: it keeps every file of one build of the game in a
// cache named after the build, so the game starts without a network after the first visit. A new
// build changes this file (its name is in it), so the browser installs the new worker, which
// fetches the new files before it takes over and then drops the old cache.
var cacheName = 'glimber2-G2_VERSION';
var files = [G2_FILES];

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(cacheName).then(function (cache) {
    // Checked with the server, so the files match this build; those the page has just fetched come
    // from the browser's HTTP cache when the server says they have not changed.
    return cache.addAll(files.map(function (f) { return new Request(f, {cache: 'no-cache'}); }));
  }).then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (n) {
      return n.indexOf('glimber2-') === 0 && n !== cacheName;
    }).map(function (n) { return caches.delete(n); }));
  }).then(function () { return self.clients.claim(); }));
});

// The game's files from the cache (the page itself for its folder's address); anything else from
// the network as usual.
self.addEventListener('fetch', function (event) {
  if (event.request.method !== 'GET') return;
  var url = new URL(event.request.url);
  if (url.origin !== self.location.origin) return;
  var scope = new URL(self.registration.scope);
  var path = url.pathname.indexOf(scope.pathname) === 0 ? url.pathname.substring(scope.pathname.length) : '';
  if (path === '' && event.request.mode === 'navigate') path = 'index.html';
  if (files.indexOf(path) < 0) return;
  event.respondWith(caches.open(cacheName).then(function (cache) {
    return cache.match(path).then(function (hit) { return hit || fetch(event.request); });
  }));
});
