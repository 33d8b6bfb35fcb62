// Reading service answers into account records or sign-in errors, and writing the command results.
#include <gtest/gtest.h>

#include "auth/records.h"

namespace {
using namespace auth;

// Builds the result of a request that did get an answer, whatever its status. Tests for a lost
// connection pass a TransportError instead.
net::Result answer(int status, std::string body) {
  net::Response r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// Flattens both outcomes into one string, so a table row needs a single comparison: "pair:a,r,42"
// for a record, "error:409:Taken." for an error with its status.
std::string outcome(const Result<TokenPair>& r) {
  if (!r.ok()) return "error:" + std::to_string(r.error().status) + ":" + r.error().text;
  const auto& t = r.value();
  return "pair:" + t.access_token + "," + t.refresh_token + "," + std::to_string(t.access_token_expires_at_ms);
}

// The status decides how a body is read: the 200 and 201 rows are read as a token pair, the others
// as error answers, including the 302 with an empty body.
TEST(AccountRecords, TokenPairAnswersBecomeRecordsOrMessages) {
  // The status is 0 although the service answered 200 in these rows: a body that does not read is
  // not an error the service reported.
  const std::string unexpected = "error:0:The server returned an unexpected answer.";
  // Has no prefix of its own, because the rows that use it differ in status and put "error:400:"
  // or the like in front.
  const std::string generic = "Something went wrong. Try again.";
  struct Case {
    int status;
    std::string body;
    std::string expected;
  } cases[] = {
      {200, R"({"accessToken":"a","refreshToken":"r","accessTokenExpiresAtMs":1700000000000})", "pair:a,r,1700000000000"},
      {201, R"({"refreshToken":"r","extra":{"x":[1,2]},"accessToken":"a","accessTokenExpiresAtMs":-5})", "pair:a,r,-5"},
      {200, R"(["a","r",42])", "pair:a,r,42"},
      {200, R"({"accessToken":"a","refreshToken":"r","accessTokenExpiresAtMs":9223372036854775807})",
       "pair:a,r,9223372036854775807"},
      // Strictness: missing, doubled, mistyped, out of range, fractional, short or long arrays.
      {200, R"({"accessToken":"a","refreshToken":"r"})", unexpected},
      {200, R"({"accessToken":"a","accessToken":"b","refreshToken":"r","accessTokenExpiresAtMs":1})", unexpected},
      {200, R"({"accessToken":"a","refreshToken":"r","accessTokenExpiresAtMs":1.5})", unexpected},
      {200, R"({"accessToken":"a","refreshToken":"r","accessTokenExpiresAtMs":1.0})", unexpected},
      {200, R"({"accessToken":"a","refreshToken":"r","accessTokenExpiresAtMs":"1"})", unexpected},
      {200, R"({"accessToken":"a","refreshToken":"r","accessTokenExpiresAtMs":9223372036854775808})", unexpected},
      {200, R"({"accessToken":null,"refreshToken":"r","accessTokenExpiresAtMs":1})", unexpected},
      {200, R"({"accessToken":1,"refreshToken":"r","accessTokenExpiresAtMs":1})", unexpected},
      {200, R"(["a","r"])", unexpected},
      {200, R"(["a","r",1,"more"])", unexpected},
      {200, "", unexpected},
      {200, "not json", unexpected},
      {200, R"({"accessToken":"a","refreshToken":"r","accessTokenExpiresAtMs":1} trailing)", unexpected},
      {200, "\"\xff\"", unexpected},
      // A doubled key the record does not read is ignored.
      {200, R"({"x":1,"x":2,"accessToken":"a","refreshToken":"r","accessTokenExpiresAtMs":1})", "pair:a,r,1"},
      // Error answers: the service's message with the status, else the generic message.
      {401, R"({"error":{"code":"invalid_credentials","message":"Incorrect email or password."}})",
       "error:401:Incorrect email or password."},
      {409, R"({"error":["Taken."]})", "error:409:Taken."},
      {429, R"([{"message":"Slow down."}])", "error:429:Slow down."},
      {400, R"({"error":{"code":"invalid"}})", "error:400:" + generic},
      {400, R"({"error":{"message":"a","message":"b"}})", "error:400:" + generic},
      {400, R"({"error":{"message":"a"},"error":{"message":"b"}})", "error:400:" + generic},
      {400, R"({"error":{"message":7}})", "error:400:" + generic},
      {502, "<html>Bad gateway</html>", "error:502:" + generic},
      {500, "", "error:500:" + generic},
      {302, "", "error:302:" + generic},
  };
  // An array is read by position, so ["a","r",42] gives access token "a", refresh token "r" and
  // expiry 42. The expiry must be written as an integer that fits a signed 64-bit value:
  // 9223372036854775807 reads, one more does not, and 1.0 is refused although it is whole.
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(read_answer<TokenPair>(answer(c.status, c.body))), c.expected) << c.status << " " << c.body;
  }
}

