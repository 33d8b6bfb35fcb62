#pragma once
// The program's start: prepares the web engine's environment, configures the shell and runs the
// event loop. Never returns.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvane {

[[noreturn]] void run(int argc, char** argv);

// One step of the set-up: nothing when the start goes on, else the error that aborts it.
using StepResult = std::optional<std::string>;
struct SetUpStep {
  std::string_view name;
  StepResult (*run)();
};

// The set-up steps, in the order they run.
std::span<const SetUpStep> set_up_steps();

// The set-up step, run on the main thread once the main window exists: each step in order; the first
// error aborts the start.
std::optional<std::string> set_up();

}  // namespace quorvane
