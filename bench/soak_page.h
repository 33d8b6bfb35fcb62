/*
 * Builds the JavaScript a navigation soak runs in its page; the C++ here only returns strings and
 * lists, and evaluating them is left to the caller. The script has to run first, because most step
 * actions call the window.soak object it creates. The steps then run in list order, since many
 * click something that an earlier step brought on screen. Moves use history.pushState instead of
 * loading a new document, which would discard window.soak and its counters. The plain route list
 * is not kept separately: it is parsed back out of the action text of the same steps, so the two
 * cannot drift apart.
 */
#pragma once
// The page side of the navigation soak: counters installed in the page once it runs, a helper to move
// through the screens as a user's clicks do, and the cycle of screens and overlays it visits.
#include <string>
#include <vector>

namespace soak_page {

// JavaScript that installs window.soak (once): go(path), click(selector), contextMenu(selector),
// fill(selector, text), key(key, modifiers), close() and counts(). The counters see what is added after
// they are installed:
//   - listeners on the window, the document, <html> and <body>, and on targets that are not nodes
//     (media query lists, sockets, audio contexts, signals...), added minus removed, the targets
//     collected since left out;
//   - intervals set and not cleared, timeouts pending;
//   - object URLs made and not revoked, WebGL contexts made so far.
inline std::string install_script() {
  // The early return on window.soak keeps a second install from wrapping the wrappers and counting
  // twice. Listeners are keyed by type and capture flag, as the DOM tells them apart: {passive:
  // true} and false both give 'scroll:false', so a removal finds its entry and a duplicate add
  // counts once. Listeners added with once are skipped, because they go away without a
  // removeEventListener call. The script's own waits use the saved setTimeout, so they never show
  // as pending. Held targets are walked backwards so that splicing out a collected one skips none.
  // Queries and mutations read -1 when the test hook has no queryClient.
  return R"JS((() => {
if (window.soak) return true;
const P = EventTarget.prototype, add = P.addEventListener, remove = P.removeEventListener;
const live = new WeakMap();
const held = [];  /* WeakRefs of every target holding listeners that is not a node */
const isGlobal = (t) => t === window || t === document || t === document.documentElement || t === document.body;
const keyOf = (type, o) => type + ':' + (typeof o === 'boolean' ? o : !!(o && o.capture));
const listenersOf = (t) => { let n = 0; const m = live.get(t); if (m) for (const s of m.values()) n += s.size; return n; };
P.addEventListener = function (type, fn, o) {
  if (fn && !(o && typeof o === 'object' && o.once) && (isGlobal(this) || !(this instanceof Node))) {
    let m = live.get(this);
    if (!m) { live.set(this, m = new Map()); if (!isGlobal(this)) held.push(new WeakRef(this)); }
    const k = keyOf(type, o);
    let s = m.get(k);
    if (!s) m.set(k, s = new Set());
    if (!s.has(fn)) {
      s.add(fn);
      const signal = o && typeof o === 'object' ? o.signal : undefined;
      if (signal) add.call(signal, 'abort', () => s.delete(fn), { once: true });
    }
  }
  return add.call(this, type, fn, o);
};
P.removeEventListener = function (type, fn, o) {
  live.get(this)?.get(keyOf(type, o))?.delete(fn);
  return remove.call(this, type, fn, o);
};
const intervals = new Set(), timeouts = new Set();
const setI = window.setInterval, clearI = window.clearInterval, setT = window.setTimeout, clearT = window.clearTimeout;
window.setInterval = function (...a) { const id = setI.apply(this, a); intervals.add(id); return id; };
window.clearInterval = function (id) { intervals.delete(id); return clearI.call(this, id); };
window.setTimeout = function (fn, ...rest) {
  let id;
  const run = typeof fn === 'function' ? function (...b) { timeouts.delete(id); return fn.apply(this, b); } : fn;
  id = setT.call(this, run, ...rest);
  if (typeof fn === 'function') timeouts.add(id);
  return id;
};
window.clearTimeout = function (id) { timeouts.delete(id); return clearT.call(this, id); };
const urls = new Set();
const createURL = URL.createObjectURL, revokeURL = URL.revokeObjectURL;
URL.createObjectURL = function (o) { const u = createURL.call(URL, o); urls.add(u); return u; };
URL.revokeObjectURL = function (u) { urls.delete(u); return revokeURL.call(URL, u); };
let webgl = 0;
const getContext = HTMLCanvasElement.prototype.getContext;
HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
  const c = getContext.call(this, kind, ...rest);
  if (c && String(kind).startsWith('webgl')) webgl++;
  return c;
};
const sleep = (ms) => new Promise((r) => setT(r, ms));
const find = async (selector, ms = 4000) => {
  for (const end = Date.now() + ms; Date.now() < end; await sleep(100)) {
    const e = document.querySelector(selector);
    if (e) return e;
  }
  return null;
};
window.soak = {
  go: (path) => { history.pushState(null, '', path); dispatchEvent(new PopStateEvent('popstate')); return true; },
  click: async (selector) => { const e = await find(selector); if (e) e.click(); return !!e; },
  clickText: async (selector, text) => {
    for (const end = Date.now() + 4000; Date.now() < end; await sleep(100)) {
      const e = [...document.querySelectorAll(selector)].find((x) => x.textContent.trim() === text);
      if (e) { e.click(); return true; }
    }
    return false;
  },
  contextMenu: async (selector) => {
    const e = await find(selector);
    if (!e) return false;
    const r = e.getBoundingClientRect();
    e.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: r.left + 10, clientY: r.top + 5 }));
    return true;
  },
  fill: async (selector, value) => {
    const e = await find(selector);
    if (!e) return false;
    e.focus();
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(e, value);
    e.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  },
  key: (key, modifiers = {}) => {
    (document.activeElement || document.body).dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...modifiers }));
    return true;
  },
  /* Closes what an overlay step opened, as Escape does, and leaves any text field. */
  close: async () => {
    for (let i = 0; i < 3 && document.querySelector('[role=dialog], [role=menu], [role=listbox]'); i++) {
      window.soak.key('Escape');
      await sleep(150);
    }
    if (document.activeElement && document.activeElement !== document.body) document.activeElement.blur();
    return true;
  },
  counts: () => {
    let global = 0, other = 0, targets = 0;
    for (const t of [window, document, document.documentElement, document.body]) global += listenersOf(t);
    for (let i = held.length - 1; i >= 0; i--) {
      const t = held[i].deref();
      if (!t) { held.splice(i, 1); continue; }
      const n = listenersOf(t);
      if (n) { other += n; targets++; }
    }
    const t = window.__QUORVANE_TEST__;
    return {
      elements: document.getElementsByTagName('*').length,
      globalListeners: global,
      otherListeners: other,
      otherTargets: targets,
      intervals: intervals.size,
      timeouts: timeouts.size,
      objectUrls: urls.size,
      webglMade: webgl,
      media: document.querySelectorAll('audio, video').length,
      canvases: document.querySelectorAll('canvas').length,
      queries: t && t.queryClient ? t.queryClient.getQueryCache().getAll().length : -1,
      mutations: t && t.queryClient ? t.queryClient.getMutationCache().getAll().length : -1,
      stores: t && t.storeSizes ? t.storeSizes() : {},
    };
  },
};
return true;
})())JS";
}

