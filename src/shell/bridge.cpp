/*
 * Carries a page's command from script to native code and brings one answer back. A posted message
 * is parsed in take_message, given a resolver that owns the page's reply slot, and routed by
 * handle_invocation to a plug-in or to the registered command handler. One process-wide state
 * holds that handler, the token and whether a load has been committed. The command handler must be
 * set before the page invokes the program's own commands, or they are rejected as not found.
 */
#include "shell/bridge.h"

#include <cstdio>
#include <optional>
#include <thread>

#include "base/fatal.h"
#include "base/random.h"
#include "base/log.h"
#include "base/runtime.h"
#include "config/app_config.h"
#include "shell/app.h"
#include "shell/plugins/plugins.h"

namespace shell {
namespace {

using json = nlohmann::json;

// The same name is written out in the injected script and in the signal detail in install_bridge,
// so the three must change together; otherwise the script finds no channel or the signal never
// fires.
constexpr const char* kHandlerName = "quorvaneBridge";

struct BridgeState {
  CommandHandler handler;
  std::string token;
  bool loaded = false;  // the main view has committed a load
};
BridgeState& bridge() {
  static BridgeState s;
  return s;
}

// The injected script. `__TOKEN__` is replaced by the token written as a JSON string.
constexpr std::string_view kScript = R"JS((() => {
  "use strict";
  if (window.__SHELL_INTERNALS__) return;
  const TOKEN = __TOKEN__;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.quorvaneBridge;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const listeners = new Map();
  let nextListener = 1;

