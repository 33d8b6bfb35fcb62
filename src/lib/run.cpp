#include "lib/run.h"

#include <cstdio>
#include <cstdlib>

#include "api/api.h"
#include "base/paths.h"
#include "net/preferred.h"
#include "shell/app.h"
#include "webkit/prepare.h"

namespace quorvane {

std::optional<std::string> set_up() {
  // 1. The per-user local data directory; a failure is ignored and the start goes on.
  [[maybe_unused]] auto data_dir = paths::local_data_dir();
  if (data_dir) net::init(*data_dir);
  return std::nullopt;
}

void run(int argc, char** argv) {
  // The environment must be written before any toolkit code or other thread exists.
  webkit::prepare();
  // The service API proxy for the web client.
  shell::register_scheme("api", api::handle, shell::SchemeOptions{.secure = true, .cors_enabled = true, .local = false});
  int status = shell::run_application(argc, argv, shell::AppOptions{.set_up = set_up});
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace quorvane
