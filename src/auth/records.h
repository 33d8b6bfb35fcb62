#pragma once
// The account records read from the service and written for the web client, the sign-in error, and
// the strict readers that turn a service answer into a record or an error.
//
// Readers are strict: a required key that is missing, a known key that occurs twice, or a value of the
// wrong JSON type fails the whole record. Unknown keys are ignored. Every record is also accepted as a
// JSON array of its values in field order (exactly as many values as the record has fields).
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "net/http.h"

namespace auth {

// JSON values of the account code keep their keys in the order they were received or written.
using Json = nlohmann::ordered_json;

// Messages of the native request layer.
inline constexpr std::string_view kConnectionLost = "Connection lost. Check your network and try again.";
inline constexpr std::string_view kUnexpectedAnswer = "The server returned an unexpected answer.";
inline constexpr std::string_view kSomethingWrong = "Something went wrong. Try again.";

// The answer of every request that issues tokens.
struct TokenPair {
  std::string access_token;
  std::string refresh_token;
  std::int64_t access_token_expires_at_ms = 0;
};

// The answer that starts a browser sign-in.
struct OAuthAuthorize {
  std::string authorize_url;
  std::string state;
};

struct ApiErrorDetail {
  std::string message;
};

// The body of a service answer outside 2xx.
struct ApiErrorBody {
  ApiErrorDetail error;
};

struct MeUser {
  std::string id;
  std::string email;
  std::optional<std::string> display_name;
  std::optional<std::string> handle;
  std::optional<std::string> avatar_url;
  std::string role;
  std::string tier;
  bool operator==(const MeUser&) const = default;
};

// The answer of GET /api/v1/me.
struct MeResponse {
  MeUser user;
  std::optional<std::string> onboarded_at;
};

// The user as the web client sees it: the profile's user and whether onboarding is done.
struct SessionUser : MeUser {
  std::optional<std::string> onboarded_at;

  static SessionUser from(const MeResponse& me);
  bool operator==(const SessionUser&) const = default;
};

// The result of the status and sign-in commands.
struct VaultStatus {
  bool signed_in = false;
  std::optional<SessionUser> user;
  std::optional<Json> me;  // the service's whole profile answer, as read
  std::optional<std::string> access_token;
};

// The error of the sign-in commands. The web client sees only the message.
struct AuthError {
  enum class Kind { message, api, network };
  Kind kind = Kind::message;
  std::string text;
  std::uint16_t status = 0;  // only for Kind::api

  static AuthError message(std::string text) { return {Kind::message, std::move(text), 0}; }
  static AuthError api(std::string text, std::uint16_t status) { return {Kind::api, std::move(text), status}; }
  static AuthError network() { return {Kind::network, std::string(kConnectionLost), 0}; }

  const std::string& message_text() const { return text; }
  bool operator==(const AuthError&) const = default;
};

// A value or an AuthError.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(AuthError error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  const AuthError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, AuthError> v_;
};

// ---- Readers ----

// Parses JSON text as any value (duplicate keys: the last one counts). Nothing for anything that is not
// exactly one JSON value (an empty text included).
std::optional<Json> parse_value(std::string_view text);

// Parses JSON text as the record T (TokenPair, OAuthAuthorize, ApiErrorBody, MeResponse, or Json for
// any value). Nothing when the text is not that record.
template <class T>
std::optional<T> parse_record(std::string_view text);

// Reads an already parsed value as a profile answer (duplicate keys are gone by then).
std::optional<MeResponse> read_me(const Json& value);

// Turns a received answer (or its absence) into the record T or the matching AuthError:
// no answer → network; 2xx → the record or "unexpected answer"; else the service's error message or the
// generic one, with the status.
template <class T>
Result<T> read_answer(const net::Result& answer);

// ---- Writers ----

Json to_json(const SessionUser& user);
Json to_json(const VaultStatus& status);
// The command error: the bare message as a JSON string.
Json to_json(const AuthError& error);

}  // namespace auth
