// The shared HTTP client against loopback servers: a node server (plain and TLS with a test CA made
// here with openssl), tinyproxy, and a listener whose queue is full.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/runtime.h"
#include "net/child.h"
#include "net/test_ca.h"
#include "net/http.h"
#include "net/preferred.h"
#include "net/resolver.h"
#include "config/identity.h"
#include "loopback_port.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::Child;
using testing_support::make_ca;

// 40 repeats of 25 characters make 1000 bytes. The server's /gzip and /br answers must decode to
// exactly this text, so a change here needs the same change in the fixture.
const std::string kText = [] {
  std::string s;
  for (int i = 0; i < 40; ++i) s += "quorvane compressed body ";
  return s;
}();

// A file that cannot be opened reads as an empty string, so a search in it fails the test's check
// and nothing throws.
std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Blocks until the server prints its first line, which also makes this the wait for its start.
// "port 4312" gives 4312; another line, or the end of the output, gives 0, which SetUp reports as
// a failure.
int port_of(Child& server) {
  std::string l = server.line();
  return l.rfind("port ", 0) == 0 ? std::stoi(l.substr(5)) : 0;
}

// The servers shared by the tests of one process.
struct Servers : ::testing::Environment {
  fs::path dir;
  Child plain, tls, foreign;  // foreign: signed by an authority the client must not trust
  int plain_port = 0, tls_port = 0, foreign_port = 0;

  void SetUp() override {
    // mkdtemp changes the name in place, hence a non-const string and data().
    std::string tmpl = (fs::temp_directory_path() / "quorvane-net-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    make_ca(dir, "trusted");
    make_ca(dir, "system");
    // Only our test authority is added to the compiled-in roots; the "system" one is where OpenSSL's
    // default store would look, which the client must ignore.
    setenv("QUORVANE_TEST_CA_FILE", (dir / "trusted-ca.pem").c_str(), 1);
    // The foreign server below uses a certificate from this authority, so a client that did
    // consult these settings would accept it and fail the trust test.
    setenv("SSL_CERT_FILE", (dir / "system-ca.pem").c_str(), 1);
    setenv("SSL_CERT_DIR", dir.c_str(), 1);
    // The keep-alive interval of 30 s becomes 1.5 s (the client counts it in whole seconds: 1 s).
    setenv("QUORVANE_TEST_TIME_SCALE", "0.05", 1);
    // Proxy settings inherited from the caller's shell would send the loopback requests elsewhere.
    // The proxy test sets its own and removes them again.
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      unsetenv(v);
    }
    const std::string script = std::string(QUORVANE_TEST_DIR) + "/fixtures/server.mjs";
    // Serving two loopback addresses on one port gives the redirect tests a second origin and the
    // remembered-address test a host with more than one live address.
    plain = Child({"node", script, "--hosts", "127.0.0.1,127.0.0.2"});
    plain_port = port_of(plain);
    tls = Child({"node", script, "--cert", (dir / "trusted-server.pem").string(), "--key", (dir / "trusted-server.key").string()});
    tls_port = port_of(tls);
    foreign = Child({"node", script, "--cert", (dir / "system-server.pem").string(), "--key", (dir / "system-server.key").string()});
    foreign_port = port_of(foreign);
    // A port of 0 means that a server did not announce itself.
    ASSERT_TRUE(plain_port && tls_port && foreign_port);
  }
  void TearDown() override {
    // Move assignment swaps, so the running process passes to the temporary, whose destructor
    // stops and reaps it at the end of the statement. The three servers are thus gone before their
    // certificate folder is deleted.
    plain = Child();
    tls = Child();
    foreign = Child();
    fs::remove_all(dir);
  }
};
// Registered while statics are initialised; googletest owns the object and calls SetUp before the
// first test. The ports are 0 until then, so the URL helpers below are for use inside tests only.
Servers* servers = static_cast<Servers*>(::testing::AddGlobalTestEnvironment(new Servers));

std::string plain(const std::string& path, const std::string& host = "127.0.0.1") {
  return "http://" + host + ":" + std::to_string(servers->plain_port) + path;
}
std::string tls(const std::string& path) { return "https://127.0.0.1:" + std::to_string(servers->tls_port) + path; }

