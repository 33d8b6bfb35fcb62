// The event plug-in: the page's listeners and the events it sends itself.
#include <glib.h>

#include <cstdint>
#include <string>

#include "shell/plugins/plugin.h"

namespace shell::plugins {
namespace {

using json = nlohmann::json;

bool valid_event_name(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!g_ascii_isalnum(c) && c != '-' && c != '/' && c != ':' && c != '_') return false;
  }
  return true;
}

std::string checked_event(Context& c) {
  auto event = c.arg<std::string>("event");
  if (!valid_event_name(event)) {
    throw ArgError{"Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."};
  }
  return event;
}

void emit_to(Context& c) {
  auto target = c.arg<json>("target");
  auto event = checked_event(c);
  auto payload = c.arg<json>("payload");
  // A window label, or {kind: "Any"} / {label} as the page's event library names targets.
  auto text_of = [&](const char* key) {
    // A target that is not an object, a missing key and a value that is not a string all give an
    // empty text instead of an error.
    auto it = target.is_object() ? target.find(key) : target.end();
    return it != target.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  std::string label = target.is_string() ? target.get<std::string>() : text_of("label");
  // {label: "main"} and {kind: "Any"} both send the event; {label: "other"} sends nothing, yet the
  // call is still answered with null.
  if (label == "main" || text_of("kind") == "Any") emit_event(event, payload);
  c.answer();
}

}  // namespace

// No listener is recorded here: "listen" checks the name and hands the page's own handler number
// back as the id, and "unlisten" only checks its arguments.
Commands event_commands() {
  return {
      {"listen", [](Context& c) { checked_event(c); c.answer(c.arg<std::uint32_t>("handler")); }},
      {"unlisten", [](Context& c) { checked_event(c); c.arg<std::uint32_t>("eventId"); c.answer(); }},
      {"emit",
       [](Context& c) {
         auto event = checked_event(c);
         emit_event(event, c.arg<json>("payload"));
         c.answer();
       }},
      {"emit_to", emit_to},
  };
}

}  // namespace shell::plugins
