/*
 * Reads the service's JSON answers into typed records and writes the session's records back as
 * JSON. read_answer sorts out transport failures and statuses, parse_record parses the text and
 * notes repeated keys, and the read overload for the wanted type picks out the fields through
 * Fields. A record is read completely or not at all: one missing or mistyped required field gives
 * nothing. Keys that a record does not name are ignored.
 */
#include "auth/records.h"

#include "base/json_read.h"

#include <initializer_list>
#include <type_traits>
#include <set>
#include <vector>

namespace auth {
namespace {

using jsonread::Duplicates;
using jsonread::pointer_token;

std::optional<jsonread::Parsed<Json>> parse_text(std::string_view text) { return jsonread::parse_tracking_duplicates<Json>(text); }

// A record's fields, read from an object (by name) or from an array (by position).
class Fields {
 public:
  // An array must have exactly one element per name. In an object, only a repeat of a named key is
  // refused, found by its JSON pointer: "/user/id" for id inside user.
  static std::optional<Fields> open(const Json& v, const Duplicates& dups, const std::string& pointer,
                                    std::initializer_list<const char*> names) {
    Fields f(v, pointer, names);
    if (v.is_array()) {
      if (v.size() != f.names_.size()) return std::nullopt;
      return f;
    }
    if (!v.is_object()) return std::nullopt;
    for (const char* n : f.names_) {
      if (dups.count(pointer + "/" + pointer_token(n))) return std::nullopt;
    }
    return f;
  }

  // The value of field i; null when an object lacks it.
  const Json* get(std::size_t i) const {
    if (v_.is_array()) return &v_[i];
    auto it = v_.find(names_[i]);
    return it == v_.end() ? nullptr : &*it;
  }
  // Gives the place of a nested record, such as "/error" in an object or "/0" in an array, so that
  // its own repeated keys can be found.
  std::string pointer(std::size_t i) const {
    return pointer_ + "/" + (v_.is_array() ? std::to_string(i) : pointer_token(names_[i]));
  }