net::Result send(net::Request r) {
  // Waiting is for worker threads; the test thread is not the GTK main thread either.
  return net::send_and_wait(std::move(r));
}
// A transport error is recorded as a non-fatal failure and an empty response is returned, so the
// calling test goes on and its later checks may fail as well.
net::Response answered(net::Request r) {
  auto result = send(std::move(r));
  if (auto* e = std::get_if<net::TransportError>(&result)) {
    ADD_FAILURE() << "transport error: " << e->message;
    return {};
  }
  return std::get<net::Response>(std::move(result));
}
// With exceptions turned off, a body that is not JSON gives a discarded value and the parse itself
// does not throw.
json echo(net::Request r) { return json::parse(answered(std::move(r)).body, nullptr, false); }

std::string header(const net::Headers& h, const std::string& name) {
  for (auto& [n, v] : h) {
    if (n == name) return v;
  }
  return "<none>";
}

TEST(Client, SendsItsHeadersOverHttp2WithTls) {
  net::Request r;
  r.url = tls("/echo");
  r.headers = {{"accept", "application/json"}, {"authorization", "Bearer t0k"}, {"x-quorvane-client", "quorvane-desktop/1.13.1"}};
  auto response = answered(r);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.peer_address, "127.0.0.1");
  EXPECT_EQ(header(response.headers, "x-request-id"), "echo-1");  // names come in lower case
  auto e = json::parse(response.body);
  EXPECT_EQ(e["httpVersion"], "2.0");
  // The request sets no user agent, so this one is the client's own.
  EXPECT_EQ(e["headers"]["user-agent"], std::string("quorvane-desktop/") + config::kVersion);
  EXPECT_EQ(e["headers"]["accept"], "application/json");
  EXPECT_EQ(e["headers"]["authorization"], "Bearer t0k");
  EXPECT_EQ(e["headers"]["x-quorvane-client"], "quorvane-desktop/1.13.1");
  const std::string encodings = e["headers"]["accept-encoding"];
  EXPECT_NE(encodings.find("gzip"), std::string::npos);
  EXPECT_NE(encodings.find("br"), std::string::npos);
  EXPECT_FALSE(e["headers"].contains("cookie"));
}

TEST(Client, PlainHttpIsHttp11) {
  auto e = echo({.url = plain("/echo")});
  EXPECT_EQ(e["httpVersion"], "1.1");
  EXPECT_EQ(e["headers"]["user-agent"], std::string("quorvane-desktop/") + config::kVersion);
}

TEST(Client, RequestBodiesArriveWholeWithTheirMethod) {
  // 300 * 1024 + 3 = 307203 bytes. The distinct ending shows up a body that lost its tail, and the
  // length is checked against the content-length header as well.
  std::string big(300 * 1024, 'x');
  big += "end";
  struct Case {
    const char* method;
    std::string body;
    const char* url;
  } cases[] = {
      {"POST", R"({"name":"Mix"})", "/echo"}, {"PUT", big, "/echo"},       {"PATCH", "p", "/echo"},
      {"DELETE", "d", "/echo"},              {"POST", "", "/echo"},        {"DELETE", "", "/echo"},
      {"PROPFIND", "ext", "/echo"},
  };
  for (const auto& c : cases) {
    for (const auto& url : {plain(c.url), tls(c.url)}) {
      net::Request r{.method = c.method, .url = url, .body = c.body};
      // The type is sent only along with a body, so the check below catches a client that adds one
      // by itself, as libcurl does for a plain POST.
      if (!c.body.empty()) r.headers = {{"content-type", "application/json"}};
      auto e = echo(r);
      EXPECT_EQ(e["method"], c.method) << url;
      EXPECT_EQ(e["body"], c.body) << c.method << " " << url;
      // An empty body may be announced as length 0 or not at all; both count as "0" here.
      EXPECT_EQ(e["headers"].value("content-length", std::string("0")), std::to_string(c.body.size())) << c.method;
      if (c.body.empty()) EXPECT_FALSE(e["headers"].contains("content-type")) << c.method;
      // libcurl can add "Expect: 100-continue" to a large HTTP/1.1 upload, which may hold the body
      // back while it waits for the server's go-ahead.
      EXPECT_FALSE(e["headers"].contains("expect"));
    }
  }
}

