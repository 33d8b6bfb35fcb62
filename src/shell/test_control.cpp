/*
 * Runs a line-based command channel on a Unix socket, driven by GLib callbacks. on_incoming makes
 * a Connection and read_next waits for a line; on_line then answers at once or starts an
 * evaluation or snapshot whose callback answers. The next line is read only after that, so answers
 * keep the order of the commands. The same raw Connection pointer travels through this chain, with
 * one asynchronous call holding it at a time, until on_line closes and deletes it.
 */
#include "shell/test_control.h"

#ifdef QUORVANE_TEST_HOOKS
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "base/guard.h"

namespace shell {
namespace {

// Holds its own references to `socket` and `in`. `out` is borrowed from the socket and `view` from
// the caller, so neither is released here. One snapshot_path is enough because a connection
// handles one command at a time.
struct Connection {
  GSocketConnection* socket;
  GDataInputStream* in;
  GOutputStream* out;
  WebKitWebView* view;
  std::string snapshot_path;  // of the snapshot being taken
};

constexpr const char* kTestControlTarget = "shell::test_control";
constexpr std::string_view kSnapshot = ":snapshot ";
constexpr std::string_view kMenus = ":menus";

void read_next(Connection* c);

// Call only when no asynchronous operation still holds `c`, as its callback would use the deleted
// object.
void close_connection(Connection* c) {
  g_io_stream_close(G_IO_STREAM(c->socket), nullptr, nullptr);
  g_object_unref(c->in);
  g_object_unref(c->socket);
  delete c;
}

void reply(Connection* c, const nlohmann::json& answer) {
  // dump() without an indent escapes line breaks inside strings, so the newline added here is the
  // only one and ends the answer.
  std::string line = answer.dump() + "\n";
  // Answers are short and the peer reads them at once; a plain write keeps ordering simple.
  g_output_stream_write_all(c->out, line.data(), line.size(), nullptr, nullptr, nullptr);
}

// Answers an evaluated expression. The script returns JSON text, which is parsed again so that the
// peer gets a real value and not a quoted string. A script that throws or rejects gives no value,
// only an error.
void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  auto* c = static_cast<Connection*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  base::guard(kTestControlTarget, [&] {
    if (!value) {
      reply(c, {{"ok", false}, {"error", error ? error->message : "evaluation failed"}});
    } else {
      nlohmann::json v = nullptr;
      // JSON.stringify gives undefined for a function, which is not a string, so such a result is
      // answered as null.
      if (jsc_value_is_string(value)) {
        gchar* text = jsc_value_to_string(value);
        // The last argument turns exceptions off: bad text comes back as a discarded value.
        v = nlohmann::json::parse(text, nullptr, false);
        if (v.is_discarded()) v = nullptr;
        g_free(text);
      }
      reply(c, {{"ok", true}, {"value", v}});
    }
  });
  g_clear_error(&error);
  if (value) g_object_unref(value);
  // Stands outside the guard, so the connection goes on to its next line even when building the
  // answer failed.
  read_next(c);
}

// ":snapshot PATH" writes what the web view shows, as PNG, to PATH; answers {"ok":true,"value":PATH}.
void on_snapshot(GObject* source, GAsyncResult* result, gpointer data) {
  auto* c = static_cast<Connection*>(data);
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  base::guard(kTestControlTarget, [&] {
    if (!surface) {
      reply(c, {{"ok", false}, {"error", error ? error->message : "no snapshot"}});
    } else {
      cairo_status_t status = cairo_surface_write_to_png(surface, c->snapshot_path.c_str());
      if (status == CAIRO_STATUS_SUCCESS) {
        reply(c, {{"ok", true}, {"value", c->snapshot_path}});
      } else {
        reply(c, {{"ok", false}, {"error", cairo_status_to_string(status)}});
      }
    }
  });
  g_clear_error(&error);
  if (surface) cairo_surface_destroy(surface);
  read_next(c);
}

// ":menus" answers the entries of every menu shown on screen (popovers and pop-up menus), each a list
// of labels without mnemonics, "-" for a separator: what a user sees when a menu is open.
void collect_entries(GtkWidget* widget, nlohmann::json& entries) {
  // An unmapped widget hides its whole subtree, so hidden entries and their children are left out.
  if (!gtk_widget_get_mapped(widget)) return;
  if (GTK_IS_SEPARATOR(widget) || GTK_IS_SEPARATOR_MENU_ITEM(widget)) {
    entries.push_back("-");
    return;
  }
  std::string label;
  if (GTK_IS_MENU_ITEM(widget)) {
    if (const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(widget))) label = text;
  } else if (GTK_IS_MODEL_BUTTON(widget)) {
    gchar* text = nullptr;
    g_object_get(widget, "text", &text, nullptr);
    if (text) label = text;
    g_free(text);
  }
  if (!label.empty()) {
    // Underscores mark the mnemonic: "_Copy" becomes "Copy".
    std::erase(label, '_');
    entries.push_back(label);
    // A labelled entry is complete; going on into its children could list parts of it again.
    return;
  }
  if (GTK_IS_CONTAINER(widget)) {
    // The callback is a plain C function pointer and cannot capture, so the array travels as user
    // data. forall also visits internal children, which foreach would skip.
    gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget* child, gpointer data) {
      collect_entries(child, *static_cast<nlohmann::json*>(data));
    }, &entries);
  }
}