// One stop of the cycle. It is an aggregate, so cycle() can write a step as {name, action} and
// leave the last member at its default.
struct Step {
  // Only a label: route_of() and routes() go by the action text, so renaming a step changes no
  // route.
  std::string name;
  // The helpers give true on success, and the ones that look for an element resolve to false after
  // about 4 seconds without a match. Actions that call the page's stores directly end in ", true"
  // so that they also give true, whatever the store call returns.
  std::string action;  // JavaScript run in the page (a promise is awaited)
  // Steps that leave it false keep what they opened, and later steps may rely on that: the
  // full-screen player stays open through the lyrics and equalizer steps.
  bool overlay = false;  // closed again after its dwell
};

// The path goes between single quotes unescaped, so it must hold no single quote or backslash; a
// quote would end the JavaScript string early and also cut short what route_of() reads back. For
// "/home" the result is soak.go('/home').
inline std::string go(const std::string& path) { return "soak.go('" + path + "')"; }

// Every signed-in route and the overlays the screenshot table opens that leave playback and the
// account's data alone (no Jam started or ended, no import, no radio station, nothing deleted).
inline std::vector<Step> cycle() {
  // Sets the player's full-screen flag through its store instead of a click. The flag stays set
  // until the step "full-screen player closed" sets it to false, before the cycle goes on to the
  // search screens.
  const auto full_screen = std::string("(__QUORVANE_TEST__.player.getState().setIsFullScreen(true), true)");
  // Order matters. A click step works on the screen the steps before it left, so "library again"
  // returns to /library after "folder" has followed a link away, and the playlist link is looked
  // for there. Keep a step next to the one that prepares its screen when moving or adding any.
  // Where a menu item has to be chosen, the action chains click() with clickText(), which polls
  // until the item appears; the chain's result is that of clickText() alone. The now playing view
  // is toggled open but closed by an explicit call, so the next round starts with it closed.
  return {
      {"home", go("/home")},
      {"account menu", "soak.click('[data-testid=account-menu-button], button[aria-haspopup=menu]')", true},
      {"shortcuts", "soak.key('/', {ctrlKey: true})", true},
      {"search suggestions", "soak.fill('input[role=combobox]', 'tone')", true},
      {"sidebar create menu", "soak.click('[data-testid=sidebar-create]')", true},
      {"sidebar sort menu", "soak.click('[data-testid=sidebar-sort]')", true},
      {"sidebar playlist menu",
       "soak.contextMenu('[data-testid=sidebar-item][aria-roledescription=\"draggable entry\"]')", true},
      {"queue panel", "soak.click('section[aria-label=\"Playback controls\"] button[aria-label=Queue]')", true},
      {"now playing view", "(__QUORVANE_TEST__.ui.getState().toggleNowPlayingPanel(), true)"},
      {"now playing view closed", "(__QUORVANE_TEST__.ui.getState().closeNowPlayingPanel(), true)"},
      {"full-screen player", full_screen},
      {"full-screen lyrics", "soak.click('button[aria-label=Lyrics]')"},
      {"equalizer",
       "soak.click('button[aria-label=\"More options\"]').then(() => soak.clickText('[role=menuitem]', "
       "'Equalizer & sound'))",
       true},
      {"full-screen player closed", "(__QUORVANE_TEST__.player.getState().setIsFullScreen(false), true)"},
      {"search", go("/search?q=tone")},
      {"search browse", go("/search")},
      {"discover", go("/discover")},
      {"radio", go("/radio")},
      {"queue", go("/queue")},
      {"library", go("/library")},
      {"folder", "soak.click('a[href^=\"/folder/\"]')"},
      {"library again", go("/library")},
      {"playlist", "soak.click('a[href^=\"/playlist/\"]')"},
      {"playlist menu", "soak.click('button[aria-label^=\"More options for\"]')", true},
      {"playlist insights",
       "soak.click('button[aria-label^=\"More options for\"]').then(() => soak.clickText('[role=menuitem]', "
       "'Health, versions & activity'))",
       true},
      {"edit playlist",
       "soak.click('button[aria-label^=\"More options for\"]').then(() => soak.clickText('[role=menuitem]', "
       "'Edit details'))",
       true},
      {"playlist quick edit", "soak.click('[data-testid=entity-header] h1')", true},
      {"playlist dna",
       "soak.click('button[aria-label^=\"More options for\"]').then(() => soak.clickText('[role=menuitem]', "
       "'Playlist DNA'))"},
      {"library for an album", go("/library")},
      {"album", "soak.click('a[href^=\"/album/\"]')"},
      {"library for an artist", go("/library")},
      {"artist", "soak.click('a[href^=\"/artist/\"]')"},
      {"liked", go("/liked")},
      {"track", "soak.click('[role=row] a[href^=\"/track/\"]')"},
      {"track menu", "soak.click('button[aria-label=\"More options for this track\"]')", true},
      {"genre", go("/genre/indie")},
      {"recents", go("/recents")},
      {"downloads", go("/downloads")},
      {"dna", go("/dna")},
      {"dna compare", "soak.click('button[role=combobox]')", true},
      {"time machine", go("/time-machine")},
      {"time machine year", go("/time-machine?g=year")},
      {"time machine date picker",
       "soak.go('/time-machine?g=month') && soak.click('button[aria-label^=\"Travel to a date\"]')", true},
      {"friends", go("/friends")},
      {"friends privacy", "soak.clickText('button', 'Your privacy')", true},
      {"profile", go("/user/alex")},
      {"own profile", go("/user/demo")},
      {"jam", go("/jam")},
      {"blend", go("/blend")},
      {"blend menu", "soak.click('button[aria-label^=\"More options for\"]')", true},
      {"stats", go("/stats")},
      {"capsule", go("/capsule")},
      {"capsule month", "soak.click('a[aria-label=\"Previous month\"]')"},
      {"capsule time listened", "soak.click('a[href$=\"/time-listened\"]')"},
      {"archive", go("/archive")},
      {"archive day", "soak.click('[data-testid=archive-calendar] button:not([disabled])')"},
      // The screen reads its "tab" address value when it opens; moving between tabs is a click.
      {"account", go("/account")},
      {"account security", "soak.clickText('[role=tab]', 'Security')"},
      {"account devices", "soak.clickText('[role=tabpanel] button span', 'Active Sessions')", true},
      {"account personalize", "soak.clickText('[role=tab]', 'Personalize')"},
      {"account connections", "soak.clickText('[role=tab]', 'Connections')"},
      {"import", go("/import")},
  };
}

