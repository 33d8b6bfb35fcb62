/*
 * Turns JSON values into typed C++ values, or throws Error with a reason built from describe() and
 * the wanted type. The integer readers check the JSON type before the range, so a wrong type and a
 * number out of range get different wordings. Record checks the shape of a whole record in its
 * constructor, and next() then hands out its fields one at a time. The helpers for strict reading
 * of JSON text give their answer by return value and throw no Error.
 */
#include "base/json_read.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <vector>

namespace jsonread {
namespace {

// A string as a quoted literal: quotes, backslashes and control characters escaped.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string float_text(double d) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, ec == std::errc() ? end : buf);
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";  // 3 reads as "3.0"; inf/nan stay
  return s;
}

[[noreturn]] void fail(std::string reason) { throw Error{std::move(reason)}; }

// Reads an integer within [lo, hi] (as signed 128-bit arithmetic is not needed: the range of every
// caller fits in what the JSON number types hold).
template <class T>
T read_integer(const json& v, std::string_view name) {
  // Unsigned is tested first because the library's is_number_integer() is also true for unsigned
  // values, and reading a large one as int64 would wrap. For uint8_t, 300 exceeds 255 and becomes
  // an invalid value.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) invalid_value(v, name);
    return static_cast<T>(u);
  }
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
      // The sign must be checked before the cast below: -1 as uint64_t is 18446744073709551615,
      // which would pass the range check for u64.
      if (i < 0) invalid_value(v, name);
      if (static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        invalid_value(v, name);
    } else {
      if (i < std::numeric_limits<T>::min() || i > std::numeric_limits<T>::max()) invalid_value(v, name);
    }
    return static_cast<T>(i);
  }
  // Floats end here even when whole, so 5.0 is an invalid type for an integer and is not
  // converted.
  invalid_type(v, name);
}

}  // namespace

std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case json::value_t::number_float: return "floating point `" + float_text(v.get<double>()) + "`";
    case json::value_t::string: return "string " + quoted(v.get_ref<const std::string&>());
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "unexpected value";
  }
}

void invalid_type(const json& v, std::string_view expected) {
  fail("invalid type: " + describe(v) + ", expected " + std::string(expected));
}
void invalid_value(const json& v, std::string_view expected) {
  fail("invalid value: " + describe(v) + ", expected " + std::string(expected));
}
void invalid_length(std::size_t length, std::string_view expected) {
  fail("invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

std::string read_string(const json& v) {
  if (!v.is_string()) invalid_type(v, "a string");
  return v.get<std::string>();
}
bool read_bool(const json& v) {
  if (!v.is_boolean()) invalid_type(v, "a boolean");
  return v.get<bool>();
}
std::uint64_t read_u64(const json& v) { return read_integer<std::uint64_t>(v, "u64"); }
std::uint32_t read_u32(const json& v) { return read_integer<std::uint32_t>(v, "u32"); }
std::uint8_t read_u8(const json& v) { return read_integer<std::uint8_t>(v, "u8"); }
std::int32_t read_i32(const json& v) { return read_integer<std::int32_t>(v, "i32"); }
double read_f64(const json& v) {
  // Integers are accepted too, so 3 reads as 3.0; above 2^53 the conversion may round.
  if (!v.is_number()) invalid_type(v, "f64");
  return v.get<double>();
}

// Only a reference to the value is kept, so the value must outlive the Record.
Record::Record(const json& v, std::string_view name, std::size_t field_count) : v_(v) {
  const std::string expected = "struct " + std::string(name);
  if (v.is_array()) {
    // The size must match exactly because next() indexes the array without a bounds check. With a
    // field_count of 3, two elements report length 2 and four report length 4.
    if (v.size() < field_count)
      invalid_length(v.size(), expected + " with " + std::to_string(field_count) + " elements");
    if (v.size() > field_count) invalid_length(v.size(), "fewer elements in array");
    return;
  }
  if (!v.is_object()) invalid_type(v, expected);
}

const json* Record::next(std::string_view key, bool optional) {
  // By position, key and optional play no part: an optional field left empty must still hold its
  // place, as null.
  if (v_.is_array()) return &v_[index_++];
  ++index_;
  auto it = v_.find(std::string(key));
  if (it == v_.end()) {
    if (optional) return nullptr;
    fail("missing field `" + std::string(key) + "`");
  }
  return &*it;
}

// ---- Strict reading of JSON text ----

std::string pointer_token(std::string_view key) {
  // One pass over the input keeps the added "~" from being escaped again: "a/b~c" becomes
  // "a~1b~0c".
  std::string out;
  for (char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

std::optional<std::int64_t> strict_i64(const json& v) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    // 9223372036854775807 is the largest value that passes; one more gives nothing instead of
    // wrapping to a negative number.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

}  // namespace jsonread
