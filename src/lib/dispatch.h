#pragma once
// The dispatcher of the program's own commands (those without a "plugin:" prefix): selects a
// command by its exact name, converts its JSON arguments and runs it, on the main thread (sync) or
// as a task of the run time (async), answering through the invocation's resolver.
#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "host/invoke.h"

namespace dispatch {

using json = nlohmann::json;
using shell::Answer;

enum class Mode { sync, async };

// What the shell supplies besides the JSON arguments.
struct Call {
  std::string window;  // label of the calling window
};

// One row of the command table.
struct Command {
  std::string_view name;
  Mode mode;
  // Converts the arguments (throwing shell::ArgError with the rejection text) and runs the command.
  std::function<Answer(const json& args, const Call& call)> run;
};

// Answers of command bodies.
inline Answer ok(json value = nullptr) { return {true, std::move(value)}; }
inline Answer fail(json value) { return {false, std::move(value)}; }
// A result that is either a value or an error value, each with a JSON form: a type with
// `to_json()`, or anything nlohmann::json takes.
template <class T>
json to_answer_json(const T& v) {
  if constexpr (requires { v.to_json(); }) {
    return v.to_json();
  } else {
    return json(v);
  }
}
template <class T, class E>
Answer from(const std::variant<T, E>& result) {
  if (const T* value = std::get_if<0>(&result)) return ok(to_answer_json(*value));
  return fail(to_answer_json(std::get<1>(result)));
}

// A row: `keys` are the JSON argument names in column order, read as the types A... and passed to
// `body(call, a...)` in that order; the first key that does not convert rejects the invocation and
// the body does not run.
template <class... A, class Body>
Command command(std::string_view name, Mode mode, std::array<std::string_view, sizeof...(A)> keys, Body body) {
  return Command{name, mode, [name, keys, body](const json& args, const Call& call) -> Answer {
                   return [&]<std::size_t... I>(std::index_sequence<I...>) {
                     // Braced initialisation reads the arguments left to right.
                     std::tuple<A...> values{shell::arg<A>(args, keys[I], name)...};
                     return std::apply([&](auto&&... a) { return body(call, std::move(a)...); }, std::move(values));
                   }(std::index_sequence_for<A...>{});
                 }};
}

// The table of commands.
const std::vector<Command>& commands();

// Handles one invocation: false (nothing answered) when the name is not a command; otherwise the
// answer has been, or will be, sent through the resolver. Call on the main thread.
bool dispatch_command(shell::Invocation& inv);
// The same over another table (tests).
bool dispatch_in(const std::vector<Command>& table, shell::Invocation& inv);

}  // namespace dispatch
