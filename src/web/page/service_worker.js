// The page's service worker: after the first visit it keeps every file of the page, so that the
// game starts and plays with no network. offline_files.cmake writes the build's version and the
// files, each with its SHA-256, into the first lines when the page is built.
//
// One version at a time: a build's files are kept together in a cache named by the worker's
// scope and its version, and are taken only if every one of them arrives with the hash the build
// gave it (a server half way through an update gives no version at all, and the kept one stays).
// A file is kept as its body, status and headers, never as the redirect a host may have answered
// with (a kept redirect would be refused for every navigation). An install that fails is said
// once on the console of the page's tabs, with the file and the reason; the page plays online.
//
// The worker answers only the page's own addresses (its folder, index.html and its files): any
// other page of the site, in the folder or below it, goes to the network untouched. A new version
// waits until the page lets it take over (offline.js); then the caches of every other version of
// this scope are deleted, and only those: a copy of the page in another folder of the same site
// keeps its own. The page's own storage (the record) is not a cache, and is never touched.
"use strict";

const VERSION = "@VERSION@";
const FILES = @FILES@;
const SCOPE = self.registration.scope;
const PREFIX = `vexilor ${SCOPE} `;
const CACHE = PREFIX + VERSION;

function address(name) {
  return new URL(name, self.location).href;
}

// {address: file name} of every file the page is made of.
const OWN = new Map(Object.keys(FILES).map((name) => [address(name), name]));

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (byte) => byte.toString(16).padStart(2, "0")).join("");
}

// Headers that describe the body as it came over the wire, not as it is kept.
const WIRE_HEADERS = ["content-encoding", "content-length", "transfer-encoding"];

async function keep(cache, name) {
  // Past the browser's HTTP cache: the files as the server has them now.
  const response = await fetch(new Request(address(name), { cache: "no-cache" }));
  if (!response.ok) {
    throw new Error(`${name}: the server answered ${response.status} ${response.statusText}`.trim());
  }
  const body = await response.arrayBuffer();
  const hash = hex(await crypto.subtle.digest("SHA-256", body));
  if (hash !== FILES[name]) {
    throw new Error(`${name}: not the file of version ${VERSION} (changed on the server or on the way)`);
  }
  const headers = new Headers(response.headers);
  for (const header of WIRE_HEADERS) {
    headers.delete(header);
  }
  // A new response of the body, status and headers: never the redirect it may have come through.
  await cache.put(address(name), new Response(body, { status: response.status, statusText: response.statusText, headers }));
}

// The page's tabs of this scope, told why this version is not kept.
async function tell(message) {
  console.warn(message);
  for (const client of await self.clients.matchAll({ includeUncontrolled: true, type: "window" })) {
    if (client.url.startsWith(SCOPE)) {
      client.postMessage({ vexilorOffline: message });
    }
  }
}

async function install() {
  await caches.delete(CACHE);
  const cache = await caches.open(CACHE);
  try {
    await Promise.all(
      Object.keys(FILES).map((name) =>
        keep(cache, name).catch((error) => {
          throw error.message.startsWith(`${name}: `) ? error : new Error(`${name}: ${error.message}`);
        })
      )
    );
  } catch (error) {
    await caches.delete(CACHE);
    await tell(`vexilor: the page is not kept for playing offline: ${error.message}; it plays online`);
    throw error;
  }
}

async function activate() {
  for (const name of await caches.keys()) {
    if (name.startsWith(PREFIX) && name !== CACHE) {
      await caches.delete(name);
    }
  }
  await self.clients.claim();
}

// The file a request of the page asks for, or null for any other address.
function ownFile(request) {
  const url = new URL(request.url);
  const bare = url.origin + url.pathname;
  if (bare === SCOPE || bare === address("index.html")) {
    return "index.html";
  }
  return url.search === "" ? OWN.get(bare) || null : null;
}

async function answer(request, name) {
  const cache = await caches.open(CACHE);
  const kept = await cache.match(address(name));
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
  if (request.method !== "GET") {
    return;
  }
  const name = ownFile(request);
  if (name) {
    event.respondWith(answer(request, name));
  }
});
