// The shell's window and view requests on real toolkit objects (needs a display and a window manager).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>

#include "shell/view.h"
#include "webkit/tune.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the main loop until `done` holds or the time is up.
template <class F>
bool spin_until(F done, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  // The condition is tested before the first iteration, so one that already holds returns at once.
  // Passing FALSE keeps each iteration from blocking, so the deadline is still noticed when no
  // events arrive.
  auto deadline = Clock::now() + timeout;
  while (!done() && Clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  // Asked once more after the loop, so a condition met by the last iteration counts even when the
  // time has just run out.
  return done();
}

// For checks that something does not happen: there is no condition to wait for, so the loop runs
// for the full time.
void spin_for(std::chrono::milliseconds d) {
  auto end = Clock::now() + d;
  while (Clock::now() < end) g_main_context_iteration(nullptr, FALSE);
}

class Toolkit : public ::testing::Test {
 protected:
  // gtk_init_check reports failure where gtk_init would end the process; a fatal failure here
  // keeps the test body from running.
  void SetUp() override { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
};

TEST_F(Toolkit, TuningSetsTheCacheModelAndTurnsThePageCacheOff) {
  WebKitWebContext* context = webkit_web_context_new();
  // A new widget starts with a floating reference; sinking it gives the test a reference of its
  // own, released by the unref below.
  auto* view = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr)));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // Must be on beforehand, or the check after tune would prove nothing.
  ASSERT_TRUE(webkit_settings_get_enable_page_cache(settings));
  shell::view::tune(view, webkit::kTuning);
  EXPECT_FALSE(webkit_settings_get_enable_page_cache(settings));
  EXPECT_EQ(webkit_web_context_get_cache_model(context), WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  g_object_unref(view);
  g_object_unref(context);
}

TEST_F(Toolkit, FullscreenEntersOnceAndLeaves) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* w = GTK_WINDOW(window);
  gtk_window_set_default_size(w, 300, 200);
  gtk_widget_show_all(window);
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(window); }));
  int changes = 0;
  // The lambda captures nothing so that it converts to a C callback; the counter travels through
  // the data pointer instead.
  g_signal_connect(window, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer data) {
                     // Other state changes, such as focus, arrive through the same signal and are
                     // not counted. Entering brings the count to 1, leaving to 2.
                     if (e->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) ++*static_cast<int*>(data);
                     return FALSE;
                   }),
                   &changes);

  shell::view::set_fullscreen(w, false);  // not fullscreen: nothing to undo
  spin_for(std::chrono::milliseconds(300));
  EXPECT_EQ(changes, 0);

  shell::view::set_fullscreen(w, true);
  EXPECT_TRUE(shell::view::is_fullscreen(w));  // as asked, before the window manager has carried it out
  EXPECT_TRUE(spin_until([&] { return changes == 1; }));
  EXPECT_TRUE(shell::view::is_fullscreen(w));
  shell::view::set_fullscreen(w, true);  // already fullscreen: unchanged
  spin_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(shell::view::is_fullscreen(w));
  EXPECT_EQ(changes, 1);

  shell::view::set_fullscreen(w, false);
  EXPECT_FALSE(shell::view::is_fullscreen(w));
  EXPECT_TRUE(spin_until([&] { return changes == 2; }));
  EXPECT_FALSE(shell::view::is_fullscreen(w));
  gtk_widget_destroy(window);
}

TEST_F(Toolkit, ACloseRequestHidesTheWindowAndKeepsIt) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // This extra reference keeps the pointer valid for the checks below even if the close were to
  // destroy the window.
  g_object_ref(window);
  shell::view::on_close(GTK_WINDOW(window), [window] { gtk_widget_hide(window); });
  gtk_widget_show_all(window);
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(window); }));
  gtk_window_close(GTK_WINDOW(window));  // the same delete event the window manager's close sends
  EXPECT_TRUE(spin_until([&] { return !gtk_widget_get_visible(window); }));
  // Leaves time for a destruction that might follow the hiding.
  spin_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(gtk_widget_in_destruction(window));
  EXPECT_NE(gtk_widget_get_window(window), nullptr);  // hidden, not destroyed
  gtk_widget_destroy(window);
  g_object_unref(window);
}

}  // namespace
