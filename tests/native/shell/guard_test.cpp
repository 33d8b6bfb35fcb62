// The shell's signal handlers hold when the code they call throws: the exception is sent through a real
// signal emission of a real toolkit object, where an exception that got past the guard would unwind
// into GLib's C code and end the process.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "shell/app.h"
#include "shell/view.h"

namespace {

TEST(ShellGuards, AThrowingCloseHandlerLeavesTheWindowOpen) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(window);
  int calls = 0;
  shell::view::on_close(GTK_WINDOW(window), [&] {
    ++calls;
    throw std::runtime_error("the close handler failed");
  });
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  gboolean handled = FALSE;
  g_signal_emit_by_name(window, "delete-event", event, &handled);
  gdk_event_free(event);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(handled) << "the window must stay alive";
  EXPECT_TRUE(GTK_IS_WINDOW(window));
  gtk_widget_destroy(window);
  g_object_unref(window);
}

// A later launch hands its arguments to the running instance over the session bus, as another
// process's `quorvane-desktop quorvane://...` does: the exported command-line method of the
// application. Answers the exit status the launch gets, or -1 when the call fails.
int launch_again(const char* link) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    ADD_FAILURE() << error->message;
    g_clear_error(&error);
    return -1;
  }
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("aay"));
  g_variant_builder_add(&args, "^ay", "quorvane-desktop");
  g_variant_builder_add(&args, "^ay", link);
  GVariant* reply = g_dbus_connection_call_sync(
      bus, g_application_get_application_id(G_APPLICATION(shell::application())),
      g_application_get_dbus_object_path(G_APPLICATION(shell::application())), "org.gtk.Application", "CommandLine",
      g_variant_new("(oaaya{sv})", "/in/quorvane/test/launch", &args, nullptr), G_VARIANT_TYPE("(i)"),
      G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    ADD_FAILURE() << error->message;
    g_clear_error(&error);
    return -1;
  }
  gint status = -1;
  g_variant_get(reply, "(i)", &status);
  g_variant_unref(reply);
  return status;
}

TEST(ShellGuards, ALaterLaunchWhoseHandlerThrowsGetsStatusOneAndTheProgramGoesOn) {
  int handled = 0;
  shell::set_second_launch_handler([&](const std::vector<std::string>& args) {
    ++handled;
    if (args == std::vector<std::string>{"quorvane://throw"}) throw std::runtime_error("the link handler failed");
  });
  int failing = -2, fine = -2;
  std::thread launcher;
  char name[] = "quorvane-desktop";
  char* argv[] = {name, nullptr};
  const int status = shell::run_application(1, argv, shell::AppOptions{.set_up = [&]() -> std::optional<std::string> {
    // The launches come from another thread once the program runs; the last one ends it.
    launcher = std::thread([&] {
      failing = launch_again("quorvane://throw");
      fine = launch_again("quorvane://track/a");
      g_idle_add(
          [](gpointer) -> gboolean {
            g_application_quit(G_APPLICATION(shell::application()));
            return G_SOURCE_REMOVE;
          },
          nullptr);
    });
    return std::nullopt;
  }});
  launcher.join();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(failing, 1);
  EXPECT_EQ(fine, 0);
  EXPECT_EQ(handled, 2);
}

// The first launch's start runs in the same handler: a throw there ends the program with status 1
// (in a child process, since the program's state is made once per process).
[[noreturn]] void start_with_a_throwing_set_up() {
  char name[] = "quorvane-desktop";
  char* argv[] = {name, nullptr};
  shell::AppOptions options;
  options.set_up = []() -> std::optional<std::string> { throw std::runtime_error("a set-up step failed"); };
  std::exit(shell::run_application(1, argv, std::move(options)));
}

TEST(ShellGuards, AFirstLaunchWhoseStartThrowsEndsWithStatusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(start_with_a_throwing_set_up(), testing::ExitedWithCode(1), "");
}

}  // namespace