 private:
  Fields(const Json& v, std::string pointer, std::initializer_list<const char*> names)
      : v_(v), pointer_(std::move(pointer)), names_(names) {}
  // Only a reference: the parsed value must outlive this object.
  const Json& v_;
  std::string pointer_;
  // The pointers are copied out of the initializer list, whose array does not outlive the call;
  // the names themselves are string literals.
  std::vector<const char*> names_;
};

bool required_string(const Json* v, std::string& out) {
  if (!v || !v->is_string()) return false;
  out = v->get<std::string>();
  return true;
}

bool optional_string(const Json* v, std::optional<std::string>& out) {
  // A missing field and an explicit null mean the same here; any other type than a string fails
  // the record.
  if (!v || v->is_null()) {
    out.reset();
    return true;
  }
  if (!v->is_string()) return false;
  out = v->get<std::string>();
  return true;
}

bool required_i64(const Json* v, std::int64_t& out) {
  auto value = v ? jsonread::strict_i64(*v) : std::nullopt;
  if (value) out = *value;
  return value.has_value();
}

// The type_identity argument carries no data. It selects the overload, since C++ cannot overload
// on the return type alone.
std::optional<TokenPair> read(std::type_identity<TokenPair>, const Json& v, const Duplicates& d, const std::string& p) {
  auto f = Fields::open(v, d, p, {"accessToken", "refreshToken", "accessTokenExpiresAtMs"});
  TokenPair t;
  // f is tested first, so the fields are touched only when open succeeded.
  if (!f || !required_string(f->get(0), t.access_token) || !required_string(f->get(1), t.refresh_token) ||
      !required_i64(f->get(2), t.access_token_expires_at_ms)) {
    return std::nullopt;
  }
  return t;
}

std::optional<OAuthAuthorize> read(std::type_identity<OAuthAuthorize>, const Json& v, const Duplicates& d, const std::string& p) {
  auto f = Fields::open(v, d, p, {"authorizeUrl", "state"});
  OAuthAuthorize a;
  if (!f || !required_string(f->get(0), a.authorize_url) || !required_string(f->get(1), a.state)) return std::nullopt;
  return a;
}

// Accepts {"error":{"message":"x"}} and, by position, [["x"]]. The inner record is opened with the
// outer field's pointer, so a repeated message key is caught as well.
std::optional<ApiErrorBody> read(std::type_identity<ApiErrorBody>, const Json& v, const Duplicates& d, const std::string& p) {
  auto f = Fields::open(v, d, p, {"error"});
  if (!f || !f->get(0)) return std::nullopt;
  auto detail = Fields::open(*f->get(0), d, f->pointer(0), {"message"});
  ApiErrorBody b;
  if (!detail || !required_string(detail->get(0), b.error.message)) return std::nullopt;
  return b;
}

std::optional<MeUser> read_me_user(const Json& v, const Duplicates& d, const std::string& p) {
  auto f = Fields::open(v, d, p, {"id", "email", "displayName", "handle", "avatarUrl", "role", "tier"});
  MeUser u;
  if (!f || !required_string(f->get(0), u.id) || !required_string(f->get(1), u.email) ||
      !optional_string(f->get(2), u.display_name) || !optional_string(f->get(3), u.handle) ||
      !optional_string(f->get(4), u.avatar_url) || !required_string(f->get(5), u.role) ||
      !required_string(f->get(6), u.tier)) {
    return std::nullopt;
  }
  return u;
}

std::optional<MeResponse> read(std::type_identity<MeResponse>, const Json& v, const Duplicates& d, const std::string& p) {
  auto f = Fields::open(v, d, p, {"user", "onboardedAt"});
  if (!f || !f->get(0)) return std::nullopt;
  auto user = read_me_user(*f->get(0), d, f->pointer(0));
  MeResponse r;
  if (!user || !optional_string(f->get(1), r.onboarded_at)) return std::nullopt;
  r.user = std::move(*user);
  return r;
}

// Any value, as it is.
std::optional<Json> read(std::type_identity<Json>, const Json& v, const Duplicates&, const std::string&) { return v; }

Json optional_json(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

// Puts onboardedAt on the same level as the user's own fields, whereas the answer holds it beside
// the user object.
SessionUser SessionUser::from(const MeResponse& me) {
  return SessionUser{me.user, me.onboarded_at};
}

// The Json overload of read ignores the duplicates, so repeated keys do not fail here.
std::optional<Json> parse_value(std::string_view text) { return parse_record<Json>(text); }

template <class T>
std::optional<T> parse_record(std::string_view text) {
  auto p = parse_text(text);
  return p ? read(std::type_identity<T>{}, p->value, p->duplicates, "") : std::nullopt;
}

// The template's body is in this source file, so each type used from other sources needs an
// instantiation here.
template std::optional<Json> parse_record<Json>(std::string_view);
template std::optional<TokenPair> parse_record<TokenPair>(std::string_view);
template std::optional<OAuthAuthorize> parse_record<OAuthAuthorize>(std::string_view);
template std::optional<ApiErrorBody> parse_record<ApiErrorBody>(std::string_view);
template std::optional<MeResponse> parse_record<MeResponse>(std::string_view);

// The value is already parsed and repeated keys can no longer be seen, hence the empty set.
std::optional<MeResponse> read_me(const Json& value) { return read(std::type_identity<MeResponse>{}, value, Duplicates{}, ""); }

template <class T>
Result<T> read_answer(const net::Result& answer) {
  const auto* response = std::get_if<net::Response>(&answer);
  // The result holds no response, so there is neither a status nor a body to report.
  if (!response) return AuthError::network();
  if (response->status >= 200 && response->status <= 299) {
    if (auto record = parse_record<T>(response->body)) return std::move(*record);
    return AuthError::message(std::string(kUnexpectedAnswer));
  }
  // Clamped before the cast, which would otherwise wrap: 70000 would become 4464 instead of 65535.
  auto status = static_cast<std::uint16_t>(response->status < 0 ? 0 : response->status > 65535 ? 65535 : response->status);
  // The service's own message is preferred; a body of another shape, such as a proxy's HTML page,
  // gets the general text with the same status.
  if (auto body = parse_record<ApiErrorBody>(response->body)) return AuthError::api(body->error.message, status);
  return AuthError::api(std::string(kSomethingWrong), status);
}

template Result<Json> read_answer<Json>(const net::Result&);
template Result<TokenPair> read_answer<TokenPair>(const net::Result&);
template Result<OAuthAuthorize> read_answer<OAuthAuthorize>(const net::Result&);

// Absent values are written as null rather than left out, so the page finds the same keys for each
// user.
Json to_json(const SessionUser& u) {
  Json j = Json::object();
  j["id"] = u.id;
  j["email"] = u.email;
  j["displayName"] = optional_json(u.display_name);
  j["handle"] = optional_json(u.handle);
  j["avatarUrl"] = optional_json(u.avatar_url);
  j["role"] = u.role;
  j["tier"] = u.tier;
  j["onboardedAt"] = optional_json(u.onboarded_at);
  return j;
}

Json to_json(const VaultStatus& s) {
  Json j = Json::object();
  j["signedIn"] = s.signed_in;
  j["user"] = s.user ? to_json(*s.user) : Json(nullptr);
  // me is passed on as the JSON it holds, without being reduced to the fields known here.
  j["me"] = s.me ? *s.me : Json(nullptr);
  j["accessToken"] = optional_json(s.access_token);
  return j;
}

// Only the text is written, as a plain JSON string.
Json to_json(const AuthError& e) { return Json(e.text); }

}  // namespace auth
