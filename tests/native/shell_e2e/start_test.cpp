// The real program in a real window: the embedded client loads on its own origin with the
// content-security policy, in a secure context whose storage survives a restart.
#include <gtest/gtest.h>

#include "e2e_support/e2e.h"

namespace {

TEST(Start, ServesTheEmbeddedClientOnItsOwnOrigin) {
  e2e::App app;
  // The window opens index.html; the client takes it as its root and, signed out, goes to sign-in.
  EXPECT_TRUE(app.wait_until("location.href === 'shell://localhost/login'"));
  EXPECT_EQ(app.value("document.title"), "Quorvane");
  EXPECT_EQ(app.value("document.documentElement.lang"), "en");
  EXPECT_EQ(app.value("[window.innerWidth, window.innerHeight]"), nlohmann::json({1280, 820}));
  // Scripts come only from the embedded files: the policy forbids eval and inline scripts.
  EXPECT_EQ(app.value("(() => { try { eval('1'); return 'allowed'; } catch (e) { return e.name; } })()"), "EvalError");
  // A client-side route is answered with the entry document.
  EXPECT_EQ(app.value("fetch('/library/playlists?x=1').then(r => r.text()).then(t => t.includes('id=\"root\"'))"), true);
}

TEST(Start, IsASecureContextWithCryptoAndLastingStorage) {
  {
    e2e::App app;
    EXPECT_EQ(app.value("window.isSecureContext"), true);
    EXPECT_EQ(app.value("typeof crypto.subtle.digest"), "function");
    EXPECT_EQ(app.value("crypto.subtle.digest('SHA-256', new TextEncoder().encode('a'))"
                        ".then(d => new Uint8Array(d)[0])"),
              0xca);
    app.value("localStorage.setItem('quorvane:probe', 'kept')");
    // Storage is written to disk asynchronously; reading it back from a fresh view proves it lasts.
    auto home = app.environment().at("HOME");
    app.stop();
    e2e::AppOptions again;
    again.env = {{"HOME", home},
                 {"XDG_DATA_HOME", home + "/.local/share"},
                 {"XDG_CONFIG_HOME", home + "/.config"},
                 {"XDG_CACHE_HOME", home + "/.cache"}};
    e2e::App second(again);
    EXPECT_EQ(second.value("localStorage.getItem('quorvane:probe')"), "kept");
  }
}

}  // namespace
