// The page's service worker: it keeps every file of the page so that the game starts and plays
// with no network. offline_files.cmake fills in FILES (every other file of the page with its
// SHA-256) and VERSION (a hash of this text with FILES written in) when the page is built.
// docs/offline.md says what this guarantees and why it is made this way.
//
// Every file but index.html, the manifest and this worker is named by its contents
// (content_names.cmake), so a name is one file in every version. Each version keeps its files in
// a cache of its own, CACHE, and nothing of one version is written into another's.
"use strict";

const FILES = @FILES@;
const VERSION = "@VERSION@";
const SCOPE = self.registration.scope;
const PREFIX = `vexilor ${SCOPE} `;
const CACHE = PREFIX + VERSION;

function address(name) {
  return new URL(name, SCOPE).href;
}

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (byte) => byte.toString(16).padStart(2, "0")).join("");
}

// Headers that describe the body as it came over the wire, not as it is kept.
const WIRE_HEADERS = ["content-encoding", "content-length", "transfer-encoding"];

// One file of this version into its cache: fetched with the host asked past the browser's HTTP
// cache, and taken only with the hash the build gave it.
async function keep(cache, name) {
  const response = await fetch(new Request(address(name), { cache: "no-cache" }));
  if (!response.ok) {
    throw new Error(`the server answered ${response.status} ${response.statusText}`.trim());
  }
  const body = await response.arrayBuffer();
  if (hex(await crypto.subtle.digest("SHA-256", body)) !== FILES[name]) {
    throw new Error(`not the file of version ${VERSION} (changed on the server or on the way)`);
  }
  const headers = new Headers(response.headers);
  for (const header of WIRE_HEADERS) {
    headers.delete(header);
  }
  // A new response of the body, status and headers: never the redirect it may have come through
  // (a kept redirect would be refused for every navigation).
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

// Every file of this version or none: a failure leaves the version before as it was, and the page
// plays online. Then this version takes over at once: its files cannot be another version's.
async function install() {
  const cache = await caches.open(CACHE);
  try {
    await Promise.all(
      Object.keys(FILES).map((name) =>
        keep(cache, name).catch((error) => {
          throw new Error(`${name}: ${error.message}`);
        })
      )
    );
    // Whole, in a cache that is still there: or this version is not taken.
    if (!(await caches.has(CACHE))) {
      throw new Error("the kept files were taken away while they were being fetched");
    }
  } catch (error) {
    // This version's own cache only: the worker's script is part of the version, so no other
    // version has this cache's name.
    await caches.delete(CACHE);
    await tell(`vexilor: the page is not kept for playing offline: ${error.message}; it plays online`);
    throw error;
  }
  await self.skipWaiting();
}

// The page's own addresses: its folder and its index.html.
function isPage(url) {
  const bare = url.origin + url.pathname;
  return bare === SCOPE || bare === address("index.html");
}

// The tabs of the page open when this worker took over, or woke with no memory of that: they may
// run, or still be loading, a version before this one.
let earlierTabs = null;

// The caches of this scope's versions before this one, deleted once none of the earlier tabs is
// open. Caches are listed in the order they were made: those made before this version's are the
// versions before it; one made after it is a later version's, installing (never touched here).
async function prune() {
  const open = new Set(
    (await self.clients.matchAll({ includeUncontrolled: true, type: "window" }))
      .filter((tab) => isPage(new URL(tab.url)))
      .map((tab) => tab.id)
  );
  if (earlierTabs === null) {
    earlierTabs = open;
  }
  earlierTabs = new Set([...earlierTabs].filter((id) => open.has(id)));
  const names = await caches.keys();
  const before = names.slice(0, Math.max(0, names.indexOf(CACHE))).filter((name) => name.startsWith(PREFIX));
  if (!earlierTabs.size) {
    await Promise.all(before.map((name) => caches.delete(name)));
  }
}

// A file named by its contents: <name>.<16 hex digits>.<kind>, in the page's folder or its icons.
const CONTENT_NAMED = /^(icons\/)?[a-z0-9-]+\.[0-9a-f]{16}\.[a-z]+$/;

// The file of the page a request asks for, or null for any other address (another page of the
// site, in the folder or below it; a file's address with a query), which goes to the network
// untouched.
function ownFile(request) {
  const url = new URL(request.url);
  if (isPage(url)) {
    return "index.html";
  }
  const bare = url.origin + url.pathname;
  if (url.search !== "" || !bare.startsWith(SCOPE)) {
    return null;
  }
  const name = bare.slice(SCOPE.length);
  return name === "manifest.webmanifest" || CONTENT_NAMED.test(name) ? name : null;
}

async function answer(request, name) {
  if (!CONTENT_NAMED.test(name)) {
    // The page and the manifest: the network first, past the browser's HTTP cache, so that a
    // visit online shows the version the host has now whatever max-age it sends; this version's
    // copy only when the network fails. (A navigation's request keeps its own way with
    // redirects: a host's redirect is followed by the browser, as it shows the address.)
    try {
      return await fetch(request, { cache: "no-cache" });
    } catch (error) {
      return (await (await caches.open(CACHE)).match(address(name))) || Response.error();
    }
  }
  // caches.match looks in every cache of the origin, not only this scope's, in the order they were
  // made. A copy of the page in another folder keeps its files under that folder's addresses, and
  // a name is one file in every version: the first cache that holds this address holds this file.
  return (await caches.match(address(name))) || fetch(request);
}

self.addEventListener("install", (event) => event.waitUntil(install()));
// Taking over every open tab of the page at once: each goes on with the files its index.html named.
self.addEventListener("activate", (event) => event.waitUntil(self.clients.claim().then(prune)));
self.addEventListener("fetch", (event) => {
  const request = event.request;
  const name = request.method === "GET" ? ownFile(request) : null;
  if (name) {
    event.respondWith(answer(request, name));
    // The tabs that were open when this version took over may have gone.
    event.waitUntil(prune());
  }
});
