// The deep-link plug-in: the links the program was started with.
#include <glib.h>

#include <string>

#include "config/identity.h"
#include "shell/app.h"
#include "shell/plugins/plugin.h"

namespace shell::plugins {
namespace {

nlohmann::json current_links() {
  nlohmann::json links = nlohmann::json::array();
  const std::string prefix = std::string(config::kDeepLinkScheme) + ":";
  for (const auto& a : start_arguments()) {
    // The scheme matches in any ASCII case and something must follow the colon: with scheme "abc"
    // the prefix is 4 characters, so "ABC:x" goes on to the URI check while "abc:" is skipped.
    if (a.size() <= prefix.size() || g_ascii_strncasecmp(a.c_str(), prefix.c_str(), prefix.size()) != 0) continue;
    if (g_uri_is_valid(a.c_str(), G_URI_FLAGS_NONE, nullptr)) links.push_back(a);
  }
  // Without a single valid link the answer is null, not an empty array.
  return links.empty() ? nlohmann::json(nullptr) : links;
}

}  // namespace

Commands deep_link_commands() {
  return {{"get_current", [](Context& c) { c.answer(current_links()); }}};
}

}  // namespace shell::plugins
