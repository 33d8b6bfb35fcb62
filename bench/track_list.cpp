// Long track lists in the real window: the fake service with its large account (--large), the app signed
// in as demo. Run inside a desktop session: tests/e2e/session.sh build/bench/bench-track-list [RUNS]
//
// For the 5,000-song playlist and the 3,000-song Liked Songs page, each opened RUNS times (default 5) from
// a freshly loaded "/home" by an in-app navigation:
//   - first rows: from the moment the page has read the answer's body (the Response body read resolving)
//     to the animation frame after the first row is in the document; median and max over the runs;
//   - the rows and elements the list holds (the list is windowed: visible rows plus overscan);
//   - scrolling to the end, one step of half the visible height per animation frame: each frame timed
//     from the animation-frame callback that moves the scroll position until the rows of the new position
//     are in the document and laid out (the list's scroll handler is run at once, as the next frame's
//     scroll event would; at most 4 minutes of scrolling); median, p95 and max, frames whose rows were missing, and the frames dropped
//     in the animation-frame intervals (an interval of k nominal frames drops k - 1; nominal is the median
//     interval of 30 idle frames).
// Then the sidebar's first paint with the large library: from navigation start of a reload, and from the
// moment the page read the library's answer (as for the lists), to the first animation frame with sidebar
// entries in the document; and the elements in that document.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_support/e2e.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const char* const kPlaylist = "7a1d5e00-5000-4000-8000-000000005000";

// Reloads the client at "/home" and waits for the signed-in frame of the new document.
void fresh_home(e2e::App& app) {
  app.value("(window.__benchOld = true, setTimeout(() => location.assign('/home'), 0), true)");
  if (!app.wait_until("!window.__benchOld && location.pathname === '/home' && "
                      "!!document.querySelector('[data-testid=main-panel]') && "
                      "!!document.querySelector('[data-testid=sidebar-item]')",
                      120s)) {
    std::fprintf(stderr, "track-list: the signed-in frame did not come back at /home\n");
    std::exit(1);
  }
}

// A page statement: from now on, the first time the page reads the body of an answer to `api`, the time
// goes into `marks`.body.
std::string mark_body_read(const std::string& api, const std::string& marks) {
  return R"JS({
    const api = )JS" + json(api).dump() + R"JS(;
    const matches = (url) => { try { return new URL(url, location.href).pathname === api; } catch { return false; } };
    for (const name of ["text", "json", "arrayBuffer"]) {
      const original = Response.prototype[name];
      Response.prototype[name] = async function (...args) {
        const value = await original.apply(this, args);
        if ()JS" + marks + R"JS(.body === null && matches(this.url)) )JS" + marks + R"JS(.body = performance.now();
        return value;
      };
    }
  })JS";
}

// Opens `path` in the app and answers {body, dom, frame} (ms since navigation start): when the answer of
// `api` was read, when the first row entered the document, and the frame after that.
json open_list(e2e::App& app, const std::string& path, const std::string& api) {
  const std::string script = R"JS((async () => {
    const path = )JS" + json(path).dump() + R"JS(;
    const marks = { body: null, dom: null, frame: null };
    )JS" + mark_body_read(api, "marks") + R"JS(
    const firstRow = () => document.querySelector('[role=grid] [role=rowgroup] [role=row]');
    const shown = new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        if (!firstRow()) return;
        observer.disconnect();
        marks.dom = performance.now();
        requestAnimationFrame(() => { marks.frame = performance.now(); resolve(); });
      });
      observer.observe(document.body, { childList: true, subtree: true });
    });
    history.pushState({ idx: (history.state?.idx ?? 0) + 1, key: "bench", usr: null }, "", path);
    dispatchEvent(new PopStateEvent("popstate", { state: history.state }));
    await shown;
    return marks;
  })())JS";
  return app.value(script, 120s);
}

json list_dom(e2e::App& app) {
  return app.value(R"JS((() => {
    const grid = document.querySelector('[role=grid]');
    return {
      total: Number(grid.getAttribute('aria-rowcount')) - 1,
      rows: grid.querySelectorAll('[role=rowgroup] [role=row]').length,
      elements: grid.querySelectorAll('*').length,
      document: document.querySelectorAll('*').length,
    };
  })())JS");
}

