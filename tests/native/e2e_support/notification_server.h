#pragma once
// A notification server on the test session's bus ("org.freedesktop.Notifications"): it records what
// it is asked to show, answers GetCapabilities with the capabilities it is given, and sends
// ActionInvoked and NotificationClosed when a test asks it to.
#include <gio/gio.h>

#include <cstdint>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

class NotificationServer {
 public:
  struct Shown {
    std::uint32_t id = 0;
    std::string app;
    std::uint32_t replaces_id = 0;
    std::string icon, summary, body;
    std::vector<std::string> actions;          // identifier, label, ...
    std::map<std::string, std::string> hints;  // printed values
    std::int32_t expire_timeout = 0;
  };

  explicit NotificationServer(std::vector<std::string> capabilities = {"actions", "body"});
  ~NotificationServer();
  NotificationServer(const NotificationServer&) = delete;
  NotificationServer& operator=(const NotificationServer&) = delete;

  std::vector<Shown> shown();
  int capability_requests();
  // Sends the signals as the server does when the user acts on a notification.
  void invoke_action(std::uint32_t id, const std::string& action);
  void close(std::uint32_t id, std::uint32_t reason = 2);

 private:
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* params,
                      GDBusMethodInvocation* invocation, gpointer data);
  void serve(std::promise<bool>* owned);
  void emit(const char* signal, GVariant* params);

  std::vector<std::string> capabilities_;
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  std::mutex m_;
  std::vector<Shown> shown_;
  int capability_requests_ = 0;
  std::uint32_t next_id_ = 1;
};

}  // namespace e2e