// Looks for menus from `widget` down and adds one array for each shown one. The search stops at a
// menu, whose contents belong to collect_entries.
void find_menus(GtkWidget* widget, nlohmann::json& menus) {
  if (GTK_IS_POPOVER(widget) || GTK_IS_MENU(widget)) {
    if (!gtk_widget_get_mapped(widget)) return;
    nlohmann::json entries = nlohmann::json::array();
    collect_entries(widget, entries);
    menus.push_back(entries);
    return;
  }
  if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget* child, gpointer data) {
      find_menus(child, *static_cast<nlohmann::json*>(data));
    }, &menus);
  }
}

nlohmann::json shown_menus() {
  nlohmann::json menus = nlohmann::json::array();
  // Pop-up menus live in toplevel windows of their own, so the main window alone would not do. The
  // caller owns the list but not the windows in it.
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l; l = l->next) find_menus(GTK_WIDGET(l->data), menus);
  g_list_free(toplevels);
  return menus;
}

void on_line(GObject* source, GAsyncResult* result, gpointer data) {
  auto* c = static_cast<Connection*>(data);
  gsize length = 0;
  gchar* line = g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(source), result, &length, nullptr);
  // Null means the end of the stream, a read error or text that is not UTF-8; each ends the
  // connection.
  if (!line) {
    close_connection(c);
    return;
  }
  // False means that the lambda threw. In each branch the call that passes `c` on comes last, so
  // after a failure nothing is pending and the connection can be closed below.
  const bool started = base::guard(kTestControlTarget, false, [&] {
    std::string expr(line, length);
    // An empty line gets no answer, so a peer must not wait for one.
    if (expr.empty()) {
      read_next(c);
      return true;
    }
    if (expr == kMenus) {
      reply(c, {{"ok", true}, {"value", shown_menus()}});
      read_next(c);
      return true;
    }
    // The prefix includes its space: ":snapshot" alone is evaluated as JavaScript, as is ":menus"
    // with anything after it.
    if (expr.rfind(kSnapshot, 0) == 0) {
      c->snapshot_path = expr.substr(kSnapshot.size());
      webkit_web_view_get_snapshot(c->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                   on_snapshot, c);
      return true;
    }
    // The expression is the test's own code; it is evaluated as written.
    std::string body = "const __v = await (async () => (" + expr +
                       "\n))(); return JSON.stringify(__v === undefined ? null : __v);";
    // The line break before the closing parentheses keeps a trailing // comment in the expression
    // from swallowing them. For "1 + 1" the script returns the text "2", answered as
    // {"ok":true,"value":2}.
    webkit_web_view_call_async_javascript_function(c->view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                   on_evaluated, c);
    return true;
  });
  g_free(line);
  if (!started) close_connection(c);
}

void read_next(Connection* c) {
  g_data_input_stream_read_line_async(c->in, G_PRIORITY_DEFAULT, nullptr, on_line, c);
}

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer view) {
  // The signal only lends the connection, so a reference is taken to keep it open after this
  // handler returns.
  auto* c = new Connection{G_SOCKET_CONNECTION(g_object_ref(connection)),
                           g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection))),
                           g_io_stream_get_output_stream(G_IO_STREAM(connection)), WEBKIT_WEB_VIEW(view), {}};
  read_next(c);
  return TRUE;
}

}  // namespace

GSocketService* listen_on_control_socket(const std::string& path, std::string& error) {
  // Whatever already stands at the path stays: the program removes nothing it did not create.
  struct stat st {};
  // lstat does not follow links, so even a dangling symbolic link counts as something already
  // there.
  if (::lstat(path.c_str(), &st) == 0) {
    error = "something already exists at " + path;
    return nullptr;
  }
  GSocketService* service = g_socket_service_new();
  GSocketAddress* address = g_unix_socket_address_new(path.c_str());
  GError* raw = nullptr;
  bool listening = g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                                 G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &raw);
  g_object_unref(address);
  if (!listening) {
    error = raw ? raw->message : "cannot listen";
    g_clear_error(&raw);
    g_object_unref(service);
    return nullptr;
  }
  // Only this user may connect (the folder, normally $XDG_RUNTIME_DIR, is private too).
  if (::chmod(path.c_str(), 0600) != 0) {
    error = "cannot make the socket private";
    // Stopping only ends the accepting; the listening socket stays open until the listener is
    // closed.
    g_socket_service_stop(service);
    g_socket_listener_close(G_SOCKET_LISTENER(service));
    g_object_unref(service);
    ::unlink(path.c_str());  // created just now by this process
    return nullptr;
  }
  return service;
}

void start_test_control(WebKitWebView* view) {
  const char* path = std::getenv("QUORVANE_TEST_CONTROL");
  if (!path || !*path) return;
  std::string error;
  GSocketService* service = listen_on_control_socket(path, error);
  if (!service) {
    g_printerr("test control: cannot listen on %s: %s\n", path, error.c_str());
    return;
  }
  // Connections are accepted from the main loop, so the handler is in place before the first one
  // is delivered. The view is passed without a reference and must outlive the service.
  g_signal_connect(service, "incoming", G_CALLBACK(on_incoming), view);
  g_socket_service_start(service);
}

}  // namespace shell
#endif