  function invoke(command, args, options) {
    let text;
    try {
      text = stringify({ token: TOKEN, command: String(command), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(String(error && error.message ? error.message : error));
    }
    return post(text).then((reply) => {
      const answer = parse(reply);
      if (answer.ok) return answer.value;
      throw answer.value;
    });
  }

  function forget(event, id) {
    const forEvent = listeners.get(event);
    if (!forEvent) return;
    forEvent.delete(id);
    if (forEvent.size === 0) listeners.delete(event);
  }

  function listen(event, handler) {
    const id = nextListener++;
    let forEvent = listeners.get(event);
    if (!forEvent) {
      forEvent = new Map();
      listeners.set(event, forEvent);
    }
    forEvent.set(id, handler);
    return invoke("plugin:event|listen", { event, target: { kind: "Any" }, handler: id }).then(
      () => () => {
        forget(event, id);
        invoke("plugin:event|unlisten", { event, eventId: id }).catch(() => {});
      },
      (error) => {
        forget(event, id);
        throw error;
      },
    );
  }

  function emit(name, payloadText) {
    const forEvent = listeners.get(name);
    if (!forEvent) return;
    let payload;
    try {
      payload = parse(payloadText);
    } catch (error) {
      return;
    }
    for (const [id, handler] of Array.from(forEvent)) {
      try {
        handler({ event: name, id, payload });
      } catch (error) {
        setTimeout(() => { throw error; });
      }
    }
  }

  function convertFileSrc(path, protocol) {
    return (protocol || "asset") + "://localhost/" + encodeURIComponent(path);
  }

  Object.defineProperty(window, "__SHELL_INTERNALS__", {
    value: Object.freeze({ invoke, listen, convertFileSrc, windowLabel: "main", __emit: emit }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
)JS";

// Turns 16 random bytes into 32 lowercase hex digits; the byte 10 becomes "0a", so leading zeros
// are kept and the length is fixed.
std::string new_token() {
  unsigned char bytes[16];
  base::random_bytes(bytes, sizeof bytes);
  std::string hex;
  char buf[3];
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    hex += buf;
  }
  return hex;
}

std::string answer_text(const Answer& a) {
  json envelope = {{"ok", a.ok}, {"value", a.value}};
  // Invalid UTF-8 in a command's result is replaced in the output; the default handler would throw
  // here and the page would get no envelope.
  return envelope.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The page's reply slot belongs to the main thread: answered and released there only.
struct Reply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};
void release_reply(Reply* r) {
  webkit_script_message_reply_unref(r->reply);
  g_object_unref(r->context);
  delete r;
}
void return_answer(Reply* r, Answer a) {
  JSCValue* value = jsc_value_new_string(r->context, answer_text(a).c_str());
  webkit_script_message_reply_return_value(r->reply, value);
  g_object_unref(value);
}
// This rejects the page's promise directly with a plain text; the script's then callback, which
// expects the JSON envelope, is skipped.
void return_unanswered(Reply* r) { webkit_script_message_reply_return_error_message(r->reply, "no answer"); }

// The callback only borrows the reply and its context, so both are referenced here; a command may
// then answer after on_message has returned.
Resolver make_resolver(const std::string& command, WebKitScriptMessageReply* reply, JSCContext* context) {
  rt::MainRef<Reply> held(new Reply{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context))},
                          release_reply);
  return Resolver(command, rt::complete_on_main(std::move(held), return_answer, return_unanswered));
}

void take_message(JSCValue* value, WebKitScriptMessageReply* reply, WebKitWebView* view,
                  std::optional<Resolver>& resolver) {
  // A message that is not a string leaves this null, and text that is not JSON parses to a
  // discarded value without throwing; both fail the object test below.
  json message = nullptr;
  if (jsc_value_is_string(value)) {
    gchar* text = jsc_value_to_string(value);
    message = json::parse(text ? text : "", nullptr, false);
    g_free(text);
  }
  if (!message.is_object() || !message.contains("command") || !message["command"].is_string()) {
    webkit_script_message_reply_return_error_message(reply, "malformed invocation");
    return;
  }
  Invocation inv;
  inv.command = message["command"].get<std::string>();
  inv.args = message.contains("args") ? message["args"] : json::object();
  inv.window = config::kMainWindow.label;
  inv.resolver = make_resolver(inv.command, reply, jsc_value_get_context(value));
  // This copy is made before inv is moved away, so on_message can still reject the promise if the
  // gate or a handler throws.
  resolver = inv.resolver;

  gate::Caller caller;
  caller.window = config::kMainWindow.label;
  const gchar* uri = webkit_web_view_get_uri(view);
  caller.page_url = uri ? uri : "about:blank";
  caller.loaded = bridge().loaded;
  const json* token = message.contains("token") ? &message["token"] : nullptr;
  // The script is injected into the top frame only, so a matching token marks the sender as the
  // main frame. A missing, non-string or different token gives false and still goes on to the
  // gate, which decides.
  caller.main_frame = token && token->is_string() && token->get<std::string>() == bridge().token;
  handle_invocation(std::move(inv), caller);
}

// The script-message callback: nothing is thrown into WebKit; a fault rejects the invocation.
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer view) {
  std::optional<Resolver> resolver;  // set once the reply slot belongs to a resolver
  std::string fault;
  try {
    take_message(value, reply, WEBKIT_WEB_VIEW(view), resolver);
    return TRUE;
  } catch (const std::exception& e) {
    fault = e.what();
  } catch (...) {
    fault = "internal error";
  }
  QLOG_ERROR("shell::bridge", "a command invocation failed: " + fault);
  if (resolver) {
    resolver->reject(fault);  // ignored when the command answered before the fault
  } else {
    webkit_script_message_reply_return_error_message(reply, fault.c_str());
  }
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  // The flag is never cleared, so it stays true through later navigations.
  if (event == WEBKIT_LOAD_COMMITTED) bridge().loaded = true;
}

}  // namespace

void set_command_handler(CommandHandler handler) { bridge().handler = std::move(handler); }

std::string bridge_script(std::string_view token) {
  std::string script(kScript);
  const std::string placeholder = "__TOKEN__";
  // dump() adds the quotes and escapes, so the token ab12 is written into the script as "ab12", a
  // valid script string. Only the first placeholder is replaced.
  script.replace(script.find(placeholder), placeholder.size(), json(std::string(token)).dump());
  return script;
}

void handle_invocation(Invocation inv, const gate::Caller& caller) {
  if (auto refusal = gate::check(caller, inv.command)) {
    inv.resolver.reject(*refusal);
    return;
  }
  if (auto plugin = gate::split_plugin(inv.command)) {
    // Any name that parses as a plug-in command ends here, known or not; plugins::run rejects
    // unknown ones, so the command handler never sees them.
    plugins::run(*plugin, inv);
    return;
  }
  bool handled = false;
  if (const auto& handler = bridge().handler) {
    try {
      handled = handler(inv);
    } catch (const std::exception& e) {
      // A command's faults are values; an escaped exception still answers the page.
      inv.resolver.reject(std::string(e.what()));
      return;
    }
  }
  if (!handled) inv.resolver.reject("Command " + inv.command + " not found");
}

void install_bridge(WebKitWebView* view, WebKitUserContentManager* content) {
  auto& s = bridge();
  if (s.token.empty()) s.token = new_token();
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, nullptr)) {
    base::fatal("the page bridge could not be registered");
  }
  g_signal_connect(content, "script-message-with-reply-received::quorvaneBridge", G_CALLBACK(on_message), view);
  std::string source = bridge_script(s.token);
  // Document start puts the bridge in place before the page's own scripts run. The two nulls set
  // no allow or block list, so it is injected for every address.
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  // Does nothing if the main window does not exist yet, so the window must be created before this
  // install for the page to get resize events.
  plugins::watch_main_window();
}

}  // namespace shell
