// The module starts only under the page's watch (status.js, the page's first script), which says
// why the game cannot run whenever one of its files fails. Without it (status.js did not come, or
// came cut short) the game would play unseen, under "Loading the game…" and then under the
// failure the page's stylesheet says by itself (page.css): it never starts, and the console says
// why, once.
if (!Module["vexilorWatched"]) {
  console.error("vexilor: the game cannot run: status.js, the page's first script, did not run");
  Module["preRun"] = [].concat(Module["preRun"] || [], function () {
    addRunDependency("vexilor-unwatched");
  });
}
