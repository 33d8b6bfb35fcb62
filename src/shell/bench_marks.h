#pragma once
// Test builds: the marks a start-up benchmark reads from a program's standard output, set the same way
// in the app and in the benchmark's reference program (bench/bare_webview.cpp), so that their figures
// compare like with like.
//   load-finished <ms>   the main document's load-finished
//   frame-painted <ms>   the first paint of the signed-in frame at "/home"
//   main-loop-idle <ms>  the main loop's first idle moment, once the window is up (and, in the app, its
//                        set-up step has run)
// <ms> is the monotonic clock (g_get_monotonic_time) in milliseconds.
namespace bench_marks {

inline constexpr const char* kFirstIdle = "main-loop-idle";

// The script message handler the page script below posts to.
inline constexpr const char* kMessageHandler = "quorvaneBenchMark";

// Injected at document start: watches the document until the signed-in frame shows at "/home", then
// posts "frame-painted" once, after the next frame has been painted.
inline constexpr const char* kFramePaintedScript = R"JS((() => {
  const frame = '[data-testid=app-layout]:not([hidden]) [data-testid=main-panel]';
  let seen = false;
  const check = () => {
    if (seen || location.pathname !== '/home' || !document.querySelector(frame)) return;
    seen = true;
    observer.disconnect();
    requestAnimationFrame(() => requestAnimationFrame(() => {
      window.webkit.messageHandlers.quorvaneBenchMark.postMessage('frame-painted');
    }));
  };
  const observer = new MutationObserver(check);
  observer.observe(document, { childList: true, subtree: true, attributes: true, attributeFilter: ['hidden'] });
})();)JS";

}  // namespace bench_marks
