// The page's service worker: after the first visit it keeps every file of the page, so that the
// game starts and plays with no network. offline_files.cmake writes the build's version and the
// files, each with its SHA-256, into the first lines when the page is built.
//
// A build's files are kept together in a cache named by the worker's scope and its version, and
// are taken only if every one of them arrives with the hash the build gave it (a server half way
// through an update gives no version at all, and the kept one stays). A file is kept as its body,
// status and headers, never as the redirect a host may have answered with (a kept redirect would
// be refused for every navigation). An install that fails is said once on the console of the
// page's tabs, with the file and the reason; the page plays online.
//
// The page itself (index.html) comes from the network first, and from the cache when the network
// fails, so that a visit online shows the version the host has now. The module's files are named
// by their contents (vexilor.<hash>.js, .wasm, .data), and index.html names the script, which
// names the others: a tab loads the files of the version its index.html named, from whichever
// version's cache of this scope holds them, or from the network. So a tab still loading when
// another tab lets a new version take over keeps the version it started with.
//
// The worker answers only the page's own addresses (its folder, index.html and its files): any
// other page of the site, in the folder or below it, goes to the network untouched. A new version
// waits until the page lets it take over (offline.js); then the caches of the other versions of
// this scope are deleted, and only those (a copy of the page in another folder of the same site
// keeps its own), once no tab of the page is still loading (each is asked; a tab that does not
// answer is taken for one still loading, and the page says when it has loaded), and never while
// another version is installing or waiting. The page's own storage (the record) is not a cache,
// and is never touched.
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

// The page's own addresses: its folder and its index.html.
function isPage(url) {
  const bare = url.origin + url.pathname;
  return bare === SCOPE || bare === address("index.html");
}

// How long a tab may take to say whether it is still loading.
const ANSWER_PATIENCE_MS = 3000;

// Whether a tab of the page is still loading its files (it says so; one that does not answer in
// time is taken for one that is).
function stillLoading(client) {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    const timer = setTimeout(() => resolve(true), ANSWER_PATIENCE_MS);
    channel.port1.onmessage = (event) => {
      clearTimeout(timer);
      resolve(event.data !== false);
    };
    client.postMessage({ vexilorLoading: true }, [channel.port2]);
  });
}

// The caches of this scope's other versions, deleted once no tab needs them: none is still
// loading, and no other version is installing or waiting (its cache is among them).
async function prune() {
  const others = (await caches.keys()).filter((name) => name.startsWith(PREFIX) && name !== CACHE);
  if (!others.length || self.registration.installing || self.registration.waiting) {
    return;
  }
  const tabs = await self.clients.matchAll({ includeUncontrolled: true, type: "window" });
  const loading = await Promise.all(tabs.filter((tab) => isPage(new URL(tab.url))).map(stillLoading));
  if (loading.some(Boolean) || self.registration.installing || self.registration.waiting) {
    return;
  }
  await Promise.all(others.map((name) => caches.delete(name)));
}

async function activate() {
  await self.clients.claim();
}

// A module's file named by its contents, in the page's folder.
const CONTENT_NAMED = /^vexilor\.[0-9a-f]{16}\.(js|wasm|data)$/;

// The file a request of the page asks for, or null for any other address.
function ownFile(request) {
  const url = new URL(request.url);
  if (isPage(url)) {
    return "index.html";
  }
  if (url.search !== "") {
    return null;
  }
  const bare = url.origin + url.pathname;
  if (OWN.has(bare)) {
    return OWN.get(bare);
  }
  const name = bare.startsWith(SCOPE) ? bare.slice(SCOPE.length) : "";
  return CONTENT_NAMED.test(name) ? name : null;
}

// The kept copy of a file: this version's, or another version's of this scope (a module's file,
// named by its contents, is the same file in any of them).
async function kept(name) {
  const own = await (await caches.open(CACHE)).match(address(name));
  if (own || !CONTENT_NAMED.test(name)) {
    return own;
  }
  for (const cacheName of await caches.keys()) {
    if (cacheName.startsWith(PREFIX) && cacheName !== CACHE) {
      const found = await (await caches.open(cacheName)).match(address(name));
      if (found) {
        return found;
      }
    }
  }
  return undefined;
}

async function answer(request, name) {
  if (name === "index.html") {
    try {
      return await fetch(request);
    } catch (error) {
      return (await kept(name)) || Response.error();
    }
  }
  return (await kept(name)) || fetch(request);
}

self.addEventListener("install", (event) => event.waitUntil(install()));
self.addEventListener("activate", (event) => {
  event.waitUntil(activate());
  // Not waited for: the page's requests wait until the worker is active.
  prune();
});
self.addEventListener("message", (event) => {
  if (event.data === "take over") {
    self.skipWaiting();
  } else if (event.data === "loaded") {
    event.waitUntil(prune());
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
