#pragma once
// The program's start: prepares the web engine's environment, configures the shell and runs the
// event loop. Never returns.
#include <optional>
#include <string>

namespace quorvane {

[[noreturn]] void run(int argc, char** argv);

// The set-up step, run on the main thread once the main window exists; an error aborts the start.
std::optional<std::string> set_up();

}  // namespace quorvane
