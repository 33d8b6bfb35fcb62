// Xlib stays in this file: its macros (True, None, Status...) must not meet the tests' headers.
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>

#include "e2e_support/e2e.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Asks the window manager for the frame extents of a window that is never mapped and waits for its answer
// (the _NET_FRAME_EXTENTS property it sets on that window). The window manager handles its events one at
// a time in the order the X server sent them, so once it has answered, it has handled every event sent to
// it before the request. Just started, openbox has been seen to leave such a request unread until more
// comes from the X server: the request goes again every 200 ms until an answer comes.
bool window_manager_answers(Display* display, std::chrono::milliseconds timeout) {
  const Window root = DefaultRootWindow(display);
  const Window probe = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, probe, PropertyChangeMask);
  const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = probe;
  request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;

  bool answered = false;
  const auto deadline = Clock::now() + timeout;
  while (!answered && Clock::now() < deadline) {
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(display);
    const auto resend = std::min(deadline, Clock::now() + std::chrono::milliseconds(200));
    while (!answered) {
      while (!answered && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        answered = event.type == PropertyNotify && event.xproperty.window == probe && event.xproperty.atom == extents;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(resend - Clock::now()).count();
      if (answered || left <= 0) break;
      pollfd fd{ConnectionNumber(display), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left));
    }
  }
  XDestroyWindow(display, probe);
  XSync(display, False);
  return answered;
}

}  // namespace

// The X server feeds the keys a test presses (xdotool, through the XTEST extension) to the core keyboard
// from a device of their own. The first such key of a session switches the core keyboard to that device,
// and the server announces a new keyboard map to every client: openbox then lets go of all its key
// bindings and takes them again one by one, and a bound key arriving meanwhile (Alt+F4, its close) goes
// to the focused window instead, as a plain key that closes nothing. So the session's first key is one
// that nothing binds (Shift, pressed before the program starts), and openbox must have handled the new
// map before a test goes on.
bool keyboard_ready() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  output_of("xdotool key shift");
  const bool ready = window_manager_answers(display, std::chrono::seconds(20));
  XCloseDisplay(display);
  return ready;
}

}  // namespace e2e
