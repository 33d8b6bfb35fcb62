#pragma once
// One command invocation from the page and the one answer it gets.
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_read.h"

namespace shell {

// An answer: `ok` resolves the page's promise with `value`, otherwise it is rejected with `value`.
struct Answer {
  bool ok = true;
  nlohmann::json value;
};

// Sends the one answer of an invocation. Copies share one slot: the first answer wins and later
// ones are ignored. Callable from any thread. If the last copy goes away unanswered, the invocation
// is rejected with "Command <name> ended without an answer", so every invocation is answered once.
class Resolver {
 public:
  using Sink = std::function<void(Answer)>;
  Resolver() = default;
  Resolver(std::string command, Sink sink);

  bool answer(Answer a) const;
  bool resolve(nlohmann::json value) const { return answer({true, std::move(value)}); }
  bool reject(nlohmann::json value) const { return answer({false, std::move(value)}); }
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> s_;
};

struct Invocation {
  std::string command;
  nlohmann::json args;  // the JSON arguments object as the page sent it
  std::string window;   // label of the calling window
  Resolver resolver;
};

// The handler of the program's own commands (the dispatcher). Answers through the resolver and
// returns true, or returns false without answering when the name is not one of its commands.
using CommandHandler = std::function<bool(Invocation&)>;
void set_command_handler(CommandHandler handler);

// Reading one argument of a command: a key of the arguments object read as T. Failures throw
// ArgError whose text is the rejection of the invocation:
//   "invalid args `" + key + "` for command `" + command + "`: " + reason
// where the reason of an absent key is "command " + command + " missing required key " + key, and
// that of a value of the wrong shape the JSON reader's description. An optional argument may be
// absent or null.
struct ArgError {
  std::string message;
};
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);
const nlohmann::json* find_arg(const nlohmann::json& args, std::string_view key);

template <class T>
T arg(const nlohmann::json& args, std::string_view key, std::string_view command) {
  const nlohmann::json* value = find_arg(args, key);
  if (!value) {
    if constexpr (jsonread::is_optional<T>::value) {
      return T{};
    } else {
      throw ArgError{invalid_args(key, command, "command " + std::string(command) + " missing required key " +
                                                    std::string(key))};
    }
  }
  try {
    return jsonread::read<T>(*value);
  } catch (const jsonread::Error& e) {
    throw ArgError{invalid_args(key, command, e.reason)};
  }
}

}  // namespace shell