TEST(Client, HeadAndGetCarryNoBody) {
  auto head = answered({.method = "HEAD", .url = plain("/echo")});
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());
  auto e = echo({.method = "GET", .url = plain("/echo")});
  EXPECT_FALSE(e["headers"].contains("content-length"));
  EXPECT_FALSE(e["headers"].contains("content-type"));
}

TEST(Client, DecodesGzipAndBrotli) {
  for (const char* path : {"/gzip", "/br"}) {
    for (const auto& url : {plain(path), tls(path)}) {
      auto response = answered({.url = url});
      // The body handed to the caller is already decoded, both over HTTP/1.1 and over TLS.
      EXPECT_EQ(response.body, kText) << url;
    }
  }
}

// A coded answer that gives no length ends with its connection: only the coded stream shows whether
// it came whole.
TEST(Client, CodedBodyCutOffIsATransportError) {
  for (const char* coding : {"gzip", "br"}) {
    const std::string path = std::string("/bytes?n=200000&length=none&coding=") + coding;
    // The uncut answer comes first: it shows that a missing length alone is no error, so the
    // failure below can only come from the cut.
    EXPECT_EQ(answered({.url = plain(path)}).body.size(), 200000u) << coding;
    auto cut = send({.url = plain(path + "&cutAfter=150")});
    ASSERT_TRUE(std::holds_alternative<net::TransportError>(cut)) << coding;
    EXPECT_EQ(std::get<net::TransportError>(cut).message, "the answer's coded body was cut off");
  }
}

TEST(Client, BodiesAboveTheLimitAreATransportError) {
  // The limit is inclusive and counts decoded bytes: 100000 passes and 100001 fails, while a gzip
  // body of 400000 repeats the failure however few bytes cross the wire. The cases without an
  // announced length and with small writes need the count to be kept while the body arrives.
  constexpr std::size_t kLimit = 100000;
  struct Case {
    std::string name;
    std::string path;
    bool answered;
  } cases[] = {
      {"at the limit", "/bytes?n=100000", true},
      {"one byte more", "/bytes?n=100001", false},
      {"no announced length", "/bytes?n=100001&length=missing", false},
      {"small coded body that decodes above the limit", "/bytes?n=400000&coding=gzip", false},
      {"coded body that decodes to the limit", "/bytes?n=100000&coding=br", true},
      {"in small writes", "/bytes?n=300000&write=1000", false},
  };
  for (const auto& c : cases) {
    for (const auto& url : {plain(c.path), tls(c.path)}) {
      SCOPED_TRACE(c.name + " " + url);
      auto result = send({.url = url, .max_body = kLimit});
      if (c.answered) {
        ASSERT_TRUE(std::holds_alternative<net::Response>(result));
        EXPECT_EQ(std::get<net::Response>(result).body.size(), kLimit);
      } else {
        ASSERT_TRUE(std::holds_alternative<net::TransportError>(result));
        EXPECT_EQ(std::get<net::TransportError>(result).message, "the answer is larger than 100000 bytes");
      }
    }
  }
  // The client stays usable afterwards.
  EXPECT_EQ(answered({.url = plain("/bytes?n=10")}).body.size(), 10u);
}

TEST(Client, AnyStatusIsAnAnswer) {
  // 204 and 304 have no body, and the 4xx and 5xx codes are errors to the caller only: answered()
  // would report a failure if the client turned one into a transport error.
  for (int code : {204, 304, 401, 429, 500, 503}) {
    auto response = answered({.url = plain("/status?code=" + std::to_string(code))});
    EXPECT_EQ(response.status, code);
  }
}

