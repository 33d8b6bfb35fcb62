#pragma once
// Which redirects the shared client follows, one hop at a time:
//   - 301, 302, 303, 307 and 308 with a Location, at most 10 hops; an https request never continues
//     over plain http;
//   - 303, and 301/302 of a POST, continue as GET without a body (HEAD stays HEAD); 307 and 308 keep
//     the method and the body;
//   - the "authorization" header goes only to the first request's origin, and so does remembering the
//     answering peer's address;
//   - a body never goes to another origin: such a hop is not followed, and neither is any hop to another
//     origin of a request that asks for none (the account requests). A redirect that is not followed
//     is the answer.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "net/http.h"

namespace net::redirect {

inline constexpr int kMaxHops = 10;

struct Final {};  // the answer stands as it is
struct Refused {  // a transport error
  std::string message;
};
using Decision = std::variant<Final, Request, Refused>;

// The next request after `current` got `status` with `location` (the header's value, empty when
// absent), `hops` redirects after `first`.
Decision next(const Request& first, const Request& current, int status, std::string_view location, int hops);

// The origin of an absolute http(s) URL as "scheme://host:port" (port always written); nothing when
// the URL does not parse.
std::optional<std::string> origin_of(std::string_view url);

// `location` resolved against `base`; nothing when it does not parse.
std::optional<std::string> resolve(std::string_view base, std::string_view location);

}  // namespace net::redirect