// The route a step moves to, or "" for a step that opens or clicks something.
inline std::string route_of(const Step& step) {
  // Must stay the exact text that go() puts before the path; if only one of the two changes, the
  // routes come back empty or wrong.
  const std::string prefix = "soak.go('";
  // Searching backwards from position 0 can match only at the start, so this is a starts-with
  // test. An action that opens with soak.click( or a store call gives "".
  if (step.action.rfind(prefix, 0) != 0) return "";
  // Takes the text up to the next single quote. In soak.go('/home') the prefix is 9 characters and
  // the closing quote is at index 14, so 5 characters are taken: /home. Whatever follows the quote
  // is ignored, so the date picker step, which goes on to click a button, still yields
  // /time-machine?g=month.
  return step.action.substr(prefix.size(), step.action.find('\'', prefix.size()) - prefix.size());
}

// The routes of the cycle, for the reference window (which cannot open the overlays: it has no
// control channel and no service behind its stand-in bridge).
inline std::vector<std::string> routes() {
  // Keeps the order of the cycle and its repeats: /library appears four times, since the cycle
  // returns there before following a folder, playlist, album or artist link.
  std::vector<std::string> out;
  // Steps without a route are dropped, and with them the screens reached only by a click, such as
  // the album and artist pages. The list is therefore shorter than the cycle and does not line up
  // with it by index. An overlay step is not filtered out as such: the date picker step stays in
  // because its action starts with a move.
  for (const auto& step : cycle())
    if (const auto route = route_of(step); !route.empty()) out.push_back(route);
  return out;
}

}  // namespace soak_page