TEST(Client, AuthorizationNeverFollowsARedirectToAnotherOrigin) {
  const net::Headers auth = {{"authorization", "Bearer secret"}, {"accept", "application/json"}};
  // Same origin: kept.
  auto same = echo({.url = plain("/redirect?to=/echo"), .headers = auth});
  EXPECT_EQ(same["headers"]["authorization"], "Bearer secret");
  // Another port, another host, another scheme: dropped.
  for (const auto& target : {"http://127.0.0.2:" + std::to_string(servers->plain_port) + "/echo", tls("/echo")}) {
    auto other = echo({.url = plain("/redirect?to=" + target), .headers = auth});
    // The echoed path shows that the redirect was followed, so the missing authorization header
    // means it was dropped on the way, not that the request stopped early.
    EXPECT_EQ(other["url"], "/echo") << target;
    EXPECT_FALSE(other["headers"].contains("authorization")) << target;
    EXPECT_EQ(other["headers"]["accept"], "application/json");
  }
}

// A cross-origin 307 or 308 would send the body again (libcurl itself strips only the authorization
// header): bodies never reach another origin, and account requests follow no redirect there at all.
TEST(Client, BodiesAndAccountRequestsNeverFollowARedirectToAnotherOrigin) {
  // Same server and same port; only the host differs, which is enough to make it another origin.
  const std::string other = "http://127.0.0.2:" + std::to_string(servers->plain_port) + "/echo";
  const std::string login_body = R"({"email":"a@example.com","password":"secret"})";
  const net::Headers json_type = {{"content-type", "application/json"}};
  for (const char* status : {"307", "308"}) {
    SCOPED_TRACE(status);
    const std::string away = plain("/redirect?status=" + std::string(status) + "&to=" + other);
    // The sign-in body: the redirect is the answer.
    auto login = answered({.method = "POST", .url = away, .headers = json_type, .body = login_body,
                           .follow_cross_origin = false});
    // The caller gets the 307 or 308 itself as a normal response, not a transport error.
    EXPECT_EQ(login.status, std::atoi(status));
    // Any other request with a body: the same.
    auto proxied = answered({.method = "POST", .url = away, .headers = json_type, .body = "{}"});
    EXPECT_EQ(proxied.status, std::atoi(status));
    // Within the origin the body goes along.
    auto same = echo({.method = "POST", .url = plain("/redirect?status=" + std::string(status) + "&to=/echo"),
                      .headers = json_type, .body = login_body, .follow_cross_origin = false});
    // 307 and 308 keep the method and the body, and follow_cross_origin = false does not stop a
    // redirect inside the origin.
    EXPECT_EQ(same["method"], "POST");
    EXPECT_EQ(same["body"], login_body);
  }
  // An account request without a body stays too; another request continues there, as a GET without
  // the body after a 303.
  EXPECT_EQ(answered({.url = plain("/redirect?status=302&to=" + other), .follow_cross_origin = false}).status, 302);
  auto after_303 = echo({.method = "POST", .url = plain("/redirect?status=303&to=" + other), .headers = json_type,
                         .body = "{}"});
  // A 303 turns the POST into a GET, so no body is left to carry to the other origin and the
  // redirect may be followed. The content type has to go with the body it described.
  EXPECT_EQ(after_303["method"], "GET");
  EXPECT_EQ(after_303["body"], "");
  EXPECT_FALSE(after_303["headers"].contains("content-type"));
}

TEST(Client, HttpsNeverRedirectsToHttp) {
  auto result = send({.url = tls("/redirect?to=" + plain("/echo"))});
  // Here the redirect is an error, unlike the refused cross-origin ones above, whose status is
  // handed back as the answer.
  EXPECT_TRUE(std::holds_alternative<net::TransportError>(result));
}

TEST(Client, TrustsOnlyCompiledInRootsAndTheTestAuthority) {
  // This server runs the same script as the trusted TLS one on the same host; the certificate and
  // its key are what sets it apart.
  auto result = send({.url = "https://127.0.0.1:" + std::to_string(servers->foreign_port) + "/echo"});
  EXPECT_TRUE(std::holds_alternative<net::TransportError>(result));
}