// An answer that never came has its own error kind, so callers can tell it from a refusal by the
// service. The transport's own text, "connection refused", does not reach the message.
TEST(AccountRecords, NoAnswerIsTheNetworkError) {
  auto r = read_answer<TokenPair>(net::TransportError{"connection refused"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, AuthError::Kind::network);
  // An error is written as a bare JSON string and not as an object, hence the quotes inside the
  // expected text.
  EXPECT_EQ(to_json(r.error()).dump(), R"("Connection lost. Check your network and try again.")");
}

// The rules of the token pair hold for this record too: unknown keys such as "k" are skipped, an
// array is read by position, and a missing or doubled field refuses the whole answer.
TEST(AccountRecords, AuthorizeAnswer) {
  auto ok = read_answer<OAuthAuthorize>(answer(200, R"({"authorizeUrl":"https://x/a","state":"s1","k":1})"));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value().authorize_url, "https://x/a");
  EXPECT_EQ(ok.value().state, "s1");
  EXPECT_TRUE(read_answer<OAuthAuthorize>(answer(200, R"(["https://x/a","s1"])")).ok());
  EXPECT_FALSE(read_answer<OAuthAuthorize>(answer(200, R"({"authorizeUrl":"https://x/a"})")).ok());
  EXPECT_FALSE(read_answer<OAuthAuthorize>(answer(200, R"({"authorizeUrl":"u","state":"a","state":"b"})")).ok());
}

// With Json as the target, any well-formed value is a good answer, even null. An empty body is not
// JSON and stays an error.
TEST(AccountRecords, AnyValueAnswer) {
  EXPECT_TRUE(read_answer<Json>(answer(200, R"({"ok":true})")).ok());
  EXPECT_TRUE(read_answer<Json>(answer(200, "null")).ok());
  auto empty = read_answer<Json>(answer(200, ""));
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().text, "The server returned an unexpected answer.");
  // Doubled keys in a plain value: the last one counts.
  auto dup = read_answer<Json>(answer(200, R"({"a":1,"a":2})"));
  ASSERT_TRUE(dup.ok());
  // This differs from the records, where a doubled key that is read refuses the answer.
  EXPECT_EQ(dup.value().dump(), R"({"a":2})");
}

// The session user is a flat extract of the profile: the fields come from the nested user, except
// onboardedAt, which sits beside it. The bannerUrl and the preferences in the first row do not
// appear in the result.
TEST(AccountRecords, ProfileAnswerAndSessionUser) {
  struct Case {
    std::string body;
    std::string session_user;  // empty: does not read
  } cases[] = {
      {R"({"user":{"id":"u1","email":"e@x","displayName":"D","handle":"h","avatarUrl":"https://a","bannerUrl":"b",)"
       R"("role":"user","tier":"free"},"preferences":null,"onboardedAt":"2024-01-01T00:00:00Z"})",
       R"({"id":"u1","email":"e@x","displayName":"D","handle":"h","avatarUrl":"https://a","role":"user","tier":"free","onboardedAt":"2024-01-01T00:00:00Z"})"},
      {R"({"user":{"id":"u1","email":"e@x","role":"user","tier":"free"}})",
       R"({"id":"u1","email":"e@x","displayName":null,"handle":null,"avatarUrl":null,"role":"user","tier":"free","onboardedAt":null})"},
      {R"([["u1","e@x",null,null,null,"admin","pro"],null])",
       R"({"id":"u1","email":"e@x","displayName":null,"handle":null,"avatarUrl":null,"role":"admin","tier":"pro","onboardedAt":null})"},
      {R"({"user":{"id":"u1","email":"e@x","role":"user"}})", ""},
      {R"({"user":{"id":"u1","email":"e@x","displayName":5,"role":"user","tier":"free"}})", ""},
      {R"({"user":{"id":"u1","email":"e@x","role":"user","tier":"free"},"onboardedAt":3})", ""},
      {R"({"user":null})", ""},
      {R"({"user":["u1","e@x",null,null,null,"user"]})", ""},
  };
  // A missing displayName, handle, avatarUrl or onboardedAt becomes null. A missing tier or a
  // value of the wrong type refuses the whole profile, and so does an array of six elements, which
  // ends before the tier.
  for (const auto& c : cases) {
    auto me = parse_record<MeResponse>(c.body);
    if (c.session_user.empty()) {
      EXPECT_FALSE(me) << c.body;
    } else {
      ASSERT_TRUE(me) << c.body;
      EXPECT_EQ(to_json(SessionUser::from(*me)).dump(), c.session_user);
    }
  }
  // The check for doubled keys reaches into the nested user as well.
  EXPECT_FALSE(parse_record<MeResponse>(R"({"user":{"id":"a","id":"b","email":"e","role":"r","tier":"t"}})"));
}

// Compares the written text and not parsed values, since only the text shows the order of the keys
// and that absent values are written as null instead of being left out.
TEST(AccountRecords, VaultStatusKeepsItsKeyOrderAndNulls) {
  EXPECT_EQ(to_json(VaultStatus{}).dump(), R"({"signedIn":false,"user":null,"me":null,"accessToken":null})");
  // The keys are out of alphabetical order on purpose: "zeta" must still come before "alpha" in
  // the output, so the service's profile is passed on in the order it arrived.
  auto me = parse_value(R"({"user":{"tier":"free","id":"u"},"zeta":1,"alpha":2})");
  ASSERT_TRUE(me);
  // The values are given by position. In the user they are id, email, displayName, handle,
  // avatarUrl, role, tier and onboardedAt, so a field inserted in the struct shifts the ones after
  // it.
  VaultStatus s{true, SessionUser{"u", "e", std::nullopt, "h", std::nullopt, "user", "free", std::nullopt}, *me, "tok"};
  EXPECT_EQ(to_json(s).dump(),
            R"({"signedIn":true,"user":{"id":"u","email":"e","displayName":null,"handle":"h","avatarUrl":null,)"
            R"("role":"user","tier":"free","onboardedAt":null},"me":{"user":{"tier":"free","id":"u"},"zeta":1,"alpha":2},)"
            R"("accessToken":"tok"})");
}

}  // namespace
