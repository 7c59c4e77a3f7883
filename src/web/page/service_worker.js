// The page's service worker: after the first visit it keeps every file of the page, so that the
// game starts and plays with no network. offline_files.cmake writes the build's version and the
// files, each with its SHA-256, into the first lines when the page is built.
//
// One version at a time: a build's files are kept together in a cache named by its version, and
// are taken only if every one of them arrives with the hash the build gave it (a server half
// way through an update gives no version at all, and the kept one stays). A new version waits
// until the page lets it take over (offline.js, when no game is being played); then the caches
// of every other version are deleted. The page's own storage (the record) is not a cache, and
// is never touched.
"use strict";

const VERSION = "@VERSION@";
const FILES = @FILES@;
const CACHE = "vexilor-" + VERSION;

function address(name) {
  return new URL(name, self.location).href;
}

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (byte) => byte.toString(16).padStart(2, "0")).join("");
}

async function keep(cache, name) {
  // Past the browser's HTTP cache: the files as the server has them now.
  const response = await fetch(new Request(address(name), { cache: "no-cache" }));
  if (!response.ok) {
    throw new Error(`${name}: ${response.status} ${response.statusText}`);
  }
  const hash = hex(await crypto.subtle.digest("SHA-256", await response.clone().arrayBuffer()));
  if (hash !== FILES[name]) {
    throw new Error(`${name} is not the file of version ${VERSION}`);
  }
  await cache.put(address(name), response);
}

async function install() {
  await caches.delete(CACHE);
  const cache = await caches.open(CACHE);
  try {
    await Promise.all(Object.keys(FILES).map((name) => keep(cache, name)));
  } catch (error) {
    await caches.delete(CACHE);
    throw error;
  }
}

async function activate() {
  for (const name of await caches.keys()) {
    if (name.startsWith("vexilor-") && name !== CACHE) {
      await caches.delete(name);
    }
  }
  await self.clients.claim();
}

async function answer(request) {
  const cache = await caches.open(CACHE);
  // Any address of the page itself is its index.html.
  const kept = await cache.match(request.mode === "navigate" ? address("index.html") : request);
  return kept || fetch(request);
}

self.addEventListener("install", (event) => event.waitUntil(install()));
self.addEventListener("activate", (event) => event.waitUntil(activate()));
self.addEventListener("message", (event) => {
  if (event.data === "take over") {
    self.skipWaiting();
  }
});
self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method === "GET" && new URL(request.url).origin === self.location.origin) {
    event.respondWith(answer(request));
  }
});