TEST(Client, ConnectTimeOutIsThreeSeconds) {
  // A listener whose accept queue is full: the kernel drops further connection attempts.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in the address is still 0, so the kernel picks a free one; getsockname below reads it
  // back.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  socklen_t len = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  std::vector<int> fillers;
  // With a backlog of 0 the queue is full after very few connections. The sockets are non-blocking
  // because the later attempts would hang here, and they stay open so that the queue stays full.
  for (int i = 0; i < 4; ++i) {
    int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers.push_back(c);
  }
  // Gives the kernel time to settle the fillers before the measured request starts.
  std::this_thread::sleep_for(200ms);
  auto start = std::chrono::steady_clock::now();
  // The request's own limit of 30 s is far above the upper bound checked below, so ending within
  // 10 s shows that the connect time-out acted. The lower bound of 2.5 s rules out a connection
  // that was refused at once.
  auto result = send({.url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/", .timeout = 30s});
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(std::holds_alternative<net::TransportError>(result));
  EXPECT_GE(took, 2500ms);
  EXPECT_LT(took, 10s);
  for (int c : fillers) close(c);
  close(listener);
}

TEST(Client, RequestTimeOutCoversTheWholeAnswer) {
  // Nothing answers on the listener: the request's own time-out ends it.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  // With room in the queue the kernel completes the connection though nobody accepts it. The
  // connect time-out is therefore met, and only the limit of 700 ms can end the wait for an
  // answer.
  listen(listener, 16);
  socklen_t len = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  auto start = std::chrono::steady_clock::now();
  auto result = send({.url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/", .timeout = 700ms});
  EXPECT_TRUE(std::holds_alternative<net::TransportError>(result));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  close(listener);
}

TEST(Client, AConnectionIdlePastTheKeepAliveIntervalIsNotTrustedWithARequest) {
  const json first = echo({.url = tls("/echo")});
  // The same connection carries the next request at once; then the server stops answering on it.
  const json muted = echo({.url = tls("/mute")});
  // The echoed port identifies the connection: the same port in two answers means that the
  // connection was reused.
  EXPECT_EQ(muted["port"], first["port"]);
  // Longer than the scaled interval of 30 s * 0.05 = 1.5 s, so the muted connection counts as
  // stale by the next request.
  std::this_thread::sleep_for(2200ms);
  auto result = send({.url = tls("/echo"), .timeout = 5s});
  auto* response = std::get_if<net::Response>(&result);
  ASSERT_TRUE(response) << "the request waited on the silent connection: " << std::get<net::TransportError>(result).message;
  EXPECT_EQ(response->status, 200);
  // A different port proves that a fresh connection carried the request, not a late answer on the
  // old one.
  EXPECT_NE(json::parse(response->body)["port"], first["port"]);
}

TEST(Client, BadRequestsFailWithoutTheNetwork) {
  // Text that is no URL, a scheme other than HTTP, and a line break in the method or in a header
  // value. Such a break would start a new line in an HTTP/1.1 request and so smuggle in a header.
  for (net::Request r : {net::Request{.url = "not a url"}, net::Request{.url = "ftp://127.0.0.1/x"},
                         net::Request{.method = "GET /x HTTP/1.1\r\nX:", .url = plain("/echo")},
                         net::Request{.url = plain("/echo"), .headers = {{"x-a", "b\r\nx-injected: 1"}}}}) {
    EXPECT_TRUE(std::holds_alternative<net::TransportError>(send(r))) << r.url;
  }
}

TEST(Client, ProxyFromTheEnvironment) {
  const int port = test_ports::free_loopback_port();
  const fs::path conf = servers->dir / "tinyproxy.conf", log = servers->dir / "tinyproxy.log";
  // The temporary stream is destroyed at the end of this statement, which writes the file out
  // before tinyproxy reads it.
  std::ofstream(conf) << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nMaxClients 20\n"
                      << "LogFile \"" << log.string() << "\"\nLogLevel Info\n";
  // "-d" keeps tinyproxy in the foreground, so the process that Child stops is the proxy itself
  // and not a parent that has already exited.
  Child proxy({"tinyproxy", "-d", "-c", conf.string()});
  bool up = false;
  // Up to 100 tries 50 ms apart, about 5 s. Each try uses a new socket, since one whose connect
  // failed cannot be relied on for another.
  for (int i = 0; i < 100 && !up; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    up = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    if (!up) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(up) << "tinyproxy did not start";
  const std::string proxy_url = "http://127.0.0.1:" + std::to_string(port);
  // Set only once the proxy is known to listen: the ASSERT above leaves the test early, and the
  // variables would then stay behind for later tests.
  setenv("http_proxy", proxy_url.c_str(), 1);
  setenv("https_proxy", proxy_url.c_str(), 1);

  auto e = echo({.url = plain("/echo?via-proxy")});
  // The proxy adds this header to a plain request that it forwards, so its presence shows the
  // route taken.
  EXPECT_NE(e["headers"].value("via", std::string()).find("tinyproxy"), std::string::npos) << e.dump();

  auto t = echo({.url = tls("/echo?through-tunnel")});
  EXPECT_EQ(t["url"], "/echo?through-tunnel");
  // Inside the TLS tunnel the proxy cannot add a header, so its log is the evidence that the
  // request went through it.
  EXPECT_NE(read_text(log).find("CONNECT"), std::string::npos);

  setenv("no_proxy", "127.0.0.1", 1);
  auto direct = echo({.url = plain("/echo?direct")});
  EXPECT_FALSE(direct["headers"].contains("via"));
  // The environment belongs to the whole process; left set, these would direct later tests to a
  // proxy that ends with this one.
  for (const char* v : {"http_proxy", "https_proxy", "no_proxy"}) unsetenv(v);
}

TEST(Client, RememberedAddressIsTriedFirst) {
  // "multi.test" has two loopback addresses (both served) and one where nothing listens.
  net::set_lookup_for_tests([](const std::string& host) -> std::optional<std::vector<net::Address>> {
    // nullopt stands for a failed look-up, which the "nowhere.test" request at the end relies on.
    if (host != "multi.test") return std::nullopt;
    return std::vector<net::Address>{*net::Address::parse("127.0.0.2"), *net::Address::parse("127.0.0.1"),
                                     *net::Address::parse("127.0.0.3")};
  });
  const std::string url = plain("/echo?close", "multi.test");

  // No preference: the system's order.
  EXPECT_EQ(echo({.url = url})["local"], "127.0.0.2");
  EXPECT_FALSE(net::preferred());  // only account and proxied requests record their peer

  net::remember(net::Address::parse("127.0.0.1"));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(echo({.url = url})["local"], "127.0.0.1");

  // An unreachable preferred address stays first; the next one answers and becomes preferred.
  net::remember(net::Address::parse("127.0.0.3"));
  // The order tried is .3, .2, .1: the preferred address moves to the front and the others keep
  // theirs. Nothing listens on .3, so .2 answers, and remember_peer lets it replace .3 as the
  // preferred address.
  auto response = answered({.url = url, .remember_peer = true});
  EXPECT_EQ(json::parse(response.body)["local"], "127.0.0.2");
  EXPECT_EQ(response.peer_address, "127.0.0.2");
  EXPECT_EQ(net::preferred()->text(), "127.0.0.2");

  // A name nobody can resolve is a transport error.
  EXPECT_TRUE(std::holds_alternative<net::TransportError>(send({.url = plain("/echo", "nowhere.test")})));
  // The look-up is shared by the process, so later tests would otherwise still get the one above.
  net::set_lookup_for_tests(net::system_lookup);
}

TEST(Client, PeerIsRecordedEvenWhenTheBodyFails) {
  // Headers arrive, then the connection breaks before the promised body is complete.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // An address that the other tests do not use, so finding it as the preferred one can only be the
  // work of this request.
  a.sin_addr.s_addr = inet_addr("127.0.0.4");
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  listen(listener, 4);
  socklen_t len = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  std::thread server([listener] {
    int c = accept(listener, nullptr, nullptr);
    char buf[4096];
    [[maybe_unused]] auto n = recv(c, buf, sizeof buf, 0);
    // Promises 100 bytes but sends the 7 of "partial", so the close that follows breaks the body
    // after complete headers.
    const char answer[] = "HTTP/1.1 200 OK\r\ncontent-length: 100\r\n\r\npartial";
    // The "::" is needed, as a plain send would find this namespace's own function. The - 1 leaves
    // out the string's terminating zero.
    [[maybe_unused]] auto w = ::send(c, answer, sizeof answer - 1, 0);
    close(c);
  });
  auto result = send({.url = "http://127.0.0.4:" + std::to_string(ntohs(a.sin_port)) + "/", .remember_peer = true});
  // The thread still uses the listener until its accept returns, so it is joined before the socket
  // is closed.
  server.join();
  close(listener);
  EXPECT_TRUE(std::holds_alternative<net::TransportError>(result));
  EXPECT_EQ(net::preferred()->text(), "127.0.0.4");
}

TEST(Client, ManyConcurrentRequestsEachGetTheirOwnAnswer) {
  // Every tenth request goes over TLS. The TLS connection is made first and answered, so the burst
  // tests whose answer reaches whom, not how fast a loaded machine finishes handshakes against the
  // client's 3 s connect time-out.
  auto warm = send({.url = tls("/echo?n=warm")});
  ASSERT_TRUE(std::holds_alternative<net::Response>(warm)) << std::get<net::TransportError>(warm).message;
  constexpr int kCount = 300;
  std::vector<rt::Oneshot<net::Result>> answers(kCount);
  for (int i = 0; i < kCount; ++i) {
    // Of the 300 requests 30 go over TLS. The reference keeps the temporary string alive until the
    // end of the loop's step.
    const auto& url = i % 10 == 0 ? tls("/echo?n=" + std::to_string(i)) : plain("/echo?n=" + std::to_string(i));
    // The callback captures a copy of the slot, and what that copy sends is received through
    // answers[i] below. The number in the URL then ties each answer to its request.
    net::send({.url = url}, [slot = answers[i]](net::Result r) { slot.send(std::move(r)); });
  }
  // Collected in the order of sending, whatever order the answers arrive in; an early one waits in
  // its slot.
  for (int i = 0; i < kCount; ++i) {
    auto r = answers[i].recv_for(30s);
    ASSERT_TRUE(r) << i;
    auto* response = std::get_if<net::Response>(&*r);
    ASSERT_TRUE(response) << std::get<net::TransportError>(*r).message;
    EXPECT_EQ(json::parse(response->body)["url"], "/echo?n=" + std::to_string(i));
  }
}

TEST(Client, EveryWorkerWaitingForAnAnswerStillGetsIt) {
  // As many waiting callers as the run time has workers: the server holds every request until all
  // of them wait, so no worker is free when the answers come back.
  const unsigned n = rt::worker_limit();
  std::atomic<unsigned> answered{0};
  rt::Oneshot<bool> all;
  for (unsigned i = 0; i < n; ++i) {
    // The counter and the signal are captured by reference and live in this test's frame, which is
    // why the test waits for the last answer before it returns.
    rt::spawn([&, n] {
      auto r = send({.url = plain("/gate?n=" + std::to_string(n))});
      auto* response = std::get_if<net::Response>(&r);
      // The atomic increment gives each success its own value, so only one worker sees n and the
      // signal is sent once. An answer that is missing or wrong keeps the count below n, and the
      // wait below then runs out.
      if (response && response->body == "open" && ++answered == n) all.send(true);
    });
  }
  EXPECT_TRUE(all.recv_for(120s).value_or(false)) << answered << " of " << n << " answered";
}

TEST(Client, AWaitEndsWithTheRequestsTimeOutEvenWhenTheLookUpHangs) {
  rt::Oneshot<bool> release;
  net::set_lookup_for_tests([release](const std::string&) -> std::optional<std::vector<net::Address>> {
    (void)release.recv_for(60s);
    return std::nullopt;
  });
  // The look-up holds on for up to 60 s and the request allows 300 ms, so a wait that was tied to
  // the look-up would end far too late.
  auto result = send({.url = "http://stuck.invalid:9/", .timeout = 300ms});
  // Besides checking the order of events, this frees the look-up that is still blocked, before the
  // normal one is put back.
  EXPECT_TRUE(release.send(true)) << "the wait ended only after the look-up did";
  EXPECT_TRUE(std::holds_alternative<net::TransportError>(result));
  net::set_lookup_for_tests(net::system_lookup);
}

}  // namespace
