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

namespace detail {

// Builds the value like the library's own reader and also notes every repeated key by its pointer.
template <class J>
class TrackingReader {
 public:
  using number_integer_t = typename J::number_integer_t;
  using number_unsigned_t = typename J::number_unsigned_t;
  using number_float_t = typename J::number_float_t;
  using string_t = typename J::string_t;
  using binary_t = typename J::binary_t;

  J root;
  Duplicates duplicates;

  bool null() { return put(J(nullptr)); }
  bool boolean(bool v) { return put(J(v)); }
  bool number_integer(number_integer_t v) { return put(J(v)); }
  bool number_unsigned(number_unsigned_t v) { return put(J(v)); }
  bool number_float(number_float_t v, const string_t&) { return put(J(v)); }
  bool string(string_t& v) { return put(J(std::move(v))); }
  bool binary(binary_t& v) { return put(J::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(J::object()); }
  bool start_array(std::size_t) { return open(J::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(string_t& k) {
    Frame& f = stack_.back();
    if (f.value->contains(k)) duplicates.insert(f.pointer + "/" + pointer_token(k));
    key_ = std::move(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  struct Frame {
    J* value;
    std::string pointer;
  };

  // Places `v` in the current container; returns where it landed and its pointer.
  std::pair<J*, std::string> place(J v) {
    if (stack_.empty()) {
      root = std::move(v);
      return {&root, ""};
    }
    Frame& f = stack_.back();
    if (f.value->is_array()) {
      std::string pointer = f.pointer + "/" + std::to_string(f.value->size());
      f.value->push_back(std::move(v));
      return {&f.value->back(), pointer};
    }
    std::string pointer = f.pointer + "/" + pointer_token(key_);
    J& slot = (*f.value)[key_];
    slot = std::move(v);
    return {&slot, pointer};
  }
  bool put(J v) {
    place(std::move(v));
    return true;
  }
  bool open(J v) {
    auto [where, pointer] = place(std::move(v));
    stack_.push_back({where, std::move(pointer)});
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  std::vector<Frame> stack_;
  std::string key_;
};

}  // namespace detail

template <class J = json>
struct Parsed {
  J value;                // as the library reads it (a repeated key: the last one counts)
  Duplicates duplicates;  // every repeated key, by its pointer
};
// Parses exactly one JSON value (white space around it allowed) and notes repeated keys. Nothing for
// anything else, an empty text included. `J` is the JSON type to build (ordered or not).
template <class J = json>
std::optional<Parsed<J>> parse_tracking_duplicates(std::string_view text) {
  detail::TrackingReader<J> reader;
  bool ok = false;
  try {
    ok = J::sax_parse(text.begin(), text.end(), &reader, nlohmann::detail::input_format_t::json, true);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) return std::nullopt;
  return Parsed<J>{std::move(reader.root), std::move(reader.duplicates)};
}

// A signed 64-bit integer written as an integer literal (no fraction, no exponent).
std::optional<std::int64_t> strict_i64(const json& v);

}  // namespace jsonread
