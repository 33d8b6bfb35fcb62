// The reference for the start-up and memory benchmark: GTK 3 + WebKitGTK, one 1280 x 820 window
// loading the given URL. Prints "load-finished <ms>" (monotonic clock) on standard output.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>


int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bare-webview URL\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer) {
                     if (e == WEBKIT_LOAD_FINISHED) {
                       std::printf("load-finished %.1f\n", g_get_monotonic_time() / 1000.0);
                       std::fflush(stdout);
                     }
                   }), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
