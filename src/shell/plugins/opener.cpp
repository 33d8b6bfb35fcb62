// The opener plug-in: links the page hands to the desktop's default handler, within the opener's scope.
#include <optional>
#include <string>

#include "base/browser.h"
#include "host/gate.h"
#include "shell/plugins/plugin.h"

namespace shell::plugins {
namespace {

void open_url(Context& c) {
  auto url = c.arg<std::string>("url");
  if (c.arg<std::optional<std::string>>("with")) {
    throw ArgError{"Opening a link with a chosen program is not supported"};
  }
  if (!gate::opener_allows(url)) throw ArgError{gate::opener_refusal(url)};
  base::open_in_browser(url, [resolver = c.inv.resolver](std::optional<std::string> error) mutable {
    if (error) resolver.reject(*error);
    else resolver.resolve(nullptr);
  });
}

}  // namespace

Commands opener_commands() { return {{"open_url", open_url}}; }

}  // namespace shell::plugins
