#pragma once
// Typed readers of JSON values that the page sends (command arguments, plug-in arguments and the
// records inside them). A value that does not read as the wanted type throws `jsonread::Error`
// whose reason describes the fault in one fixed wording, e.g.
//   invalid type: string "x", expected a boolean
//   invalid value: integer `-1`, expected u64
//   invalid length 2, expected an array of length 3
//   missing field `title`
// Every reader of page input uses these, so the page always sees the same texts.
#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jsonread {

using json = nlohmann::json;

struct Error {
  std::string reason;
};

// How a reason names a value: string "x", integer `5`, floating point `1.5`, boolean `true`,
// null, sequence, map.
std::string describe(const json& v);

[[noreturn]] void invalid_type(const json& v, std::string_view expected);
[[noreturn]] void invalid_value(const json& v, std::string_view expected);
[[noreturn]] void invalid_length(std::size_t length, std::string_view expected);

std::string read_string(const json& v);
bool read_bool(const json& v);
std::uint64_t read_u64(const json& v);
std::uint32_t read_u32(const json& v);
std::uint8_t read_u8(const json& v);
std::int32_t read_i32(const json& v);
double read_f64(const json& v);

// Reader<T>::read(value) for every type that arguments use. A record type gets its own
// specialisation built with `Record` (below).
template <class T>
struct Reader;

template <class T>
T read(const json& v) {
  return Reader<T>::read(v);
}

template <>
struct Reader<std::string> {
  static std::string read(const json& v) { return read_string(v); }
};
template <>
struct Reader<bool> {
  static bool read(const json& v) { return read_bool(v); }
};
template <>
struct Reader<std::uint64_t> {
  static std::uint64_t read(const json& v) { return read_u64(v); }
};
template <>
struct Reader<std::uint32_t> {
  static std::uint32_t read(const json& v) { return read_u32(v); }
};
template <>
struct Reader<std::uint8_t> {
  static std::uint8_t read(const json& v) { return read_u8(v); }
};
template <>
struct Reader<std::int32_t> {
  static std::int32_t read(const json& v) { return read_i32(v); }
};
template <>
struct Reader<double> {
  static double read(const json& v) { return read_f64(v); }
};
// Any JSON value, taken as it is.
template <>
struct Reader<json> {
  static json read(const json& v) { return v; }
};
// null (or an absent key or field) is nothing; anything else reads as T.
template <class T>
struct Reader<std::optional<T>> {
  static std::optional<T> read(const json& v) {
    if (v.is_null()) return std::nullopt;
    return Reader<T>::read(v);
  }
};
// Exactly N bytes: an array of N integers 0 to 255.
template <std::size_t N>
struct Reader<std::array<std::uint8_t, N>> {
  static std::array<std::uint8_t, N> read(const json& v) {
    const std::string expected = "an array of length " + std::to_string(N);
    if (!v.is_array()) invalid_type(v, expected);
    if (v.size() < N) invalid_length(v.size(), expected);
    if (v.size() > N) invalid_length(v.size(), "fewer elements in array");
    std::array<std::uint8_t, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = read_u8(v[i]);
    return out;
  }
};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// A record read either from an object (fields by name; other keys are ignored) or from an array
// (fields by position, exactly `field_count` elements). Call `field` once per field, in the
// record's order.
class Record {
 public:
  Record(const json& v, std::string_view name, std::size_t field_count);

  template <class T>
  T field(std::string_view key) {
    const json* value = next(key, is_optional<T>::value);
    if (!value) return T{};  // an absent optional field
    return Reader<T>::read(*value);
  }

 private:
  const json* next(std::string_view key, bool optional);
  const json& v_;
  std::size_t index_ = 0;
};

// ---- Strict reading of JSON text ----

// JSON pointers ("/user/id") of object keys that occurred more than once in a text.
using Duplicates = std::set<std::string>;
// One reference token of a JSON pointer ("~" and "/" escaped).
std::string pointer_token(std::string_view key);

template <class J = json>
struct Parsed {
  J value;                // as the library reads it (a repeated key: the last one counts)
  Duplicates duplicates;  // every repeated key, by its pointer
};
// Parses exactly one JSON value (white space around it allowed) and notes repeated keys. Nothing for
// anything else, an empty text included. `J` is the JSON type to build (ordered or not).
template <class J = json>
std::optional<Parsed<J>> parse_tracking_duplicates(std::string_view text) {
  // The library's own reader; its parser callback notes where each key stands.
  struct Container {
    bool array;
    std::string pointer;
    std::size_t index = 0;       // arrays: the element being read
    std::set<std::string> keys;  // objects: the keys met so far
    std::string key;             // objects: the last key
  };
  std::vector<Container> stack;
  Duplicates duplicates;
  auto child_pointer = [&] {
    if (stack.empty()) return std::string();
    const Container& parent = stack.back();
    return parent.pointer + "/" + (parent.array ? std::to_string(parent.index) : pointer_token(parent.key));
  };
  auto element_done = [&] {
    if (!stack.empty() && stack.back().array) ++stack.back().index;
  };
  typename J::parser_callback_t note = [&](int, typename J::parse_event_t event, J& parsed) {
    using Event = typename J::parse_event_t;
    switch (event) {
      case Event::object_start:
      case Event::array_start:
        stack.push_back({event == Event::array_start, child_pointer()});
        break;
      case Event::key: {
        Container& object = stack.back();
        object.key = parsed.template get<std::string>();
        if (!object.keys.insert(object.key).second) duplicates.insert(object.pointer + "/" + pointer_token(object.key));
        break;
      }
      case Event::object_end:
      case Event::array_end:
        stack.pop_back();
        element_done();
        break;
      case Event::value:
        element_done();
        break;
    }
    return true;
  };
  J value = J::parse(text, note, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return Parsed<J>{std::move(value), std::move(duplicates)};
}

// A signed 64-bit integer written as an integer literal (no fraction, no exponent).
std::optional<std::int64_t> strict_i64(const json& v);

}  // namespace jsonread