json scroll_to_end(e2e::App& app) {
  return app.value(R"JS((async () => {
    const scroller = document.querySelector('[data-testid=main-panel]');
    const group = document.querySelector('[role=grid] [role=rowgroup]');
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    let last = await frame();
    const idle = [];
    for (let i = 0; i < 30; i++) { const t = await frame(); idle.push(t - last); last = t; }
    idle.sort((a, b) => a - b);
    const nominal = idle[idle.length >> 1];
    const step = Math.max(1, Math.round(scroller.clientHeight / 2));
    const limit = performance.now() + 240000;
    const rowHeight = 56;
    const work = [], intervals = [];
    let missing = 0;
    last = await frame();
    for (;;) {
      const stamp = await frame();
      const start = performance.now();
      intervals.push(stamp - last);
      last = stamp;
      const before = scroller.scrollTop;
      scroller.scrollTop = before + step;
      if (scroller.scrollTop === before || performance.now() > limit) break;
      scroller.dispatchEvent(new Event('scroll'));
      /* The row at the top of the view must now be in the document, laid out. */
      const groupTop = group.getBoundingClientRect().top - scroller.getBoundingClientRect().top;
      const index = Math.max(0, Math.floor(-groupTop / rowHeight));
      const row = group.querySelector('[aria-rowindex="' + (index + 2) + '"]');
      if (!row) missing++;
      else row.getBoundingClientRect();
      work.push(performance.now() - start);
    }
    let dropped = 0;
    for (const gap of intervals) dropped += Math.max(0, Math.round(gap / nominal) - 1);
    work.sort((a, b) => a - b);
    const at = (q) => work[Math.min(work.length - 1, Math.floor(q * work.length))];
    const end = scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1;
    return { frames: work.length, median: at(0.5), p95: at(0.95), max: work[work.length - 1], missing, dropped, nominal, end };
  })())JS",
                   6min);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void bench_list(e2e::App& app, const char* title, const std::string& path, const std::string& api, int runs) {
  std::vector<double> first;
  for (int i = 0; i < runs; i++) {
    fresh_home(app);
    json marks = open_list(app, path, api);
    if (marks["body"].is_null()) {
      std::fprintf(stderr, "track-list: the page never read %s\n", api.c_str());
      std::exit(1);
    }
    first.push_back(marks["frame"].get<double>() - marks["body"].get<double>());
  }
  json dom = list_dom(app);
  std::printf("%s (%d songs)\n", title, dom["total"].get<int>());
  std::printf("  first rows after the answer was read: median %.0f ms, max %.0f ms over %d runs (goal: within 300 ms)\n",
              median(first), *std::max_element(first.begin(), first.end()), runs);
  std::printf("  in the document: %d rows, %d elements in the list, %d in the whole document\n", dom["rows"].get<int>(),
              dom["elements"].get<int>(), dom["document"].get<int>());
  json scroll = scroll_to_end(app);
  if (!scroll.is_object()) {
    std::printf("  scrolling: no figures (the page did not answer)\n");
    return;
  }
  if (!scroll.value("end", false)) std::printf("  scrolling stopped after 4 minutes, before the end of the list\n");
  std::printf("  scrolling to the end, %d frames: median %.1f ms, p95 %.1f ms, max %.1f ms (goal: median under 16 ms)\n",
              scroll["frames"].get<int>(), scroll["median"].get<double>(), scroll["p95"].get<double>(),
              scroll["max"].get<double>());
  std::printf("  frames whose rows were missing: %d; frames dropped: %d (nominal frame %.1f ms)\n",
              scroll["missing"].get<int>(), scroll["dropped"].get<int>(), scroll["nominal"].get<double>());
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  e2e::Keyring keyring;
  e2e::FakeService fake({"--large"});
  e2e::App app;
  auto signed_in = app.value(
      "window.__SHELL_INTERNALS__.invoke('auth_login', {email: 'demo@quorvane.test', password: 'correct horse battery'})",
      60s);
  (void)signed_in;
  fresh_home(app);

  bench_list(app, "the playlist \"Everything, Ever\"", std::string("/playlist/") + kPlaylist,
             std::string("/api/v1/playlists/") + kPlaylist, runs);
  bench_list(app, "Liked Songs", "/liked", "/api/v1/library/liked", runs);

  // Installed as early as the new document lets the bench in: records when the library's answer was read
  // and the first animation frame with sidebar entries in the document.
  const std::string sidebar_marks = R"JS((window.__benchSidebar ??= (() => {
    const mark = { at: null, body: null, early: !!document.querySelector('[data-testid=sidebar-item]') };
    )JS" + mark_body_read("/api/v1/library", "mark") + R"JS(
    const tick = () => {
      if (document.querySelector('[data-testid=sidebar-item]')) mark.at = performance.now();
      else requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    return mark;
  })()))JS";
  std::vector<double> sidebar, after_answer;
  for (int i = 0; i < runs; i++) {
    app.value("(window.__benchOld = true, setTimeout(() => location.assign('/home'), 0), true)");
    if (!app.wait_until("!window.__benchOld && " + sidebar_marks + " && window.__benchSidebar.at !== null", 120s)) {
      std::fprintf(stderr, "track-list: the sidebar never showed entries\n");
      return 1;
    }
    json mark = app.value("window.__benchSidebar");
    if (mark["early"].get<bool>()) std::fprintf(stderr, "track-list: the sidebar was filled before the check began\n");
    sidebar.push_back(mark["at"].get<double>());
    if (mark["body"].is_number()) after_answer.push_back(mark["at"].get<double>() - mark["body"].get<double>());
  }
  const int entries = app.value("document.querySelectorAll('[data-testid=sidebar-item]').length").get<int>();
  const int total = app.value("window.__QUORVANE_TEST__ ? window.__QUORVANE_TEST__.sidebarEntries().length : -1").get<int>();
  const int elements = app.value("document.querySelectorAll('*').length").get<int>();
  std::printf("sidebar with the large library (%d entries, %d drawn): first paint %.0f ms after navigation start (median of %d)\n",
              total, entries, median(sidebar), runs);
  if (!after_answer.empty())
    std::printf("  first paint after the library's answer was read: median %.0f ms, max %.0f ms over %zu runs (goal: within 300 ms)\n",
                median(after_answer), *std::max_element(after_answer.begin(), after_answer.end()), after_answer.size());
  if (after_answer.size() < sidebar.size())
    std::printf("  in %zu runs the answer was read before the bench got into the page\n", sidebar.size() - after_answer.size());
  std::printf("  elements in the document on \"/home\": %d (goal: at most 2,000)\n", elements);
  return 0;
}
