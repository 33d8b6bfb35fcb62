/*
 * Gives an invocation its single answer through state shared by the Resolver's copies, and
 * supplies the argument lookup and error text that command handlers build on.
 */
#include "host/invoke.h"

#include <atomic>

namespace shell {

struct Resolver::State {
  std::string command;
  Sink sink;
  std::atomic<bool> answered{false};

  ~State() {
    if (!answered.exchange(true) && sink) {
      sink({false, "Command " + command + " ended without an answer"});
    }
  }
};

Resolver::Resolver(std::string command, Sink sink) : s_(std::make_shared<State>()) {
  s_->command = std::move(command);
  s_->sink = std::move(sink);
}

bool Resolver::answer(Answer a) const {
  // exchange returns the old flag, so when two threads race just one reads false and reaches the
  // sink.
  if (!s_ || s_->answered.exchange(true)) return false;
  if (s_->sink) s_->sink(std::move(a));
  return true;
}

bool Resolver::answered() const { return !s_ || s_->answered.load(); }

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += reason;
  return text;
}

// The pointer reaches into args and lives no longer than it; a key holding null still gives a
// non-null pointer.
const nlohmann::json* find_arg(const nlohmann::json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(std::string(key));
  return it == args.end() ? nullptr : &*it;
}

}  // namespace shell
