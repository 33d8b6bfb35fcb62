#pragma once
// Session-bus helpers of the tests: the stand-in services they put on the bus (a notification server,
// a status-area watcher) and names held on behalf of another program.
#include <gio/gio.h>

#include <optional>
#include <string>
#include <vector>

namespace bus {

// Asks the bus for `name` without queueing behind another owner. Nothing when this connection owns
// it (now or already), else the reason.
std::optional<std::string> own_name(GDBusConnection* connection, const std::string& name);

// A connection of its own to the session bus (not the process's shared one), for a service that runs
// on a thread and main context of its own. Null with `error` set when there is no session bus.
GDBusConnection* new_session_connection(std::string& error);

// The signals a service sends from an object, as a peer on the bus receives them, each written as
// its name and what it carries: "Seeked 20000000" (the position), "PropertiesChanged Metadata
// PlaybackStatus" (the changed properties' names, in order). An empty sender: every sender's. On a
// connection and main context of its own, read when asked.
class SignalLog {
 public:
  SignalLog(const std::string& sender, const std::string& path);
  ~SignalLog();
  SignalLog(const SignalLog&) = delete;
  SignalLog& operator=(const SignalLog&) = delete;

  // The signals received so far, taken out of the log.
  std::vector<std::string> take();

 private:
  static void on_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal, GVariant* params,
                        gpointer data);
  GMainContext* context_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  guint subscription_ = 0;
  std::vector<std::string> received_;
};

}  // namespace bus
